// The update feed's release record: {"version", "notes", "platforms": {"<system>": {"url",
// "signature"}}}, where `signature` is the Base64 of the package's ".minisig" file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result.h"
#include "updates/signature.h"
#include "updates/versions.h"

namespace updates {

// The most the feed's answer may hold.
inline constexpr std::size_t feed_limit = 1 << 20;

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;  // the package's https address
  Signature signature;
};

// The release the record offers to `running` on `platform`: none when its version is not newer or
// it has no package for this system. Fails with what is wrong with the record (for the log).
Result<std::optional<Release>> read_release(std::string_view record, const Version& running, const std::string& platform);

}  // namespace updates
