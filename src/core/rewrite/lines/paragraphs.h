#pragma once

// Unwrapping (the lines of each paragraph joined, the paragraphs kept) and joining (every
// line into one): rewritings of lines, not of the removal loop's double breaks. Each is fed
// a text in pieces, in order, twice: first to a TextSurveyor, whose TextSurvey the rewriter
// then takes. Memory stays bounded whatever the text: what must wait for a decision (the
// white space around a break, the start of the next line) goes to a scratch file past a
// bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/scratch.h"
#include "rewrite/breaks/line_breaks.h"

namespace kelvane {

namespace lines {
class WordSearch;
}

// What unwrapping does with a hyphen that ends a line before a lowercase letter: keeps it
// (well-known), takes it away (kilometres), or takes it away only where the text holds the
// word whole and not hyphenated.
enum class Hyphens { kKeep, kJoin, kAuto };

// What kind of document a text is, for unwrapping: told by the user, or (auto) by the file's
// name (.md, .markdown; .srt, .vtt) and what the text reads as.
enum class TextKind { kAuto, kText, kMarkdown, kSubtitles };

// The kind a file of this name is taken for under kAuto: Markdown (.md, .markdown),
// subtitles (.srt, .vtt), else still kAuto (what its text reads as).
TextKind KindOfName(std::string_view name);

struct ParagraphOptions {
  LineBreaks lineBreaks = LineBreaks::kAny;
  // List items, rules, headings, quotes and indentation keep their breaks.
  bool structure = true;
  // A break stays where the upper line and the lower line's first word would have fitted
  // within the text's longest line (a signature).
  bool keepShortLines = false;
  Hyphens hyphens = Hyphens::kAuto;
  std::string joinWith = " ";  // what joining puts between two lines
  TextKind kind = TextKind::kAuto;
};

// The words of a text (runs of letters) and the pairs it holds hyphenated on one line, in
// lowercase (a word cut at a line's end is looked up whatever its letter case), each kept as
// a 64-bit hash of its letters: a look-up makes no string, and two words of a text that
// share a hash are as rare as the text's words are few against 2^64.
// A set of such hashes in one array (open addressing): no memory to each word, a look-up in
// one or two cache lines.
class HashSet {
 public:
  // Whether the hash was new.
  bool insert(std::uint64_t hash) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    return Place(hash == 0 ? 1 : hash);
  }
  std::size_t count(std::uint64_t hash) const {
    if (slots_.empty()) return 0;
    hash = hash == 0 ? 1 : hash;
    for (std::size_t at = Slot(hash);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == hash) return 1;
      if (slots_[at] == 0) return 0;
    }
  }
  std::size_t size() const { return size_; }
  std::size_t bytes() const { return slots_.size() * sizeof(std::uint64_t); }
  // The memory it would hold after one more hash.
  std::size_t BytesAfterOneMore() const {
    if ((size_ + 1) * 2 <= slots_.size()) return bytes();
    return (slots_.empty() ? 1024 : slots_.size() * 2) * sizeof(std::uint64_t);
  }

 private:
  std::size_t Slot(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15u) >> 32) & (slots_.size() - 1);
  }
  bool Place(std::uint64_t hash) {
    for (std::size_t at = Slot(hash);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == hash) return false;
      if (slots_[at] == 0) {
        slots_[at] = hash;
        ++size_;
        return true;
      }
    }
  }
  void Grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
    size_ = 0;
    for (const std::uint64_t hash : old) {
      if (hash != 0) Place(hash);
    }
  }
  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
};

struct TextWords {
  static std::uint64_t Hash(std::u32string_view letters) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char32_t c : letters) hash = (hash ^ c) * 0x100000001b3u;
    return hash;
  }
  HashSet words;
  HashSet hyphenated;
};

// How much of a text's words a survey keeps; past it, hyphens are kept.
inline constexpr std::size_t kWordMemory = std::size_t{16} << 20;

// What a first reading finds that the rewritings need.
struct TextSurvey {
  bool utf8 = true;               // the whole text is UTF-8: letters and CJK are looked for
  std::uint64_t longestLine = 0;  // in characters, trailing white space left out
  // The width the text's prose is wrapped at: a high share of its lines reach it (columns,
  // tabs to the next multiple of 8, East Asian wide characters two); 0 where too few lines
  // tell it. A text whose lines are too long to have been wrapped (one unwrapped already) is
  // not wrapped: none of its lines is full.
  std::uint64_t typicalWidth = 0;
  bool wrapped = true;
  std::uint64_t bodyIndent = 0;  // the indentation most of its text has, in columns
  // Most lines end with a space before their break (format=flowed): only those breaks join.
  bool flowed = false;
  // A U+2010 stands inside a line somewhere: one at a line's end may be a real hyphen.
  bool u2010Inside = false;
  // A share of its lines gathers just short of the width, as a wrapped text's lines do: only
  // then does a line that reaches the width tell a wrapped one (in a text unwrapped already,
  // a line may reach the width its kept lines give by chance).
  bool fillsWidth = true;
  bool anyNonBlankLine = false;
  std::shared_ptr<const TextWords> words;  // auto hyphens only; none past the bound
  bool wordsOverflowed = false;
};

// Fed the whole text once per reading: NextReading() ends a reading and says whether the
// text must be fed again from its start. Auto hyphens read a text twice only when a line of
// it ends with a hyphen: gathering every word costs more than the rest of the work together.
//   do { feed the text } while (surveyor.NextReading());
//   const TextSurvey survey = surveyor.Finish();
class TextSurveyor {
 public:
  // searchWords: where the first reading knows the words its hyphens ask about, the second
  // looks for those alone (lines::WordSearch) rather than gathering every word; the same
  // either way, and off only for a test that shows it.
  explicit TextSurveyor(const ParagraphOptions& options, std::size_t wordMemory = kWordMemory,
                        bool searchWords = true);
  ~TextSurveyor();
  TextSurveyor(const TextSurveyor&) = delete;
  TextSurveyor& operator=(const TextSurveyor&) = delete;
  void Feed(std::string_view piece);
  // A line of printable ASCII with no white space at either end, and its break: what Feed
  // would find in them, found at once.
  // (Inline, in survey_state.h.)
  inline void FeedPlainLine(std::string_view line, std::string_view lineBreak);
  bool NextReading();
  TextSurvey Finish();

 private:
  class State;
  std::unique_ptr<State> state_;
  std::unique_ptr<lines::WordSearch> search_;
  ParagraphOptions options_;
  std::size_t wordMemory_;
  bool searchWords_;
  TextSurvey survey_;
  bool gatheringWords_ = false;
  bool done_ = false;
};

// What a rewriting did: breaks joined, breaks inside paragraphs kept for structure, hyphens
// taken away at joins.
struct ParagraphCounts {
  std::uint64_t joined = 0;
  std::uint64_t kept = 0;
  std::uint64_t hyphensRemoved = 0;
};

class ParagraphRewriter {
 public:
  virtual ~ParagraphRewriter() = default;
  // Feeds the piece; with alongside, its bytes go to that surveyor too (one walk over a plain
  // line for both).
  virtual void Feed(std::string_view piece, TextSurveyor* alongside) = 0;
  void Feed(std::string_view piece) { Feed(piece, nullptr); }
  virtual void Finish() = 0;
  virtual ParagraphCounts Counts() const = 0;
  // Whether what it wrote differs from the text it was fed.
  virtual bool Changed() const = 0;
};

// The rewriters of the modes of lines are declared beside the switch that picks them
// (mode_rules.h), each defined in a file of its own here (unwrap.cpp, join.cpp).

}  // namespace kelvane
