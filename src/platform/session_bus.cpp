/*
 * Takes the bus address from the environment, or else builds one from the socket in the runtime
 * folder, without connecting to it.
 */
#include "platform/session_bus.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/glib_owners.h"

namespace platform {

std::string session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
  std::error_code error;
  if (!std::filesystem::exists(socket, error)) return {};
  // A D-Bus address gives characters such as "," and ";" a meaning of their own, so the path is
  // escaped first.
  std::unique_ptr<char, Free> escaped(g_dbus_address_escape_value(socket.c_str()));
  return std::string("unix:path=") + escaped.get();
}

}  // namespace platform
