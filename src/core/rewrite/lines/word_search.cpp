// The search for the words that hyphens at lines' ends ask about (word_search.h).
#include "rewrite/lines/word_search.h"

#include <algorithm>
#include <array>
#include <string>

#include "rewrite/characters.h"
#include "rewrite/lines/line_marks.h"

namespace kelvane::lines {
namespace {

// Each byte as a needle's byte would be: ASCII letters in lowercase, the rest of ASCII as it
// is, and any byte past ASCII as one no needle holds.
constexpr std::array<std::uint8_t, 256> kLowered = [] {
  std::array<std::uint8_t, 256> lowered = {};
  for (int b = 0; b < 256; ++b) {
    lowered[static_cast<std::size_t>(b)] =
        b >= 0x80 ? 0x80 : static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  }
  return lowered;
}();

unsigned KeyAt(const unsigned char* p) { return kLowered[p[0]] | unsigned{kLowered[p[1]]} << 8; }

// A bit past a key's two bytes: the byte before them is an ASCII letter, so no word starts
// there. (The table holds no key with it.)
constexpr unsigned kAfterLetter = 1u << 16;

unsigned KeyOf(const std::string& letters) {
  return static_cast<unsigned char>(letters[0]) | unsigned{static_cast<unsigned char>(letters[1])}
                                                      << 8;
}

// A needle's first two bytes, last byte and length, mixed into a place in a table of 2^16
// bits: most words at a place whose first two bytes a needle has are ruled out by it
// before they are copied and looked up.
unsigned ShapeOf(unsigned key, unsigned last, std::size_t size) {
  const auto mixed =
      static_cast<std::uint32_t>((key | last << 16 | (size & 0xFF) << 24) * 0x9E3779B1u);
  return mixed >> 16;
}

// The context kept before the place looked at next: the bytes of one character.
constexpr std::size_t kBefore = 4;

}  // namespace

WordSearch::WordSearch(const std::vector<std::pair<std::string, std::string>>& pairs)
    : firstTwo_(std::size_t{2} << 10, 0), shapes_(std::size_t{1} << 10, 0) {
  const auto mark = [&](const std::string& letters) {
    const unsigned key = KeyOf(letters);
    firstTwo_[key >> 6] |= std::uint64_t{1} << (key & 63);
    longest_ = std::max(longest_, letters.size());
    const unsigned shape = ShapeOf(key, static_cast<unsigned char>(letters.back()), letters.size());
    shapes_[shape >> 6] |= std::uint64_t{1} << (shape & 63);
  };
  for (const auto& [before, after] : pairs) {
    mark(*whole_.insert(before + after).first);
    mark(*hyphenated_.insert(before + "-" + after).first);
  }
}

void WordSearch::Feed(std::string_view piece) {
  window_.append(piece);
  // A place is looked at once the bytes of a needle from it, and a character after them,
  // are in the window.
  const std::size_t keep = longest_ + 4;
  if (window_.size() > keep && window_.size() - keep > scanned_) Scan(window_.size() - keep);
  const std::size_t before = std::min(scanned_, kBefore);
  window_.erase(0, scanned_ - before);
  scanned_ = before;
}

std::shared_ptr<TextWords> WordSearch::Finish() {
  ended_ = true;
  end_ = window_.size();
  window_.push_back('\0');  // what follows the last byte: no letter, no needle's byte
  if (end_ > scanned_) Scan(end_);
  auto words = std::make_shared<TextWords>();
  const auto hash = [](const std::string& letters) {
    return TextWords::Hash(std::u32string(letters.begin(), letters.end()));
  };
  for (const std::string& found : foundWhole_) words->words.insert(hash(found));
  for (const std::string& found : foundHyphenated_) words->hyphenated.insert(hash(found));
  return words;
}

void WordSearch::Scan(std::size_t to) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(window_.data());
  std::size_t at = scanned_;
  if (at == 0 && at < to) {
    // The text's first bytes: nothing before them.
    const unsigned key = KeyAt(bytes);
    if ((firstTwo_[key >> 6] >> (key & 63) & 1) != 0) Look(0);
    ++at;
  }
  for (; at < to; ++at) {
    const unsigned key = KeyAt(bytes + at) | (IsAsciiLetter(bytes[at - 1]) ? kAfterLetter : 0);
    if ((firstTwo_[key >> 6] >> (key & 63) & 1) != 0) Look(at);
  }
  scanned_ = to;
}

std::size_t WordSearch::LettersEnd(std::size_t at) const {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(window_.data());
  const std::size_t limit = std::min(ended_ ? end_ : window_.size(), at + longest_ + 1);
  while (at < limit && IsAsciiLetter(bytes[at])) ++at;
  return at;
}

bool WordSearch::Found(std::size_t at, std::size_t end, const std::unordered_set<std::string>& in,
                       std::unordered_set<std::string>& found) {
  const std::size_t size = end - at;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(window_.data());
  const unsigned shape = ShapeOf(KeyAt(bytes + at), kLowered[bytes[end - 1]], size);
  if ((shapes_[shape >> 6] >> (shape & 63) & 1) == 0) return false;
  word_.assign(window_, at, size);
  for (char& c : word_) c = static_cast<char>(kLowered[static_cast<unsigned char>(c)]);
  if (in.count(word_) == 0) return false;
  found.insert(word_);
  return true;
}

// Whether a needle stands at the place: the word that starts there, where it ends at no
// letter, and the two words hyphenated there. The words are found whole, each in the length
// it has (which most are not of any needle): a look costs the letters of the words at the
// place, whatever the needles.
void WordSearch::Look(std::size_t at) {
  if (LetterBefore(at)) return;
  const std::size_t end = LettersEnd(at);
  if (end > at + longest_ || LetterAt(end)) return;
  Found(at, end, whole_, foundWhole_);
  if (window_[end] != '-') return;
  const std::size_t after = LettersEnd(end + 1);
  if (after == end + 1 || after > at + longest_ || LetterAt(after)) return;
  Found(at, after, hyphenated_, foundHyphenated_);
}

// Whether the character before the place is a letter (none before the text's start).
bool WordSearch::LetterBefore(std::size_t at) const {
  return at > 0 && IsLetter(DecodeLast(std::string_view(window_).substr(0, at), true).first);
}

// Whether the character at the place is a letter (none at the text's end).
bool WordSearch::LetterAt(std::size_t at) const {
  if (ended_ && at >= end_) return false;
  return IsLetter(Decode(std::string_view(window_).substr(at), true).first);
}

}  // namespace kelvane::lines
