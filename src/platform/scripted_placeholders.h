// Test builds only: the files listed in the JSON file named by CORVANTILE_TEST_ONLINE_ONLY (a list
// of absolute paths) count as cloud placeholders. The list is read again at each test.
#pragma once

namespace platform {

void use_scripted_placeholders();

}  // namespace platform
