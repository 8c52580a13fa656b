/*
 * Turns a served file into an answer with status 200, its content type and its body, and adds the
 * content security policy for HTML alone.
 */
#include "shell/page_scheme.h"

namespace shell {

SchemeResponse page_response(const context::AppContext& context, context::ServedFile file,
                             std::string_view raw_answer_origin) {
  // Only the body is moved out of the file, so is_html can still be read below.
  SchemeResponse response{200, {{"Content-Type", file.content_type}}, std::move(file.body)};
  if (file.is_html) {
    const auto& hashes = context.page_files->script_hashes;
    response.headers.emplace_back("Content-Security-Policy",
                                  context::policy_header(context, {hashes.begin(), hashes.end()}, raw_answer_origin));
  }
  return response;
}

}  // namespace shell
