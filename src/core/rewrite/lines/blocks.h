#pragma once

// The reader of blocks: what each line of a text is (prose, a list item, a heading, a rule,
// a quote, code, a table row, a header, a signature, page furniture, ...) from its bytes and
// the lines before it, and whether the break between two lines joins. Unwrap (unwrap.cpp)
// holds the lines and writes; this says what a reader sees.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "rewrite/lines/held_line.h"
#include "rewrite/lines/paragraphs.h"

namespace kelvane::lines {

// What a line is, as far as joining goes.
enum class LineKind : std::uint8_t {
  kBlank,
  kProse,
  kItem,        // starts a list item
  kHeading,     // "# Title", or the underline of one
  kRule,        // "-----", "* * *"
  kQuoteBreak,  // ">" alone: parts a quote
  kVerbatim,    // copied with the breaks around it: code, a table row, a header, art, ...
};

// What the rules ask of one line.
struct LineShape {
  LineKind kind = LineKind::kBlank;
  bool pageStart = false;  // begins with a form feed
  std::uint64_t indent = 0;
  std::uint64_t width = 0;
  int level = 0;                // of a quote ('>' marks)
  std::uint64_t dropBytes = 0;  // what a join takes from its start: white space, a quote's prefix
  std::uint64_t hanging = 0;    // the column its text goes on at under an item or a tag, or 0
  char32_t first = 0;           // after what a join drops
  std::uint64_t firstWordWidth = 0;
  std::string firstWord;        // its first word in lowercase ASCII (a few letters)
  std::u32string firstLetters;  // lowercase
  char32_t last = 0, beforeLast = 0;
  std::size_t lastBytes = 0;         // of its last character
  std::u32string lettersBeforeLast;  // lowercase
  bool endsSentence = false;
  bool codeEnd = false;        // ends with ';', '{' or '}': a statement, a block of code
  bool commentStart = false;   // starts with "//", "/*" or "# ": a comment in code
  bool synopsis = false;       // a word, a space and "[" or "-": a command's synopsis
  std::uint64_t command = 0;   // the hash of a synopsis's first word, its command
  bool statement = false;      // ends with "{", or ";" after "(" and ")": a statement of code
  bool hardBreak = false;      // ends with two spaces or a backslash (Markdown)
  bool endsWithSpace = false;  // one space before its break (format=flowed)
  bool ambiguousItem = false;  // an item only where one may start: "(2)", "B.", "o", a dash
  bool emptyItem = false;      // a marker alone
  bool firstOfList = false;    // a bullet or number 1: an item that may cut a paragraph
  bool headerField = false;    // "Name: value"
  bool pageNumber = false;     // a number alone, "- 4 -", "Page 4 of 9"
  bool optionTag = false;      // "-c, --count" alone on a short line
  bool optionStart = false;    // it starts with a command's option ("-c", "--count=N")
  // Its gaps of three spaces or a tab between words, and the columns the first few end at:
  // a table's columns, where the next line's end at the same.
  std::uint64_t gaps = 0;
  std::array<std::uint16_t, HeldLine::kGapColumns> gapColumns = {};
  std::array<std::uint16_t, HeldLine::kGapColumns> gapStarts = {};  // where the gaps start
};

// Reads the lines of one text in order and tells what each is; holds what a block that spans
// lines needs (a fence open, front matter, an HTML block, a signature, a header).
class BlockReader {
 public:
  BlockReader(const ParagraphOptions& options, const TextSurvey& survey)
      : options_(options), survey_(survey), markdown_(options.kind == TextKind::kMarkdown) {}

  // The shape of the next line of the text, into shape.
  void Read(HeldLine& line, LineShape& shape);
  // Whether the break between upper and lower joins; next is the line after lower, or null
  // at the text's end. Called for each break in order, after Read of both lines and of next.
  bool Joins(const LineShape& upper, const LineShape& lower, const LineShape* next);

 private:
  bool IsVerbatimStart(HeldLine& line, std::string_view body, LineShape& shape);
  bool IsMarkdownStart(HeldLine& line, std::string_view body);
  bool OpensHtml(std::string_view body, bool afterBlank);
  bool IsOtherVerbatim(HeldLine& line, std::string_view body, LineShape& shape);
  // What a join asks of a line's ends; its first letters only after a line that ends with a
  // hyphen.
  void Shape(HeldLine& line, std::string_view body, LineShape& shape, bool afterHyphen);

  const ParagraphOptions& options_;
  const TextSurvey& survey_;
  std::uint64_t lines_ = 0;
  bool afterBlank_ = true;
  // Blocks that span lines.
  char fence_ = 0;
  std::uint64_t fenceLength_ = 0;
  std::uint64_t fenceColumn_ = 0;  // of the item the fence is in: a line left of it ends both
  int fenceLevel_ = 0;             // of the quote the fence is in
  std::uint64_t listColumn_ = 0;   // where the text of the last item began
  bool indentedCode_ = false;      // Markdown's code indented four columns past it
  LineKind lastKind_ = LineKind::kBlank;
  bool previousHyphen_ = false;  // the line read last ends with a hyphen
  char frontMatter_ = 0;
  char frontMatterMark_ = 0;  // the first line could open front matter
  bool html_ = false;
  std::string_view htmlEnd_;  // what ends the HTML block open, or none: a blank line
  bool signature_ = false;
  // Markdown's own rules (a hard break at two spaces) hold: the text is Markdown, or has
  // shown it (a fence, a heading, a link's definition, front matter, an HTML block).
  bool markdown_ = false;
  // The paragraph being joined: its first line's indentation and hanging column, and the
  // indentation of its lines after the first.
  bool paragraphOpen_ = false;
  std::uint64_t firstIndent_ = 0;
  std::uint64_t hanging_ = 0;
  std::uint64_t wordHanging_ = 0;  // the column after its first line's first word
  std::uint64_t nextIndent_ = 0;
  bool nextIndentKnown_ = false;
  bool isItem_ = false;
  bool headerOpen_ = false;  // it began with a field: a header so far
};

}  // namespace kelvane::lines
