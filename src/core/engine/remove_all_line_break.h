#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_trap.h"
#include "engine/file_reading.h"
#include "platform/files.h"
#include "rewrite/breaks/line_breaks.h"
#include "rewrite/lines/paragraphs.h"
#include "rewrite/units.h"

namespace kelvane {

inline constexpr std::string_view kRemoveAllLineBreakLocation =
    "in Tarnwick2021/08/31.AddRemove.RemoveAllLineBreak ";

// What a rewriting did: its output is in place, changed or byte for byte the input, or
// nothing was put in place.
enum class RemovalResult { kChanged, kUnchanged, kNotWritten };

// Rewrites the line breaks of the input file by mode into the output file, replacing any
// file there (the output may be the input itself). Failures are shown through reporter,
// each with the number of the step that failed; they never reach the caller.
RemovalResult RemoveAllLineBreak(const std::string& input, const std::string& output,
                                 RemovalMode mode, ErrorReporter& reporter);

// How a file is rewritten: the mode, what counts as a line break, and how its bytes are
// taken. The defaults are the window's.
struct RemovalOptions {
  RemovalMode mode = RemovalMode::kCollapseBreaks;
  LineBreaks lineBreaks = LineBreaks::kCrLf;
  TextEncoding encoding = TextEncoding::kBytes;
  bool keepDate = false;  // a file's output gets the input's modification time
  // The rules of the modes that rewrite lines (unwrap, join); their line breaks are
  // lineBreaks above.
  ParagraphOptions paragraphs = {};
};

// What a run knows of the outputs it writes. Without one, an output is refused for no
// other entry and replaces its input where it reaches the input's own file.
class OutputRules {
 public:
  virtual ~OutputRules() = default;
  // Why the output of input may not be written, asked once input was read and before the
  // output is opened; empty when it may.
  virtual std::string Refusal(const std::string& input, const std::string& output) = 0;
  // Whether the output's target (its folder's links resolved) is input's own file.
  virtual bool IsInputsOwnFile(const std::string& input, const std::string& target) = 0;
  // Whether folders missing on the way to an output are made.
  virtual bool MakesFolders() const { return false; }
};

// A complete output not yet in place: the rest of its step 126, left to PutInPlaceTogether so
// that many outputs share the waits for the disk.
struct WaitingOutput {
  platform::ReplacementFile file;
  // What its path must still hold: the input as it was read, where the output replaces it;
  // else what was there when the output was opened.
  std::optional<platform::FileState> expected;
  std::vector<std::string> notes;      // what it could not keep of the file it replaces
  std::vector<std::string> notices{};  // what the user should know once it is in place
};

// With waiting, a complete output is left there instead of being put in place, and the
// result says what it will be once it is.
RemovalResult RemoveAllLineBreak(const std::string& input, const std::string& output,
                                 const RemovalOptions& options, ErrorReporter& reporter,
                                 OutputRules* rules = nullptr,
                                 std::optional<WaitingOutput>* waiting = nullptr);
// The same for an input the caller opened already (that opening is its step 100): read once,
// so a pipe is not waited for twice and a file's head looked at by the caller is not read
// again from the system.
RemovalResult RemoveAllLineBreak(FileText& text, const std::string& input,
                                 const std::string& output, const RemovalOptions& options,
                                 ErrorReporter& reporter, OutputRules* rules = nullptr,
                                 std::optional<WaitingOutput>* waiting = nullptr);

// Outputs left waiting, put in place together as dpkg puts a package's files: each one's
// writing out was begun when it was sealed; all are flushed to disk, then each is renamed
// into place in the order given, then each folder is flushed once. One wait for the disk
// serves the whole batch instead of one per file, and a power cut at any moment leaves
// each path with its old content (or nothing) or the whole new one. Failures and notes go
// to each output's reporter as step 126 of its rewriting. Returns, in order, whether each
// output is in place.
struct WaitingEntry {
  WaitingOutput output;
  ErrorReporter* reporter;
};
// With later, the folders are left to it to flush (a run that goes one output at a time).
std::vector<bool> PutInPlaceTogether(std::vector<WaitingEntry>& entries,
                                     platform::FolderFlushes* later = nullptr);

// What rewriting one file would do, found without writing anything.
struct RemovalForecast {
  bool changes = false;
  // Line breaks removed (modes 1 and 2) or replaced (mode 3); joined (unwrap, join).
  std::uint64_t breaks = 0;
  // Unwrap: breaks inside paragraphs kept for structure, hyphens taken away at joins, and
  // whether auto hyphens kept them all for want of memory for the text's words.
  std::uint64_t kept = 0;
  std::uint64_t hyphensRemoved = 0;
  bool hyphensKeptForMemory = false;
  // It starts with a UTF-16 byte-order mark; readAsUnits when it was read as UTF-16.
  bool utf16Mark = false;
  bool readAsUnits = false;
  // It holds a NUL byte in its first 64 KiB (not looked for in a text read as UTF-16).
  bool binary = false;
};

// Reads the text through (it is rewound first) and tells what the options would do to it.
// Throws Failure where reading it for a run would fail.
RemovalForecast ForecastRemoval(FileText& text, const RemovalOptions& options);

// The options a file of this path is rewritten with: unwrap's kind of text taken from its
// name where it is left to the file (.md is Markdown, .srt subtitles).
RemovalOptions OptionsForFile(const RemovalOptions& options, std::string_view path);

// The filter: a text read already (standard input) rewritten onto output as a file would
// be. Failures are reported as the removal routine reports them, writing at 124. Past the
// first double break the text is written as it is read; only mode 2 over CR LF reads to
// the end first, since it may not guess when what was written cannot be taken back.
void RemoveAllLineBreakOnto(FileText& text, ByteWriter& output, const RemovalOptions& options,
                            ErrorReporter& reporter);

// Whether the file holds a NUL byte in its first 64 KiB, a UTF-16 text read as units
// (options) excepted. False when it cannot be read: the run then reports that.
bool LooksBinary(FileText& text, TextEncoding encoding);

}  // namespace kelvane
