// Files the user handed over: grant tokens and the intake of dropped files.
#pragma once

namespace sources {

// The registry of grant tokens, behind one lock.
struct Granted {};

}  // namespace sources
