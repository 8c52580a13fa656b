// Test executables only: the settings a test names in its environment take the place of the
// build's. CORVANTILE_TEST_UPDATE_FEED and CORVANTILE_TEST_UPDATE_PUBKEY give the updater's feed
// and key, CORVANTILE_TEST_FEEDBACK_URL the feedback service (with a client key of the tests' own),
// CORVANTILE_TEST_CA the only certificate authorities trusted.
#pragma once

#include "context/context.h"

namespace shell {

void use_test_settings(context::AppContext& context);

}  // namespace shell
