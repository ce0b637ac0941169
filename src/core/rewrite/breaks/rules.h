#pragma once

// The rules of the removal loop's modes that need nothing but the text and its breaks (all
// but mode 2 over CR LF, break_pairs.h): what each does with text and at a break, told by the
// shared BreakWalker (break_walk.h), which no rule sees the pieces of. A mode of the loop is
// one rule here and its case in ModeRuleOf (mode_rules.cpp): BreakRule{false, &WalkedBy<Rule>}.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/scratch.h"
#include "rewrite/breaks/break_rule.h"
#include "rewrite/breaks/break_walk.h"
#include "rewrite/output_buffer.h"
#include "rewrite/simd/scan.h"

namespace kelvane {

// What every mode does with text: copies it, looking for the next break as it goes.
template <bool kAny>
struct CopiesText {
  OutputBuffer& out;
  std::uint64_t& changed;  // line breaks removed or replaced

  const char* Text(const char* p, const char* end, std::uint64_t&) {
    return PutUntilBreak<kAny>(p, end, out);
  }
  void Other(const char* p, const char* end) { out.Put(p, static_cast<std::size_t>(end - p)); }
};

// Mode 1: a break right after another break of its run is dropped.
template <bool kAny>
struct KeepFirstOfRun : CopiesText<kAny> {
  const char* Text(const char* p, const char* end, std::uint64_t& inRun) {
    if (!kAny) {
      // Nothing changes before the next double break: copied whole.
      const char* stop = StretchBeforeDoubleBreak(p, end, inRun);
      if (stop > p) {
        this->out.Put(p, static_cast<std::size_t>(stop - p));
        return stop;
      }
    }
    return CopiesText<kAny>::Text(p, end, inRun);
  }
  void Break(const char* bytes, std::size_t size, std::uint64_t number) {
    if (number == 1) {
      this->out.Put(bytes, size);
    } else {
      ++this->changed;
    }
  }
};

// Mode 2 with any breaks: no break can be made anew, so every one goes.
template <bool kAny>
struct DropEach : CopiesText<kAny> {
  void Break(const char*, std::size_t, std::uint64_t) { ++this->changed; }
};

// Mode 3: every break becomes one space.
template <bool kAny>
struct SpaceForEach : CopiesText<kAny> {
  void Break(const char*, std::size_t, std::uint64_t) {
    this->out.Put(' ');
    ++this->changed;
  }
};

template <template <bool> class Rule, bool kAny>
class Walked final : public BreakRewriting {
 public:
  explicit Walked(OutputBuffer& out)
      : walker_(kAny ? LineBreaks::kAny : LineBreaks::kCrLf), rule_{{out, changed_}} {}
  void Feed(const char* p, const char* end) override { walker_.Feed(p, end, rule_); }
  void Finish() override { walker_.Finish(rule_); }

 private:
  BreakWalker walker_;
  Rule<kAny> rule_;
};

// A rule's rewriting, for the line breaks given: a BreakRule's make.
template <template <bool> class Rule>
std::unique_ptr<BreakRewriting> WalkedBy(BreakAnalysis, OutputBuffer& out, Spill,
                                         LineBreaks breaks) {
  if (breaks == LineBreaks::kAny) return std::make_unique<Walked<Rule, true>>(out);
  return std::make_unique<Walked<Rule, false>>(out);
}

}  // namespace kelvane
