// Reading a printer's reports: several a second, each kilobytes of JSON text, read by a parser made
// for that speed into the same values json::parse gives.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "json.h"

namespace simdjson::dom {
class parser;
}

namespace bambu {

class ReportReader {
 public:
  ReportReader();
  ~ReportReader();
  ReportReader(const ReportReader&) = delete;
  ReportReader& operator=(const ReportReader&) = delete;

  // The report `text` holds when it is one JSON object, as json::parse reads it; none otherwise.
  std::optional<json> object_of(const std::string& text);

 private:
  std::unique_ptr<simdjson::dom::parser> parser_;  // its buffers kept for reports of a usual size
};

}  // namespace bambu
