// Which permission requests of web content the window grants: the camera, for the program's own
// page alone (the spool code scanner and the camera share use it).
#pragma once

namespace shell {

// A permission request as the window sees it.
struct PermissionAsk {
  // A request for capture devices; otherwise any other kind (notifications, location, ...).
  bool media = false;
  bool video = false;
  bool audio = false;
  bool display = false;
  // Whether the page asking is the program's own.
  bool from_own_page = false;
};

// The camera alone for the program's own page; every other request is refused.
bool grants_permission(const PermissionAsk& ask);

}  // namespace shell
