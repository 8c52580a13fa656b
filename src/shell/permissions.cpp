/*
 * Grants a permission only when all five conditions hold together.
 */
#include "shell/permissions.h"

namespace shell {

bool grants_permission(const PermissionAsk& ask) {
  return ask.media && ask.video && !ask.audio && !ask.display && ask.from_own_page;
}

}  // namespace shell
