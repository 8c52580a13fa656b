/*
 * Turns a path into a file URI and asks the desktop's file manager over D-Bus to show that file.
 * The request uses a connection opened just for it and closed afterwards, and it blocks the
 * calling thread.
 */
#include "platform/file_manager.h"

#include <gio/gio.h>

#include <memory>

#include "platform/glib_owners.h"
#include "platform/session_bus.h"

namespace platform {
namespace {

constexpr int answer_limit_ms = 5000;

struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

std::string error_text(GError* error) {
  return error ? error->message : "the file manager did not answer";
}

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
  // GLib gives null for a path that is not absolute; that becomes an empty string, which
  // `show_in_file_manager` reports as a failure.
  std::unique_ptr<char, Free> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : std::string();
}

Status show_in_file_manager(const std::filesystem::path& file) {
  std::string address = session_bus_address();
  if (address.empty()) return fail("there is no session bus");
  std::string uri = file_uri(file);
  if (uri.empty()) return fail("the file has no address");

  GError* raw_error = nullptr;
  // A connection made from a bare address needs both flags: one to authenticate as the client, the
  // other to register with the bus before sending messages.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  std::unique_ptr<GDBusConnection, Unref> bus(
      g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &raw_error));
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (!bus) return fail(error_text(error.get()));

  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  // GLib expects a null error slot for each call; `error` already owns whatever the connection
  // attempt left.
  raw_error = nullptr;
  std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, answer_limit_ms, nullptr, &raw_error));
  error.reset(raw_error);
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (!reply) return fail(error_text(error.get()));
  return done();
}

}  // namespace platform
