// Owners of GLib and GObject resources for the platform services that use GIO.
#pragma once

#include <glib-object.h>

#include <memory>

namespace platform {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, Unref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

}  // namespace platform
