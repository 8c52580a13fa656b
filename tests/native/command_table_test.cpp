// The command table against the page's contract: every routed row must read the contract's
// arguments in order, run where the contract says and answer in its kind. Names not routed yet are
// listed, not failed: their rows arrive with the modules that carry them out.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "lib/router.h"

namespace {

using lib::AnswerKind;
using lib::Runs;
using lib::args::Kind;

// One command as the page expects it. EveryRoutedRowAgreesWithTheContract compares each field with
// the router's row of the same name, so a change to a routed command has to be made in both
// tables.
struct ContractRow {
  std::string_view name;
  std::string_view arguments;  // as `signature` writes them
  Runs runs;
  // Rows that give only three values answer in JSON; the rows that answer in bytes name it as a
  // fourth value.
  AnswerKind answer = AnswerKind::json;
};

// pool and async are different values of Runs, so a row marked async does not match a command
// routed to the pool.
constexpr Runs sync = Runs::sync, in_order = Runs::in_order, async = Runs::async, pool = Runs::async_pool;
constexpr AnswerKind bytes = AnswerKind::bytes;

// clang-format off
const ContractRow contract[] = {
    {"app_facts", "[app]", sync},
    {"archive_list", "[app], [granted], source text", async},
    {"backup_export", "[app], [state], manifest text, models backup-models, sliced backup-sliced, suggested text", async},
    {"backup_open", "[granted], source text", async},
    {"backup_pick", "[app], [granted]", async},
    {"bambu_command", "id text, url text, serial text, command text", pool},
    {"bambu_report", "id text, url text, serial text", pool},
    {"bambu_upload", "[app], [raw]", pool},
    {"camera_address_save", "id text, address text", sync},
    {"camera_address_state", "id text", sync},
    {"camera_frame", "id text, url text, streamPath optional-text", async, bytes},
    {"camera_share_frame", "[raw]", sync},
    {"camera_share_new_key", "", sync},
    {"camera_share_start", "", sync},
    {"camera_share_stop", "", sync},
    {"computer_name", "", sync},
    {"csv_export", "[app], text text, suggested text", async},
    {"diagnostics_save", "[app], text text, suggested text", async},
    {"feedback_send", "message text, replyTo text, app text", pool},
    {"folders_watch", "[app], [state], [watch]", in_order},
    {"font_family", "[app], families texts", async},
    {"handoff_pending", "[handoff]", sync},
    {"handoff_skip", "[app], [handoff], token text", sync},
    {"handoff_take", "[app], [state], [handoff], token text", async},
    {"image_export", "[app], [raw]", async},
    {"library_choose", "[app], [state]", async},
    {"library_forget", "[app], [state]", in_order},
    {"library_info", "[state]", in_order},
    {"library_list", "[state], dir text", in_order},
    {"library_read_bytes", "[state], path text", async, bytes},
    {"library_read_text", "[state], path text", in_order},
    {"library_read_texts", "[state], dir text", async},
    {"library_remove", "[state], path text", in_order},
    {"library_set_device", "[app], [state], deviceId text", in_order},
    {"library_text_pack", "[state], dir text", async, bytes},
    {"library_use_default", "[app], [state]", in_order},
    {"library_use_picked", "[app], [state]", in_order},
    {"library_write_bytes", "[state], [raw]", async},
    {"library_write_text", "[state], path text, text text, exclusive optional-flag, expect optional-expected", in_order},
    {"library_write_texts", "[state], files text-writes", in_order},
    {"link_adopt_picked", "[app], [state], id text", in_order},
    {"link_choose", "[app], [state], id text", async},
    {"link_forget", "[app], [state], id text", in_order},
    {"link_import", "[state], id text, path text", async},
    {"link_move_place", "[app], [state], from text, to text", in_order},
    {"link_read_bytes", "[state], id text, path text, download optional-flag", async, bytes},
    {"link_scan", "[state], id text", async},
    {"links_places", "[state]", in_order},
    {"model_export", "[app], [state], model model", async},
    {"model_import", "[state], [granted], source text, entry optional-index", async},
    {"model_open", "[app], [state], model model, slicer optional-text, itemId optional-text", async},
    {"model_reveal", "[state], model model", async},
    {"models_at_startup", "[granted]", async},
    {"models_export_zip", "[app], [state], entries models, suggested text", async},
    {"models_pick", "[app], [granted]", async},
    {"models_pick_folder", "[app], [granted]", async},
    {"notice_show", "[app], title text, body text", sync},
    {"printer_key_forget", "id text", sync},
    {"printer_key_save", "id text, url text, apiType text, key text", sync},
    {"printer_key_state", "id text, url text", sync},
    {"printer_request", "id text, url text, method text, path text, headers pairs, body optional-text, timeoutMs count", pool},
    {"printer_send_bytes", "[raw]", pool},
    {"printer_snapshot", "id text, url text, path text", pool, bytes},
    {"printers_find", "", pool},
    {"share_export", "[app], text text, suggested text, kind text", async},
    {"share_pick", "[app], [granted]", async},
    {"share_read", "[granted], source text", async},
    {"site_search", "site text, words text", sync},
    {"slice_model", "[app], [state], model model", pool},
    {"slicers_installed", "", async},
    {"slicing_available", "", async},
    {"tray_printers", "[app], lines texts", sync},
    {"update_check", "[app]", async},
    {"update_install", "[app]", async},
    {"updates_enabled", "", sync},
};
// clang-format on

std::string kind_word(Kind kind) {
  // The words are the vocabulary of the contract's arguments column. There is no default case, so
  // a compiler that warns of unhandled enumerators can point out a new Kind that has no word yet.
  switch (kind) {
    case Kind::app: return "[app]";
    case Kind::state: return "[state]";
    case Kind::watch: return "[watch]";
    case Kind::granted: return "[granted]";
    case Kind::handoff: return "[handoff]";
    case Kind::raw_request: return "[raw]";
    case Kind::text: return "text";
    case Kind::optional_text: return "optional-text";
    case Kind::optional_flag: return "optional-flag";
    case Kind::optional_index: return "optional-index";
    case Kind::unsigned_count: return "count";
    case Kind::texts: return "texts";
    case Kind::pairs: return "pairs";
    case Kind::model_ref: return "model";
    case Kind::model_refs: return "models";
    case Kind::backup_models: return "backup-models";
    case Kind::backup_sliced: return "backup-sliced";
    case Kind::text_writes: return "text-writes";
    case Kind::optional_expected: return "optional-expected";
  }
  // Reached only by a value without a case above. No contract row contains "?", so a routed
  // command with such an argument fails the comparison.
  return "?";
}

// The brackets in kind_word() carry the meaning: a bracketed kind is written without a key, and
// any other kind follows the key the argument is read by. A new kind is sorted by the spelling of
// its word alone.
bool injected(Kind kind) { return kind_word(kind).starts_with('['); }

// Writes a command's arguments in the contract's notation so that the two compare as plain text,
// which covers keys, kinds and order at once. A state argument followed by a text under the key
// "path" gives "[state], path text", and a command without arguments gives an empty string.
std::string signature(const lib::Command& command) {
  std::string out;
  for (const auto& argument : command.arguments) {
    // out is empty only before the first argument, since each word adds at least one character, so
    // no separator leads or trails.
    if (!out.empty()) out += ", ";
    out += injected(argument.kind) ? kind_word(argument.kind) : std::string(argument.key) + " " + kind_word(argument.kind);
  }
  return out;
}

// The file and settings commands that the contract answers at once run in order on the pool
// instead, so that no file work holds up the window; library_write_texts writes a batch of files.
TEST(CommandTable, TheContractHoldsSeventyFiveCommandsOfWhichSeventeenAtOnceFifteenInOrderAndNineOnThePool) {
  // Counts the contract alone, without the router, so that a row added, dropped or moved to
  // another way of running has to be confirmed in the numbers below.
  std::map<Runs, int> runs;
  std::set<std::string_view> names;
  for (const auto& row : contract) {
    ++runs[row.runs];
    names.insert(row.name);
  }
  // The set drops repeated names, so a row entered twice in place of another shows here as fewer
  // than 75.
  EXPECT_EQ(names.size(), 75u);
  EXPECT_EQ(runs[sync], 17);
  EXPECT_EQ(runs[in_order], 15);
  // The ways of running add up to the whole: 17 + 15 + 43 = 75. With 9 of the 43 on the pool, 34
  // are plain async.
  EXPECT_EQ(runs[async] + runs[pool], 43);
  EXPECT_EQ(runs[pool], 9);
  // The router matches by length first: every name is 9 to 20 bytes.
  for (const auto& row : contract) EXPECT_TRUE(row.name.size() >= 9 && row.name.size() <= 20) << row.name;
}

// Walks the router's table and not the contract, so a contract row without a route passes, while a
// route without a contract row fails.
TEST(CommandTable, EveryRoutedRowAgreesWithTheContract) {
  std::map<std::string_view, const ContractRow*> by_name;
  // The pointers stay valid because the contract is a constant array that lives as long as the
  // program. Of two rows with one name the later would win, which the count of names in the test
  // above rules out.
  for (const auto& row : contract) by_name[row.name] = &row;
  std::set<std::string_view> routed;
  // Starts empty, and an empty name sorts before any other, so the first row passes the order
  // check.
  std::string_view previous;
  for (const lib::Command& command : lib::command_table()) {
    // insert() tells in its second value whether the name was new, so a repeat is caught even when
    // the two rows are not neighbours.
    EXPECT_TRUE(routed.insert(command.name).second) << command.name << " is routed twice";
    // The comparison is strict and by bytes, so the underscore counts: "link_scan" comes before
    // "links_places" because '_' sorts before 's'.
    EXPECT_LT(previous, command.name) << "the table is kept in alphabetical order";
    previous = command.name;
    auto found = by_name.find(command.name);
    if (found == by_name.end()) {
      ADD_FAILURE() << command.name << " is routed but is not a command of the page";
      // Without a contract row found points past the end of the map, so the comparisons below have
      // to be skipped for this command.
      continue;
    }
    const ContractRow& row = *found->second;
    EXPECT_EQ(signature(command), row.arguments) << command.name;
    EXPECT_EQ(command.runs, row.runs) << command.name;
    EXPECT_EQ(command.answer, row.answer) << command.name;
    // Only sync rows are held to this; commands that run in any other way may have waits set or
    // not.
    if (command.runs == Runs::sync) {
      EXPECT_FALSE(command.waits) << command.name << ": a sync command cannot wait";
    }
  }
  std::string waiting;
  for (const auto& row : contract)
    if (!routed.contains(row.name)) waiting += " " + std::string(row.name);
  std::cout << "[ routed   ] " << routed.size() << " of 73 commands\n";
  if (!waiting.empty()) std::cout << "[ unrouted ]" << waiting << "\n";
}

}  // namespace
