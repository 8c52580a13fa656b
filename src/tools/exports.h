// Taking things out of the library for the user: a copy of a model under a name they choose, a ZIP
// of several models, the page's CSV table and pictures, the file shown in the file manager, and the
// model sites' searches in the browser.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json.h"
#include "lib/arg_types.h"
#include "lib/call.h"
#include "platform/beneath.h"
#include "result.h"

namespace shell {
class App;
}

namespace library {
class LibraryState;
}

namespace tools {

struct ZipSaved {
  std::string file_name;
  std::uint32_t count = 0;
  std::uint32_t missing = 0;
};
void to_json(json& out, const ZipSaved& saved);

// Copies `source` over `target` in pieces through a temporary file beside it, flushed before the
// rename; the folder is flushed after. Refuses when both are one file (a link to it included).
Status save_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                 const platform::WriteSteps& steps = platform::disk());

// Starts `program`, or the desktop's opener (`xdg-open`) when none is given, with `argument` as
// its one argument, without waiting for it.
Status open_with_explorer(const std::optional<std::filesystem::path>& program,
                          const std::string& argument);

// Shows the file selected in the file manager, or else opens its folder with the desktop's
// opener; fails with the system's text of starting the opener when both fail.
Status reveal_in_explorer(const std::filesystem::path& file);

// The search address of a model site for the words, or none for an unknown site id.
std::optional<std::string> site_search_address(const std::string& site, const std::string& words);

// A copy of the model's file where the user chooses: its name, or null when the dialog is
// cancelled.
Result<json> model_export(shell::App& app, library::LibraryState& state,
                          const lib::ModelRef& model);
// A ZIP of the models' files where the user chooses: a `ZipSaved`, or null when the dialog is
// cancelled.
Result<json> models_export_zip(shell::App& app, library::LibraryState& state,
                               const std::vector<lib::ModelRef>& entries,
                               const std::string& suggested);
// The page's CSV text, saved as given where the user chooses: its name, or null when cancelled.
Result<json> csv_export(shell::App& app, const std::string& text, const std::string& suggested);
// A PNG picture from the request's body, suggested under its percent-encoded `x-suggested-name`
// ("picture" when absent or not plain ASCII): its name, or null when cancelled.
Result<json> image_export(shell::App& app, const lib::RawRequest& request);
Status model_reveal(library::LibraryState& state, const lib::ModelRef& model);
Status site_search(const std::string& site, const std::string& words);

}  // namespace tools
