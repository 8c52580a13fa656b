/*
 * Replaces single settings with values from environment variables, each independent of the others.
 * A variable that is unset or empty leaves its setting as it was.
 */
#include "shell/test_settings.h"

#include <cstdlib>
#include <string>

#include "feedback.h"
#include "http.h"

namespace shell {
namespace {

// The client key test services expect.
constexpr char test_client_key[] = "corvantile_test_client_1";

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

void use_test_settings(context::AppContext& context) {
  // The one feed replaces the whole list of endpoints, so none of the earlier ones stays in it.
  if (const char* feed = variable("CORVANTILE_TEST_UPDATE_FEED")) context.updater.endpoints = {feed};
  if (const char* key = variable("CORVANTILE_TEST_UPDATE_PUBKEY")) context.updater.pubkey = key;
  if (const char* service = variable("CORVANTILE_TEST_FEEDBACK_URL")) feedback::replace_service({service, test_client_key});
  if (const char* authorities = variable("CORVANTILE_TEST_CA")) http::trust_only(authorities);
}

}  // namespace shell
