#include "bambu/reports.h"

#include <simdjson.h>

#include <cstdint>

namespace bambu {
namespace {

// The parser's buffers, about 15 times the text's size, are kept for reports up to this size; a
// larger report gets buffers of its own, given back once it is read.
constexpr std::size_t kept_capacity = std::size_t{64} * 1024;

json value_of(simdjson::dom::element element) {
  using Type = simdjson::dom::element_type;
  switch (element.type()) {
    case Type::OBJECT: {
      json object = json::object();
      // As json::parse does, a repeated key keeps its first place and takes its last value.
      for (auto [key, value] : simdjson::dom::object(element)) object[std::string(key)] = value_of(value);
      return object;
    }
    case Type::ARRAY: {
      json array = json::array();
      for (simdjson::dom::element value : simdjson::dom::array(element)) array.push_back(value_of(value));
      return array;
    }
    case Type::INT64: {
      // json::parse keeps an integer without a minus sign unsigned.
      auto number = static_cast<std::int64_t>(element);
      return number >= 0 ? json(static_cast<std::uint64_t>(number)) : json(number);
    }
    case Type::UINT64: return static_cast<std::uint64_t>(element);
    case Type::DOUBLE: return static_cast<double>(element);
    case Type::STRING: return std::string(static_cast<std::string_view>(element));
    case Type::BOOL: return static_cast<bool>(element);
    case Type::NULL_VALUE: break;
  }
  return nullptr;
}

}  // namespace

ReportReader::ReportReader() : parser_(std::make_unique<simdjson::dom::parser>()) {}
ReportReader::~ReportReader() = default;

std::optional<json> ReportReader::object_of(const std::string& text) {
  std::optional<simdjson::dom::parser> once;
  simdjson::dom::parser& parser = text.size() <= kept_capacity ? *parser_ : once.emplace();
  simdjson::dom::element document;
  if (parser.parse(text).get(document) != simdjson::SUCCESS) {
    // Some texts that json::parse takes are refused here: a byte-order mark, an integer past 64
    // bits (a double there), nesting deeper than 1024. json::parse has the last word on each.
    json parsed = json::parse(text, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
  }
  if (!document.is_object()) return std::nullopt;
  return value_of(document);
}

}  // namespace bambu
