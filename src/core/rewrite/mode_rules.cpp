#include "rewrite/mode_rules.h"

#include <string>

#include "base/error_trap.h"
#include "rewrite/breaks/rules.h"

namespace kelvane {

ModeRule ModeRuleOf(RemovalMode mode, LineBreaks breaks) {
  switch (mode) {
    case RemovalMode::kCollapseBreaks:
      return BreakRule{false, &WalkedBy<KeepFirstOfRun>};
    case RemovalMode::kRemoveBreaks:
      // Over CR LF, removing a pair can join a CR and an LF into a new one; over any breaks
      // no break can be made anew.
      if (breaks == LineBreaks::kCrLf) return BreakRule{true, &RemovePairs};
      return BreakRule{false, &WalkedBy<DropEach>};
    case RemovalMode::kBreaksToSpaces:
      return BreakRule{false, &WalkedBy<SpaceForEach>};
    case RemovalMode::kUnwrap:
      return LineRule{&MakeUnwrapRewriter, true, false};
    case RemovalMode::kJoin:
      return LineRule{&MakeJoinRewriter, false, true};
  }
  RequireValidMode(mode);  // throws: no case took it
  throw Failure("Removal mode " + std::to_string(ModeNumber(mode)) + " has no rule.");
}

BreakRule BreakRuleOf(RemovalMode mode, LineBreaks breaks) {
  const ModeRule rule = ModeRuleOf(mode, breaks);
  if (const BreakRule* loop = std::get_if<BreakRule>(&rule)) return *loop;
  throw Failure("The mode " + std::string(Describe(mode).cliWord) +
                " rewrites lines, not the removal loop's line breaks");
}

LineRule LineRuleOf(RemovalMode mode) {
  const ModeRule rule = ModeRuleOf(mode, LineBreaks::kAny);
  if (const LineRule* lines = std::get_if<LineRule>(&rule)) return *lines;
  throw Failure("The mode " + std::string(Describe(mode).cliWord) +
                " rewrites the removal loop's line breaks, not lines");
}

}  // namespace kelvane
