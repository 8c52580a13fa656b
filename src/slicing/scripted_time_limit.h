// Test executables only: CORVANTILE_TEST_SLICE_LIMIT_MS (milliseconds) replaces the slicer's time
// limit of 15 minutes.
#pragma once

namespace slicing {

void use_scripted_time_limit();

}  // namespace slicing
