// The custom URI scheme "corvantile-occt": serves the STEP import engine's two files from the
// resource folder "occt".
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/app.h"
#include "shell/scheme.h"

namespace occt {

// The answer for `path`: one of the two engine files with status 200, or the not-found answer.
shell::SchemeResponse serve(std::string_view path, const std::optional<std::filesystem::path>& resource_dir);

// Status 404, Access-Control-Allow-Origin "*", empty body.
shell::SchemeResponse not_found();

// The scheme handler: answers later, on the blocking pool.
void protocol(shell::App& app, shell::SchemeRequest request, const shell::SchemeResponder& respond);

}  // namespace occt
