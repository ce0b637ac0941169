#pragma once

// How a text is rewritten as the removal loop would leave it, reading it in pieces as few
// times as it can, whatever holds the text and whatever takes the result:
//
// - The first reading goes only as far as it must: to the first double break, where the
//   loop is known to run, or to the end, where it is known not to.
// - A text the loop leaves alone is handed on unchanged (a file is copied by the system).
// - Modes 1 and 3 then write in one more reading.
// - Mode 2 must know how many passes the loop makes before it can write. It writes as if
//   every matched pair went, which is what the loop does to all but contrived texts, while
//   its analysis finishes in the same reading; only when that was wrong does it write again.
//   Once the text read so far shows the guess wrong, it stops writing: the analysis reads on
//   alone, and the text is written once by it.
//
// Text: Read(char*, size) → bytes read, 0 at the end; Rewind(); Length() → a size hint.
// Output: ByteWriter& Begin() for a fresh writing (dropping anything written before);
// End() when a writing is complete; CopyUnchanged(Text&).
#include <cstdint>
#include <memory>
#include <string_view>

#include "rewrite/line_breaks.h"

namespace kelvane {

// What the first reading learned: the analysis so far, how much of the text it has seen,
// and whether that was all of it.
struct FirstReading {
  std::unique_ptr<BreakAnalyzer> analyzer;
  std::uint64_t analyzed = 0;
  bool complete = false;
  std::uint64_t pieces = 0;  // pieces read
  // The whole text's size when it came in the first piece and is still there: a small file
  // is then written from it, not read again.
  std::size_t held = 0;
};

// A text of 16-bit units hands the output buffer the units each piece of its shadow stands
// for; a text of bytes has nothing to hand.
template <class Text>
void MapPiece(Text& text, OutputBuffer& buffer, const char* piece, std::size_t n) {
  if constexpr (requires { text.MapOutput(buffer, piece, n); }) text.MapOutput(buffer, piece, n);
}

namespace detail {

// Feeds the analysis the text piece by piece until stop() says so or the text ends.
template <class Text, class Stop>
void ReadOn(Text& text, FirstReading& first, char* piece, std::size_t pieceSize, Stop stop) {
  while (!first.complete && !stop()) {
    const std::size_t n = text.Read(piece, pieceSize);
    if (n == 0) {
      first.complete = true;
    } else {
      first.analyzer->Feed({piece, n});
      first.analyzed += n;
      ++first.pieces;
    }
  }
}

}  // namespace detail

template <class Text>
FirstReading ReadUntilDecided(Text& text, RemovalMode mode, char* piece, std::size_t pieceSize,
                              LineBreaks breaks = LineBreaks::kCrLf) {
  FirstReading first{std::make_unique<BreakAnalyzer>(mode, kNestingMemory, breaks)};
  detail::ReadOn(text, first, piece, pieceSize, [&] { return first.analyzer->FoundDoubleBreak(); });
  // A text read whole in the first pieces is analysed whole: no guessing for mode 2.
  if (!first.complete && static_cast<std::int64_t>(first.analyzed) >= text.Length()) {
    char probe;
    first.complete = text.Read(&probe, 1) == 0;
  }
  // A text of units keeps only its last reading's bytes, which the probe replaced.
  bool units = false;
  if constexpr (requires { text.units(); }) units = text.units();
  if (first.complete && first.pieces == 1 && !units) {
    first.held = static_cast<std::size_t>(first.analyzed);
  }
  return first;
}

namespace detail {

// One writing of the whole text as plan says. An analyzer still at work is fed, in the same
// reading, the part of the text it has not seen yet; once the text read so far shows the
// plan (mode 2's guess) wrong, the writing stops there and returns false, with first
// telling how far the analysis got.
template <class Text, class Output>
bool WriteOnce(Text& text, Output& output, RemovalMode mode, LineBreaks breaks, BreakAnalysis plan,
               FirstReading* unfinished, char* piece, std::size_t pieceSize, std::size_t held = 0) {
  OutputBuffer buffer(output.Begin(), pieceSize);
  BreakRewriter rewriter(mode, plan, buffer, kNestingMemory, breaks);
  if (held > 0) {
    rewriter.Feed({piece, held});  // a text held whole in the piece is not read again
  } else {
    text.Rewind();
    std::uint64_t at = 0;
    while (const std::size_t n = text.Read(piece, pieceSize)) {
      MapPiece(text, buffer, piece, n);
      if (unfinished != nullptr && at + n > unfinished->analyzed) {
        const std::uint64_t analyzed = unfinished->analyzed;
        const std::size_t seen = analyzed > at ? static_cast<std::size_t>(analyzed - at) : 0;
        rewriter.Feed({piece, seen});
        FeedTogether(rewriter, *unfinished->analyzer, {piece + seen, n - seen});
        unfinished->analyzed = at + n;
        if (!unfinished->analyzer->GuessHolds()) {
          output.End();
          return false;
        }
      } else {
        rewriter.Feed({piece, n});
      }
      at += n;
    }
  }
  rewriter.Finish();
  buffer.Flush();
  output.End();
  return true;
}

}  // namespace detail

// Reads on to the end, so that the analysis is complete: for an output that cannot be
// written twice (a pipe), mode 2 must not guess.
template <class Text>
void ReadToTheEnd(Text& text, FirstReading& first, char* piece, std::size_t pieceSize) {
  detail::ReadOn(text, first, piece, pieceSize, [] { return false; });
}

// Everything after the first reading: the text as the loop leaves it, into output.
template <class Text, class Output>
void WriteRewritten(Text& text, FirstReading& first, RemovalMode mode, Output& output, char* piece,
                    std::size_t pieceSize, LineBreaks breaks = LineBreaks::kCrLf) {
  if (first.complete && !first.analyzer->FoundDoubleBreak()) {
    output.CopyUnchanged(text);
    return;
  }
  // Line breaks of any kind are rewritten in one pass whatever the mode.
  if (mode != RemovalMode::kRemoveBreaks || first.complete || breaks == LineBreaks::kAny) {
    detail::WriteOnce(text, output, mode, breaks, first.analyzer->Finish(), nullptr, piece,
                      pieceSize, first.held);
    return;
  }
  const bool guessed = detail::WriteOnce(text, output, mode, breaks, BreakAnalysis::Speculation(),
                                         &first, piece, pieceSize);
  // A guess that failed part way leaves the analysis to read on alone, without writing.
  if (!guessed) ReadToTheEnd(text, first, piece, pieceSize);
  const BreakAnalysis analysis = first.analyzer->Finish();
  if (guessed && analysis.EveryPairGoes()) return;
  detail::WriteOnce(text, output, mode, breaks, analysis, nullptr, piece, pieceSize);
}

}  // namespace kelvane
