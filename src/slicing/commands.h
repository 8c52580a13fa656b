// The slicing commands: a model sliced with the presets last chosen in PrusaSlicer, and whether
// PrusaSlicer is here to do it.
#pragma once

#include "lib/arg_types.h"
#include "result.h"
#include "slicing/run.h"

namespace shell {
class App;
}

namespace library {
class LibraryState;
}

namespace slicing {

// Runs on the blocking pool.
Result<SliceResult> slice_model(shell::App& app, library::LibraryState& state,
                                const lib::ModelRef& model);
// Whether PrusaSlicer's program is found; its settings are not looked at.
bool slicing_available();

}  // namespace slicing
