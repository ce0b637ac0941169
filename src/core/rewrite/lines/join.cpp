// Joining: every line of a text into one (--mode join).
#include <string_view>

#include "rewrite/characters.h"
#include "rewrite/lines/held_bytes.h"
#include "rewrite/lines/line_marks.h"
#include "rewrite/lines/line_splitter.h"
#include "rewrite/lines/paragraphs.h"
#include "rewrite/mode_rules.h"

namespace kelvane {
namespace {

using namespace lines;

class Join final : public ParagraphRewriter {
 public:
  // Public for the splitter, which calls Char and Break.
  Join(const ParagraphOptions& options, const TextSurvey& survey, OutputBuffer& out,
       ScratchStore& scratch)
      : options_(options),
        survey_(survey),
        out_(out),
        splitter_(options.lineBreaks, survey.utf8, *this),
        tailWs_(scratch),
        joinsWithSpace_(options.joinWith == " ") {}

  // A plain line at a line's start is taken whole; any other goes to the splitter.
  using ParagraphRewriter::Feed;
  void Feed(std::string_view piece, TextSurveyor* alongside) override {
    splitter_.FeedLines(
        piece,
        [&](std::string_view rest) -> LineAndBreak {
          if (!atLineStart_) return {};
          const LineAndBreak plain = PlainLineAt(rest, options_.lineBreaks == LineBreaks::kAny);
          if (plain.breakBytes == 0) return {};
          const std::string_view line(rest.data(), plain.line);
          const std::string_view lineBreak(rest.data() + plain.line, plain.breakBytes);
          if (seenNonBlank_ && changed_ && tailWs_.empty()) {
            // A text known to change needs no look at what the gap was: what joins the lines
            // (the rule's, as for any line), the line, its break left out.
            const std::string_view separator =
                Separator(last_, static_cast<unsigned char>(line[0]));
            out_.Put(separator.data(), separator.size());
            ++counts_.joined;
            out_.Put(line.data(), line.size());
            last_ = static_cast<unsigned char>(line.back());
            gapSize_ = 0;
            gapMatches_ = true;
            Dropped(lineBreak);
            lastBreak_.Set(lineBreak);
            endedWithBreak_ = true;
            return plain;
          }
          endedWithBreak_ = false;
          StartLine(static_cast<unsigned char>(line[0]));
          out_.Put(line.data(), line.size());
          last_ = static_cast<unsigned char>(line.back());
          Break(lineBreak);
          return plain;
        },
        alongside);
  }
  void Finish() override {
    splitter_.Finish();
    // White space that ends the text is dropped.
    tailWs_.Replay([&](std::string_view chunk) { Dropped(chunk); });
    tailWs_.Clear();
    // What follows the last line is dropped but for the break that ended it.
    if (endedWithBreak_ && seenNonBlank_) {
      out_.Put(lastBreak_.data(), lastBreak_.size());
      changed_ = changed_ || !GapIs({lastBreak_.data(), lastBreak_.size()});
    } else {
      changed_ = changed_ || gapSize_ > 0;
    }
  }
  ParagraphCounts Counts() const override { return counts_; }
  bool Changed() const override { return changed_; }

  // From the splitter: plain bytes inside a line are written as they come.
  std::size_t Plain(std::string_view piece) {
    if (atLineStart_) return 0;
    const auto plain = [](unsigned char b) { return b < 0x80 && b > ' '; };
    std::size_t n = 0;
    while (n < piece.size()) {
      const auto b = static_cast<unsigned char>(piece[n]);
      if (plain(b)) {
        ++n;
      } else if ((b == ' ' || b == '\t') && n > 0 && n + 1 < piece.size() &&
                 plain(static_cast<unsigned char>(piece[n + 1]))) {
        n += 2;
      } else {
        break;
      }
    }
    if (n == 0) return 0;
    endedWithBreak_ = false;
    tailWs_.Replay([&](std::string_view chunk) { out_.Put(chunk.data(), chunk.size()); });
    tailWs_.Clear();
    out_.Put(piece.data(), n);
    last_ = static_cast<unsigned char>(piece[n - 1]);
    return n;
  }

  void Char(char32_t c, std::string_view bytes) {
    endedWithBreak_ = false;
    if (IsWs(c)) {
      if (atLineStart_) {
        Dropped(bytes);
      } else {
        tailWs_.Append(bytes);
      }
      return;
    }
    if (atLineStart_) {
      StartLine(c);
    } else {
      tailWs_.Replay([&](std::string_view chunk) { out_.Put(chunk.data(), chunk.size()); });
      tailWs_.Clear();
    }
    out_.Put(bytes.data(), bytes.size());
    last_ = c;
  }

  void Break(std::string_view bytes) {
    tailWs_.Replay([&](std::string_view chunk) { Dropped(chunk); });
    tailWs_.Clear();
    Dropped(bytes);
    atLineStart_ = true;
    lastBreak_.Set(bytes);
    endedWithBreak_ = true;
  }

 private:
  // What joins a line starting with first to a line ending with last: the joining string,
  // or nothing between two characters that join without a space (CJK) where it is a space.
  std::string_view Separator(char32_t last, char32_t first) const {
    const bool cjk =
        joinsWithSpace_ && survey_.utf8 && JoinsWithoutSpace(last) && JoinsWithoutSpace(first);
    return cjk ? std::string_view() : std::string_view(options_.joinWith);
  }

  // A line's first character c, not white space: what joins it to the line before.
  void StartLine(char32_t c) {
    atLineStart_ = false;
    tailWs_.Clear();
    std::string_view separator;
    if (seenNonBlank_) {
      separator = Separator(last_, c);
      out_.Put(separator.data(), separator.size());
      ++counts_.joined;
    }
    // What was dropped between the lines (before the first: nothing may be) is the same
    // bytes as what took its place, or the text changed.
    changed_ = changed_ || !GapIs(separator);
    gapSize_ = 0;
    gapMatches_ = true;
    seenNonBlank_ = true;
  }

  // Bytes left out between two lines (or at the ends), compared as they go with what takes
  // their place: the joining string (or, after the last line, its break).
  void Dropped(std::string_view bytes) {
    for (const char c : bytes) {
      if (gapSize_ < sizeof gapStart_) gapStart_[gapSize_] = c;
      if (gapSize_ >= options_.joinWith.size() ||
          options_.joinWith[static_cast<std::size_t>(gapSize_)] != c) {
        gapMatches_ = false;
      }
      ++gapSize_;
    }
  }
  bool GapIs(std::string_view text) const {
    if (gapSize_ != text.size()) return false;
    if (text == options_.joinWith) return gapMatches_;
    return gapSize_ <= sizeof gapStart_ &&
           text == std::string_view(gapStart_, static_cast<std::size_t>(gapSize_));
  }

 private:
  const ParagraphOptions& options_;
  const TextSurvey& survey_;
  OutputBuffer& out_;
  LineSplitter<Join> splitter_;
  HeldBytes tailWs_;
  // Asked at every line, and a comparison of strings is a call (through JavaScript in a
  // page, where any call that may throw is one): known once.
  bool joinsWithSpace_;
  bool atLineStart_ = true;
  bool seenNonBlank_ = false;
  bool endedWithBreak_ = false;
  SmallBytes lastBreak_;
  char32_t last_ = 0;
  ParagraphCounts counts_;
  bool changed_ = false;
  std::uint64_t gapSize_ = 0;
  bool gapMatches_ = true;  // the gap so far is the joining string's start
  char gapStart_[4] = {};
};

// A text in which join finds no line (nothing but white space and breaks) stays as it is.
class AsItIs final : public ParagraphRewriter {
 public:
  explicit AsItIs(OutputBuffer& out) : out_(out) {}
  using ParagraphRewriter::Feed;
  void Feed(std::string_view piece, TextSurveyor* alongside) override {
    if (alongside != nullptr) alongside->Feed(piece);
    out_.Put(piece.data(), piece.size());
  }
  void Finish() override {}
  ParagraphCounts Counts() const override { return {}; }
  bool Changed() const override { return false; }

 private:
  OutputBuffer& out_;
};

}  // namespace

std::unique_ptr<ParagraphRewriter> MakeJoinRewriter(const ParagraphOptions& options,
                                                    const TextSurvey& survey, OutputBuffer& out,
                                                    ScratchStore& scratch) {
  if (!survey.anyNonBlankLine) return std::make_unique<AsItIs>(out);
  return std::make_unique<Join>(options, survey, out, scratch);
}

}  // namespace kelvane
