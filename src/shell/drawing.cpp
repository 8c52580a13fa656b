#include "shell/drawing.h"

namespace shell {

// Mesa names them "llvmpipe (LLVM 15.0.6, 256 bits)" and "softpipe".
bool software_renderer(std::string_view gl_renderer) {
  return gl_renderer.starts_with("llvmpipe") || gl_renderer.starts_with("softpipe");
}

}  // namespace shell
