/*
 * Turns the JSON arguments of a command into typed values, or throws with words saying what was
 * wrong. member finds an argument by key and gives a pointer, null when it is absent, which a read
 * function then converts. Required readers throw Missing for a null pointer, optional ones return
 * none, and a value of the wrong shape throws a Reason. Neither exception names the key or the
 * command; argument_error builds the text that does.
 */
#include "lib/args.h"

#include <cmath>
#include <limits>

#include "text.h"

namespace lib::args {
namespace {

// How the JSON reader names what it found: "integer `5`", "string \"x\"", "map", …
std::string unexpected(const json& found) {
  // Strings are dumped as JSON, with quotes and escapes, while lists and objects are named by kind
  // alone, so a message does not carry their whole content.
  switch (found.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (found.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + found.dump() + "`";
    case json::value_t::number_float: return "floating point `" + found.dump() + "`";
    case json::value_t::string: return "string " + found.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "unit value";
  }
}

const json& present(const json* value) {
  // Only an absent argument counts as missing. A JSON null is present and fails later with
  // "invalid type: null".
  if (!value) throw Missing{};
  return *value;
}

std::string text_of(const json& value) {
  if (!value.is_string()) throw Reason{invalid_type(value, "a string")};
  return value.get<std::string>();
}

// Null means none, but another type still throws: a number here is an error, not an absent text.
std::optional<std::string> optional_text_of(const json& value) {
  if (value.is_null()) return std::nullopt;
  return text_of(value);
}

const json::array_t& array_of(const json& value, std::string_view expected) {
  if (!value.is_array()) throw Reason{invalid_type(value, expected)};
  // A reference into the given value, not a copy, so it is valid only as long as that JSON is.
  return value.get_ref<const json::array_t&>();
}

const json& field(const json& object, std::string_view name) {
  auto found = object.find(name);
  // An absent member inside an object is a Reason that names it, unlike an absent argument, which
  // is Missing. Members nobody asks for are ignored.
  if (found == object.end()) throw Reason{"missing field `" + std::string(name) + "`"};
  return *found;
}

// Absent and null come to the same here.
std::optional<std::string> optional_field(const json& object, std::string_view name) {
  auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  return optional_text_of(*found);
}

ModelRef model_ref_of(const json& value) {
  if (!value.is_object()) throw Reason{invalid_type(value, "struct ModelRef")};
  // Braces evaluate from left to right, so with several bad fields the error is about the first in
  // this order.
  return ModelRef{text_of(field(value, "sha256")), text_of(field(value, "ext")),
                  text_of(field(value, "name")), optional_field(value, "link"),
                  optional_field(value, "path")};
}

// Converts element by element and stops at the first that throws, so no partial list is returned.
// An empty array gives an empty list; an absent one throws Missing.
template <typename T, typename Convert>
std::vector<T> list_of(const json* value, Convert convert) {
  std::vector<T> items;
  for (const json& element : array_of(present(value), "a sequence")) items.push_back(convert(element));
  return items;
}

// A whole number within [0, max]; `name` is the reader's type name ("u32", "u64").
std::uint64_t whole_number(const json& value, std::uint64_t max, std::string_view name) {
  // The parser stores whole numbers from zero up as unsigned. This test must come first, because
  // is_number_integer is true for those as well.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    // For a u32, 4294967295 passes and 4294967296 gives "invalid value: integer `4294967296`,
    // expected u32".
    if (number > max) throw Reason{invalid_value(value, name)};
    return number;
  }
  if (value.is_number_integer()) throw Reason{invalid_value(value, name)};  // negative
  // A fraction lands here, and so does 5.0, which the parser keeps as floating point.
  throw Reason{invalid_type(value, name)};
}

}  // namespace

// For key "path", command "open" and reason "missing field `name`" this gives "invalid args `path`
// for command `open`: missing field `name`".
std::string argument_error(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
         std::string(reason);
}

std::string state_error(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

// For a value of the wrong JSON type; invalid_value is for one of the right type whose content is
// not accepted, such as -1 for a count.
std::string invalid_type(const json& found, std::string_view expected) {
  return "invalid type: " + unexpected(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const json& found, std::string_view expected) {
  return "invalid value: " + unexpected(found) + ", expected " + std::string(expected);
}

// The pointer leads into the call's body, so it must not be used after the context's call is gone.
const json* member(const Context& context, std::string_view key) {
  const json* body = std::get_if<json>(&context.call.body);
  if (!body) {
    // A bytes payload has no keys at all, so this throws the finished message at once, even for an
    // argument that is optional.
    throw ArgumentError{argument_error(key, context.command,
                                       "command " + std::string(context.command) + " expected a value for key " +
                                           std::string(key) + " but the IPC call used a bytes payload")};
  }
  // A JSON body that is not an object counts as having no arguments: required readers then throw
  // Missing and optional ones give none.
  if (!body->is_object()) return nullptr;
  auto found = body->find(key);
  return found == body->end() ? nullptr : &*found;
}

std::string read_text(const json* value) { return text_of(present(value)); }

std::optional<std::string> read_optional_text(const json* value) {
  return value ? optional_text_of(*value) : std::nullopt;
}

std::optional<bool> read_optional_flag(const json* value) {
  if (!value || value->is_null()) return std::nullopt;
  // Nothing is converted: 0, 1 and "true" are refused.
  if (!value->is_boolean()) throw Reason{invalid_type(*value, "a boolean")};
  return value->get<bool>();
}

std::optional<std::uint32_t> read_optional_index(const json* value) {
  if (!value || value->is_null()) return std::nullopt;
  // The cast loses nothing, as whole_number has already refused anything above the 32-bit maximum.
  return static_cast<std::uint32_t>(whole_number(*value, std::numeric_limits<std::uint32_t>::max(), "u32"));
}

std::uint64_t read_unsigned_count(const json* value) {
  // The maximum is that of the type itself, so only negative numbers, fractions and other types
  // are refused.
  return whole_number(present(value), std::numeric_limits<std::uint64_t>::max(), "u64");
}

std::vector<std::string> read_texts(const json* value) { return list_of<std::string>(value, text_of); }

// A pair travels as an array of two texts: ["a", "b"] is taken, while ["a"] gives "invalid length
// 1, expected a tuple of size 2".
std::vector<std::pair<std::string, std::string>> read_pairs(const json* value) {
  return list_of<std::pair<std::string, std::string>>(value, [](const json& element) {
    const auto& pair = array_of(element, "a tuple of size 2");
    if (pair.size() != 2) throw Reason{"invalid length " + std::to_string(pair.size()) + ", expected a tuple of size 2"};
    return std::pair{text_of(pair[0]), text_of(pair[1])};
  });
}

ModelRef read_model_ref(const json* value) { return model_ref_of(present(value)); }

std::vector<ModelRef> read_model_refs(const json* value) { return list_of<ModelRef>(value, model_ref_of); }

std::vector<BackupModel> read_backup_models(const json* value) {
  return list_of<BackupModel>(value, [](const json& element) {
    if (!element.is_object()) throw Reason{invalid_type(element, "struct BackupModel")};
    // The nested model goes through the same conversion as a ModelRef argument, so its errors read
    // alike.
    return BackupModel{text_of(field(element, "entry")), model_ref_of(field(element, "model"))};
  });
}

std::vector<BackupSliced> read_backup_sliced(const json* value) {
  return list_of<BackupSliced>(value, [](const json& element) {
    if (!element.is_object()) throw Reason{invalid_type(element, "struct BackupSliced")};
    return BackupSliced{text_of(field(element, "entry")), text_of(field(element, "sha256")),
                        text_of(field(element, "ext"))};
  });
}

std::vector<TextWrite> read_text_writes(const json* value) {
  return list_of<TextWrite>(value, [](const json& element) {
    if (!element.is_object()) throw Reason{invalid_type(element, "struct TextWrite")};
    auto expect = element.find("expect");
    return TextWrite{text_of(field(element, "path")), text_of(field(element, "text")),
                     read_optional_expected(expect == element.end() ? nullptr : &*expect)};
  });
}

// Three outcomes: absent means the caller expects nothing in particular, null means it expects no
// file at the target, and a digest means it expects exactly that file. Folding null into absent,
// as the other optional readers do, would lose the second.
std::optional<ExpectedFile> read_optional_expected(const json* value) {
  if (!value) return std::nullopt;
  if (value->is_null()) return ExpectedFile{};
  std::string digest = text_of(*value);
  // Checked here so that a malformed digest is reported as a bad argument and not later as a file
  // that differs.
  if (!hex::is_sha256(digest)) throw Reason{invalid_value(*value, "a SHA-256 digest in lower-case hexadecimal digits")};
  return ExpectedFile{std::move(digest)};
}

}  // namespace lib::args
