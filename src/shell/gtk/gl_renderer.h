// The OpenGL renderer this machine draws with, asked through EGL on Mesa's surfaceless platform
// (no display needed) on a thread of its own, so that start-up does not wait for it.
#pragma once

#include <future>
#include <optional>
#include <string>

namespace shell::gtk {

// Starts asking; the answer is none where EGL, its surfaceless platform or a context is missing.
std::future<std::optional<std::string>> ask_gl_renderer();

}  // namespace shell::gtk
