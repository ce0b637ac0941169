#include "engine/remove_all_line_break.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/file_reading.h"
#include "engine/pipelined_writer.h"
#include "platform/files.h"
#include "rewrite/text_rewrite.h"
#include "rewrite/units.h"
#include "rewrite/utf16_text.h"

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
class PipelinedOutput {
 public:
  void End() {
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
class FileOutput : public PipelinedOutput {
 public:
  // The base only keeps a reference to writer_, which is made just after it.
  FileOutput(platform::ReplacementFile& file, std::int64_t length)
      : PipelinedOutput(writer_, length), file_(file), writer_(file) {}

  ByteWriter& Begin() {
    if (begun_) file_.Restart();
    begun_ = true;
    return Start();
  }
  void CopyUnchanged(UnitText<FileText>& text) { text.inner().CopyTo(file_); }

 private:
  platform::ReplacementFile& file_;
  ReplacementWriter writer_;
  bool begun_ = false;
};

// Writes nothing: a forecast only counts.
class NoWriter final : public ByteWriter {
 public:
  void WriteBytes(const char*, std::size_t) override {}
};

// Standard output (or any writer); never written twice.
class StreamOutput : public PipelinedOutput {
 public:
  StreamOutput(ByteWriter& out, std::int64_t length) : PipelinedOutput(out, length) {}
  ByteWriter& Begin() { return Start(); }
  void CopyUnchanged(UnitText<FileText>& text) {
    FileText& raw = text.inner();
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

// How a text is read: as bytes, or, under --encoding auto, as UTF-16 where its mark or its
// NUL bytes say it is. A UTF-32 text is refused there: read as bytes or as UTF-16, its line
// breaks would be split and its characters garbled.
std::optional<Utf16Form> Utf16FormFor(FileText& text, const RemovalOptions& options) {
  if (options.encoding != TextEncoding::kAuto || text.Empty()) return std::nullopt;
  const std::string head = HeadOf(text, kEncodingHead);
  if (Utf32MarkOf(head)) {
    throw Failure(
        "It is UTF-32 text (it starts with a UTF-32 byte-order mark), which is not rewritten: "
        "it was left as it was.");
  }
  return Utf16FormOf(head);
}

// The text as the options take it (bytes, or the units of a UTF-16 text), into units, and
// its first reading.
FirstReading StartReading(FileText& text, const RemovalOptions& options,
                          std::optional<UnitText<FileText>>& units, char* piece,
                          std::size_t pieceSize) {
  std::optional<bool> order;
  if (const std::optional<Utf16Form> form = Utf16FormFor(text, options)) order = form->bigEndian;
  units.emplace(text, order);
  return ReadUntilDecided(*units, options.mode, piece, pieceSize, options.lineBreaks);
}

ParagraphOptions ParagraphsOf(const RemovalOptions& options) {
  ParagraphOptions paragraphs = options.paragraphs;
  paragraphs.lineBreaks = options.lineBreaks;
  // Join has no hyphen rule: its survey gathers no words.
  if (options.mode == RemovalMode::kJoin) paragraphs.hyphens = Hyphens::kKeep;
  return paragraphs;
}

// A mode that rewrites lines reads a UTF-16 text (with its mark, under --encoding auto) as
// UTF-8: then its rules know its letters.
struct LinesText {
  FileText& text;
  std::optional<Utf16AsUtf8<FileText>> utf8;

  LinesText(FileText& file, std::optional<Utf16Form> utf16) : text(file) {
    if (utf16) utf8.emplace(file, *utf16);
  }
  void Rewind() { utf8 ? utf8->Rewind() : text.Rewind(); }
  std::size_t Read(char* piece, std::size_t size) {
    return utf8 ? utf8->Read(piece, size) : text.Read(piece, size);
  }
};

// The first reading of a mode that rewrites lines: the whole text, for what its rules need.
// An empty file is surveyed as empty (the words "empty file" are the removal loop's).
TextSurvey SurveyText(FileText& text, const RemovalOptions& options, char* piece,
                      std::size_t pieceSize) {
  TextSurveyor surveyor(ParagraphsOf(options));
  const std::optional<Utf16Form> utf16 = Utf16FormFor(text, options);
  LinesText lines(text, utf16);
  do {
    lines.Rewind();
    if (!text.Empty()) {
      while (const std::size_t n = lines.Read(piece, pieceSize)) surveyor.Feed({piece, n});
    }
  } while (surveyor.NextReading());
  TextSurvey survey = surveyor.Finish();
  survey.utf16 = utf16;
  return survey;
}

// Writes a text surveyed already by its mode (unwrap, join) onto output (Begin(), End());
// true when what is written differs from the text. A text join finds no line in is copied.
// With alongside, each piece read is fed to that surveyor too.
template <class Output>
bool WriteLines(FileText& text, const RemovalOptions& options, const TextSurvey& survey,
                Output& output, char* piece, std::size_t pieceSize,
                ParagraphCounts* counts = nullptr, TextSurveyor* alongside = nullptr) {
  ByteWriter& sink = output.Begin();
  bool changed = false;
  if (!text.Empty()) {
    text.Rewind();
    if (options.mode == RemovalMode::kJoin && !survey.anyNonBlankLine) {
      while (const std::size_t n = text.Read(piece, pieceSize)) sink.WriteBytes(piece, n);
    } else {
      LinesText lines(text, survey.utf16);
      std::optional<Utf8AsUtf16> utf16;
      if (survey.utf16) utf16.emplace(sink, *survey.utf16);
      OutputBuffer buffer(utf16 ? *utf16 : sink, pieceSize);
      const ParagraphOptions paragraphs = ParagraphsOf(options);
      const auto rewriter = options.mode == RemovalMode::kUnwrap
                                ? MakeUnwrapRewriter(paragraphs, survey, buffer)
                                : MakeJoinRewriter(paragraphs, survey, buffer);
      while (const std::size_t n = lines.Read(piece, pieceSize)) {
        rewriter->Feed({piece, n}, alongside);
      }
      rewriter->Finish();
      buffer.Flush();
      if (utf16) utf16->Finish(lines.utf8->OddByte());
      changed = rewriter->Changed();
      if (counts != nullptr) *counts = rewriter->Counts();
    }
  }
  output.End();
  return changed;
}

// Most texts are UTF-8 with no line ending in a hyphen: a file is then read once, written on
// that guess while it is surveyed, and read and written again only where the survey shows
// the guess wrong (not UTF-8; a hyphen at a line's end, which auto hyphens must look up in
// the text's words; for join, no line at all). The longest line is wanted before the first
// break (--keep-short-lines), and a UTF-16 text is read through its reader: both are
// surveyed first.
bool WritesOnAGuess(const FileText& text, const RemovalOptions& options) {
  return !options.paragraphs.keepShortLines && options.encoding != TextEncoding::kAuto &&
         text.State().kind == platform::FileKind::kFile;
}

template <class Output>
bool WriteLinesOnAGuess(FileText& text, const RemovalOptions& options, Output& output, char* piece,
                        std::size_t pieceSize) {
  TextSurvey guess;
  guess.anyNonBlankLine = true;
  TextSurveyor surveyor(ParagraphsOf(options));
  const bool changed =
      WriteLines(text, options, guess, output, piece, pieceSize, nullptr, &surveyor);
  if (!surveyor.NextReading()) {
    const TextSurvey survey = surveyor.Finish();
    if (survey.utf8 && (survey.anyNonBlankLine || options.mode != RemovalMode::kJoin)) {
      return changed;
    }
  }
  const TextSurvey survey = SurveyText(text, options, piece, pieceSize);
  return WriteLines(text, options, survey, output, piece, pieceSize);
}

}  // namespace

RemovalForecast ForecastRemoval(FileText& text, const RemovalOptions& options) {
  RemovalForecast forecast;
  const HeadFacts head = ExamineHead(text, options.encoding);
  forecast.utf16Mark = head.mark.has_value();
  forecast.readAsUnits = head.units.has_value();
  forecast.binary = head.binary;

  const auto piece = std::make_unique_for_overwrite<char[]>(kPieceSize);
  if (!IsLoopMode(options.mode)) {
    const TextSurvey survey = SurveyText(text, options, piece.get(), kPieceSize);
    NoWriter nowhere;
    StreamOutput counting(nowhere, 0);
    ParagraphCounts counts;
    forecast.changes =
        WriteLines(text, options, survey, counting, piece.get(), kPieceSize, &counts);
    text.CheckUnchanged();
    forecast.breaks = counts.joined;
    forecast.kept = counts.kept;
    forecast.hyphensRemoved = counts.hyphensRemoved;
    forecast.hyphensKeptForMemory = survey.wordsOverflowed &&
                                    options.mode == RemovalMode::kUnwrap &&
                                    options.paragraphs.hyphens == Hyphens::kAuto;
    return forecast;
  }
  std::optional<bool> order;
  if (const std::optional<Utf16Form> form = Utf16FormFor(text, options)) order = form->bigEndian;
  UnitText<FileText> units(text, order);
  FirstReading first =
      ReadUntilDecided(units, options.mode, piece.get(), kPieceSize, options.lineBreaks);
  ReadToTheEnd(units, first, piece.get(), kPieceSize);
  if (!first.analyzer->FoundDoubleBreak()) {
    text.CheckUnchanged();
    return forecast;
  }
  forecast.changes = true;
  // Rewritten without writing anything: the mode's rewriting counts the breaks it changes.
  NoWriter nowhere;
  OutputBuffer buffer(nowhere);
  BreakRewriter rewriter(options.mode, first.analyzer->Finish(), buffer, kNestingMemory,
                         options.lineBreaks);
  units.Rewind();
  while (const std::size_t n = units.Read(piece.get(), kPieceSize)) rewriter.Feed({piece.get(), n});
  rewriter.Finish();
  text.CheckUnchanged();
  forecast.breaks = rewriter.BreaksChanged();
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
  if (!IsLoopMode(options.mode)) {
    // The survey reads the whole text (kept, to be read again) before anything is written.
    TextSurvey survey;
    if (!trap.step(100, [&] { survey = SurveyText(text, options, piece.get(), kPieceSize); })) {
      return;
    }
    text.KeepNoMore();
    trap.step(124, [&] {
      StreamOutput out(output, text.Length());
      WriteLines(text, options, survey, out, piece.get(), kPieceSize);
      text.CheckUnchanged();
    });
    return;
  }
  std::optional<UnitText<FileText>> units;
  FirstReading first;
  const bool read = trap.step(100, [&] {
    text.Rewind();
    first = StartReading(text, options, units, piece.get(), kPieceSize);
    // Only mode 2 over CR LF guesses before its analysis is complete: not here.
    if (options.mode == RemovalMode::kRemoveBreaks && options.lineBreaks == LineBreaks::kCrLf) {
      ReadToTheEnd(*units, first, piece.get(), kPieceSize);
    }
  });
  if (!read) return;
  // The rest is read once, as it is written: a stream is no longer kept.
  text.KeepNoMore();
  trap.step(124, [&] {
    StreamOutput out(output, text.Length());
    WriteRewritten(*units, first, options.mode, out, piece.get(), kPieceSize, options.lineBreaks);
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
  const RemovalMode mode = options.mode;
  const std::size_t pieceSize = PieceSizeFor(content);
  const auto piece = std::make_unique_for_overwrite<char[]>(pieceSize);
  if (!IsLoopMode(mode)) {
    if (WritesOnAGuess(content, options)) {
      return PutOutput(content, input, output, options, reporter, trap, rules, waiting,
                       std::nullopt, [&](FileOutput& out) {
                         return WriteLinesOnAGuess(content, options, out, piece.get(), pieceSize);
                       });
    }
    // The first reading is the survey, of the whole text; whether the text changes shows
    // as it is written.
    TextSurvey survey;
    if (!trap.step(100, [&] { survey = SurveyText(content, options, piece.get(), pieceSize); })) {
      return RemovalResult::kNotWritten;
    }
    return PutOutput(content, input, output, options, reporter, trap, rules, waiting, std::nullopt,
                     [&](FileOutput& out) {
                       return WriteLines(content, options, survey, out, piece.get(), pieceSize);
                     });
  }
  std::optional<UnitText<FileText>> units;
  FirstReading first;
  const bool read = trap.step(100, [&] {
    content.Rewind();
    first = StartReading(content, options, units, piece.get(), pieceSize);
  });
  // An input that cannot be read, or no longer exists, writes nothing: an empty output
  // would destroy the input when the output replaces it.
  if (!read) return RemovalResult::kNotWritten;
  const bool changes = first.analyzer->FoundDoubleBreak();
  return PutOutput(content, input, output, options, reporter, trap, rules, waiting, changes,
                   [&](FileOutput& out) {
                     WriteRewritten(*units, first, mode, out, piece.get(), pieceSize,
                                    options.lineBreaks);
                     return changes;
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
  return RewriteOpenedInput(*content, input, output, options, reporter, trap, rules, waiting);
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
  return RewriteOpenedInput(text, input, output, options, reporter, trap, rules, waiting);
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
