/*
 * Turns the values given on the command line into CliOptions, and derives the help text and the
 * shell completion scripts from the same option table. A take function gets the option's value, or
 * nullopt when the option was not given, writes its field and returns a problem text, where empty
 * means accepted. The check functions compare fields that several takes fill, so they give a right
 * answer only once those takes have run. Usage() and the three script builders walk the table row
 * by row, and mode names come from kModes, so a new row or mode reaches help and completion
 * without further edits there.
 */
#include "cli/option_table.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <utility>

#include "base/modes.h"
#include "base/paths.h"

namespace kelvane {
namespace {

// What the options' takes and checks share.
std::string Flag(const std::optional<std::string>& value, bool& into) {
  // Only the presence of a value counts, not its content. The field is written either way, so an
  // option not given sets it to false, and any earlier true is lost.
  into = value.has_value();
  return {};
}

// A path takes the system's own separators, so that "C:/in/a.txt" works on Windows too.
std::optional<std::string> NativePath(const std::optional<std::string>& value) {
  // Nullopt passes through, so that an option not given stays distinct from one given an empty
  // path.
  if (!value) return std::nullopt;
  return NativeSeparators(*value);
}

// Sets the removal mode. Without --mode the word of the first entry of kModes is looked up
// instead, so the order of that table decides the default, and ModeLines() marks the same entry as
// the default in the help.
std::string TakeMode(const std::optional<std::string>& value, CliOptions& options) {
  const std::optional<RemovalMode> chosen =
      ModeFromWord(value.value_or(std::string(kModes[0].cliWord)));
  if (!chosen) {
    // Every word it takes, numbers too.
    std::string choices;
    // The choices are built from kModes, so the message follows the table. A mode whose word
    // differs from its number is listed with both, as "unwrap (or N)"; one whose word is the
    // number itself appears once.
    for (const ModeDescription& mode : kModes) {
      if (!choices.empty()) choices += ", ";
      choices += mode.cliWord;
      const std::string number = std::to_string(ModeNumber(mode.mode));
      if (mode.cliWord != number) choices += " (or " + number + ")";
    }
    return "--mode must be one of " + choices;
  }
  options.mode = *chosen;
  return {};
}

// Without the option the field is left untouched rather than set to a default, because what counts
// as a line break by default depends on the mode. The words are compared exactly, so "CRLF" is
// refused.
std::string TakeLineBreak(const std::optional<std::string>& value, CliOptions& options) {
  if (!value) return {};
  if (*value != "crlf" && *value != "any") return "--line-break must be crlf or any";
  options.lineBreaks = *value == "any" ? LineBreaks::kAny : LineBreaks::kCrLf;
  return {};
}

// The joining string with its escapes (\t, \n, \r, \\, \xHH) turned into their bytes.
std::string TakeJoinWith(const std::optional<std::string>& value, CliOptions& options) {
  // Not given keeps the joining string already in the options; given but empty goes on and stores
  // an empty string, which joins lines with nothing between them.
  if (!value) return {};
  std::string bytes;
  const std::string& text = *value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // The step moves i from the backslash to the character that names the escape. Without the
    // bounds test, a string ending in a single backslash would have no such character to switch
    // on.
    if (++i >= text.size()) return "--join-with ends with a lone \\ (write \\\\ for one)";
    switch (text[i]) {
      case 't':
        bytes += '\t';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 'r':
        bytes += '\r';
        break;
      case '\\':
        bytes += '\\';
        break;
      case 'x': {
        // The value of one hexadecimal digit in either letter case, or -1 for any other character,
        // which the test below uses to refuse it.
        const auto hex = [](char c) {
          return c >= '0' && c <= '9'   ? c - '0'
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                        : -1;
        };
        // Here i stands on the x, so both digits exist only if i + 2 is a valid index. For \x2C
        // the size is 4 and i is 1, and 3 < 4 passes; for \x2 the size is 3, and 3 >= 3 is
        // refused. The length is tested first, so that the digits are read only when they are
        // there.
        if (i + 2 >= text.size() || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0) {
          return "--join-with: \\x takes two hexadecimal digits";
        }
        // For \x2C this is 2 * 16 + 12 = 44, a comma. \x00 adds a NUL byte, which std::string
        // holds like any other.
        bytes += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
        // Leaves i on the second digit; the loop's own ++i then moves past it.
        i += 2;
        break;
      }
      // An unknown escape is refused rather than copied, so a mistyped one cannot end up in the
      // output as text.
      default:
        return "--join-with knows the escapes \\t, \\n, \\r, \\\\ and \\xHH";
    }
  }
  // Reached only when the whole string was decoded, so a refused value leaves the earlier joining
  // string in place.
  options.paragraphs.joinWith = bytes;
  return {};
}

// An unwrap flag: when given, the rule it names is set to to.
std::string UnwrapSwitch(const std::optional<std::string>& value, CliOptions& options,
                         bool ParagraphOptions::*rule, bool to) {
  // The flag carries no text, so its presence alone decides. Unlike Flag(), a flag not given
  // leaves the rule as it was, which matters because to may be false, as for --no-structure.
  if (value) options.paragraphs.*rule = to;
  return {};
}

// A word of a few: the field is set to the choice it names, or the problem is told.
template <class Choice>
std::string TakeChoice(const std::optional<std::string>& value, Choice& field,
                       std::initializer_list<std::pair<std::string_view, Choice>> choices,
                       std::string_view problem) {
  // Not given keeps the default that the field already holds.
  if (!value) return {};
  for (const auto& [word, choice] : choices) {
    if (*value == word) {
      field = choice;
      return {};
    }
  }
  // No word matched: the field has not been touched, and the caller's text is returned as the
  // problem.
  return std::string(problem);
}

// The words stand here, in the problem text and in the value and words of the --kind row; a new
// kind has to be added to each, or completion and help will disagree with what is accepted.
std::string TakeKind(const std::optional<std::string>& value, CliOptions& options) {
  return TakeChoice(value, options.paragraphs.kind,
                    {{"auto", TextKind::kAuto},
                     {"text", TextKind::kText},
                     {"markdown", TextKind::kMarkdown},
                     {"subtitles", TextKind::kSubtitles}},
                    "--kind must be auto, text, markdown or subtitles");
}

// As with --kind, the words are repeated in the problem text and in the option's row and must be
// kept in step.
std::string TakeHyphens(const std::optional<std::string>& value, CliOptions& options) {
  return TakeChoice(value, options.paragraphs.hyphens,
                    {{"keep", Hyphens::kKeep}, {"join", Hyphens::kJoin}, {"auto", Hyphens::kAuto}},
                    "--hyphens must be keep, join or auto");
}

// Without the option the word is "bytes", so this take writes the field in either case, unlike the
// choices that leave a default alone.
std::string TakeEncoding(const std::optional<std::string>& value, CliOptions& options) {
  const std::string word = value.value_or("bytes");
  if (word != "bytes" && word != "auto") return "--encoding must be bytes or auto";
  options.encoding = word == "auto" ? TextEncoding::kAuto : TextEncoding::kBytes;
  return {};
}

// Sets how many files are worked on at once: 1 without the option, and one per core for 0.
std::string TakeJobs(const std::optional<std::string>& value, CliOptions& options) {
  const std::string text = value.value_or("1");
  unsigned jobs = 0;
  // from_chars takes no leading space or sign, so "-1" and "+4" fail, as do an empty text and a
  // number too large for unsigned. It stops at the first character that is not a digit without
  // calling that an error: "4x" yields 4 with end on the x, which is why end is compared with the
  // end of the text.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size()) {
    return "--jobs must be a whole number, 0 or more";
  }
  // hardware_concurrency() may return 0 when the count is not known; the max keeps the number of
  // jobs at 1 or more.
  options.jobs = jobs == 0 ? std::max(1u, std::thread::hardware_concurrency()) : jobs;
  return {};
}

// Tests the shell's name by building its script and looking whether anything came back, so the
// list of known shells is kept in CompletionScript() alone. The value is stored before the test,
// and so is set even when a problem is returned.
std::string TakeCompletion(const std::optional<std::string>& value, CliOptions& options) {
  options.completion = value;
  if (value && CompletionScript(*value).empty()) return "--completion must be bash, zsh or fish";
  return {};
}

// Refuses what contradicts writing over the inputs: an output folder, kept folder paths, or
// standard input as a FILE. When both --output and --keep-folders are given, the message names
// --output.
std::string CheckInPlace(const CliOptions& options) {
  if (!options.inPlace) return {};
  if (options.outputFolder || options.keepFolders) {
    return std::string("--in-place writes each output over its own input, so ") +
           (options.outputFolder ? "--output" : "--keep-folders") + " cannot be given with it";
  }
  // Only the FILE arguments are searched. A "-" given to --files-from passes, since it supplies
  // names and is not itself rewritten.
  if (std::find(options.arguments.begin(), options.arguments.end(), "-") !=
      options.arguments.end()) {
    return "--in-place rewrites files where they are, so standard input (-) cannot be one";
  }
  return {};
}

// Accepts --include-binary with --in-place in any mode, and without it only in the modes that are
// not loop modes. The clash with --skip-binary is tested first and is refused in every mode.
std::string CheckIncludeBinary(const CliOptions& options) {
  if (!options.includeBinary) return {};
  if (options.skipBinary) return "--include-binary and --skip-binary say the opposite";
  if (!options.inPlace && IsLoopMode(options.mode)) {
    return "--include-binary is for --in-place, and for unwrap and join, which leave binary "
           "files alone";
  }
  return {};
}

// Counts the uses of standard input, as the list of names and as FILE arguments; more than one is
// refused because the stream is used up by the first reader. "--files-from - -" counts 1 + 1 = 2,
// and "- -" counts 2 without any list.
std::string CheckFilesFrom(const CliOptions& options) {
  // An optional without a value compares unequal to "-", so this starts at 0 when --files-from was
  // not given and at 1 when it names standard input.
  int standardInputs = options.filesFrom == "-";
  for (const std::string& argument : options.arguments) standardInputs += argument == "-";
  return standardInputs > 1 ? "standard input (-) can be read only once" : std::string();
}

// Refuses --null on its own, since without a list there are no names for it to separate.
std::string CheckNull(const CliOptions& options) {
  if (options.nullSeparated && !options.filesFrom) {
    return "--null says how --files-from's list ends its names, so it needs --files-from";
  }
  return {};
}

using Value = const std::optional<std::string>&;

// Each option with its help, how it is taken and how it is checked against the others.
constexpr CliOption kOptions[] = {
    {"-m", "--mode", "MODE", ValueKind::kWords, "", "how line breaks are removed", "", false,
     TakeMode},
    {"", "--ext", "EXT", ValueKind::kText, "", "take only *.EXT from each FOLDER",
     "Take from each FOLDER only the files matching *.EXT, as the window's\n"
     "Add All File(s) In Folder does (letter case ignored; * for all files).",
     false,
     [](Value value, CliOptions& options) {
       // Stored as given, without a check; nullopt stays distinct from an empty extension.
       options.extension = value;
       return std::string();
     }},
    {"-o", "--output", "DIR", ValueKind::kFolder, "", "the folder to write the results into",
     "The output folder. A FILE that lies in DIR is replaced by its result.", false,
     [](Value value, CliOptions& options) {
       // An empty value is caught here, because stored it would count as a folder that was given.
       // An absent option passes and leaves outputFolder without a value.
       if (value && value->empty()) return std::string("--output needs a folder: '' names none");
       options.outputFolder = NativePath(value);
       return std::string();
     }},
    {"", "--in-place", "", ValueKind::kNone, "", "write each result over its own file",
     "Write each result over its own FILE (replaced whole, as a FILE in DIR\n"
     "is), without --output. A file the mode leaves as it is stays untouched.\n"
     "A replaced file is a new file: its other names (hard links) keep the\n"
     "old text, and each such file is named. A file another program has open\n"
     "for writing (a log) is not replaced. Files holding NUL bytes are left\n"
     "alone unless --include-binary is given, and the folders of version\n"
     "control (.git, .hg, .svn) are not walked.",
     true, [](Value value, CliOptions& options) { return Flag(value, options.inPlace); },
     CheckInPlace},
    {"", "--include-binary", "", ValueKind::kNone, "",
     "with --in-place, unwrap or join, rewrite binary files too",
     "With --in-place, or with unwrap or join, rewrite files that hold NUL\n"
     "bytes too (anywhere in them).",
     true, [](Value value, CliOptions& options) { return Flag(value, options.includeBinary); },
     CheckIncludeBinary},
    {"", "--files-from", "LIST", ValueKind::kFile, "", "read the FILEs from LIST (- for stdin)",
     "Take the FILEs from the file LIST (- for standard input), one per\n"
     "line, after those given as arguments; no argument-length limit. A\n"
     "LIST that is a device, a name longer than a path can be, or (with -0)\n"
     "an empty name stops the run before it starts. A listed name is read\n"
     "through no symbolic link that another user owns.",
     true,
     [](Value value, CliOptions& options) {
       // As for --output, an empty name is refused while an absent option is not a problem.
       if (value && value->empty()) {
         return std::string("--files-from needs a LIST: '' names no file (- is standard input)");
       }
       options.filesFrom = NativePath(value);
       return std::string();
     },
     CheckFilesFrom},
    {"-0", "--null", "", ValueKind::kNone, "", "names in LIST end with NUL, not newline",
     "The names in LIST end with a NUL byte, not a newline (find -print0),\n"
     "so a name may hold any byte, a newline too.",
     true, [](Value value, CliOptions& options) { return Flag(value, options.nullSeparated); },
     CheckNull},
    {"", "--line-break", "crlf|any", ValueKind::kWords, "crlf any", "what a line break is",
     "What a line break is: CR LF only (the default of the removal loop's\n"
     "modes), or also a lone CR and a lone LF (the default of the modes that\n"
     "rewrite lines). With any, mode 1 keeps the first break of each run of\n"
     "breaks, mode 2 drops every break, mode 3 writes a space for each.",
     true, TakeLineBreak},
    {"", "--no-structure", "", ValueKind::kNone, "", "unwrap: join every line of a paragraph",
     "Unwrap: join every line of a paragraph; without it list items,\n"
     "rules, headings, quotes and indented lines keep their breaks.",
     true,
     [](Value value, CliOptions& options) {
       // The flag is worded as a negative, so giving it sets structure to false.
       return UnwrapSwitch(value, options, &ParagraphOptions::structure, false);
     },
     nullptr, false, "unwrap"},
    {"", "--keep-short-lines", "", ValueKind::kNone, "", "unwrap: keep breaks after short lines",
     "Unwrap: keep every break where the line is not full: where the next\n"
     "line's first word would have fitted within the width the text is\n"
     "wrapped at (a signature, an address). Without it, only a line that\n"
     "ends a sentence, or falls far short of the width, keeps its break.",
     true,
     [](Value value, CliOptions& options) {
       return UnwrapSwitch(value, options, &ParagraphOptions::keepShortLines, true);
     },
     nullptr, false, "unwrap"},
    {"", "--hyphens", "keep|join|auto", ValueKind::kWords, "keep join auto",
     "unwrap: what a hyphen ending a line becomes",
     "Unwrap: a hyphen ending a line after a letter, before a lowercase one:\n"
     "keep it (well-known), join the word (kilometres), or (auto, the\n"
     "default) join it where the text holds the word whole and never\n"
     "hyphenated. A soft hyphen always goes.",
     true, TakeHyphens, nullptr, false, "unwrap"},
    {"", "--kind", "auto|text|markdown|subtitles", ValueKind::kWords,
     "auto text markdown subtitles", "unwrap: what kind of document a file is",
     "Unwrap: what kind of document each file is. auto (the default): by\n"
     "its name, .md and .markdown Markdown, .srt and .vtt subtitles, and\n"
     "any other as plain text that may hold Markdown's blocks. markdown:\n"
     "Markdown's own rules too (two spaces or a backslash at a line's end\n"
     "keep its break), so that the file renders the same; subtitles: the\n"
     "lines of each cue joined, its number and timing kept.",
     true, TakeKind, nullptr, false, "unwrap"},
    {"", "--join-with", "STRING", ValueKind::kText, "", "join: what goes between two lines",
     "Join: what goes between two lines (one space by default; escapes\n"
     "\\t, \\n, \\r, \\\\, \\xHH; may be empty).",
     true, TakeJoinWith, nullptr, false, "join"},
    {"", "--encoding", "bytes|auto", ValueKind::kWords, "bytes auto", "how a file is read",
     "How a file is read: as bytes (the default), or as UTF-16 when it\n"
     "starts with a UTF-16 byte-order mark or, without one, has its NUL\n"
     "bytes where a UTF-16 text's are; the output keeps the encoding. A\n"
     "UTF-32 text (by its mark) is not rewritten.",
     true, TakeEncoding},
    {"-n", "--dry-run", "", ValueKind::kNone, "", "tell what a run would do, write nothing",
     "Write and create nothing: one line per file on standard output telling\n"
     "what the run would do (an output it would refuse too), and a summary.",
     true, [](Value value, CliOptions& options) { return Flag(value, options.dryRun); }},
    {"", "--check", "", ValueKind::kNone, "", "name the files a run would change (for CI)",
     "As --dry-run, but silent on the files that would stay as they are: names\n"
     "each file that would change on standard output. Exit status 1 when\n"
     "any would, 0 when none would, 2 when a file could not be read (for CI\n"
     "and pre-commit hooks: kelvane-cli -m unwrap --check docs/).",
     true,
     [](Value value, CliOptions& options) {
       // (Every option is taken, given or not: a check left out leaves the dry run alone.)
       if (value) options.check = options.dryRun = true;
       // The dryRun set above lasts only if this take runs after that of --dry-run, whose Flag()
       // writes false when that option was not given. The rows stand in that order; keep --check
       // below --dry-run.
       return std::string();
     }},
    {"", "--skip-binary", "", ValueKind::kNone, "", "leave out files holding NUL bytes",
     "Leave out files that hold a NUL byte anywhere (standard input: in its\n"
     "first 64 KiB), named on standard error; not a failure. Without it,\n"
     "unwrap and join leave such a file as it was and fail it.",
     true, [](Value value, CliOptions& options) { return Flag(value, options.skipBinary); }},
    {"", "--keep-folders", "", ValueKind::kNone, "", "keep the paths below each FOLDER",
     "Write a file found below a FOLDER to the same relative path below DIR,\n"
     "making folders as needed.",
     true, [](Value value, CliOptions& options) { return Flag(value, options.keepFolders); }},
    {"-k", "--keep-date", "", ValueKind::kNone, "", "give each output its input's time",
     "Give each output its input's modification time.", true,
     [](Value value, CliOptions& options) { return Flag(value, options.keepDate); }},
    {"-j", "--jobs", "N", ValueKind::kWords, "0 1 2 4 8", "work on N files at once",
     "Work on N files at once (0: one per core; at most 64); the outputs,\n"
     "messages and exit status are those of one at a time.",
     true, TakeJobs},
    {"-q", "--quiet", "", ValueKind::kNone, "", "no summary line and no progress bar",
     "No summary line and no progress bar; failures are still told.", true,
     [](Value value, CliOptions& options) { return Flag(value, options.quiet); }},
    {"-v", "--verbose", "", ValueKind::kNone, "", "tell each failure in full",
     "Tell each failure in full: every message of a file, with the routine\n"
     "and line that reported it (for support).",
     true, [](Value value, CliOptions& options) { return Flag(value, options.verbose); }},
    {"", "--completion", "bash|zsh|fish", ValueKind::kWords, "bash zsh fish",
     "print the shell's completion script", "Print the completion script for that shell.", true,
     TakeCompletion, nullptr, true},
    {"-h", "--help", "", ValueKind::kNone, "", "show the help", "Show this text.", true,
     [](Value value, CliOptions& options) { return Flag(value, options.help); }, nullptr, true},
    {"-V", "--version", "", ValueKind::kNone, "", "show the version", "Show the version.", true,
     [](Value value, CliOptions& options) { return Flag(value, options.version); }, nullptr, true},
};

// @WORDS@, @LOOP@ and @LINES@ are marks that Usage() replaces with words from kModes, so the modes
// are not typed here. A mark misspelt here would be printed as it stands.
constexpr std::string_view kUsageHead =
    "Usage: kelvane-cli [--mode @WORDS@] [--ext EXT] [OPTION]... --output DIR FILE|FOLDER...\n"
    "       kelvane-cli [--mode @WORDS@] [--ext EXT] [OPTION]... --in-place FILE|FOLDER...\n"
    "       kelvane-cli [--mode @WORDS@] [OPTION]... [-]   (standard input to standard output)\n"
    "\n"
    "Removes line breaks from every FILE, in order, and writes each result under its own\n"
    "file name into the folder DIR, as the window's Start Removing does. The removal\n"
    "loop's modes (@LOOP@) take CR LF for a line break and write a text without a double\n"
    "line break (CR LF CR LF) unchanged; the modes that rewrite lines (@LINES@) take\n"
    "line breaks of any kind. --line-break says otherwise.\n"
    "A FOLDER stands for the files in it and in every folder below it, as a folder dropped\n"
    "on the window's list does: the folder's own files first, then level by level; names\n"
    "beginning with \"~\" are left out, and so are links that another user owns (named).\n"
    "Unlike the drop, each file the folder listing found is not opened a second time\n"
    "before it is taken. The FILE - is standard input, written to standard output; with no\n"
    "FILE, standard input is read when it is not a terminal.\n"
    "\n"
    "Every output is on disk before it takes its name, so that a power cut leaves the old\n"
    "file (or none) or the whole new one; outputs are put in place in batches, and each\n"
    "file is told once its batch is in place.\n"
    "\n";

// Appended before Usage() replaces the marks, so a mark written here would be filled in too. The
// doubled backslashes print as \n and \r, to show the bytes of the sample files.
constexpr std::string_view kUsageTail =
    "\n"
    "Examples:\n"
    "  kelvane-cli -m unwrap -o out notes.txt\n"
    "                Where notes.txt holds \"Pasted from\\na PDF, kilo-\\nmetres and\n"
    "                kilometres.\\n\\n- Walk the\\ndog\\n\", out/notes.txt holds \"Pasted\n"
    "                from a PDF, kilometres and kilometres.\\n\\n- Walk the dog\\n\".\n"
    "  kelvane-cli -m join --join-with ', ' -o out list.txt\n"
    "                Where list.txt holds \"a\\r\\nb\\r\\n\\r\\n c \\r\\n\", out/list.txt\n"
    "                holds \"a, b, c\\r\\n\".\n"
    "\n"
    "Failures are told one line each on standard error (kelvane-cli: FILE: what went\n"
    "wrong), and a run that names files ends with a summary line there.\n"
    "Exit status: 0 when every file was written, 1 when a failure was reported,\n"
    "2 when the run could not start.\n";

// Where help text starts on a line. The examples in kUsageTail are indented to the same column by
// hand, so a change here has to be made there too.
constexpr std::size_t kHelpColumn = 16;

// Replaces each mark from left to right. The position moves on by the length of the inserted text,
// so that text is not searched again: putting "\]" for "]" would otherwise find its own bracket
// without end. The mark must not be empty, since an empty one is found at every position.
void ReplaceAll(std::string& text, std::string_view mark, std::string_view by) {
  for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += by.size()) {
    text.replace(at, mark.size(), by);
  }
}

// The --mode row leaves its words empty, since they are taken from kModes; the other rows carry
// theirs, separated by spaces, the form that the completion scripts need.
std::string WordsOf(const CliOption& option) {
  return option.longName == "--mode" ? ModeWords(" ") : std::string(option.words);
}

// Builds the left part of a help entry, for example "  -o, --output DIR", or "  --ext EXT" for an
// option without a short name.
std::string NamesOf(const CliOption& option) {
  std::string names = "  ";
  if (!option.shortName.empty()) names.append(option.shortName).append(", ");
  names.append(option.longName);
  if (!option.value.empty()) names.append(" ").append(option.value);
  return names;
}

// An option's lines: its names, then its help from the help column, beside them where two
// spaces are left between (which help2man needs to tell them apart), else below.
std::string Described(const std::string& names, std::string_view help) {
  std::string text = names;
  // "  -q, --quiet" has 13 characters, and 13 + 2 = 15 fits within 16, so its help goes beside it;
  // "  -o, --output DIR" has 18 and gets a line of its own.
  if (text.size() + 2 > kHelpColumn) text += "\n";
  // Pads the names to the help column, or changes nothing when they already end their line.
  text.resize(text.back() == '\n' ? text.size() : kHelpColumn, ' ');
  // Runs once per line of help. The last line has no newline, so end becomes help.size() and start
  // one more, which ends the loop. A help text that ended in a newline would gain a line of
  // spaces.
  for (std::size_t start = 0; start <= help.size();) {
    std::size_t end = help.find('\n', start);
    if (end == std::string_view::npos) end = help.size();
    // The first help line is indented only when the names stand on a line of their own; beside
    // them, the padding has already reached the column.
    if (start > 0 || text.back() == '\n') text += std::string(kHelpColumn, ' ');
    text += help.substr(start, end - start);
    text += '\n';
    start = end + 1;
  }
  return text;
}

// The help entries for --mode, one for each mode with its caption, used by Usage() in place of the
// row's own empty help.
std::string ModeLines() {
  std::string modes;
  for (const ModeDescription& mode : kModes) {
    modes += Described("  -m, --mode " + std::string(mode.cliWord), mode.caption);
    // Compares addresses, which works because mode is a reference into kModes; with a copy the
    // default would never be marked.
    if (&mode == &kModes[0]) modes += std::string(kHelpColumn, ' ') + "(the default)\n";
  }
  return modes;
}

// Single quotes around text for a shell, a quote inside closed and reopened.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  // A single-quoted shell string cannot hold a single quote, so it is closed, an escaped quote
  // added, and opened again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Writes a function with one case arm for each option that takes a value, chosen by the word
// before the cursor. Options without a value get no arm, so after them the script goes on to
// complete option names or files.
std::string BashScript() {
  std::string script =
      "# bash completion for kelvane-cli, made by kelvane-cli --completion bash\n"
      "_kelvane_cli() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  # One name per line into COMPREPLY, so that a name with spaces stays one word.\n"
      "  case $prev in\n";
  // Collects the long names, separated by spaces, for the word list used when the current word
  // begins with a dash. Short names are matched in the case arms but not offered.
  std::string all;
  for (const CliOption& option : CliOptionTable()) {
    std::string names(option.longName);
    // Both names become alternatives of one case pattern, as in "-o | --output".
    if (!option.shortName.empty()) names = std::string(option.shortName) + " | " + names;
    if (!all.empty()) all += ' ';
    all.append(option.longName);
    switch (option.kind) {
      case ValueKind::kNone:
        break;
      case ValueKind::kWords:
        script += "    " + names + ") mapfile -t COMPREPLY < <(compgen -W " +
                  Quoted(WordsOf(option)) + " -- \"$cur\"); return ;;\n";
        break;
      case ValueKind::kFolder:
      case ValueKind::kFile:
        script += "    " + names + ")\n      mapfile -t COMPREPLY < <(compgen -" +
                  (option.kind == ValueKind::kFolder ? "d" : "f") +
                  " -- \"$cur\")\n      compopt -o filenames 2>/dev/null\n      return ;;\n";
        break;
      case ValueKind::kText:
        // Returns without suggestions; without this arm, file names would be offered for a free
        // text such as that of --join-with.
        script += "    " + names + ") return ;;\n";
        break;
    }
  }
  // What follows the case runs only when no arm returned: a word beginning with a dash is
  // completed from the option names, and any other as a file name.
  script +=
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    mapfile -t COMPREPLY < <(compgen -W " +
      Quoted(all) +
      " -- \"$cur\")\n"
      "    return\n"
      "  fi\n"
      "  mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
      "  compopt -o filenames 2>/dev/null\n"
      "}\n"
      "complete -F _kelvane_cli kelvane-cli\n";
  return script;
}

// One option as zsh's _arguments takes it: the names that exclude each other, the names,
// [summary], and what completes its value.
std::string ZshArgument(const CliOption& option) {
  std::string summary(option.summary);
  // An unescaped bracket would end the summary early, since _arguments reads it up to the closing
  // "]".
  ReplaceAll(summary, "]", "\\]");
  std::string names;
  if (!option.shortName.empty()) {
    // The exclusion list is quoted but the braces are not, so that zsh expands them into one
    // specification per name: '(-o --output)'{-o,--output} followed by the quoted rest. Giving
    // either name then stops both from being offered again.
    names = "'(" + std::string(option.shortName) + " " + std::string(option.longName) + ")'{" +
            std::string(option.shortName) + "," + std::string(option.longName) + "}";
  } else {
    names = std::string(option.longName);
  }
  std::string rest = "[" + summary + "]";
  std::string value(option.value);
  // Colons separate the parts of a specification, so one within the value's name would shift the
  // parts after it.
  ReplaceAll(value, ":", "");
  switch (option.kind) {
    case ValueKind::kNone:
      break;
    case ValueKind::kWords:
      // For --line-break this adds ":crlf|any:(crlf any)": the name shown for the value, then the
      // words to choose from.
      rest += ":" + value + ":(" + WordsOf(option) + ")";
      break;
    case ValueKind::kFolder:
      rest += ":" + value + ":_files -/";
      break;
    case ValueKind::kFile:
      rest += ":" + value + ":_files";
      break;
    case ValueKind::kText:
      // The single space as action shows the value's name but offers no matches.
      rest += ":" + value + ": ";
      break;
  }
  return names + Quoted(rest);
}

std::string ZshScript() {
  // The #compdef line has to come first, since zsh's completion system reads it there to learn
  // which command the script serves.
  std::string script =
      "#compdef kelvane-cli\n"
      "# zsh completion for kelvane-cli, made by kelvane-cli --completion zsh\n"
      "_arguments -s -S \\\n";
  // Each specification ends in a backslash and a newline, so that the whole list stays one
  // _arguments command.
  for (const CliOption& option : CliOptionTable()) script += "  " + ZshArgument(option) + " \\\n";
  // Completes the remaining arguments as files or folders. It closes the command, so it carries no
  // backslash, and further specifications have to go above it.
  script += "  '*:file or folder:_files'\n";
  return script;
}

// Writes one complete command for each option. FILE arguments need no line of their own, since
// fish offers file names by default.
std::string FishScript() {
  std::string script = "# fish completion for kelvane-cli, made by kelvane-cli --completion fish\n";
  for (const CliOption& option : CliOptionTable()) {
    std::string line = "complete -c kelvane-cli";
    // fish wants the names without dashes: "-o" becomes "o" here, and "--output" becomes "output"
    // below. This relies on the rows writing their names with one and two dashes.
    if (!option.shortName.empty()) line += " -s " + std::string(option.shortName.substr(1));
    line += " -l " + std::string(option.longName.substr(2));
    switch (option.kind) {
      case ValueKind::kNone:
        break;
      case ValueKind::kWords:
        // -x says that a value is required and that files are not offered for it, so only the
        // listed words appear.
        line += " -x -a " + Quoted(WordsOf(option));
        break;
      case ValueKind::kFolder:
        line += " -x -a '(__fish_complete_directories (commandline -ct))'";
        break;
      case ValueKind::kFile:
        // -r requires a value and -F has file names offered for it, where -x would suppress them.
        line += " -r -F";
        break;
      case ValueKind::kText:
        line += " -x";
        break;
    }
    script += line + " -d " + Quoted(option.summary) + "\n";
  }
  return script;
}

}  // namespace

// The span refers to a table that lives as long as the program, so callers may keep it.
std::span<const CliOption> CliOptionTable() { return kOptions; }

// Joins the mode words in table order, with the separator only between them: "|" for the usage
// lines and a space for the completion word lists.
std::string ModeWords(std::string_view separator) {
  std::string words;
  for (const ModeDescription& mode : kModes) {
    if (!words.empty()) words += separator;
    words += mode.cliWord;
  }
  return words;
}

// Puts the help together from the head, one entry per table row and the tail, and then fills in
// the marks that need kModes.
std::string Usage() {
  std::string usage(kUsageHead);
  bool beyond = false;
  for (const CliOption& option : kOptions) {
    // The heading is printed once, before the first row marked as beyond the window. Rows not so
    // marked have to stand above it in the table, or they would be listed under that heading.
    if (option.beyondWindow && !beyond) {
      usage += "\nBeyond the window:\n";
      beyond = true;
    }
    usage += option.longName == "--mode" ? ModeLines() : Described(NamesOf(option), option.help);
  }
  usage += kUsageTail;
  // Runs over the finished text, so the mark is filled in each usage line where it occurs.
  ReplaceAll(usage, "@WORDS@", ModeWords("|"));
  // The families of the table's modes, in words.
  std::string loop, lines;
  // Sorts the modes into the two families that the head describes by their loop field, keeping
  // table order and separating the words with commas.
  for (const ModeDescription& mode : kModes) {
    std::string& family = mode.loop ? loop : lines;
    if (!family.empty()) family += ", ";
    family += mode.cliWord;
  }
  ReplaceAll(usage, "@LOOP@", loop);
  ReplaceAll(usage, "@LINES@", lines);
  return usage;
}

// Returns an empty string for an unknown shell, which TakeCompletion() relies on to refuse it. A
// new shell also needs adding to that function's message and to the --completion row.
std::string CompletionScript(std::string_view shell) {
  if (shell == "bash") return BashScript();
  if (shell == "zsh") return ZshScript();
  if (shell == "fish") return FishScript();
  return {};
}

}  // namespace kelvane
