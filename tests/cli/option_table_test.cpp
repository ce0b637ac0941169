// Each option of kelvane-cli beside what the parser makes of it: the field it sets, or the
// problem it reports, one row per way of giving it. Every option of the table has its rows.
#include "cli/option_table.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"

namespace kelvane {
namespace {

// Whether `holds` is set picks the check. With a predicate, the parse must report no problem and
// the predicate must be true; with nullptr, the reported problem must begin with `problem`. A
// nullptr row therefore needs a non-empty `problem`, since an empty start matches any text.
struct Row {
  // Compared character for character with the table's long names, so it keeps its leading dashes
  // even where `args` uses the short form, as "--mode" does beside "-m".
  std::string option;  // the long name it is about
  // Holds only what the row is about, as WithRun adds the rest of the command line. An empty list
  // tests the default.
  std::vector<std::string> args;
  // The field as the row gives it; or, where it is null, the start of the problem.
  std::function<bool(const CliOptions&)> holds;
  // The default lets rows with a predicate leave this out.
  std::string problem = {};
};

using O = const CliOptions&;

// A run needs somewhere to write and something to read; each row adds its option.
std::vector<std::string> WithRun(std::vector<std::string> args) {
  // An output the row already chose must stay the only one: adding "-o" beside "--in-place" would
  // give the problem another row expects. So {"--in-place"} becomes {"--in-place", "a.txt"}, while
  // {"-n"} becomes {"-n", "-o", "out", "a.txt"}.
  const bool output = std::any_of(args.begin(), args.end(), [](const std::string& a) {
    // rfind from position 0 can match only at the start, so it is a prefix test for the
    // "--output=dir" form. A short option joined to its value, as in "-odir", is not recognised
    // here.
    return a == "-o" || a == "--output" || a == "--in-place" || a.rfind("--output=", 0) == 0;
  });
  // Goes after the row's arguments so that an option stays next to its value. A row ending in an
  // option without its value would be followed by "-o", so it would not show what a missing last
  // argument gives.
  if (!output) args.insert(args.end(), {"-o", "out"});
  // Added to every row, so the "--files-from" rows name a file as well as a list.
  args.push_back("a.txt");
  return args;
}

// Both the parsing test and the coverage test read this one table, built on the first call and
// kept until the program ends, so the reference stays valid.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"--mode", {"-m", "3"}, [](O o) { return o.mode == RemovalMode::kBreaksToSpaces; }},
      {"--mode", {"--mode", "unwrap"}, [](O o) { return o.mode == RemovalMode::kUnwrap; }},
      {"--mode", {"--mode=join"}, [](O o) { return o.mode == RemovalMode::kJoin; }},
      {"--mode", {}, [](O o) { return o.mode == kModes[0].mode; }},
      {"--mode", {"-m", "wrap"}, nullptr, "--mode must be one of "},
      {"--ext", {"--ext", "md"}, [](O o) { return o.extension == "md"; }},
      {"--output", {"-o", "dir"}, [](O o) { return o.outputFolder == "dir"; }},
      {"--output", {"-o", ""}, nullptr, "--output needs a folder"},
      {"--in-place", {"--in-place"}, [](O o) { return o.inPlace && !o.outputFolder; }},
      {"--in-place", {"--in-place", "-o", "dir"}, nullptr, "--in-place writes each output over"},
      {"--include-binary", {"--in-place", "--include-binary"}, [](O o) { return o.includeBinary; }},
      {"--include-binary", {"--include-binary"}, nullptr, "--include-binary is for --in-place"},
      {"--include-binary",
       {"--in-place", "--include-binary", "--skip-binary"},
       nullptr,
       "--include-binary and --skip-binary say the opposite"},
      {"--files-from", {"--files-from", "list"}, [](O o) { return o.filesFrom == "list"; }},
      {"--files-from", {"--files-from", ""}, nullptr, "--files-from needs"},
      {"--null", {"--files-from", "list", "-0"}, [](O o) { return o.nullSeparated; }},
      {"--null", {"--null"}, nullptr, "--null says how --files-from's list ends its names"},
      {"--line-break",
       {"--line-break", "any"},
       [](O o) { return o.lineBreaks == LineBreaks::kAny; }},
      // Not given, it is the mode's, as the run takes it from the table.
      {"--line-break", {"-m", "unwrap"}, [](O o) { return !o.lineBreaks.has_value(); }},
      {"--line-break", {"--line-break", "lf"}, nullptr, "--line-break must be crlf or any"},
      {"--no-structure",
       {"-m", "unwrap", "--no-structure"},
       [](O o) { return !o.paragraphs.structure; }},
      {"--no-structure",
       {"--no-structure"},
       nullptr,
       "--no-structure, --keep-short-lines, --hyphens and --kind"},
      {"--keep-short-lines",
       {"-m", "unwrap", "--keep-short-lines"},
       [](O o) { return o.paragraphs.keepShortLines; }},
      {"--keep-short-lines", {"-m", "join", "--keep-short-lines"}, nullptr, "--no-structure,"},
      {"--hyphens",
       {"-m", "unwrap", "--hyphens", "join"},
       [](O o) { return o.paragraphs.hyphens == Hyphens::kJoin; }},
      {"--hyphens", {"-m", "unwrap"}, [](O o) { return o.paragraphs.hyphens == Hyphens::kAuto; }},
      {"--hyphens", {"-m", "unwrap", "--hyphens", "some"}, nullptr, "--hyphens must be keep,"},
      {"--kind",
       {"-m", "unwrap", "--kind", "markdown"},
       [](O o) { return o.paragraphs.kind == TextKind::kMarkdown; }},
      {"--kind",
       {"-m", "unwrap", "--kind", "subtitles"},
       [](O o) { return o.paragraphs.kind == TextKind::kSubtitles; }},
      {"--kind", {"-m", "unwrap"}, [](O o) { return o.paragraphs.kind == TextKind::kAuto; }},
      {"--kind", {"-m", "unwrap", "--kind", "html"}, nullptr, "--kind must be auto, text,"},
      {"--kind", {"-m", "join", "--kind", "text"}, nullptr, "--no-structure, --keep-short-lines"},
      {"--join-with",
       {"-m", "join", "--join-with", "\\t|\\x41\\\\"},
       [](O o) { return o.paragraphs.joinWith == "\t|A\\"; }},
      {"--join-with", {"-m", "join"}, [](O o) { return o.paragraphs.joinWith == " "; }},
      {"--join-with", {"-m", "join", "--join-with", "a\\"}, nullptr, "--join-with ends with"},
      {"--join-with", {"-m", "join", "--join-with", "\\q"}, nullptr, "--join-with knows the"},
      {"--join-with", {"-m", "join", "--join-with", "\\x4"}, nullptr, "--join-with: \\x takes"},
      {"--join-with", {"--join-with", ","}, nullptr, "--join-with is for --mode join"},
      {"--encoding", {"--encoding", "auto"}, [](O o) { return o.encoding == TextEncoding::kAuto; }},
      {"--encoding", {}, [](O o) { return o.encoding == TextEncoding::kBytes; }},
      {"--encoding", {"--encoding", "utf8"}, nullptr, "--encoding must be bytes or auto"},
      {"--dry-run", {"-n"}, [](O o) { return o.dryRun; }},
      {"--check", {"--check"}, [](O o) { return o.check && o.dryRun; }},
      {"--skip-binary", {"--skip-binary"}, [](O o) { return o.skipBinary; }},
      {"--keep-folders", {"--keep-folders"}, [](O o) { return o.keepFolders; }},
      {"--keep-date", {"-k"}, [](O o) { return o.keepDate; }},
      {"--jobs", {"-j", "3"}, [](O o) { return o.jobs == 3; }},
      {"--jobs", {"--jobs", "0"}, [](O o) { return o.jobs >= 1; }},
      {"--jobs", {"--jobs", "-1"}, nullptr, "--jobs must be a whole number"},
      {"--jobs", {"--jobs", "2x"}, nullptr, "--jobs must be a whole number"},
      {"--quiet", {"-q"}, [](O o) { return o.quiet; }},
      {"--verbose", {"-v"}, [](O o) { return o.verbose; }},
      {"--completion", {"--completion", "zsh"}, [](O o) { return o.completion == "zsh"; }},
      {"--completion", {"--completion", "tcsh"}, nullptr, "--completion must be bash, zsh"},
      {"--help", {"--help", "--jobs", "x"}, [](O o) { return o.help; }},
      {"--version", {"-V"}, [](O o) { return o.version; }},
  };
  return rows;
}

TEST(OptionTable, EachOptionGivesItsFieldOrItsProblem) {
  for (const Row& row : Rows()) {
    // WithRun takes its list by value, so the shared table is not changed.
    const std::vector<std::string> args = WithRun(row.args);
    const ParsedArguments parsed = ParseArguments(args);
    // Quotes each argument, so an empty one can be seen in a failure message.
    const std::string shown = ::testing::PrintToString(args);
    if (row.holds) {
      // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
      EXPECT_EQ(parsed.problem, "") << shown;
      EXPECT_TRUE(row.holds(parsed.options)) << shown;
    } else {
      // rfind gives 0 when the problem begins with the row's text and npos otherwise, so a parse
      // that reports nothing fails too. Matching only the start leaves the rest of the message
      // free to change.
      EXPECT_EQ(parsed.problem.rfind(row.problem, 0), 0u)
          << shown << " gave " << ::testing::PrintToString(parsed.problem);
    }
  }
}

// An option added to the table and not here fails: its parsing is untested otherwise.
TEST(OptionTable, HasRowsForEveryOption) {
  // A set, because many options have several rows and one is enough here.
  std::set<std::string> tried;
  for (const Row& row : Rows()) tried.insert(row.option);
  // Runs from the option table to the rows only; a row whose name is not in the option table goes
  // unnoticed by this loop.
  for (const CliOption& option : CliOptionTable()) {
    EXPECT_TRUE(tried.count(std::string(option.longName)) > 0) << option.longName;
  }
}

// An option for one mode names a mode of the table.
TEST(OptionTable, AnOptionForOneModeNamesAModeOfTheTable) {
  for (const CliOption& option : CliOptionTable()) {
    // An empty `forMode` names no mode, so there is nothing to look up.
    if (!option.forMode.empty()) {
      EXPECT_TRUE(ModeFromWord(option.forMode)) << option.longName;
    }
  }
}

}  // namespace
}  // namespace kelvane
