#pragma once

// What each mode is made of, said once: ModeRuleOf is the one switch over the modes, and
// every reading of a text (the session's, a test's, the fuzzer's) takes a mode's rule from
// it. A mode of the removal loop is a BreakRule (break_rule.h); a mode that rewrites lines is
// a LineRule. The compiler asks for a case for each mode of the table (-Wswitch-enum).
#include <memory>
#include <variant>

#include "base/modes.h"
#include "rewrite/breaks/break_rule.h"
#include "rewrite/lines/paragraphs.h"

namespace kelvane {

// A mode that rewrites lines: its rewriter, whether that asks the hyphen rule (a survey
// for a mode that does not gathers no words for it), and whether it may write on a guess
// while the survey reads (it needs no more of the survey than whether the text is UTF-8).
struct LineRule {
  std::unique_ptr<ParagraphRewriter> (*make)(const ParagraphOptions& options,
                                             const TextSurvey& survey, OutputBuffer& out,
                                             ScratchStore& scratch) = nullptr;
  bool hyphens = false;
  bool guesses = false;
};

using ModeRule = std::variant<BreakRule, LineRule>;

// The rewriters of the modes of lines, each a LineRule's make (lines/unwrap.cpp,
// lines/join.cpp). What a rewriter holds beyond its memory goes to scratch.
// The lines of each paragraph joined, the paragraphs kept (--mode unwrap).
std::unique_ptr<ParagraphRewriter> MakeUnwrapRewriter(const ParagraphOptions& options,
                                                      const TextSurvey& survey, OutputBuffer& out,
                                                      ScratchStore& scratch = MemoryScratch());
// Every line joined into one (--mode join). A text without a non-blank line
// (survey.anyNonBlankLine) is written as it is.
std::unique_ptr<ParagraphRewriter> MakeJoinRewriter(const ParagraphOptions& options,
                                                    const TextSurvey& survey, OutputBuffer& out,
                                                    ScratchStore& scratch = MemoryScratch());

// The rule of mode with these line breaks; Failure for a value that is no mode.
ModeRule ModeRuleOf(RemovalMode mode, LineBreaks breaks);

// The rule of a mode of the loop, or of a mode that rewrites lines; Failure for any other.
BreakRule BreakRuleOf(RemovalMode mode, LineBreaks breaks);
LineRule LineRuleOf(RemovalMode mode);

}  // namespace kelvane
