// Words of this edition. Values that are stored or exchanged keep the values every edition reads
// (the device-id prefix, the app words written into records); sentences shown to the user name
// this system's own programs and features.
#pragma once

#include <string_view>

namespace edition {

// Stored and exchanged values.
inline constexpr std::string_view device_id_prefix = "win";

// Words shown to the user.
inline constexpr std::string_view file_manager = "the file manager";
inline constexpr std::string_view this_computer = "This PC";

}  // namespace edition
