// Every argument reader and its exact error text, through a command table of this test's own, and
// how the router matches names and runs sync and async rows.
#include "lib/args.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "lib/command.h"
#include "log_capture.h"
#include "lib/router.h"
#include "library.h"
#include "test_app.h"

namespace {

using namespace lib::args;
using lib::Runs;

// Counts the runs of seen and two_texts over the whole process, so a test compares it before and
// after a call. It is atomic because async rows may run their body on another thread.
std::atomic<int> bodies_run{0};

// Gives an empty optional as null, so a missing key and an explicit null look alike; expected_json
// is for values where they must differ.
template <typename T>
json maybe(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// Answers are compared as text, so the key order here has to match the strings in the Models
// cases. link and path appear as null when absent.
json model_json(const lib::ModelRef& model) {
  return {{"sha256", model.sha256}, {"ext", model.ext},        {"name", model.name},
          {"link", maybe(model.link)}, {"path", maybe(model.path)}};
}

// A missing expectation as "absent", no file as null, else the digest.
json expected_json(const std::optional<lib::ExpectedFile>& expected) {
  // The outer optional tells whether the key was given, the inner one whether it held a digest: {}
  // gives "absent" and {"expect":null} gives null.
  if (!expected) return "absent";
  return maybe(expected->sha256);
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The body of most rows: it hands the value made by the reader back as JSON, so a case can check
// what was read. The branches need if constexpr, because code for one type, such as the loop
// reading item.entry, would not compile for another.
template <typename T>
json seen(const T& value) {
  ++bodies_run;
  if constexpr (std::is_same_v<T, lib::ModelRef>) {
    return model_json(value);
  } else if constexpr (std::is_same_v<T, std::vector<lib::ModelRef>>) {
    json list = json::array();
    for (const auto& model : value) list.push_back(model_json(model));
    return list;
  } else if constexpr (std::is_same_v<T, std::vector<lib::BackupModel>>) {
    json list = json::array();
    for (const auto& item : value) list.push_back({{"entry", item.entry}, {"model", model_json(item.model)}});
    return list;
  } else if constexpr (std::is_same_v<T, std::vector<lib::BackupSliced>>) {
    json list = json::array();
    for (const auto& item : value) list.push_back({{"entry", item.entry}, {"sha256", item.sha256}, {"ext", item.ext}});
    return list;
  } else if constexpr (std::is_same_v<T, std::vector<lib::TextWrite>>) {
    json list = json::array();
    for (const auto& item : value) {
      list.push_back({{"path", item.path}, {"text", item.text}});
      // The key is left out when the request had none, so that a missing expectation and a null
      // one give different answers.
      if (item.expect) list.back()["expect"] = expected_json(item.expect);
    }
    return list;
  } else if constexpr (std::is_same_v<T, std::optional<lib::ExpectedFile>>) {
    // This branch has to come before the general optional one, which matches the type too and
    // would answer a missing key with null.
    return expected_json(value);
  } else if constexpr (IsOptional<T>::value) {
    return maybe(value);
  } else {
    return json(value);
  }
}

json two_texts(const std::string& path, const std::string& text) {
  ++bodies_run;
  // Braces around two texts make a JSON array; the library makes an object only when each element
  // is itself a pair that begins with a text.
  return {path, text};
}

// The t_state case expects the error for an app that manages no LibraryState, so this body is not
// reached there.
json with_state(library::LibraryState&, const std::string& path) { return seen(path); }

// Bodies that fail in ways no sentence of theirs covers.
json throws_library_text(const std::string&) { throw std::runtime_error("zip_fread: Read error: No such device"); }
json throws_bad_alloc(const std::string&) { throw std::bad_alloc(); }
// An int is no std::exception and has no what(), so the expected log line says "an unknown error"
// instead.
json throws_no_exception(const std::string&) { throw 42; }

// Readers stand in the order of the body's parameters and are tried in that order, each with the
// key it reads, if any, as template argument. The error texts repeat the row's name and key, so
// renaming either changes the expected sentences.
constexpr lib::Command table[] = {
    lib::command<seen<std::string>, Text<"path">>("t_text", Runs::sync),
    lib::command<two_texts, Text<"path">, Text<"text">>("t_two", Runs::sync),
    lib::command<seen<std::optional<std::string>>, OptionalText<"name">>("t_optional_text", Runs::sync),
    lib::command<seen<std::optional<bool>>, OptionalFlag<"on">>("t_flag", Runs::sync),
    lib::command<seen<std::optional<std::uint32_t>>, OptionalIndex<"entry">>("t_index", Runs::sync),
    lib::command<seen<std::uint64_t>, UnsignedCount<"count">>("t_count", Runs::sync),
    lib::command<seen<std::vector<std::string>>, Texts<"lines">>("t_texts", Runs::sync),
    lib::command<seen<std::vector<std::pair<std::string, std::string>>>, Pairs<"pairs">>("t_pairs", Runs::sync),
    lib::command<seen<lib::ModelRef>, Model<"model">>("t_model", Runs::sync),
    lib::command<seen<std::vector<lib::ModelRef>>, Models<"models">>("t_models", Runs::sync),
    lib::command<seen<std::vector<lib::BackupModel>>, BackupModels<"models">>("t_backup_models", Runs::sync),
    lib::command<seen<std::vector<lib::BackupSliced>>, BackupSlicedList<"sliced">>("t_backup_sliced", Runs::sync),
    lib::command<seen<std::vector<lib::TextWrite>>, TextWrites<"files">>("t_text_writes", Runs::sync),
    lib::command<seen<std::optional<lib::ExpectedFile>>, OptionalExpected<"expect">>("t_expect", Runs::sync),
    lib::command<with_state, State, Text<"path">>("t_state", Runs::sync),
    lib::command<seen<std::string>, Text<"path">>("t_async", Runs::async),
    lib::command<seen<std::string>, Text<"path">>("t_async_pool", Runs::async_pool),
    lib::command<throws_library_text, Text<"path">>("t_throws_text", Runs::sync),
    lib::command<throws_bad_alloc, Text<"path">>("t_throws_alloc", Runs::async),
    lib::command<throws_no_exception, Text<"path">>("t_throws_other", Runs::sync),
};

// One case of the Readers test. Either ok or error is set: an error case passes null for ok, and a
// good case leaves error at its default, which is how the test tells them apart.
struct Call {
  const char* command;
  const char* body;  // JSON text as the page sends it, or null for a raw-bytes body
  const char* ok;    // the answer's compact JSON, or null
  const char* error = nullptr;
};

// Lets googletest print a failing case readably. A null body needs its own word, since streaming a
// null char pointer is undefined.
std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << call.command << " " << (call.body ? call.body : "<bytes>");
}

// Sends one call through the router on a fresh app and blocks until the answer comes, so sync and
// async rows are tested alike. The command has to name a row of the table, because only an answer
// ends the wait.
lib::Answer route(const char* command, std::variant<json, Bytes> body) {
  TestApp app;
  std::promise<lib::Answer> answer;
  // The callback refers to the promise on this stack and may run after route has returned for an
  // async row; waiting on the future keeps the promise and the app alive until then.
  bool routed = lib::route(table, app, {command, std::move(body), {}},
                           [&](lib::Answer value) { answer.set_value(std::move(value)); });
  EXPECT_TRUE(routed) << command;
  return answer.get_future().get();
}

class Readers : public testing::TestWithParam<Call> {};

TEST_P(Readers, AnswerTheValueOrTheExactErrorAndRunNoBodyOnError) {
  const Call& c = GetParam();
  // Raw bytes stay when the case has no JSON body. Their values do not matter, as those cases
  // expect a bytes payload to be refused as such.
  std::variant<json, Bytes> body = Bytes{1, 2, 3};
  if (c.body) body = json::parse(c.body);
  int before = bodies_run;
  lib::Answer answer = route(c.command, std::move(body));
  if (c.error) {
    ASSERT_TRUE(std::holds_alternative<Error>(answer.value));
    EXPECT_EQ(std::get<Error>(answer.value).text, c.error);
    // A refused argument must stop the call before its body starts, also when an earlier argument
    // was read well, as in t_two with a good path and a wrong text.
    EXPECT_EQ(bodies_run, before);
  } else {
    // ASSERT ends the test on a mismatch, before std::get below would throw; the error text is
    // fetched only for the failure message.
    ASSERT_TRUE(std::holds_alternative<json>(answer.value)) << std::get<Error>(answer.value).text;
    EXPECT_EQ(std::get<json>(answer.value).dump(), c.ok);
  }
}

// The failure's own text goes to the log; the user gets a sentence of ours.
TEST(CommandFailures, AnswerOurSentenceAndLogTheOriginal) {
  LogCapture log("");
  const std::pair<const char*, const char*> cases[] = {
      {"t_throws_text", "corvantile_lib error t_throws_text failed: zip_fread: Read error: No such device"},
      {"t_throws_alloc", "corvantile_lib error t_throws_alloc failed: std::bad_alloc"},
      {"t_throws_other", "corvantile_lib error t_throws_other failed: an unknown error"},
  };
  for (const auto& [command, logged] : cases) {
    // The path is valid here, so the reader passes and the error can come only from the body that
    // throws.
    lib::Answer answer = route(command, json{{"path", "a"}});
    ASSERT_TRUE(std::holds_alternative<Error>(answer.value)) << command;
    EXPECT_EQ(std::get<Error>(answer.value).text, "Something went wrong. Try again.") << command;
    // Looks at the last line, so the failure has to be logged before the answer is given, also by
    // the async row.
    EXPECT_EQ(log.lines().back(), logged);
  }
}

// Unknown keys are ignored. An array body counts as one without the key, null is a wrong type
// rather than a missing key, and raw bytes have a sentence of their own.
INSTANTIATE_TEST_SUITE_P(
    Text, Readers,
    testing::Values(
        Call{"t_text", R"({"path":"a.stl"})", R"("a.stl")"},
        Call{"t_text", R"({"path":"a.stl","extra":[1]})", R"("a.stl")"},
        Call{"t_text", "{}", nullptr, "invalid args `path` for command `t_text`: command t_text missing required key path"},
        Call{"t_text", "[]", nullptr, "invalid args `path` for command `t_text`: command t_text missing required key path"},
        Call{"t_text", nullptr, nullptr,
             "invalid args `path` for command `t_text`: command t_text expected a value for key path but the IPC "
             "call used a bytes payload"},
        Call{"t_text", R"({"path":5})", nullptr, "invalid args `path` for command `t_text`: invalid type: integer `5`, expected a string"},
        Call{"t_text", R"({"path":null})", nullptr, "invalid args `path` for command `t_text`: invalid type: null, expected a string"},
        Call{"t_text", R"({"path":{}})", nullptr, "invalid args `path` for command `t_text`: invalid type: map, expected a string"},
        // The first failing argument answers; the later one is not read.
        Call{"t_two", R"({"text":5})", nullptr, "invalid args `path` for command `t_two`: command t_two missing required key path"},
        Call{"t_two", R"({"path":"a","text":true})", nullptr,
             "invalid args `text` for command `t_two`: invalid type: boolean `true`, expected a string"},
        Call{"t_two", R"({"text":"b","path":"a"})", R"(["a","b"])"}));

// A missing key and a null both read as none, but a wrong type is still an error. The index takes
// up to 4294967295, the largest 32-bit value; one more and -1 are an invalid value, while 3.5 and
// "1" are an invalid type.
INSTANTIATE_TEST_SUITE_P(
    Optional, Readers,
    testing::Values(
        Call{"t_optional_text", "{}", "null"}, Call{"t_optional_text", R"({"name":null})", "null"},
        Call{"t_optional_text", R"({"name":"x"})", R"("x")"},
        Call{"t_optional_text", R"({"name":1})", nullptr,
             "invalid args `name` for command `t_optional_text`: invalid type: integer `1`, expected a string"},
        Call{"t_flag", "{}", "null"}, Call{"t_flag", R"({"on":null})", "null"}, Call{"t_flag", R"({"on":false})", "false"},
        Call{"t_flag", R"({"on":"yes"})", nullptr,
             R"(invalid args `on` for command `t_flag`: invalid type: string "yes", expected a boolean)"},
        Call{"t_index", "{}", "null"}, Call{"t_index", R"({"entry":null})", "null"},
        Call{"t_index", R"({"entry":0})", "0"}, Call{"t_index", R"({"entry":4294967295})", "4294967295"},
        Call{"t_index", R"({"entry":4294967296})", nullptr,
             "invalid args `entry` for command `t_index`: invalid value: integer `4294967296`, expected u32"},
        Call{"t_index", R"({"entry":3.5})", nullptr,
             "invalid args `entry` for command `t_index`: invalid type: floating point `3.5`, expected u32"},
        Call{"t_index", R"({"entry":-1})", nullptr,
             "invalid args `entry` for command `t_index`: invalid value: integer `-1`, expected u32"},
        Call{"t_index", R"({"entry":"1"})", nullptr,
             R"(invalid args `entry` for command `t_index`: invalid type: string "1", expected u32)"}));

// The largest 64-bit value has to come back digit for digit, which it would not after passing
// through a double. Unlike the optional index, a missing or null count is refused.
INSTANTIATE_TEST_SUITE_P(
    Count, Readers,
    testing::Values(
        Call{"t_count", R"({"count":18446744073709551615})", "18446744073709551615"},
        Call{"t_count", R"({"count":0})", "0"},
        Call{"t_count", "{}", nullptr, "invalid args `count` for command `t_count`: command t_count missing required key count"},
        Call{"t_count", R"({"count":null})", nullptr, "invalid args `count` for command `t_count`: invalid type: null, expected u64"},
        Call{"t_count", R"({"count":-1})", nullptr, "invalid args `count` for command `t_count`: invalid value: integer `-1`, expected u64"},
        Call{"t_count", R"({"count":1.5})", nullptr,
             "invalid args `count` for command `t_count`: invalid type: floating point `1.5`, expected u64"}));

// One wrong element fails the whole list, and the message names the argument but not the element's
// place. A pair takes exactly two texts: lengths 1 and 3 are refused, and the text "ab" is not
// split.
INSTANTIATE_TEST_SUITE_P(
    Lists, Readers,
    testing::Values(
        Call{"t_texts", R"({"lines":[]})", "[]"}, Call{"t_texts", R"({"lines":["a","b"]})", R"(["a","b"])"},
        Call{"t_texts", "{}", nullptr, "invalid args `lines` for command `t_texts`: command t_texts missing required key lines"},
        Call{"t_texts", R"({"lines":"a"})", nullptr,
             R"(invalid args `lines` for command `t_texts`: invalid type: string "a", expected a sequence)"},
        Call{"t_texts", R"({"lines":["a",1]})", nullptr,
             "invalid args `lines` for command `t_texts`: invalid type: integer `1`, expected a string"},
        Call{"t_pairs", R"({"pairs":[["a","b"],["c","d"]]})", R"([["a","b"],["c","d"]])"},
        Call{"t_pairs", R"({"pairs":[["a"]]})", nullptr,
             "invalid args `pairs` for command `t_pairs`: invalid length 1, expected a tuple of size 2"},
        Call{"t_pairs", R"({"pairs":[["a","b","c"]]})", nullptr,
             "invalid args `pairs` for command `t_pairs`: invalid length 3, expected a tuple of size 2"},
        Call{"t_pairs", R"({"pairs":["ab"]})", nullptr,
             R"(invalid args `pairs` for command `t_pairs`: invalid type: string "ab", expected a tuple of size 2)"},
        Call{"t_pairs", R"({"pairs":[["a",2]]})", nullptr,
             "invalid args `pairs` for command `t_pairs`: invalid type: integer `2`, expected a string"}));

// Inside an object the sentence speaks of a missing field, not a missing key, and it names the
// command's argument, not the list item. Unknown fields such as more are ignored. link may be
// missing, but a link of 5 is refused.
INSTANTIATE_TEST_SUITE_P(
    Models, Readers,
    testing::Values(
        Call{"t_model", R"({"model":{"sha256":"ab","ext":"stl","name":"Cube"}})",
             R"({"sha256":"ab","ext":"stl","name":"Cube","link":null,"path":null})"},
        Call{"t_model", R"({"model":{"sha256":"ab","ext":"stl","name":"Cube","link":"l1","path":null,"more":1}})",
             R"({"sha256":"ab","ext":"stl","name":"Cube","link":"l1","path":null})"},
        Call{"t_model", R"({"model":{"sha256":"ab","ext":"stl"}})", nullptr,
             "invalid args `model` for command `t_model`: missing field `name`"},
        Call{"t_model", R"({"model":{"sha256":"ab","ext":"stl","name":"Cube","link":5}})", nullptr,
             "invalid args `model` for command `t_model`: invalid type: integer `5`, expected a string"},
        Call{"t_model", R"({"model":[]})", nullptr,
             "invalid args `model` for command `t_model`: invalid type: sequence, expected struct ModelRef"},
        Call{"t_models", R"({"models":[1]})", nullptr,
             "invalid args `models` for command `t_models`: invalid type: integer `1`, expected struct ModelRef"},
        Call{"t_backup_models", R"({"models":[{"entry":"models/Cube.stl","model":{"sha256":"ab","ext":"stl","name":"Cube"}}]})",
             R"([{"entry":"models/Cube.stl","model":{"sha256":"ab","ext":"stl","name":"Cube","link":null,"path":null}}])"},
        Call{"t_backup_models", R"({"models":[{"model":{"sha256":"ab","ext":"stl","name":"Cube"}}]})", nullptr,
             "invalid args `models` for command `t_backup_models`: missing field `entry`"},
        Call{"t_backup_models", R"({"models":[{"entry":"e"}]})", nullptr,
             "invalid args `models` for command `t_backup_models`: missing field `model`"},
        Call{"t_backup_models", R"({"models":["e"]})", nullptr,
             R"(invalid args `models` for command `t_backup_models`: invalid type: string "e", expected struct BackupModel)"},
        Call{"t_backup_sliced", R"({"sliced":[{"entry":"e","sha256":"s","ext":"gcode"}]})",
             R"([{"entry":"e","sha256":"s","ext":"gcode"}])"},
        Call{"t_backup_sliced", R"({"sliced":[{"entry":"e","sha256":"s"}]})", nullptr,
             "invalid args `sliced` for command `t_backup_sliced`: missing field `ext`"},
        Call{"t_text_writes", R"({"files":[{"path":"a","text":"x"},{"path":"b","text":"","other":1}]})",
             R"([{"path":"a","text":"x"},{"path":"b","text":""}])"},
        Call{"t_text_writes", R"({"files":[{"path":"a"}]})", nullptr,
             "invalid args `files` for command `t_text_writes`: missing field `text`"},
        Call{"t_text_writes", R"({"files":[{"path":"a","text":1}]})", nullptr,
             "invalid args `files` for command `t_text_writes`: invalid type: integer `1`, expected a string"},
        Call{"t_text_writes", R"({"files":{"path":"a","text":"x"}})", nullptr,
             "invalid args `files` for command `t_text_writes`: invalid type: map, expected a sequence"},
        Call{"t_text_writes",
             R"({"files":[{"path":"a","text":"x","expect":null},)"
             R"({"path":"b","text":"y","expect":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}]})",
             R"([{"path":"a","text":"x","expect":null},)"
             R"({"path":"b","text":"y","expect":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}])"},
        Call{"t_text_writes", R"({"files":[{"path":"a","text":"x","expect":"E3B0"}]})", nullptr,
             R"(invalid args `files` for command `t_text_writes`: invalid value: string "E3B0", expected a SHA-256 )"
             "digest in lower-case hexadecimal digits"}));

// The refused digest is the accepted one in upper case, so letter case alone makes the difference.
// The flag fails earlier, for not being a string, before its form as a digest counts.
INSTANTIATE_TEST_SUITE_P(
    Expectations, Readers,
    testing::Values(
        Call{"t_expect", "{}", R"("absent")"},
        Call{"t_expect", R"({"expect":null})", "null"},
        Call{"t_expect", R"({"expect":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"})",
             R"("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")"},
        Call{"t_expect", R"({"expect":"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"})", nullptr,
             R"(invalid args `expect` for command `t_expect`: invalid value: string )"
             R"("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855", expected a SHA-256 digest in )"
             "lower-case hexadecimal digits"},
        Call{"t_expect", R"({"expect":false})", nullptr,
             "invalid args `expect` for command `t_expect`: invalid type: boolean `false`, expected a string"}));

// Async rows answer a missing key and raw bytes with the same sentences as sync ones, so how a
// command runs does not show in its errors.
INSTANTIATE_TEST_SUITE_P(
    StatesAndTasks, Readers,
    testing::Values(
        // The state is read first: the bad path is never looked at.
        Call{"t_state", R"({"path":5})", nullptr,
             "state not managed for field `state` on command `t_state`. You must call `.manage()` before using this "
             "command"},
        Call{"t_async", R"({"path":"a"})", R"("a")"},
        Call{"t_async", "{}", nullptr, "invalid args `path` for command `t_async`: command t_async missing required key path"},
        Call{"t_async_pool", nullptr, nullptr,
             "invalid args `path` for command `t_async_pool`: command t_async_pool expected a value for key path but "
             "the IPC call used a bytes payload"}));

TEST(NameMatching, IsExactByteForByte) {
  EXPECT_NE(lib::find_command(table, "t_text"), nullptr);
  for (const char* name : {"T_text", "t_text ", " t_text", "t_tex", "", "t_text\n", "t_textt_textt_textt_text"})
    EXPECT_EQ(lib::find_command(table, name), nullptr) << name;
  // The length 7 keeps the NUL after the six characters in the view; a comparison that stopped at
  // a NUL would take this for t_text.
  EXPECT_EQ(lib::find_command(table, std::string_view("t_text\0", 7)), nullptr);
  TestApp app;
  // For an unknown name route returns false and must not call the responder.
  EXPECT_FALSE(lib::route(table, app, {"T_text", json::object(), {}}, [](lib::Answer) { FAIL() << "answered"; }));
}

TEST(NameMatching, TheProgramTableMatchesItsNamesExactly) {
  for (const lib::Command& command : lib::command_table()) {
    // Compares addresses, not names: were two rows to share a name, one of them would find the
    // other and fail here.
    EXPECT_EQ(lib::find_command(lib::command_table(), command.name), &command);
    std::string upper(command.name);
    // Relies on names that begin with a lower-case letter; another first character would stay as
    // it was and the name would be found.
    upper[0] = static_cast<char>(std::toupper(upper[0]));
    EXPECT_EQ(lib::find_command(lib::command_table(), upper), nullptr) << upper;
    EXPECT_EQ(lib::find_command(lib::command_table(), std::string(command.name) + " "), nullptr) << command.name;
    EXPECT_EQ(lib::find_command(lib::command_table(), std::string(command.name) + "_x"), nullptr) << command.name;
  }
}

}  // namespace
