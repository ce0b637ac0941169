#include "engine/remove_all_line_break.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/file_reading.h"
#include "engine/pipelined_writer.h"
#include "platform/files.h"
#include "rewrite/session.h"
#include "rewrite/units.h"

namespace kelvane {
namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 18;
constexpr std::int64_t kSmallestPiece = 4096;
constexpr std::int64_t kPipelineFrom = std::int64_t{4} << 20;

constexpr std::size_t kHeadSize = std::size_t{1} << 16;

class ReplacementWriter : public ByteWriter {
 public:
  explicit ReplacementWriter(platform::ReplacementFile& file) : file_(file) {}
  void WriteBytes(const char* data, std::size_t size) override { file_.Write(data, size); }

 private:
  platform::ReplacementFile& file_;
};

// Where the rewriting writes: a large output from a second thread while the input is
// still read; for a small one, starting the thread would cost more than it saves.
class PipelinedOutput : public RewriteOutput {
 public:
  void End() override {
    if (thread_) thread_->Finish();
    thread_.reset();
  }

 protected:
  PipelinedOutput(ByteWriter& sink, std::int64_t length)
      : sink_(sink), pipelined_(length > kPipelineFrom) {}
  ByteWriter& Start() {
    if (!pipelined_) return sink_;
    thread_.emplace(sink_, kPieceSize);
    return *thread_;
  }
  ByteWriter& sink_;

 private:
  bool pipelined_;
  std::optional<PipelinedWriter> thread_;
};

// The output file, written afresh when the rewriting starts again.
class FileOutput final : public PipelinedOutput {
 public:
  // The base only keeps a reference to writer_, which is made just after it.
  FileOutput(platform::ReplacementFile& file, std::int64_t length)
      : PipelinedOutput(writer_, length), file_(file), writer_(file) {}

  ByteWriter& Begin() override {
    if (begun_) file_.Restart();
    begun_ = true;
    return Start();
  }
  void CopyUnchanged(FileText& text) { text.CopyTo(file_); }

 private:
  platform::ReplacementFile& file_;
  ReplacementWriter writer_;
  bool begun_ = false;
};

// Standard output (or any writer); never written twice.
class StreamOutput final : public PipelinedOutput {
 public:
  StreamOutput(ByteWriter& out, std::int64_t length) : PipelinedOutput(out, length) {}
  ByteWriter& Begin() override { return Start(); }
  void CopyUnchanged(FileText& raw) {
    raw.Rewind();
    std::vector<char> buffer(kPieceSize);
    while (const std::size_t n = raw.Read(buffer.data(), buffer.size())) {
      sink_.WriteBytes(buffer.data(), n);
    }
  }
};

// What the start of a text tells: its UTF-16 mark, whether it is read as units, and whether
// it is binary (a NUL byte in its first 64 KiB, not looked for in units). The text is read
// from its start and rewound.
struct HeadFacts {
  std::optional<bool> mark;
  std::optional<Utf16Form> units;  // how it is read as UTF-16, where it is
  bool binary = false;
};

HeadFacts ExamineHead(FileText& text, TextEncoding encoding) {
  text.Rewind();
  std::string head(kHeadSize, '\0');
  std::size_t size = 0;
  while (size < head.size()) {
    const std::size_t n = text.Read(head.data() + size, head.size() - size);
    if (n == 0) break;
    size += n;
  }
  head.resize(size);
  text.Rewind();
  HeadFacts facts;
  facts.mark = Utf16MarkOf(head);
  if (encoding == TextEncoding::kAuto) facts.units = Utf16FormOf(head);
  facts.binary = !facts.units && head.find('\0') != std::string::npos;
  return facts;
}

}  // namespace

RemovalOptions OptionsForFile(const RemovalOptions& options, std::string_view path) {
  RemovalOptions forFile = options;
  if (forFile.paragraphs.kind == TextKind::kAuto) forFile.paragraphs.kind = KindOfName(path);
  return forFile;
}

namespace {

RewriteOptions RewriteOptionsOf(const RemovalOptions& options) {
  return {options.mode, options.lineBreaks, options.encoding, options.paragraphs};
}

// A file's text as its session reads it: an empty file reads as the session reads an empty
// text (the removal loop's words, which FileText gives, or nothing).
class SessionText {
 public:
  SessionText(FileText& text, const RewriteSession& session)
      : text_(text), nothing_(text.Empty() && session.EmptyText().empty()) {}
  std::size_t Read(char* piece, std::size_t size) { return nothing_ ? 0 : text_.Read(piece, size); }
  void Rewind() {
    if (!nothing_) text_.Rewind();
  }
  std::int64_t Length() const { return nothing_ ? 0 : text_.Length(); }

 private:
  FileText& text_;
  bool nothing_;
};

// The output a session writes to, chosen once it is open: the session is made (and reads)
// before.
class OutputTo final : public RewriteOutput {
 public:
  ByteWriter& Begin() override {
    if (to_ == nullptr) throw Failure("No output file is open.");
    return to_->Begin();
  }
  void End() override {
    if (to_ != nullptr) to_->End();
  }
  void Set(RewriteOutput& to) { to_ = &to; }

 private:
  RewriteOutput* to_ = nullptr;
};

// What passes a reading's bounds goes to a scratch file.
SessionLimits WithScratchFiles(SessionLimits limits) {
  limits.scratch = &platform::ScratchFiles();
  return limits;
}

// A session over a file's text, read through one piece buffer.
struct FileSession {
  FileSession(FileText& content, const RemovalOptions& options, SessionLimits limits, char* piece,
              std::size_t pieceSize)
      : session(RewriteOptionsOf(options), output, WithScratchFiles(limits)),
        text(content, session),
        pulled(session, text, piece, pieceSize) {
    content.Rewind();
  }
  OutputTo output;
  RewriteSession session;
  SessionText text;
  PulledText<SessionText> pulled;
};

// Writes nothing: a forecast only counts.
class NoOutput final : public RewriteOutput, public ByteWriter {
 public:
  ByteWriter& Begin() override { return *this; }
  void End() override {}
  void WriteBytes(const char*, std::size_t) override {}
};

}  // namespace

RemovalForecast ForecastRemoval(FileText& text, const RemovalOptions& options) {
  RemovalForecast forecast;
  const HeadFacts head = ExamineHead(text, options.encoding);
  forecast.utf16Mark = head.mark.has_value();
  forecast.readAsUnits = head.units.has_value();
  forecast.binary = head.binary;

  const auto piece = std::make_unique_for_overwrite<char[]>(kPieceSize);
  // Rewritten without writing anything: the mode's rewriting counts what it changes.
  FileSession file(text, options, {}, piece.get(), kPieceSize);
  NoOutput nowhere;
  file.output.Set(nowhere);
  file.pulled.Finish();
  text.CheckUnchanged();
  const RewriteCounts counts = file.session.Counts();
  forecast.changes = file.session.Changed();
  forecast.breaks = counts.breaks;
  forecast.kept = counts.kept;
  forecast.hyphensRemoved = counts.hyphensRemoved;
  forecast.hyphensKeptForMemory = counts.hyphensKeptForMemory;
  return forecast;
}

void RemoveAllLineBreakOnto(FileText& text, ByteWriter& output, const RemovalOptions& options,
                            ErrorReporter& reporter) {
  ErrorTrap trap(reporter, kRemoveAllLineBreakLocation);
  if (!IsValidMode(options.mode)) {
    trap.step(114, [&] { RequireValidMode(options.mode); });
    return;
  }
  const auto piece = std::make_unique_for_overwrite<char[]>(kPieceSize);
  // What cannot be taken back is written once: the session looks first as far as it must
  // (to the first double break; the whole text for mode 2 over CR LF and for the modes that
  // rewrite lines), the text kept to be read again.
  std::optional<FileSession> file;
  if (!trap.step(100, [&] {
        file.emplace(text, options, SessionLimits{.rewritable = false}, piece.get(), kPieceSize);
        file->pulled.Look();
      })) {
    return;
  }
  // The rest is read once, as it is written: a stream is no longer kept.
  text.KeepNoMore();
  trap.step(124, [&] {
    StreamOutput out(output, text.Length());
    file->output.Set(out);
    file->pulled.Finish();
    if (file->session.KeepsText()) out.CopyUnchanged(text);
    text.CheckUnchanged();
  });
}

bool LooksBinary(FileText& text, TextEncoding encoding) {
  try {
    return ExamineHead(text, encoding).binary;
  } catch (...) {
    return false;
  }
}

namespace {

// The rules without a run: no other entry's file to keep, and the input's own file told by
// what it is.
class NoRun final : public OutputRules {
 public:
  std::string Refusal(const std::string&, const std::string&) override { return {}; }
  bool IsInputsOwnFile(const std::string& input, const std::string& target) override {
    return keys_.Same(input, target);
  }

 private:
  platform::FileKeys keys_;
};

// Pieces no larger than the file: a batch of many small files would otherwise spend its
// time getting fresh memory for buffers it hardly uses.
std::size_t PieceSizeFor(const FileText& text) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(text.Length() + 1, kSmallestPiece,
                                                           static_cast<std::int64_t>(kPieceSize)));
}

// The numbered steps and what each stands for:
//   100       read the input. It is read in pieces, never held whole: here as far as it
//             takes to know whether the loop of replacement passes runs at all (to the first
//             double break), and again at 124.
//   102-118   the loop (test at 104, mode tests at 106, 110 and 114, the passes at 108, 112
//             and 116): computed by the readings, carried out while writing.
//   120, 122  open the output: the path is looked at as a create-or-truncate open would find
//             it, and the content goes to a temporary file in its folder.
//   124       write the content.
//   126       close: the output replaces the file at the path in one rename, if the path
//             still holds what the output is to replace.
// Here the steps from the first reading on, for an input opened at 100.
// Steps 122 to 126, for a text read at 100: the output opened, written by write(out) (true
// when what it wrote differs from the text), and put in place. changes: whether the text
// changes, where it is known before it is written. A text the mode leaves as it is, whose
// output is that file itself, stays untouched: a rewrite would only give it a new identity
// (its hard links split) and cost a flush.
template <class Write>
RemovalResult PutOutput(FileText& content, const std::string& input, const std::string& output,
                        const RemovalOptions& options, ErrorReporter& reporter, ErrorTrap& trap,
                        OutputRules& rules, std::optional<WaitingOutput>* waiting,
                        std::optional<bool> changes, Write write) {
  bool own = false;
  if (changes != true && content.State().kind == platform::FileKind::kFile) {
    trap.step(122, [&] { own = rules.IsInputsOwnFile(input, output); });
    if (own && changes == false) {
      return trap.step(124, [&] { content.CheckUnchanged(); }) ? RemovalResult::kUnchanged
                                                               : RemovalResult::kNotWritten;
    }
  }

  std::optional<platform::ReplacementFile> file;
  trap.step(122, [&] {
    const std::string refused = rules.Refusal(input, output);
    if (!refused.empty()) throw Failure(refused);
    file.emplace(platform::ReplacementFile::Open(output, rules.MakesFolders()));
  });

  bool untouched = false;
  trap.step(124, [&] {
    // An output that could not be opened is reported twice, at 122 and here: the write
    // step still runs and finds no file. Users and their support quote both boxes.
    if (!file) throw Failure("No output file is open.");
    try {
      FileOutput out(*file, content.Length());
      const bool changed = write(out);
      content.CheckUnchanged();
      if (!changes) changes = changed;
      // Known only now that it is written: the file stays as it was.
      if (!changed && own) {
        (void)file->Discard();
        file.reset();
        untouched = true;
      }
    } catch (...) {
      // The partial output is dropped, and the file at the path stays as it was; a
      // temporary file the folder would not let go of is named in the failure.
      const std::string left = file->Discard();
      file.reset();
      if (left.empty()) throw;
      throw Failure(DescribeCurrentException() + " " + left);
    }
  });
  if (untouched) return RemovalResult::kUnchanged;

  std::vector<std::string> notKept;
  bool inPlace = false;
  trap.step(126, [&] {
    if (!file) return;  // nothing to close
    // An output that replaces its own input must find the very file that was read: a
    // file another program saved there meanwhile is kept, and the output dropped. Every
    // output is on disk before it takes its name (ReplacementFile). An output where nothing
    // was (most of a batch's) cannot be the input's own file.
    const bool replacesInput =
        file->ReplacesAFile() &&
        (platform::ResolvedPath(input) == platform::ResolvedPath(file->TargetPath()) ||
         rules.IsInputsOwnFile(input, file->TargetPath()));
    try {
      if (options.keepDate && content.State().kind == platform::FileKind::kFile) {
        file->SetTimes(content.State().accessed, content.State().modified);
      }
      // Told once the output is in place: the replaced file's other names still hold it.
      std::vector<std::string> notices;
      if (const std::uint64_t others = file->OtherNamesOfReplaced(); others > 0) {
        notices.push_back("it had " + std::to_string(others) + " other name" +
                          (others == 1 ? "" : "s") +
                          " (hard links), which keep its old text: the output is a new file");
      }
      std::optional<platform::FileState> expected;
      if (replacesInput) expected = content.State();
      if (waiting != nullptr) {
        std::vector<std::string> notes = file->Seal();
        // An output under a name of its own waits for no batch: a SIGKILL would leave every
        // waiting one in its folder. It is put in place now; the batch flushes its folder.
        if (file->LeftIfKilled()) {
          file->FlushToDisk();
          expected ? file->PutInPlace(*expected) : file->PutInPlace();
        }
        waiting->emplace(
            WaitingOutput{std::move(*file), expected, std::move(notes), std::move(notices)});
        file.reset();
        inPlace = true;  // as far as this step goes: the rest is PutInPlaceTogether's
        return;
      }
      notKept = expected ? file->Commit(*expected) : file->Commit();
      inPlace = true;
      for (const std::string& notice : notices) reporter.Notice(notice);
    } catch (...) {
      file.reset();
      throw;
    }
  });
  // The output is in place; what it could not keep of the file it replaced is told.
  for (const std::string& note : notKept) ErrorBox(reporter, note, trap.location(), 126);
  if (!inPlace) return RemovalResult::kNotWritten;
  return changes.value_or(true) ? RemovalResult::kChanged : RemovalResult::kUnchanged;
}

RemovalResult RewriteOpenedInput(FileText& content, const std::string& input,
                                 const std::string& output, const RemovalOptions& options,
                                 ErrorReporter& reporter, ErrorTrap& trap, OutputRules* given,
                                 std::optional<WaitingOutput>* waiting) {
  NoRun noRun;
  OutputRules& rules = given != nullptr ? *given : noRun;
  const std::size_t pieceSize = PieceSizeFor(content);
  const auto piece = std::make_unique_for_overwrite<char[]>(pieceSize);
  // The readings that write nothing: as far as it takes to know whether the loop of
  // replacement passes runs at all, or the survey a mode of lines needs before it writes.
  std::optional<FileSession> file;
  const bool read = trap.step(100, [&] {
    file.emplace(content, options, SessionLimits{.outputBlock = pieceSize}, piece.get(), pieceSize);
    file->pulled.Look();
  });
  // An input that cannot be read, or no longer exists, writes nothing: an empty output
  // would destroy the input when the output replaces it.
  if (!read) return RemovalResult::kNotWritten;
  return PutOutput(content, input, output, options, reporter, trap, rules, waiting,
                   file->session.WillChange(), [&](FileOutput& out) {
                     file->output.Set(out);
                     file->pulled.Finish();
                     if (file->session.KeepsText()) out.CopyUnchanged(content);
                     return file->session.Changed();
                   });
}

}  // namespace

RemovalResult RemoveAllLineBreak(const std::string& input, const std::string& output,
                                 RemovalMode mode, ErrorReporter& reporter) {
  return RemoveAllLineBreak(input, output, RemovalOptions{mode}, reporter);
}

RemovalResult RemoveAllLineBreak(const std::string& input, const std::string& output,
                                 const RemovalOptions& options, ErrorReporter& reporter,
                                 OutputRules* rules, std::optional<WaitingOutput>* waiting) {
  ErrorTrap trap(reporter, kRemoveAllLineBreakLocation);
  // Another mode matches none of the mode tests, so the loop would go round for ever
  // without changing anything. It is refused where the last mode test falls through,
  // before anything is read or written.
  if (!IsValidMode(options.mode)) {
    trap.step(114, [&] { RequireValidMode(options.mode); });
    return RemovalResult::kNotWritten;
  }
  std::optional<FileText> content;
  if (!trap.step(100, [&] { content.emplace(FileText::Open(input)); })) {
    return RemovalResult::kNotWritten;
  }
  return RewriteOpenedInput(*content, input, output, OptionsForFile(options, input), reporter, trap,
                            rules, waiting);
}

RemovalResult RemoveAllLineBreak(FileText& text, const std::string& input,
                                 const std::string& output, const RemovalOptions& options,
                                 ErrorReporter& reporter, OutputRules* rules,
                                 std::optional<WaitingOutput>* waiting) {
  ErrorTrap trap(reporter, kRemoveAllLineBreakLocation);
  if (!IsValidMode(options.mode)) {
    trap.step(114, [&] { RequireValidMode(options.mode); });
    return RemovalResult::kNotWritten;
  }
  return RewriteOpenedInput(text, input, output, OptionsForFile(options, input), reporter, trap,
                            rules, waiting);
}

std::vector<bool> PutInPlaceTogether(std::vector<WaitingEntry>& entries,
                                     platform::FolderFlushes* later) {
  std::vector<bool> placed(entries.size(), false);
  const auto fail = [&](std::size_t i) {
    ErrorBox(*entries[i].reporter, DescribeCurrentException(), kRemoveAllLineBreakLocation, 126);
  };
  // A failed step drops its output (the file's own steps do), and the rest go on.
  std::vector<bool> flushed(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    try {
      entries[i].output.file.FlushToDisk();
      flushed[i] = true;
    } catch (...) {
      fail(i);
    }
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!flushed[i]) continue;
    try {
      WaitingOutput& output = entries[i].output;
      if (output.expected) {
        output.file.PutInPlace(*output.expected);
      } else {
        output.file.PutInPlace();
      }
      placed[i] = true;
    } catch (...) {
      fail(i);
    }
  }
  platform::FolderFlushes batch;
  platform::FolderFlushes& folders = later != nullptr ? *later : batch;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].output.file.FlushFolders(folders);
    if (!placed[i]) continue;
    for (const std::string& note : entries[i].output.notes) {
      ErrorBox(*entries[i].reporter, note, kRemoveAllLineBreakLocation, 126);
    }
    for (const std::string& notice : entries[i].output.notices) {
      entries[i].reporter->Notice(notice);
    }
  }
  batch.FlushAll();
  return placed;
}

}  // namespace kelvane
