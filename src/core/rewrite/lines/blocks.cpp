// The reader of blocks: what each line is, and whether a break between two lines joins.
#include "rewrite/lines/blocks.h"

#include <algorithm>
#include <string_view>

#include "rewrite/characters.h"
#include "rewrite/lines/line_marks.h"

namespace kelvane::lines {
namespace {

bool IsClosing(char32_t c) {
  return c == ')' || c == ']' || c == '"' || c == '\'' || c == '*' || c == '_' || c == 0x201D ||
         c == 0x2019 || c == 0xBB || c == 0x300D || c == 0x300F || c == 0xFF09;
}
bool EndsSentence(char32_t c) {
  return c == '.' || c == '!' || c == '?' || c == ':' || c == 0x3002 || c == 0xFF01 ||
         c == 0xFF1F || c == 0xFF1A || c == 0xFF0E;
}

// "Name: value": a header of a mail or a news article, a field of a form.
bool IsHeaderField(std::string_view body) {
  std::size_t n = 0;
  if (body.empty() || !IsAsciiLetter(static_cast<unsigned char>(body[0]))) return false;
  while (n < body.size() && n <= 40 &&
         (IsAsciiLetter(static_cast<unsigned char>(body[n])) ||
          (body[n] >= '0' && body[n] <= '9') || body[n] == '-')) {
    ++n;
  }
  return n < body.size() && body[n] == ':' && (n + 1 == body.size() || body[n + 1] == ' ');
}

// A run of at least three backticks or tildes at the body's start: a fence, its character
// and length.
std::pair<char, std::size_t> FenceAt(std::string_view body) {
  if (body.empty() || (body[0] != '`' && body[0] != '~')) return {0, 0};
  std::size_t n = 0;
  while (n < body.size() && body[n] == body[0]) ++n;
  if (n < 3) return {0, 0};
  // An info string of backticks holds none.
  if (body[0] == '`' && body.find('`', n) != std::string_view::npos) return {0, 0};
  return {body[0], n};
}

bool OnlyDigits(std::string_view s, std::size_t most = 4) {
  return !s.empty() && s.size() <= most &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A page's number alone: "12", "- 12 -", "Page 12", "Page 3 of 9", "xii".
bool IsPageNumber(std::string_view body) {
  while (!body.empty() && IsWs(body.back())) body.remove_suffix(1);
  if (OnlyDigits(body)) return true;
  if (body.size() >= 5 && body.front() == '-' && body.back() == '-') {
    std::string_view inner = body.substr(1, body.size() - 2);
    while (!inner.empty() && inner.front() == ' ') inner.remove_prefix(1);
    while (!inner.empty() && inner.back() == ' ') inner.remove_suffix(1);
    return OnlyDigits(inner);
  }
  if (!body.empty() && body[0] == 'P' && body.substr(0, 5) == "Page ") {
    const std::string_view rest = body.substr(5);
    const std::size_t of = rest.find(" of ");
    return OnlyDigits(rest.substr(0, of)) &&
           (of == std::string_view::npos || OnlyDigits(rest.substr(of + 4)));
  }
  return false;
}

// An entry of a table of contents: a dot leader (". . ." or "....") and a page's number at
// its end ("1.1 Scope ........ 5").
bool IsContentsEntry(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsWs(text[end - 1])) --end;
  std::size_t number = end;
  while (number > 0 && number + 4 > end &&
         ((text[number - 1] >= '0' && text[number - 1] <= '9') || text[number - 1] == 'i' ||
          text[number - 1] == 'v' || text[number - 1] == 'x')) {
    --number;
  }
  if (number == end) return false;
  std::size_t dots = 0;
  std::size_t at = number;
  while (at > 0 && (text[at - 1] == '.' || IsWs(text[at - 1]))) {
    dots += text[at - 1] == '.';
    --at;
  }
  return dots >= 3 && at > 0;
}

// A console's prompt, or what follows one: a transcript is copied as it is.
bool IsPrompt(std::string_view body) {
  // (Most lines start with none of the prompts' first bytes: no comparison for them.)
  if (body.empty() || (body[0] != '$' && body[0] != '>' && body[0] != '.' && body[0] != 'I')) {
    return false;
  }
  return body.substr(0, 2) == "$ " || body.substr(0, 4) == ">>> " || body.substr(0, 4) == "... " ||
         body == ">>>" || body == "..." || body.substr(0, 5) == "In [";
}

// After "> ": R or a shell, not a mail quote.
bool ReadsAsCode(std::string_view text) {
  return text.find("<-") != std::string_view::npos || text.find("()") != std::string_view::npos ||
         (!text.empty() && (text.back() == ';' || text.back() == '{' || text.back() == '}')) ||
         text.find(" = ") != std::string_view::npos;
}

bool IsTableBorder(std::string_view body) {
  if (body.size() < 3 || (body[0] != '+' && body[0] != '|')) return false;
  return std::all_of(body.begin(), body.end(), [](char c) {
    return c == '+' || c == '-' || c == '=' || c == '|' || c == ':' || c == ' ';
  });
}

// The block-level tags of HTML whose block ends at a blank line and may cut a paragraph.
bool IsBlockTag(std::string_view name) {
  static constexpr std::string_view kTags[] = {
      "address", "article",  "aside",   "base",     "basefont", "blockquote", "body",
      "caption", "center",   "col",     "colgroup", "dd",       "details",    "dialog",
      "dir",     "div",      "dl",      "dt",       "fieldset", "figcaption", "figure",
      "footer",  "form",     "frame",   "frameset", "h1",       "h2",         "h3",
      "h4",      "h5",       "h6",      "head",     "header",   "hr",         "html",
      "iframe",  "legend",   "li",      "link",     "main",     "menu",       "menuitem",
      "nav",     "noframes", "ol",      "optgroup", "option",   "p",          "param",
      "search",  "section",  "summary", "table",    "tbody",    "td",         "tfoot",
      "th",      "thead",    "title",   "tr",       "track",    "ul"};
  for (const std::string_view tag : kTags) {
    if (name == tag) return true;
  }
  return false;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower;
}

// "[label]: destination": a Markdown link's definition.
bool IsLinkDefinition(std::string_view body) {
  if (body.size() < 4 || body[0] != '[' || body[1] == '^') return false;
  const std::size_t close = body.find("]:");
  return close != std::string_view::npos && close > 1 && body.find(']') == close;
}

// Two rows of a table: their gaps end at the same columns, or start at them (a column of
// numbers set to the right, in rows of as many columns). (Justified text has gaps too, many and
// wherever its words fall: one column in common is not enough for it.)
bool TableRows(const LineShape& upper, const LineShape& lower) {
  if (upper.gaps == 0 || lower.gaps == 0) return false;
  const auto a =
      static_cast<std::size_t>(std::min<std::uint64_t>(upper.gaps, HeldLine::kGapColumns));
  const auto b =
      static_cast<std::size_t>(std::min<std::uint64_t>(lower.gaps, HeldLine::kGapColumns));
  // (Where a gap starts counts only between rows of as many gaps, three or more: the rows of
  // a table have their columns; in justified lines, a start in common is as likely as not.)
  const bool starts = upper.gaps >= 3 && lower.gaps == upper.gaps;
  std::size_t shared = 0;
  for (std::size_t i = 0; i < a; ++i) {
    bool same = false;
    for (std::size_t k = 0; k < b; ++k) {
      same = same || upper.gapColumns[i] == lower.gapColumns[k] ||
             (starts && upper.gapStarts[i] == lower.gapStarts[k]);
    }
    shared += same;
  }
  const std::uint64_t fewer = std::min(upper.gaps, lower.gaps);
  return shared >= std::max<std::uint64_t>(1, fewer > 0 ? fewer - 1 : 0);
}

// A symbol and a space at a line's start: a check mark, an arrow, a star, a shape, an emoji
// ("✓ Description="), which lists use as bullets.
bool SymbolBullet(std::string_view text) {
  if (static_cast<unsigned char>(text[0]) < 0x80) return false;
  const auto [c, n] = Decode(text, true);
  const bool symbol = (c >= 0x2190 && c <= 0x27BF) || (c >= 0x2900 && c <= 0x2BFF) ||
                      (c >= 0x1F300 && c <= 0x1FAFF) || c == 0xBB;
  return symbol && n < text.size() && IsWs(text[n]);
}

// "-x" or "--long" and then a space, "=", "," or the line's end: a command's option.
bool StartsWithOption(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && at < 2 && text[at] == '-') ++at;
  if (at == 0 || at >= text.size() || !IsAsciiLetter(static_cast<unsigned char>(text[at]))) {
    return false;
  }
  while (at < text.size() && (IsAsciiLetter(static_cast<unsigned char>(text[at])) ||
                              (text[at] >= '0' && text[at] <= '9') || text[at] == '-')) {
    ++at;
  }
  return at == text.size() || text[at] == ' ' || text[at] == '=' || text[at] == ',' ||
         text[at] == '\t';
}

bool IsOptionTag(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && at < 2 && text[at] == '-') ++at;
  if (at == 0 || at >= text.size()) return false;
  const auto c = static_cast<unsigned char>(text[at]);
  if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9')) return false;
  const char last = text.back();
  return last != '.' && last != ':' && last != ';';
}

// Capitals, digits, spaces and a little punctuation, with three letters at least.
bool IsCapitalsHeading(std::string_view text) {
  std::size_t letters = 0;
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') {
      ++letters;
    } else if (!(c == ' ' || c == '-' || c == '&' || c == '/' || (c >= '0' && c <= '9') ||
                 c == '.' || c == '(' || c == ')')) {
      return false;
    }
  }
  return letters >= 3;
}

}  // namespace

void BlockReader::Shape(HeldLine& line, std::string_view body, LineShape& shape, bool afterHyphen) {
  const bool utf8 = survey_.utf8;
  const auto letter = [&](char32_t c) { return utf8 ? IsLetter(c) : IsAsciiLetter(c); };
  // The text after what a join drops: its first character and word.
  std::string_view text = body.substr(static_cast<std::size_t>(shape.dropBytes - line.leadBytes()));
  if (!text.empty()) {
    shape.first = Decode(text, utf8).first;
    std::size_t at = 0;
    bool inWord = true;
    // Its first letters and word only where the line above ends with a hyphen, the one
    // rule that asks them.
    while (at < text.size() && !IsWs(text[at])) {
      const auto b = static_cast<unsigned char>(text[at]);
      if (b < 0x80 && !afterHyphen) {
        // (ASCII: one column, nothing to decode.)
        ++shape.firstWordWidth;
        ++at;
        continue;
      }
      const auto [c, n] = Decode(text.substr(at), utf8);
      if (afterHyphen) {
        if (inWord && letter(c) && shape.firstLetters.size() < kLongestWord) {
          shape.firstLetters += Lowercase(c);
        } else {
          inWord = false;
        }
        if (c < 0x80 && shape.firstWord.size() < 16) {
          shape.firstWord += static_cast<char>(c | (IsAsciiLetter(c) ? 0x20 : 0));
        }
      }
      shape.firstWordWidth += utf8 && IsWide(c) ? 2 : 1;
      at += n;
      // East Asian text breaks between any two characters: its first "word" is one.
      if (utf8 && JoinsWithoutSpace(c)) break;
    }
  }
  // Its end: the last characters, the letters before a hyphen there.
  std::string spareTail, spareEnd;
  const std::string_view tail = line.Slice(line.leadBytes(), line.bodyEnd(), spareTail);
  if (!tail.empty()) {
    const auto [last, lastBytes] = DecodeLast(tail, utf8);
    shape.last = last;
    shape.lastBytes = lastBytes;
    std::string_view before(tail.data(), tail.size() - lastBytes);
    char32_t end = last;
    std::string_view rest = before;
    while (IsClosing(end) && !rest.empty()) {
      const auto [c, n] = DecodeLast(rest, utf8);
      end = c;
      rest.remove_suffix(n);
    }
    shape.endsSentence = EndsSentence(end);
    shape.codeEnd = last == ';' || last == '{' || last == '}';
    if (!before.empty()) shape.beforeLast = DecodeLast(before, utf8).first;
    // (";" after a call or a declaration, its brackets closed, or after an assignment:
    // "f(x);", "$x = 1;", not "(for this;"; the end of a comment, "*/".)
    if (last == ';') {
      const std::size_t open = before.rfind('('), close = before.rfind(')');
      shape.statement =
          (open != std::string_view::npos && close != std::string_view::npos && close > open) ||
          before.find(" = ") != std::string_view::npos;
    } else {
      shape.statement = last == '{' || (last == '/' && shape.beforeLast == '*');
    }
    previousHyphen_ = last == '-' || (utf8 && last == 0x2010);
    // The letters before a hyphen there, which a join may look up.
    if (previousHyphen_) {
      std::u32string& letters = shape.lettersBeforeLast;
      while (!before.empty()) {
        const auto [c, n] = DecodeLast(before, utf8);
        if (!letter(c) || letters.size() >= kLongestWord) break;
        letters += Lowercase(c);
        before.remove_suffix(n);
      }
      std::reverse(letters.begin(), letters.end());
    }
  }
  const std::uint64_t trailing = line.size() - line.bodyEnd();
  const std::string_view end = line.Slice(line.bodyEnd(), line.size(), spareEnd);
  shape.endsWithSpace = trailing == 1 && end == " ";
  shape.hardBreak = (markdown_ && trailing >= 2 && end.find('\t') == std::string_view::npos) ||
                    shape.last == '\\';
}

bool BlockReader::IsVerbatimStart(HeldLine& line, std::string_view body, LineShape& shape) {
  const bool markdown = IsMarkdownStart(line, body);
  if (markdown && options_.kind == TextKind::kAuto) markdown_ = true;
  return markdown || IsOtherVerbatim(line, body, shape);
}

// The start of a block of Markdown's that is copied as it is.
bool BlockReader::IsMarkdownStart(HeldLine& line, std::string_view body) {
  const bool fenceIndent = line.indent() <= survey_.bodyIndent + 3;
  if (const auto [c, n] = FenceAt(body); c != 0 && fenceIndent) {
    fence_ = c;
    fenceLength_ = n;
    fenceColumn_ = 0;
    fenceLevel_ = 0;
    return true;
  }
  if (fenceIndent && OpensHtml(body, afterBlank_)) return true;
  return IsLinkDefinition(body);
}

// An HTML block's start, and what ends it (htmlEnd_: a closing text, or none: a blank line).
bool BlockReader::OpensHtml(std::string_view body, bool afterBlank) {
  if (body.size() < 2 || body[0] != '<') return false;
  const std::string lower = Lower(body.substr(0, 64));
  std::string_view end;
  for (const std::string_view tag : {"pre", "script", "style", "textarea"}) {
    const std::string_view after = std::string_view(lower).substr(1);
    if (after.substr(0, tag.size()) == tag &&
        (after.size() == tag.size() || after[tag.size()] == '>' || after[tag.size()] == ' ' ||
         after[tag.size()] == '\t')) {
      end = tag == "pre"      ? "</pre>"
            : tag == "script" ? "</script>"
            : tag == "style"  ? "</style>"
                              : "</textarea>";
    }
  }
  if (end.empty()) {
    if (lower.substr(0, 4) == "<!--") {
      end = "-->";
    } else if (lower.substr(0, 2) == "<?") {
      end = "?>";
    } else if (lower.substr(0, 9) == "<![cdata[") {
      end = "]]>";
    } else if (lower.size() > 2 && lower[1] == '!' &&
               IsAsciiLetter(static_cast<unsigned char>(lower[2]))) {
      end = ">";
    }
  }
  if (end.empty()) {
    std::size_t at = lower[1] == '/' ? 2 : 1;
    std::size_t name = at;
    while (name < lower.size() &&
           (IsAsciiLetter(static_cast<unsigned char>(lower[name])) ||
            (lower[name] >= '0' && lower[name] <= '9') || lower[name] == '-')) {
      ++name;
    }
    if (name == at) return false;
    const bool closes = name == lower.size() || lower[name] == ' ' || lower[name] == '>' ||
                        lower[name] == '\t' || lower.substr(name, 2) == "/>";
    if (!closes) return false;
    // Any other tag opens a block only after a blank line, alone on its line.
    if (!IsBlockTag(std::string_view(lower).substr(at, name - at)) &&
        !(afterBlank && (body.back() == '>'))) {
      return false;
    }
  }
  html_ = true;
  htmlEnd_ = end;
  // A block that ends where it starts.
  if (!end.empty() && Lower(body).find(end, 1) != std::string::npos) html_ = false;
  return true;
}

// Blocks of other documents copied as they are: signatures, transcripts, tables, art.
bool BlockReader::IsOtherVerbatim(HeldLine& line, std::string_view body, LineShape& shape) {
  if (IsPrompt(body) || IsTableBorder(body) || IsContentsEntry(body)) {
    return true;
  }
  if (body.size() >= 2 && body[0] == '|' && line.counts().pipes >= 2) return true;
  if (line.MayHaveGaps() && line.counts().gaps >= 1 && line.counts().pipes >= 1) return true;
  // Words parted by no-break spaces: a line set by hand (a web page's preformatted text).
  if (line.MayHaveGaps() && line.counts().noBreaks >= 2 &&
      line.counts().noBreaks > line.counts().spaces) {
    return true;
  }
  // Art, and code that is mostly symbols ("});"): short, or not starting with a letter.
  const auto first = static_cast<unsigned char>(body.empty() ? 'a' : body[0]);
  if ((IsAsciiLetter(first) || (first >= '0' && first <= '9')) && line.width() > 24) return false;
  if ((line.counts().symbols >= 2 && line.counts().letters == 0) ||
      (line.counts().symbols >= 3 && line.counts().symbols > 2 * line.counts().letters)) {
    return !(shape.kind == LineKind::kRule || shape.kind == LineKind::kHeading);
  }
  return false;
}

void BlockReader::Read(HeldLine& line, LineShape& shape) {
  // (Assigned from one made once: the strings keep their memory, no shape is made a line.)
  static const LineShape kNone;
  shape = kNone;
  shape.indent = line.indent();
  shape.width = line.width();
  shape.pageStart = line.startsWithFormFeed();
  shape.dropBytes = line.leadBytes();
  shape.gaps = line.MayHaveGaps() ? line.counts().gaps : 0;
  for (std::size_t k = 0; k < std::min<std::uint64_t>(shape.gaps, HeldLine::kGapColumns); ++k) {
    shape.gapColumns[k] =
        static_cast<std::uint16_t>(std::min<std::uint64_t>(line.counts().gapColumns[k], 0xFFFF));
    shape.gapStarts[k] =
        static_cast<std::uint16_t>(std::min<std::uint64_t>(line.counts().gapStarts[k], 0xFFFF));
  }
  const std::uint64_t index = lines_;
  const LineKind before = lastKind_;
  // Whether the line above ends with a hyphen is known to Shape until this line's is.
  const bool afterHyphen = previousHyphen_;
  previousHyphen_ = false;
  // On the way out: the line counted, its kind kept for the next.
  struct Counted {
    std::uint64_t& n;
    LineKind& last;
    const LineShape& shape;
    ~Counted() {
      ++n;
      last = shape.kind;
    }
  } counted{lines_, lastKind_, shape};
  if (line.blank()) {
    shape.kind = LineKind::kBlank;
    afterBlank_ = true;
    if (htmlEnd_.empty()) html_ = false;
    return;
  }
  std::string_view body = line.head().substr(
      static_cast<std::size_t>(std::min<std::uint64_t>(line.leadBytes(), line.head().size())));
  // A byte-order mark hides nothing of the first line's shape.
  if (index == 0 && body.substr(0, 3) == "\xef\xbb\xbf") body.remove_prefix(3);
  const std::string_view trimmed =
      body.substr(0, static_cast<std::size_t>(
                         std::min<std::uint64_t>(body.size(), line.bodyEnd() - line.leadBytes())));
  shape.kind = LineKind::kProse;
  const bool wasAfterBlank = afterBlank_;
  afterBlank_ = false;
  if (!options_.structure) {
    Shape(line, body, shape, afterHyphen);
    return;
  }
  // Subtitles: a cue's number and timing (and the file's header) stay as they are.
  if (options_.kind == TextKind::kSubtitles) {
    if (OnlyDigits(trimmed, 12) || trimmed.find("-->") != std::string_view::npos ||
        (index == 0 && trimmed.substr(0, 6) == "WEBVTT")) {
      shape.kind = LineKind::kVerbatim;
      return;
    }
  }
  // Blocks already open.
  if (signature_) {
    shape.kind = LineKind::kVerbatim;
    return;
  }
  if (fence_ != 0) {
    // The fence's code, in a quote or an item: the fence closes where its container ends.
    std::string_view code = trimmed;
    int level = 0;
    while (!code.empty() && (code[0] == '>' || (level > 0 && IsWs(code[0])))) {
      level += code[0] == '>';
      code.remove_prefix(1);
    }
    if (level < fenceLevel_ || (fenceColumn_ != 0 && line.indent() < fenceColumn_)) {
      fence_ = 0;
    } else {
      shape.kind = LineKind::kVerbatim;
      const auto [c, n] = FenceAt(code);
      if (c == fence_ && n >= fenceLength_ && code.find_first_not_of(c) == std::string_view::npos) {
        fence_ = 0;
      }
      return;
    }
  }
  if (frontMatter_ != 0) {
    shape.kind = LineKind::kVerbatim;
    if (trimmed == (frontMatter_ == '-' ? "---" : "+++") ||
        (frontMatter_ == '-' && trimmed == "...")) {
      frontMatter_ = 0;
    }
    return;
  }
  if (html_) {
    shape.kind = LineKind::kVerbatim;
    std::string spare;
    if (!htmlEnd_.empty() &&
        Lower(line.Slice(0, line.bodyEnd(), spare)).find(htmlEnd_) != std::string::npos) {
      html_ = false;
    }
    return;
  }
  afterBlank_ = wasAfterBlank;
  // Markdown's indented code: four columns past the list it is in, where no paragraph goes
  // on, to a line less indented.
  if (options_.kind == TextKind::kMarkdown) {
    if (before == LineKind::kBlank && shape.kind == LineKind::kProse && listColumn_ != 0 &&
        line.indent() < listColumn_ && ItemMarker(trimmed.substr(0, 8), true) != true) {
      listColumn_ = 0;
    }
    const std::uint64_t code = listColumn_ + 4;
    if (indentedCode_ && line.indent() >= code) {
      shape.kind = LineKind::kVerbatim;
      return;
    }
    indentedCode_ = false;
    if (line.indent() >= code &&
        (index == 0 || before == LineKind::kBlank || before == LineKind::kHeading ||
         before == LineKind::kRule || before == LineKind::kVerbatim)) {
      indentedCode_ = true;
      shape.kind = LineKind::kVerbatim;
      return;
    }
  }
  // "-- " alone: all that follows is a signature. (Without its space it is too often
  // something else: a command's option, a dash.)
  if (line.head() == "-- ") {
    signature_ = true;
    shape.kind = LineKind::kVerbatim;
    return;
  }
  // Front matter: "---" or "+++" first, then a key and its value.
  if (index == 0 && line.indent() == 0 && (trimmed == "---" || trimmed == "+++")) {
    frontMatterMark_ = trimmed[0];
  } else if (index == 1 && frontMatterMark_ != 0) {
    const std::size_t key = trimmed.find_first_of(frontMatterMark_ == '-' ? ":" : "=");
    if (key != std::string_view::npos && key > 0 &&
        trimmed.find(' ') >= key - (frontMatterMark_ == '+')) {
      frontMatter_ = frontMatterMark_;
      if (options_.kind == TextKind::kAuto) markdown_ = true;
      shape.kind = LineKind::kVerbatim;
      return;
    }
  }
  // A quote's prefix, and what is left.
  std::string_view text = trimmed;
  if (!text.empty() && text[0] == '>' && !IsPrompt(text)) {
    std::size_t n = 0;
    while (n < text.size() && (text[n] == '>' || IsWs(text[n]))) {
      if (text[n] == '>') ++shape.level;
      ++n;
    }
    const std::string_view after = text.substr(n);
    if (shape.level == 1 && ReadsAsCode(after)) {
      shape.kind = LineKind::kVerbatim;
      afterBlank_ = false;
      return;
    }
    shape.dropBytes += n;
    text = after;
    if (text.empty()) shape.kind = LineKind::kQuoteBreak;
    if (const auto [fc, fn] = FenceAt(text); fc != 0) {
      fence_ = fc;
      fenceLength_ = fn;
      fenceColumn_ = 0;
      fenceLevel_ = shape.level;
      shape.kind = LineKind::kVerbatim;
      return;
    }
  }
  // A heading, a rule, an item.
  if (shape.kind == LineKind::kProse && !text.empty()) {
    std::size_t hashes = 0;
    while (hashes < text.size() && text[hashes] == '#') ++hashes;
    if (hashes >= 1 && hashes <= 6 && (hashes == text.size() || text[hashes] == ' ')) {
      shape.kind = LineKind::kHeading;
      if (options_.kind == TextKind::kAuto) markdown_ = true;
    }
    const char mark = text[0];
    if (IsRuleMark(static_cast<unsigned char>(mark)) && text.size() <= 1024) {
      std::size_t marks = 0;
      bool rule = true;
      for (const char c : text) {
        if (c == mark) {
          ++marks;
        } else if (!IsWs(c)) {
          rule = false;
          break;
        }
      }
      if (rule && marks >= 3) shape.kind = LineKind::kRule;
      // A heading's underline ("===", or "-" under a paragraph), in any length.
      if (rule && (mark == '=' || mark == '-') && text.find(' ') == std::string_view::npos &&
          shape.indent <= 3) {
        shape.kind = LineKind::kHeading;
      }
    }
  }
  if (shape.kind == LineKind::kProse && !text.empty()) {
    const bool moreBullet = (text[0] == 'o' && text.substr(0, 2) == "o ") ||
                            (text[0] == '\xc2' && text.substr(0, 3) == "\xc2\xb7 ") ||
                            (survey_.utf8 && SymbolBullet(text));
    const std::optional<bool> marker = ItemMarker(text.substr(0, 8), true);
    // A marker alone on its line: an empty item.
    const bool empty =
        text.size() <= 4 && ItemMarker(std::string(text) + " ", true).value_or(false);
    if (moreBullet || (marker && *marker) || empty) {
      shape.kind = LineKind::kItem;
      shape.emptyItem = empty;
      const char c = text[0];
      // An ordered item that may cut a paragraph of Markdown's: number 1.
      shape.firstOfList = (c == '1' && text.size() >= 2 && (text[1] == '.' || text[1] == ')')) ||
                          c == '-' || c == '*' || c == '+';
      shape.ambiguousItem =
          moreBullet ||
          !(c == '-' || c == '*' || c == '+' || text.substr(0, 3) == "\xe2\x80\xa2" ||
            text.substr(0, 3) == "\xe2\x97\xa6" || text.substr(0, 3) == "\xe2\x80\xa3" ||
            text.substr(0, 3) == "\xe2\x96\xaa");
      // The column its text starts at.
      std::size_t at = 0;
      std::uint64_t columns = shape.indent + (shape.dropBytes - line.leadBytes());
      while (at < text.size() && !IsWs(text[at])) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++columns;
        ++at;
      }
      while (at < text.size() && IsWs(text[at])) {
        columns = text[at] == '\t' ? (columns / 8 + 1) * 8 : columns + 1;
        ++at;
      }
      shape.hanging = at < text.size() ? columns : 0;
      listColumn_ = shape.hanging != 0 ? shape.hanging : columns;
      // A fence opened in the item: its code goes on at the item's column.
      if (const auto [fc, fn] = FenceAt(text.substr(std::min(at, text.size()))); fc != 0) {
        fence_ = fc;
        fenceLength_ = fn;
        fenceColumn_ = listColumn_;
        fenceLevel_ = shape.level;
        shape.kind = LineKind::kVerbatim;
        return;
      }
    }
  }
  if (shape.kind == LineKind::kProse && shape.level == 0 && IsVerbatimStart(line, trimmed, shape)) {
    shape.kind = LineKind::kVerbatim;
    afterBlank_ = false;
    return;
  }
  if (shape.kind == LineKind::kProse && shape.level == 0) {
    // A tag and its text on one line ("-c     text" of a manual page): the text's column.
    // (A loop over the first few bytes, not find_first_of's search of the set per byte.)
    std::size_t word = 0;
    while (word < text.size() && word < 24 && !IsWs(text[word])) ++word;
    if (word < text.size() && word < 24) {
      std::size_t gap = word;
      std::uint64_t columns = shape.indent + word;
      while (gap < text.size() && IsWs(text[gap])) {
        columns = text[gap] == '\t' ? (columns / 8 + 1) * 8 : columns + 1;
        ++gap;
      }
      if (gap - word >= 2 && gap < text.size()) shape.hanging = columns;
    }
    shape.headerField = IsHeaderField(text);
    // A command's name, a space and an option: "scan-build [-ohkvV]", "cp -r".
    const std::size_t name = text.find(' ');
    shape.synopsis = name != std::string_view::npos && name > 0 && name + 1 < text.size() &&
                     (text[name + 1] == '[' || text[name + 1] == '-');
    if (shape.synopsis) {
      shape.command = 0xcbf29ce484222325u;
      for (const char c : text.substr(0, name)) {
        shape.command = (shape.command ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
      }
    }
    shape.commentStart =
        text.size() >= 2 && ((text[0] == '/' && (text[1] == '/' || text[1] == '*')) ||
                             (text[0] == '#' && text[1] == ' '));
    shape.pageNumber = IsPageNumber(text);
    // A short line that names a command's option ("-c, --count") or is a heading in capitals
    // ("DESCRIPTION"), as a manual set without indentation (a PDF's text) shows them.
    const bool short_ = line.width() * 2 < survey_.typicalWidth;
    shape.optionTag = short_ && IsOptionTag(text);
    shape.optionStart = StartsWithOption(text);
    if (short_ && wasAfterBlank && IsCapitalsHeading(text)) shape.kind = LineKind::kHeading;
  }
  if (shape.pageStart && shape.width * 4 < survey_.typicalWidth * 3) {
    shape.kind = LineKind::kVerbatim;  // a running head
  }
  afterBlank_ = false;
  Shape(line, body, shape, afterHyphen);
  return;
}

bool BlockReader::Joins(const LineShape& upper, const LineShape& lower, const LineShape* next) {
  if (lower.kind == LineKind::kBlank || upper.kind == LineKind::kBlank) {
    paragraphOpen_ = false;
    return false;
  }
  if (!options_.structure) return true;
  // The text lines of a cue join, whatever their width; a speaker's dash starts a line.
  if (options_.kind == TextKind::kSubtitles) {
    return upper.kind != LineKind::kVerbatim && lower.kind == LineKind::kProse;
  }
  if (!paragraphOpen_) {
    paragraphOpen_ = true;
    firstIndent_ = upper.indent;
    hanging_ = upper.hanging;
    // A command's synopsis goes on at the column after its name ("scan-build [-o]" /
    // "           [-v]"), and a manual's tag that fills its indentation at the column after
    // it and a space ("ERANGE (getlogin_r) The" / "              terminating"). (A short
    // word only in a synopsis: after "The", code indented four columns is no part of it.)
    wordHanging_ = upper.firstWordWidth != 0 && (upper.synopsis || upper.firstWordWidth >= 4)
                       ? upper.indent + upper.firstWordWidth + 1
                       : 0;
    nextIndentKnown_ = false;
    isItem_ = upper.kind == LineKind::kItem;
    headerOpen_ = upper.headerField;
  }
  const bool joins = [&] {
    const auto is = [](const LineShape& line, LineKind kind) { return line.kind == kind; };
    if (lower.pageStart) return false;
    // A page's foot: a short line before the next page.
    if (next != nullptr && next->pageStart && lower.width * 4 < survey_.typicalWidth * 3) {
      return false;
    }
    for (const LineKind kind :
         {LineKind::kVerbatim, LineKind::kHeading, LineKind::kRule, LineKind::kQuoteBreak}) {
      if (is(upper, kind) || is(lower, kind)) return false;
    }
    // A page's number stands between paragraphs, or at a page's edge; inside a sentence
    // ("in\n1984") it is text.
    if (upper.pageNumber && !nextIndentKnown_) return false;
    if (lower.pageNumber &&
        (upper.endsSentence ||
         (next != nullptr && (next->kind == LineKind::kBlank || next->pageStart)))) {
      return false;
    }
    // Fields ("Name: value") from a paragraph's start on: a header, each on its line.
    if (upper.headerField && lower.headerField && headerOpen_) return false;
    if (upper.level != lower.level) return false;
    if (TableRows(upper, lower)) return false;
    if (upper.optionTag || lower.optionTag) return false;
    // A list of a command's options, each on its line; a command's usages, each on its line
    // ("tool [-o file]" / "tool -V").
    if (upper.optionStart && lower.optionStart) return false;
    if (upper.synopsis && lower.synopsis && upper.command == lower.command) return false;
    if (is(lower, LineKind::kItem)) {
      // In Markdown an item cuts a paragraph where it is a bullet or number 1 and not empty,
      // and starts the next of a list; elsewhere an item that could be text ("(2)", "B.")
      // starts one only after a sentence's end.
      if (isItem_) return false;
      if (markdown_ ? lower.firstOfList && !lower.emptyItem
                    : !lower.ambiguousItem || upper.endsSentence) {
        return false;
      }
    }
    if (upper.hardBreak) return false;
    // A comment of code starts its line: text does not go on with "//" or "# ". A statement
    // of code ends its line ("f(x);", "{").
    if (lower.commentStart || upper.statement) return false;
    // A text that was not wrapped (one unwrapped already) has no lines to join.
    if (!survey_.wrapped) return false;
    if (survey_.flowed && !upper.endsWithSpace) return false;
    // The indentation of the paragraph's lines.
    const std::uint64_t body = survey_.bodyIndent;
    const auto near = [](std::uint64_t a, std::uint64_t b) { return a + 1 >= b && a <= b + 1; };
    bool aligned = false;
    if (nextIndentKnown_) {
      aligned = near(lower.indent, nextIndent_);
    } else {
      aligned = near(lower.indent, firstIndent_) ||
                (hanging_ != 0 && near(lower.indent, hanging_)) ||
                (wordHanging_ != 0 && lower.indent == wordHanging_) ||
                // A paragraph's first line indented: the rest at the body's indentation.
                (lower.indent < firstIndent_ && firstIndent_ <= lower.indent + 8 &&
                 near(lower.indent, body)) ||
                (isItem_ && lower.indent <= hanging_);
    }
    if (!aligned) return false;
    const std::uint64_t gap =
        JoinsWithoutSpace(upper.last) && JoinsWithoutSpace(lower.first) ? 0 : 1;
    const std::uint64_t reach = upper.width + gap + lower.firstWordWidth;
    // A line was wrapped where it is full: it reaches the text's width, and the next word
    // would have gone past it. A line wider than that was not wrapped (a paragraph unwrapped
    // already), and neither was a shorter one.
    // (Where too few lines tell the width, short lines are kept against the longest.)
    const std::uint64_t width = survey_.typicalWidth != 0 ? survey_.typicalWidth
                                : options_.keepShortLines ? survey_.longestLine
                                                          : 0;
    // (Only in a text whose lines gather at the width: where few do, it was unwrapped
    // already, and a line that reaches it does so by chance.)
    const bool full = width != 0 && upper.width <= width && reach > width && survey_.fillsWidth;
    // A block deeper than the text's body (code, an example) joins only wrapped lines.
    const bool hangs = (hanging_ != 0 && near(lower.indent, hanging_)) ||
                       (wordHanging_ != 0 && lower.indent == wordHanging_);
    // (And not code that happens to reach the width: a statement's end above.)
    if (lower.indent >= body + 4 && !hangs && !isItem_ && (!full || upper.codeEnd)) return false;
    // A sentence's end on a line not full ends its paragraph.
    if (upper.endsSentence && !full) return false;
    if (options_.keepShortLines && !full) return false;
    // A line far short of the width was not wrapped: a title, a tag, the end of a block.
    if (width != 0 && reach * 100 < width * 65) return false;
    return true;
  }();
  if (!joins) {
    paragraphOpen_ = false;
  } else if (!nextIndentKnown_) {
    nextIndentKnown_ = true;
    nextIndent_ = lower.indent;
  }
  return joins;
}

}  // namespace kelvane::lines
