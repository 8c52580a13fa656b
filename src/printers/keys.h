// Printer keys in this computer's keyring: one entry per printer id, with the address and printer
// type it was saved for.
#pragma once

#include <optional>
#include <string>

#include "result.h"

namespace printers {

inline constexpr char key_service[] = "Corvantile printer";

struct SavedKey {
  std::string url;
  std::string api_type;
  std::string key;
};

// The key saved for the printer `id`, or none.
Result<std::optional<SavedKey>> saved_key(const std::string& id);

}  // namespace printers
