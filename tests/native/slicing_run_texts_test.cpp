// What a slicing run writes for PrusaSlicer and makes of what it answers: the settings files, the
// bed's centre, the G-code's name, the output's tail and the sentences of a failed run.
#include <gtest/gtest.h>

#include <cmath>

#include "slicing/run_texts.h"

namespace fs = std::filesystem;
using slicing::Profile;
using slicing::ResolvedPresets;

namespace {

TEST(SettingsFiles, HoldTheKeptKeysInByteOrderWithTheForcedLines) {
  // Holds keys to keep and keys to leave out side by side. The entry printhost stays, though
  // print_host and printhost_apikey go, so a filter by the common beginning would drop too much.
  // An empty value is no reason to leave a key out.
  const Profile profile{{"layer_height", "0.2"},
                        {"Zeta", "upper"},
                        {"alias", "A"},
                        {"inherits", "*common*"},
                        {"print_host", "h"},
                        {"printhost_apikey", "secret"},
                        {"printhost", "kept"},
                        {"renamed_from", "old"},
                        {"wipe_tower_extruder", "0"},
                        {"bed_temperature_extruder", "0"},
                        {"binary_gcode", "1"},
                        {"empty", ""}};
  const std::string kept = "Zeta = upper\nempty = \nlayer_height = 0.2\nprinthost = kept\n";
  // Upper case sorts before lower case, which puts Zeta first. The profile's binary_gcode = 1
  // becomes 0 for the printer, and the line is written in its sorted place, not appended.
  EXPECT_EQ(slicing::settings_file_text("printer", profile),
            "Zeta = upper\nbinary_gcode = 0\nempty = \nlayer_height = 0.2\nprinthost = kept\n");
  EXPECT_EQ(slicing::settings_file_text("printer", {}), "binary_gcode = 0\n");
  // The forced value applies to the printer's file only: the same profile as a filament keeps its
  // 1, and an empty filament profile gives an empty text.
  EXPECT_EQ(slicing::settings_file_text("filament", profile),
            "Zeta = upper\nbinary_gcode = 1\nempty = \nlayer_height = 0.2\nprinthost = kept\n");
  EXPECT_EQ(slicing::settings_file_text("filament", {}), "");
  // A script named in a model's 3MF runs unless the print's settings name one of their own.
  EXPECT_EQ(slicing::settings_file_text("print", {}), "post_process = \n");
  // A script of the print's own is kept. The empty line is only a filler for when there is none.
  EXPECT_EQ(
      slicing::settings_file_text("print", {{"post_process", "/home/me/rename.sh"}, {"a", "1"}}),
      "a = 1\npost_process = /home/me/rename.sh\n");
  EXPECT_EQ(slicing::settings_file_text("print", {{"post_process", ""}}), "post_process = \n");
}

TEST(Bed, CornersAndTheCentreTheCommandLineGets) {
  struct Case {
    const char* shape;
    std::optional<std::string> centre;  // as "--center" gets it
    // Read only for shapes that give a bed; rows without a centre leave them at 0.
    double width = 0, depth = 0;
  };
  // The centre is the middle between the smallest and largest coordinates: for -5 to 245 and -5 to
  // 215 it is 120,105, with a bed of 250 by 220. Points that are not two finite numbers are left
  // out, and at least three have to remain. So "0x0,junk,250x210" gives no bed, while the same
  // with 250x0 added does.
  const Case cases[] = {
      {"0x0,250x0,250x210,0x210", "125,105", 250, 210},
      {"-5x-5,245x-5,245x215,-5x215", "120,105", 250, 220},
      {" 0 x 0 , 180.5x0, 180.5 x 180.25 ,0x180.25", "90.25,90.125", 180.5, 180.25},
      {"0x0,250x210", std::nullopt},
      {"0x0,junk,250x210", std::nullopt},
      {"0x0,junk,250x0,250x210", "125,105", 250, 210},
      {"0x0,nanx0,250x0,250x210", "125,105", 250, 210},
      {"0x0,+1e2x0,100x50", "50,25", 100, 50},
      {"0x0,infx0,250x210", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto bed = slicing::bed_of(c.shape);
    // Both sides must agree on whether there is a bed at all before either is read, hence the
    // assertion and the skip after it.
    ASSERT_EQ(bed.has_value(), c.centre.has_value()) << c.shape;
    if (!bed) continue;
    EXPECT_EQ(slicing::decimal_text(bed->centre_x) + "," + slicing::decimal_text(bed->centre_y),
              *c.centre)
        << c.shape;
    EXPECT_EQ(bed->width, c.width) << c.shape;
    EXPECT_EQ(bed->depth, c.depth) << c.shape;
  }
  EXPECT_EQ(slicing::parse_bed_point("12x-3.5"), std::pair(12.0, -3.5));
  // A point is two numbers around one lower-case x. A missing side, a third number, a unit behind
  // it or a capital X makes it no point.
  for (const char* refused : {"12", "x3", "3x", "1x2x3", "0x1 mm", "0X1"})
    EXPECT_EQ(slicing::parse_bed_point(refused), std::nullopt) << refused;
}

TEST(Bed, NumbersAreWrittenShortestWithoutExponent) {
  // Digits are the fewest that still give the same number, so 0.1 stays "0.1". Very large and very
  // small numbers are written out in full with zeros, and negative zero loses its sign.
  const std::pair<double, const char*> cases[] = {
      {125, "125"},           {0.1, "0.1"},    {-0.0, "0"}, {1e21, "1000000000000000000000"},
      {2.5e-7, "0.00000025"}, {-7.75, "-7.75"}};
  for (const auto& [number, text] : cases) EXPECT_EQ(slicing::decimal_text(number), text);
}

// Makes presets with just the values a G-code name uses. Null leaves the key out altogether, which
// is a different case from an empty string, where the key is there without a value.
ResolvedPresets presets(std::optional<std::string> layer_height,
                        std::optional<std::string> filament_type,
                        std::optional<std::string> printer_model) {
  ResolvedPresets resolved{{"print", {"Q", {}}}, {"filament", {"F", {}}}, {"printer", {"P", {}}}};
  if (layer_height) resolved["print"].profile["layer_height"] = *layer_height;
  if (filament_type) resolved["filament"].profile["filament_type"] = *filament_type;
  if (printer_model) resolved["printer"].profile["printer_model"] = *printer_model;
  return resolved;
}

TEST(GcodeName, TheStemAndThePresetsFiguresWithUnsafeCharactersReplaced) {
  struct Case {
    std::string model_name;
    ResolvedPresets presets;
    const char* name;
  };
  // A value that is missing drops out with its underscore, but an empty one keeps it:
  // "_0.2mm__MK4". Only the last extension goes, so "v2.1.3mf" leaves "v2.1". Each unsafe
  // character becomes one underscore, as in "a:b,[c]" to "a_b__c_", while letters of other
  // scripts, spaces, "@", "-" and "+" stay. An empty name, ".." and bytes that are not UTF-8
  // become "model", and ".stl" counts as a stem.
  const Case cases[] = {
      {"Boat.stl", presets("0.2", "PLA", "MK4"), "Boat_0.2mm_PLA_MK4.gcode"},
      {"\u00dcber Boot.stl", presets("0.2", std::nullopt, "MK4"), "\u00dcber Boot_0.2mm_MK4.gcode"},
      {"\u30d9\u30f3\u30c1 v2.1.3mf", presets("0.2", "", "MK4"),
       "\u30d9\u30f3\u30c1 v2.1_0.2mm__MK4.gcode"},
      {"a:b,[c].stl", presets("0,2", "PLA/PHA", "MK3S+"), "a_b__c__0_2mm_PLA_PHA_MK3S+.gcode"},
      {"x@y-z.obj", presets(std::nullopt, std::nullopt, std::nullopt), "x@y-z.gcode"},
      {"tab\there\u00a0.stl", presets("0.1", "PETG", "MINI"), "tab_here__0.1mm_PETG_MINI.gcode"},
      {"no extension", presets("0.2", "PLA", "MK4"), "no extension_0.2mm_PLA_MK4.gcode"},
      {".stl", presets("0.2", "PLA", "MK4"), ".stl_0.2mm_PLA_MK4.gcode"},
      {"", presets("0.2", "PLA", "MK4"), "model_0.2mm_PLA_MK4.gcode"},
      {"..", presets("0.2", "PLA", "MK4"), "model_0.2mm_PLA_MK4.gcode"},
      {"\xff\xfe.stl", presets("0.2", "PLA", "MK4"), "model_0.2mm_PLA_MK4.gcode"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(slicing::output_file_name(c.model_name, c.presets), c.name) << c.model_name;
}

TEST(OutputTail, TheLastThreeMessageLinesTrimmedAndJoined) {
  // A progress line is a number followed by "=>" and is dropped; without the number the line is a
  // message like others. Blank lines are dropped as well before the last three are taken, so "one"
  // and "two" fall out of the fourth text.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"10 => Processing triangulated mesh\n20 => Generating perimeters\n", ""},
      {"10 => x\nSlicing failed\n", "Slicing failed"},
      {"  one \n\n two\r\n=> not progress\n30 => x\nthree\nfour", "=> not progress three four"},
      {"a\nb\nc\nd\n", "b c d"},
  };
  for (const auto& [output, tail] : cases) EXPECT_EQ(slicing::output_tail(output), tail) << output;
}

TEST(FailureTexts, StoppedAndNoGcodeSentences) {
  // The program's own words come first. The exit status is shown only when there are none.
  EXPECT_EQ(slicing::stopped_text("Slicing failed", "exit code: 1"),
            "PrusaSlicer stopped: Slicing failed");
  EXPECT_EQ(slicing::stopped_text("", "exit code: 1"), "PrusaSlicer stopped (exit code: 1).");
  EXPECT_EQ(slicing::stopped_text("", "signal: 11"), "PrusaSlicer stopped (signal: 11).");

  // The sizes are rounded for the sentence: 249.5 becomes 250 and 210.49 becomes 210.
  const slicing::Bed bed{249.5, 210.49, 125, 105};
  const std::string bed_sentence =
      " The bed is 250 \u00d7 210 mm; scale the model down or split it.";
  EXPECT_EQ(
      slicing::no_gcode_text("Objects are outside of the print volume.", bed),
      "PrusaSlicer finished without writing G-code: Objects are outside of the print volume." +
          bed_sentence);
  // The phrase is recognised in capitals too, and the message itself is shown unchanged.
  EXPECT_EQ(slicing::no_gcode_text("Object OUTSIDE OF THE PRINT VOLUME", bed),
            "PrusaSlicer finished without writing G-code: Object OUTSIDE OF THE PRINT VOLUME" +
                bed_sentence);
  // Without a known bed there is no size to name, so the advice is left out.
  EXPECT_EQ(
      slicing::no_gcode_text("Objects are outside of the print volume.", std::nullopt),
      "PrusaSlicer finished without writing G-code: Objects are outside of the print volume.");
  // The advice belongs to the one reason it can help with; other messages do not get it, even when
  // the bed is known.
  EXPECT_EQ(slicing::no_gcode_text("Nothing to print.", bed),
            "PrusaSlicer finished without writing G-code: Nothing to print.");
  EXPECT_EQ(slicing::no_gcode_text("", bed), "PrusaSlicer finished without writing G-code.");
  // Only the last three message lines count.
  std::string tail = slicing::output_tail("outside of the print volume\na\nb\nc\n");
  // The phrase stood in the first of four lines and is gone from the tail, so no bed sentence
  // follows.
  EXPECT_EQ(slicing::no_gcode_text(tail, bed),
            "PrusaSlicer finished without writing G-code: a b c");
}

TEST(HiddenPaths, AWorkFileKeepsItsNameAndTheModelsPathBecomesAnEllipsis) {
  const fs::path work = "/home/me/.cache/app/Slicing/42-abc";
  const fs::path model = "/home/me/Library/blobs/ab.stl";
  struct Case {
    std::string message;
    const char* shown;
  };
  // A hidden folder followed by a slash or backslash vanishes together with it, leaving the file's
  // name, while a path at the end or before other text becomes an ellipsis. Matching is by text
  // and not by whole path parts: in "42-abcd/x" the folder "42-abc" is replaced and "d/x" remains.
  const Case cases[] = {
      {"Cannot read " + work.native() + "/17-model.stl.", "Cannot read 17-model.stl."},
      {"in " + work.native() + "\\17-print.ini and " + work.native(), "in 17-print.ini and \u2026"},
      {"Loading " + model.native() + " failed", "Loading \u2026 failed"},
      {"/home/me/.cache/app/Slicing/42-abcd/x", "\u2026d/x"},
      {"no paths here", "no paths here"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(slicing::hide_paths(c.message, {work, model}), c.shown) << c.message;
  // Short forms (a root) stay; a path with a backslash is hidden also as written with slashes.
  EXPECT_EQ(slicing::hide_paths("/ab/x and /", {"/ab", "/"}), "/ab/x and /");
  EXPECT_EQ(slicing::hide_paths("at C:/Users/me/f and C:\\Users\\me\\g", {"C:\\Users\\me"}),
            "at f and g");
  // The path's last byte is not valid UTF-8, and a message may show it as the replacement
  // character. That character alone is not the path, so without the leading "/w/" nothing is
  // hidden.
  EXPECT_EQ(slicing::hide_paths("bad \xef\xbf\xbd/name.stl", {"/w/\xff"}),
            "bad \xef\xbf\xbd/name.stl");
  // Here the whole path appears in its replaced form, and it is hidden like one written as it is.
  EXPECT_EQ(slicing::hide_paths("in /w/\xef\xbf\xbd/name.stl", {"/w/\xff"}), "in name.stl");
}

}  // namespace
