// Find Printers: the OctoPrint, Moonraker and PrusaLink printers that answer on this computer's own
// private IPv4 subnets, for the user to add.
#pragma once

#include "json.h"
#include "result.h"

namespace discovery {

// The `FoundPrinter` list; empty when none answered. Fails only when the interfaces cannot be read.
Result<json> printers_find();

}  // namespace discovery
