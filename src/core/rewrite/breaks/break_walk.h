#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "rewrite/simd/scan.h"

namespace kelvane {

// What a line break is: CR LF only (the window's rule), or also a lone CR and a lone LF.
enum class LineBreaks { kCrLf, kAny };

// Reads a text fed in pieces as text and line breaks: the one place that knows what a break
// is (CR LF, and with any breaks a lone CR or a lone LF too, read left to right) and that
// carries a CR ending a piece over to the next. Whoever it tells (a rule) sees no pieces:
//
//   rule.Text(p, end, inRun): text from p, a byte that begins no break, at least up to the
//     next byte that may (a CR, or an LF with any breaks); returns where it stopped. A rule
//     that looks further may take whole breaks that it leaves as they are, and then sets
//     inRun to the number of breaks in a row that end what it took (0 or 1).
//   rule.Other(p, end): these bytes are text (a CR that begins no CR LF).
//   rule.Break(bytes, size, number): a break, and its number in its run of breaks in a row.
//
// So each rewriting says only what it does with text and at a break.
class BreakWalker {
 public:
  explicit BreakWalker(LineBreaks breaks) : any_(breaks == LineBreaks::kAny) {}

  template <class Rule>
  void Feed(const char* p, const char* end, Rule& rule) {
    if (p == end) return;
    if (carriedCr_) {
      carriedCr_ = false;
      if (*p == '\n') {
        rule.Break(kCrLf, 2, ++inRun_);
        ++p;
      } else {
        LoneCr(kCrLf, rule);
      }
    }
    while (p < end) {
      const char c = *p;
      if (c == '\r') {
        if (p + 1 == end) {
          carriedCr_ = true;  // the next piece tells whether an LF follows
          return;
        }
        if (p[1] == '\n') {
          rule.Break(p, 2, ++inRun_);
          p += 2;
        } else {
          LoneCr(p, rule);
          ++p;
        }
      } else if (c == '\n' && any_) {
        rule.Break(p, 1, ++inRun_);
        ++p;
      } else {
        inRun_ = 0;
        p = rule.Text(p, end, inRun_);
      }
    }
  }

  // The text has ended: a CR carried over is what it is alone.
  template <class Rule>
  void Finish(Rule& rule) {
    if (carriedCr_) {
      carriedCr_ = false;
      LoneCr(kCrLf, rule);
    }
  }

  // A CR ended what was fed, waiting for the next byte.
  bool Carrying() const { return carriedCr_; }
  // With any breaks, a CR waiting after another break is the second of a run whatever follows.
  bool SecondBreakWaiting() const { return any_ && carriedCr_ && inRun_ >= 1; }
  // A caller that took a line and its break whole, past the walker.
  void PassedBreak() { inRun_ = 1; }

 private:
  static constexpr char kCrLf[] = "\r\n";

  template <class Rule>
  void LoneCr(const char* cr, Rule& rule) {
    if (any_) {
      rule.Break(cr, 1, ++inRun_);
    } else {
      inRun_ = 0;
      rule.Other(cr, cr + 1);
    }
  }

  bool any_;
  bool carriedCr_ = false;
  std::uint64_t inRun_ = 0;
};

// A stretch from p with no CR LF CR LF in it, which modes 1 and 3's first reading and mode
// 1's rewriting pass over whole: it ends right after the first break of the next double
// break, or a few bytes before end (one may begin there) but not between a CR and its LF.
// Sets inRun to whether it ends with a break.
inline const char* StretchBeforeDoubleBreak(const char* p, const char* end, std::uint64_t& inRun) {
  const char* twice = FindDoubleBreak(p, end);
  const char* stop = twice != nullptr ? twice + 2 : std::max(p, end - 3);
  if (twice == nullptr && stop > p && stop[-1] == '\r') --stop;
  inRun = stop - p >= 2 && stop[-2] == '\r' && stop[-1] == '\n' ? 1 : 0;
  return stop;
}

}  // namespace kelvane
