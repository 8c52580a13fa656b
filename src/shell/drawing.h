// How the web view draws. WebKit composites the page through OpenGL by default; where OpenGL is
// Mesa's software renderer, the CPU does that work too, and the view starts and draws faster with
// WebKit's own painting instead (figures: docs/ARCHITECTURE-NOTES.md).
#pragma once

#include <string_view>

namespace shell {

// Whether the OpenGL renderer string (GL_RENDERER) names one of Mesa's software renderers.
bool software_renderer(std::string_view gl_renderer);

}  // namespace shell
