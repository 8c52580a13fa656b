// The library folder, its settings and the files inside it.
#pragma once

namespace library {

// The library settings and the folder a folder dialog left waiting, each behind its own lock.
struct LibraryState {};

}  // namespace library
