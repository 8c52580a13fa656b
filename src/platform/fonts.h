// The fonts installed on this computer, as fontconfig finds them for the web view.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::fonts {

// The family the web view draws text of `family` in: the family itself when fontconfig has it (or
// binds the name to it as a strong alias), fontconfig's choice for the generic names
// ("sans-serif", "serif", "monospace", "sans"); nullopt when no installed font has that family.
std::optional<std::string> drawn_family(std::string_view family);

}  // namespace platform::fonts
