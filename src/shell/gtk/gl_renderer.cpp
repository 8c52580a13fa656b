/*
 * Finds the name of the OpenGL renderer through a short-lived OpenGL ES context with no window or
 * surface behind it. ask_gl_renderer starts gl_renderer on another thread, which checks for the
 * needed EGL extensions, creates the context and reads the name. A step that fails gives an empty
 * answer.
 */
#include "shell/gtk/gl_renderer.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <system_error>

namespace shell::gtk {
namespace {

// The display is left initialized: the web view may draw through the same one, which ending it
// would take away.
EGLDisplay surfaceless_display() {
  if (!epoxy_has_egl() || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    return EGL_NO_DISPLAY;
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return EGL_NO_DISPLAY;
  return display;
}

std::optional<std::string> gl_renderer() {
  EGLDisplay display = surfaceless_display();
  // The first extension allows a current context without a surface, the second a context without a
  // config; the calls below use both.
  if (display == EGL_NO_DISPLAY || !epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") ||
      !epoxy_has_egl_extension(display, "EGL_KHR_no_config_context") || !eglBindAPI(EGL_OPENGL_ES_API))
    return std::nullopt;
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return std::nullopt;
  std::optional<std::string> renderer;
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    // Copied at once, since the string belongs to the context destroyed below.
    if (const auto* text = glGetString(GL_RENDERER)) renderer = reinterpret_cast<const char*>(text);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, context);
  return renderer;
}

}  // namespace

std::future<std::optional<std::string>> ask_gl_renderer() {
  try {
    // A future from std::async waits for its thread when destroyed, so dropping it early blocks.
    return std::async(std::launch::async, gl_renderer);
  } catch (const std::system_error&) {
    // No thread for it: the view draws as WebKit chooses.
    std::promise<std::optional<std::string>> none;
    none.set_value(std::nullopt);
    return none.get_future();
  }
}

}  // namespace shell::gtk
