/*
 * Slices one model by running PrusaSlicer as a separate program and imports the G-code it writes
 * into the library. run_slice checks the extension and the presets, takes the lock, and hands a
 * set of work file names to slice_with. That copies the model, writes the settings files, runs the
 * program and judges its end before importing. A failure on the way returns early with a sentence,
 * from which run_slice hides the run's paths. WorkFiles ties the files' removal to a scope that
 * closes before the lock is let go.
 */
#include "slicing/run.h"

#include <array>
#include <atomic>
#include <mutex>
#include <system_error>

#include "byte_sizes.h"
#include "edition.h"
#include "library/blobs.h"
#include "platform/files.h"
#include "platform/process.h"
#include "slicing/presets.h"
#include "slicing/run_texts.h"
#include "text.h"

namespace fs = std::filesystem;

namespace slicing {
namespace {

constexpr std::chrono::minutes standard_time_limit{15};
constexpr std::size_t kept_output = mebibytes(1);

constexpr char copy_failed[] = "The model's file could not be read.";
constexpr char empty_gcode[] = "PrusaSlicer wrote an empty file.";

// Atomic because set_time_limit may store it while another thread starts a run; 15 minutes are
// held as 900000.
std::atomic<std::chrono::milliseconds::rep> time_limit_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(standard_time_limit).count()};

// Held while a run uses the work folder.
std::mutex run_lock;

std::string kind_refused(const std::string& name) {
  return "PrusaSlicer can slice STL, 3MF and OBJ files; \u201c" + name +
         "\u201d is something else.";
}

std::string system_text(const std::error_code& error) {
  return platform::error_text(error.value());
}

// Milliseconds since the Unix epoch; 0 before it.
std::string run_stamp() {
  // Taken under run_lock, and a run removes its files before letting the lock go, so two runs in
  // one process that draw the same stamp do not use the same files at once.
  auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return std::to_string(std::max<std::chrono::milliseconds::rep>(since.count(), 0));
}

// The run's files, removed (in this order) when the run ends, whatever happened. PrusaSlicer
// writes the G-code as "<output>.tmp" first: a slicer stopped while writing leaves that.
struct WorkFiles {
  // Stamp "42" and extension "stl" give "42-model.stl", "42-out.gcode" and "42-printer.ini". Only
  // names are made here; no file is created.
  WorkFiles(const fs::path& folder, const std::string& stamp, const std::string& ext)
      : model(folder / (stamp + "-model." + ext)),
        output(folder / (stamp + "-out.gcode")),
        output_in_progress(folder / (stamp + "-out.gcode.tmp")),
        settings{folder / (stamp + "-printer.ini"), folder / (stamp + "-print.ini"),
                 folder / (stamp + "-filament.ini")} {}
  // A copy's destructor would remove files the other object still stands for.
  WorkFiles(const WorkFiles&) = delete;
  WorkFiles& operator=(const WorkFiles&) = delete;
  ~WorkFiles() {
    // A file that was never made is no error to fs::remove, and the error_code form reports other
    // failures without throwing from a destructor.
    std::error_code ignored;
    for (const fs::path* file :
         {&model, &output, &output_in_progress, &settings[0], &settings[1], &settings[2]})
      fs::remove(*file, ignored);
  }

  fs::path model;
  fs::path output;
  fs::path output_in_progress;
  std::array<fs::path, 3> settings;  // in the order of `preset_kinds`
};

Status write_settings_files(const WorkFiles& files, const ResolvedPresets& presets) {
  for (std::size_t i = 0; i < preset_kinds.size(); ++i) {
    // at() throws on a missing kind; read_presets succeeds only with all three present.
    std::string text =
        settings_file_text(preset_kinds[i], presets.at(std::string(preset_kinds[i])).profile);
    auto file = platform::open_for_writing(files.settings[i]);
    if (!file) return fail(file.error());
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (auto written = platform::disk().write(*file, bytes); !written) return written;
  }
  return done();
}

// Builds the command line: --export-gcode, one --load per settings file in the order printer,
// print, filament, then --center when the bed is known, and last --output and the model. For a 250
// by 210 bed with a corner at 0,0 the centre goes as "125,105".
platform::ProgramRun slicer_run(const fs::path& program, const WorkFiles& files,
                                const std::optional<Bed>& bed) {
  platform::ProgramRun run;
  run.program = program;
  // Paths go as their bytes: a lossy form would name another file.
  run.arguments = {"--export-gcode"};
  for (const auto& settings : files.settings)
    run.arguments.insert(run.arguments.end(), {"--load", settings.native()});
  if (bed)
    run.arguments.insert(run.arguments.end(), {"--center", decimal_text(bed->centre_x) + "," +
                                                               decimal_text(bed->centre_y)});
  run.arguments.insert(run.arguments.end(),
                       {"--output", files.output.native(), files.model.native()});
  // The C locale keeps messages untranslated, which no_gcode_text needs to recognise the one about
  // the print volume.
  run.environment = {{"LC_ALL", "C"}};
  run.time_limit = std::chrono::milliseconds(time_limit_ms.load());
  run.poll_interval = std::chrono::milliseconds(100);
  // Both outputs are read to their ends, so that a talkative slicer is never cut off.
  run.output_limit = kept_output;
  run.output_keeps = platform::Keep::tail;
  run.error_tail_limit = kept_output;
  return run;
}

// What the slicer's end means: none when it wrote G-code, else the answer.
std::optional<std::string> outcome_failure(const platform::ProgramOutput& ended,
                                           const fs::path& output, const std::optional<Bed>& bed) {
  // Normal output is used only when the error output is empty.
  std::string chosen =
      text::lossy_utf8(ended.error_output.empty() ? ended.output : ended.error_output);
  if (ended.exit_code != 0)
    return stopped_text(output_tail(chosen), edition::exit_status(ended.exit_code, ended.signal));
  // An exit code of 0 is no proof of G-code, so the file is looked for too; a lookup error counts
  // as no file.
  std::error_code error;
  if (!fs::is_regular_file(output, error)) return no_gcode_text(output_tail(chosen), bed);
  return std::nullopt;
}

Result<library::ImportedBlob> import_gcode(const fs::path& library_folder, const fs::path& output) {
  auto file = platform::open_for_reading(output);
  if (!file) return fail(file.error());
  std::uint8_t first = 0;
  auto read = platform::read_at(*file, std::span(&first, 1), 0);
  if (!read || *read == 0) return fail(empty_gcode);
  return library::import_file_blob(library::LibraryPath{library_folder, "blobs"}, *file, "gcode");
}

// From the model's copy to the import; the answer's texts may name the run's paths.
Result<SliceResult> slice_with(const RunInputs& inputs, const ResolvedPresets& presets,
                               const WorkFiles& files) {
  std::error_code error;
  if (!fs::copy_file(inputs.model_file, files.model, fs::copy_options::overwrite_existing, error))
    return fail(copy_failed);
  if (auto written = write_settings_files(files, presets); !written) return fail(written.error());
  // A printer profile without a usable bed_shape still slices, only without --center and without
  // the bed's size in the messages.
  std::optional<Bed> bed;
  if (auto shape = profile_value(presets, "printer", "bed_shape")) bed = bed_of(*shape);

  auto ended = platform::run_program(slicer_run(inputs.program, files, bed));
  if (!ended) {
    switch (ended.failure().stage) {
      case platform::ProgramFailure::Stage::start:
        return fail("PrusaSlicer could not be started: " + ended.error());
      case platform::ProgramFailure::Stage::watch:
        return fail("PrusaSlicer could not be watched: " + ended.error());
      case platform::ProgramFailure::Stage::time_limit:
        return fail("PrusaSlicer took longer than " + std::to_string(standard_time_limit.count()) +
                    " minutes and was stopped.");
    }
  }
  if (auto failure = outcome_failure(*ended, files.output, bed)) return fail(*failure);

  auto imported = import_gcode(inputs.library_folder, files.output);
  if (!imported) return fail(imported.error());
  return SliceResult{imported->sha256, imported->size, imported->added,
                     output_file_name(inputs.model_name, presets), preset_summary(presets)};
}

}  // namespace

void to_json(json& out, const SliceResult& result) {
  out = json::object();
  out["sha256"] = result.sha256;
  out["ext"] = "gcode";
  out["size"] = result.size;
  out["added"] = result.added;
  out["originalName"] = result.original_name;
  out["summary"] = result.summary;
}

Result<SliceResult> run_slice(const RunInputs& inputs) {
  // The comparison is exact, so the extension must come in lower case and without a dot. This
  // check and the reading of the presets come before the lock: a refused model does not wait for a
  // run in progress.
  const std::string& ext = inputs.model_ext;
  if (ext != "stl" && ext != "3mf" && ext != "obj") return fail(kind_refused(inputs.model_name));
  auto presets = read_presets(inputs.settings_folder);
  if (!presets) return fail(presets.error());

  std::lock_guard held(run_lock);
  std::error_code error;
  fs::create_directories(inputs.work_folder, error);
  if (error) return fail(system_text(error));
  // A placeholder that slice_with's answer replaces. The inner block removes the run's files
  // before the answer is looked at, while the lock is still held.
  Result<SliceResult> answer = fail("");
  {
    WorkFiles files(inputs.work_folder, run_stamp(), ext);
    answer = slice_with(inputs, *presets, files);
  }
  if (!answer) return fail(hide_paths(answer.error(), {inputs.work_folder, inputs.model_file}));
  return answer;
}

// Counts from the next run; a slicer already started keeps the limit slicer_run read for it.
void set_time_limit(std::chrono::milliseconds limit) { time_limit_ms = limit.count(); }

}  // namespace slicing
