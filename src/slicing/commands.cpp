/*
 * Gathers what a slicing run needs and hands it to run_slice: the program, its settings folder,
 * the model's file, the library folder and a work folder. Each lookup can end the command with an
 * error of its own. The work folder comes last, so it is asked for only once the rest is known.
 */
#include "slicing/commands.h"

#include "library/files.h"
#include "slicing/locations.h"
#include "tools/model_files.h"
#include "tools/temp_folders.h"

namespace slicing {

Result<SliceResult> slice_model(shell::App& app, library::LibraryState& state,
                                const lib::ModelRef& model) {
  auto program = console_exe();
  if (!program) return fail("PrusaSlicer is not installed on this PC.");
  auto settings = slicing_settings_folder();
  if (!settings) return fail("PrusaSlicer's settings folder could not be found.");
  auto model_file = tools::model_path(state, model);
  if (!model_file) return fail(model_file.error());
  auto library_folder = library::root(state);
  if (!library_folder) return fail(library_folder.error());
  // This copy's own folder in "Slicing", which no other copy's clean-up takes.
  auto work_folder = tools::run_folder(app, "Slicing");
  if (!work_folder) return fail(work_folder.error());
  // The braces fill the argument by position, so the order here must stay in step with the type
  // that run_slice takes.
  return run_slice(
      {*library_folder, *work_folder, *model_file, model.name, model.ext, *program, *settings});
}

bool slicing_available() { return console_exe().has_value(); }

}  // namespace slicing
