// Placing a finished temporary file over only the file its writer read. Whatever else stands at the
// name by then (a copy another computer's cloud drive delivered a moment before) is kept beside it
// under a conflicted-copy name, which the page's next load reads as another copy of the record and
// merges.
#pragma once

#include <string>

#include "lib/arg_types.h"
#include "platform/beneath.h"
#include "result.h"

namespace library {

// "<stem> (conflicted copy)<ext>" for 1, then "<stem> (conflicted copy 2)<ext>", …
std::string conflicted_copy_name(const std::string& name, int number);

// Moves `temp` to `name` in `folder`. The two are exchanged in one step and the file that stood at
// `name` is then removed when it is the one `expected` names, else kept under the first free
// conflicted-copy name; with no file expected, `temp` takes a free name in one step and is
// exchanged only when the name was taken meanwhile. Where the file system cannot exchange, the
// file at `name` is hashed and its inode, size and time are compared again right before a plain
// rename; an unexpected one is moved to a conflicted-copy name first. On failure `temp` still holds
// the new bytes, and nothing that stood at `name` is lost.
Status place_expected(const platform::Folder& folder, const std::string& temp,
                      const std::string& name, const lib::ExpectedFile& expected,
                      const platform::WriteSteps& steps);

}  // namespace library
