// Test builds only: the camera share's addresses from CORVANTILE_TEST_SHARE_ADDRESSES (IPv4
// addresses separated by commas), in place of this computer's.
#pragma once

namespace camera_share {

void use_scripted_addresses();

}  // namespace camera_share
