#pragma once

// The words a hyphen at a line's end asks about, looked for in the text instead of every word
// of it gathered: the survey's first reading keeps, for each line that ends with "-" after
// letters, those letters and the ones the next line starts with ("pro-" / "gram"); this
// reading finds whether "program" stands in the text as a word and "pro-gram" as two words
// with one hyphen, in any letter case, as the gathering of every word would have found them.
// Most bytes cost a look-up of the two at them in a table of the needles' first two.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rewrite/lines/paragraphs.h"

namespace kelvane::lines {

class WordSearch {
 public:
  // Each pair: the letters before a hyphen that ends a line and the first letters of the
  // line after it, in lowercase ASCII, neither empty. The text is UTF-8.
  explicit WordSearch(const std::vector<std::pair<std::string, std::string>>& pairs);

  void Feed(std::string_view piece);
  // The words of the pairs the text holds whole and hyphenated, as a gathering of every word
  // keeps them (TextWords::Hash of their letters).
  std::shared_ptr<TextWords> Finish();

 private:
  // Looks at the places [scanned_, to) of the window.
  void Scan(std::size_t to);
  // The word at the place (and the word after a hyphen after it): a needle?
  void Look(std::size_t at);
  // Where the ASCII letters from the place end (at most one past the longest needle).
  std::size_t LettersEnd(std::size_t at) const;
  // Whether the bytes from at to end, lowered, are a word of in; kept in found where so.
  bool Found(std::size_t at, std::size_t end, const std::unordered_set<std::string>& in,
             std::unordered_set<std::string>& found);
  bool LetterBefore(std::size_t at) const;
  bool LetterAt(std::size_t at) const;

  // The words the pairs make whole and hyphenated, and those of them found so far.
  std::unordered_set<std::string> whole_, hyphenated_, foundWhole_, foundHyphenated_;
  std::vector<std::uint64_t> firstTwo_;  // a bit for each pair of bytes a needle starts with
  std::size_t longest_ = 0;
  std::vector<std::uint64_t> shapes_;  // a bit for each needle's ShapeOf
  std::string word_;
  // The text not yet looked at, after a few bytes before it (the character before a word).
  std::string window_;
  std::size_t scanned_ = 0;
  std::size_t end_ = 0;  // where the text ends in the window, once it has
  bool ended_ = false;
};

}  // namespace kelvane::lines
