#pragma once

// One rewriting of one text, driven the same way by every front end: the engine (for the
// window and kelvane-cli) from a file or standard input, the web page through its C
// functions. The session is made from the mode's rule (mode_rules.h) and owns how the text
// is read: how many readings, what each is for, how its bytes are taken (bytes, or UTF-16
// as units or as characters). Its driver only pushes the text, from its start, once for
// each reading asked for:
//
//   RewriteSession session(options, output);
//   for (Reading r; (r = session.NextReading()) != Reading::kDone;) {
//     while (session.WantsMore() && the text has more) session.Feed(next piece);
//     session.EndReading(whether the text's end was reached);
//   }
//   if (session.KeepsText()) the output is the text as it is: nothing was written.
//
// A look writes nothing. A guess writes what the writing would if the text is what most
// texts are, while it looks; where it was wrong, a writing follows. A writing starts the
// output afresh: the session calls output.Begin() when a guess or a writing starts (lazily,
// at its first piece or its end) and output.End() when it ends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/modes.h"
#include "rewrite/breaks/line_breaks.h"
#include "rewrite/lines/paragraphs.h"
#include "rewrite/output_buffer.h"
#include "rewrite/units.h"

namespace kelvane {

class Utf16Decoder;
class Utf8AsUtf16;

// How a text is rewritten: the mode, what counts as a line break, how its bytes are taken,
// and the rules of the modes that rewrite lines (whose line breaks are lineBreaks).
struct RewriteOptions {
  RemovalMode mode = RemovalMode::kCollapseBreaks;
  LineBreaks lineBreaks = LineBreaks::kCrLf;
  TextEncoding encoding = TextEncoding::kBytes;
  ParagraphOptions paragraphs = {};
};

// What the driver can do, and the memory a reading may hold.
struct SessionLimits {
  // The output may be begun again (a file, a page's sink): the session may guess. An output
  // that cannot (a pipe) is written once, after the looks it needs.
  bool rewritable = true;
  std::size_t outputBlock = OutputBuffer::kDefaultCapacity;
  std::size_t nestingMemory = kNestingMemory;
  std::size_t wordMemory = kWordMemory;
  // Where what passes the bounds goes.
  ScratchStore* scratch = &MemoryScratch();
};

// Where a session writes.
class RewriteOutput {
 public:
  virtual ~RewriteOutput() = default;
  // A fresh writing: whatever an earlier writing wrote is dropped.
  virtual ByteWriter& Begin() = 0;
  // The writing is complete (or was given up: a guess that the text proved wrong).
  virtual void End() = 0;
};

// What a rewriting did.
struct RewriteCounts {
  // Line breaks removed or replaced (modes of the loop), or joined (modes of lines).
  std::uint64_t breaks = 0;
  // Breaks inside paragraphs kept for structure, hyphens taken away at joins.
  std::uint64_t kept = 0;
  std::uint64_t hyphensRemoved = 0;
  // The hyphen rule kept every hyphen for want of memory for the text's words.
  bool hyphensKeptForMemory = false;
};

class RewriteSession {
 public:
  enum class Reading { kLook, kGuess, kWrite, kDone };

  // Throws Failure for a value that is no mode.
  RewriteSession(const RewriteOptions& options, RewriteOutput& output, SessionLimits limits = {});
  ~RewriteSession();
  RewriteSession(const RewriteSession&) = delete;
  RewriteSession& operator=(const RewriteSession&) = delete;

  // What the next reading is for; it starts with the next Feed or EndReading.
  Reading NextReading() const { return reading_; }
  // The next piece of the text in this reading. Throws Failure for a text that is not
  // rewritten (a UTF-32 one under TextEncoding::kAuto).
  void Feed(std::string_view piece);
  // False once the rest of this reading's text can change nothing.
  bool WantsMore() const;
  // The reading is over: reachedEnd when the text's end was reached (not only when the
  // session wanted no more).
  void EndReading(bool reachedEnd);

  // What an empty file's text is read as by a driver that reads a file (the removal loop's
  // words, or nothing): its driver may feed it or nothing, with the same output.
  std::string_view EmptyText() const;
  // Whether the text will change, where that is known before it is written.
  std::optional<bool> WillChange() const;
  // Once done: whether the output differs from the text, and whether nothing was written
  // because the output is the text itself.
  bool Changed() const;
  bool KeepsText() const;
  RewriteCounts Counts() const;
  // Once the text's start is read: whether it is read as UTF-16 (TextEncoding::kAuto), and
  // in which byte order.
  bool EncodingKnown() const { return decided_; }
  std::optional<Utf16Form> Utf16() const { return units_; }

  class Readings;  // a family of modes' readings

 private:
  void StartReading();
  void DecideAndTakeHead();
  void Decide(std::string_view head);
  void StartWritingOnce();
  void Take(std::string_view piece);
  void TakeUnits(std::string_view piece);
  void EndUnits();
  void StartWriting();
  void EndWriting();

  RewriteOptions options_;
  RewriteOutput& output_;
  SessionLimits limits_;
  std::unique_ptr<Readings> readings_;
  Reading reading_ = Reading::kLook;
  bool started_ = false;   // the current reading has begun
  std::uint64_t fed_ = 0;  // bytes of the current reading
  // How the text is encoded, told by its first kEncodingHead bytes in the first reading.
  bool decided_ = false;
  std::string head_;
  std::optional<Utf16Form> units_;
  // A UTF-16 text read as units (modes of the loop): a unit's first byte cut by a piece's end,
  // a piece's whole units and their shadow.
  std::optional<char> half_;
  std::string raw_;
  std::string shadow_;
  // A UTF-16 text read as characters (modes of lines): the decoder, the mark bytes not read
  // yet in this reading, the decoded piece, and the text's last odd byte.
  std::unique_ptr<Utf16Decoder> decoder_;
  std::size_t markLeft_ = 0;
  std::string decoded_;
  std::optional<char> odd_;
  // The writing: the output's buffer, over the units' writer for characters written back as
  // UTF-16.
  std::unique_ptr<Utf8AsUtf16> unitWriter_;
  std::unique_ptr<OutputBuffer> buffer_;
  bool writing_ = false;           // the output is begun and not ended
  bool wroteThisReading_ = false;  // this reading's writing was begun (and may have ended)
};

// Drives a session over a text that can be read again from its start (Read(char*, size)
// → bytes read, 0 at its end; Rewind(); Length() → its size or more): each reading asked
// for, in pieces of one buffer. A text that came whole in one piece is not read again.
template <class Text>
class PulledText {
 public:
  PulledText(RewriteSession& session, Text& text, char* piece, std::size_t pieceSize)
      : session_(session), text_(text), piece_(piece), pieceSize_(pieceSize) {}

  // One reading, the one the session asks for next.
  void Read() {
    if (held_ > 0) {
      session_.Feed({piece_, held_});
      session_.EndReading(true);
      return;
    }
    if (!first_) text_.Rewind();
    first_ = false;
    std::uint64_t fed = 0;
    std::size_t pieces = 0;
    std::size_t last = 0;
    bool ended = false;
    while (session_.WantsMore()) {
      const std::size_t n = text_.Read(piece_, pieceSize_);
      if (n == 0) {
        ended = true;
        break;
      }
      session_.Feed({piece_, n});
      fed += n;
      ++pieces;
      last = n;
    }
    // A text read whole already, as its length says, is asked whether that was all.
    if (!ended && static_cast<std::int64_t>(fed) >= text_.Length()) {
      char probe;
      ended = text_.Read(&probe, 1) == 0;
    }
    session_.EndReading(ended);
    held_ = ended && pieces == 1 ? last : 0;
  }
  // The readings while they write nothing.
  void Look() {
    while (session_.NextReading() == RewriteSession::Reading::kLook) Read();
  }
  // Every reading still asked for.
  void Finish() {
    while (session_.NextReading() != RewriteSession::Reading::kDone) Read();
  }

 private:
  RewriteSession& session_;
  Text& text_;
  char* piece_;
  std::size_t pieceSize_;
  bool first_ = true;
  std::size_t held_ = 0;
};

// An output into a string; KeepsText() leaves it empty.
class StringOutput final : public RewriteOutput {
 public:
  ByteWriter& Begin() override {
    text.clear();
    return writer_;
  }
  void End() override {}
  std::string text;

 private:
  StringWriter writer_{text};
};

// The whole rewrite of a text held in memory.
std::string Rewrite(std::string_view text, const RewriteOptions& options);

}  // namespace kelvane
