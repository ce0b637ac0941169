/*
 * Holds a table of texts with the output unwrapping should give for them; the unwrapping and the
 * comparing are done by the callers. Longer cases are put together from shared strings: the
 * wrapped paragraph goes into the input and its one-line form into the output, so they also check
 * that prose beside a kept block is still joined. Where input and output are equal, the case asks
 * that nothing change. DocumentCases() builds the table from these strings on its first call.
 */
#pragma once

// What unwrap makes of the blocks of real documents: a case for each kind the reader of blocks
// knows, its bytes written by hand, the file's name giving its kind (.md Markdown, .srt
// subtitles). Most carry a paragraph wrapped at 44 columns, so that the text has a width its
// lines are measured against.
#include <string>
#include <vector>

namespace kelvane::test {

// An aggregate filled by position, so each entry of the table follows this order of fields.
// Swapping the first two, or the last two, would still compile, because each pair shares a type.
struct DocumentCase {
  // Says which rule the case checks. It tells the cases apart where the file name does not, so
  // keep each one different.
  const char* what;
  // Not a key: mail.txt names two cases, one with indented code and one with header fields and a
  // signature. Files written under these names into one folder would replace each other.
  const char* name;
  // White space counts here: in flowed.txt the space before a break is what lets the next line
  // join, so an editor or a tidy-up that trims it changes the case.
  std::string in;
  // The whole text expected, with its last line break. In note.txt the break after "wraps" becomes
  // one space, while the one after "one." stays.
  std::string out;
};

// A paragraph wrapped at 44 columns, and what unwrap makes of it.
inline const std::string kWrapped =
    "The harbour keeper wrote in his book that\n"
    "the ships came in late on the first day of\n"
    "winter, and that the north wind had kept\n"
    "them out at sea for a week, or a little more\n"
    "than a week, and that the crews were tired\n"
    "and cold and glad to be home at last, all\n"
    "of them.\n";
// The wrapped lines are 41, 42, 40, 44, 42, 41 and 8 columns long. Each break between them is one
// space here and only the last break is left, so both strings have the same length. A change of
// wording in one has to be made in the other, or the cases built on the pair expect words their
// input does not have.
inline const std::string kUnwrapped =
    "The harbour keeper wrote in his book that the ships came in late on the first day of "
    "winter, and that the north wind had kept them out at sea for a week, or a little more "
    "than a week, and that the crews were tired and cold and glad to be home at last, all "
    "of them.\n";

// A text unwrapped already: its paragraphs long lines, the rest short, one line of them
// reaching the width the others give by chance.
inline const std::string kUnwrappedAlready =
    "The harbour keeper wrote in his book that the ships came in late on the first day of "
    "winter, and that the north wind had kept them out at sea for a week or a little more.\n\n"
    "The list of ships.\n\nThe harbour at night.\n\nLanterns and ropes.\n\n"
    "Who came in first.\n\nThe keeper's own boat, at last.\n\nWinter stores.\n\n"
    "What the north wind brought in.\n\nThe crews, tired.\n\nLetters home, at last.\n\n"
    "Found a bug? Ask on the list, which is read.\nCreated with care.\n";

// Lines whose words are parted by no-break spaces, as a web page's preformatted text has them.
inline const std::string kNoBreakLines = [] {
  std::string lines;
  // The last word of a line carries the line break itself, which is how the loop knows where a
  // line ends. The thirteen words make one line of six and one of seven.
  for (const char* word : {"Julian", "Seward", "was", "the", "first", "author\n", "of", "the",
                           "tool,", "and", "wrote", "its", "core.\n"}) {
    lines += word;
    // No word is empty, so back() has a character to read. "of" is followed by U+00A0, written as
    // its two UTF-8 bytes, but "core.\n" is not, so neither line starts or ends with one; at a
    // line's edge it would count as white space, which the nbsp.txt case checks.
    if (lines.back() != '\n') lines += "\xc2\xa0";
  }
  // The result has no ordinary space at all, so code that parts words at that character alone sees
  // each line as a single word.
  return lines;
}();

// The table is made on the first call and shared by all source files that include this header. It
// copies the strings above, which are set during start-up, so a call made from a static
// initialiser has to stand below the include of this header.
inline const std::vector<DocumentCase>& DocumentCases() {
  // The shared paragraph ends with a line break, so a "\n" added after it makes a blank line. The
  // page.txt case leaves that out, and its new paragraph follows the 8-column line "of them."
  // directly. In ls.txt a tab and six spaces reach column 14, the same as the fourteen spaces of
  // the line before, so the two join. When adding bytes as hex escapes, end the literal before a
  // following digit or a letter from a to f, or the escape takes it in.
  static const std::vector<DocumentCase> cases = {
      {"a Markdown fence keeps its code", "fence.md",
       "Build it\nwith:\n\n```sh\nmake\nmake install\n```\n",
       "Build it with:\n\n```sh\nmake\nmake install\n```\n"},
      {"code indented deeper than the body keeps its lines", "mail.txt",
       kWrapped + "\n    $ git checkout master\n    $ cd Documentation\n\n" + kWrapped,
       kUnwrapped + "\n    $ git checkout master\n    $ cd Documentation\n\n" + kUnwrapped},
      {"a console's prompts are no quote", "python.txt",
       ">>> x = 1\n>>> print(x)\n1\n> a <- 1\n> b <- 2\n",
       ">>> x = 1\n>>> print(x)\n1\n> a <- 1\n> b <- 2\n"},
      {"a pipe table keeps its rows", "table.md", "| a | b |\n|---|---|\n| 1 | 2 |\n",
       "| a | b |\n|---|---|\n| 1 | 2 |\n"},
      {"columns aligned by spaces keep their rows", "sizes.txt",
       "Name      Size    Date\nfoo.txt   12      2020-01-02\nbar.txt   7       2021-03-04\n",
       "Name      Size    Date\nfoo.txt   12      2020-01-02\nbar.txt   7       2021-03-04\n"},
      {"a list of check marks keeps its items", "settings.txt",
       kWrapped + "\n\xe2\x9c\x93 Description= names the unit for people\n"
                  "\xe2\x9c\x93 Documentation= tells where to read more\n",
       kUnwrapped + "\n\xe2\x9c\x93 Description= names the unit for people\n"
                    "\xe2\x9c\x93 Documentation= tells where to read more\n"},
      {"words parted by no-break spaces keep their lines", "page.html.txt",
       kWrapped + "\n" + kNoBreakLines, kUnwrapped + "\n" + kNoBreakLines},
      {"a text unwrapped already stays as it is", "unwrapped.txt", kUnwrappedAlready,
       kUnwrappedAlready},
      {"a command's usages keep their lines", "lesskey.1.txt",
       kWrapped + "\n     lesskey [-o output] [--] [input]\n"
                  "     lesskey [--output=output] [--] [input]\n"
                  "     lesskey -V\n     lesskey --version\n",
       kUnwrapped + "\n     lesskey [-o output] [--] [input]\n"
                    "     lesskey [--output=output] [--] [input]\n"
                    "     lesskey -V\n     lesskey --version\n"},
      {"a synopsis and a long tag go on after their first word", "tool.1.txt",
       kWrapped + "\n     tool [-ohkv] [-analyze-headers]\n"
                  "          [-enable-checker name] [--help]\n\n"
                  "     ERANGE (getlogin_r) The length of the name, including\n"
                  "            the null byte, is larger than the buffer.\n",
       kUnwrapped +
           "\n     tool [-ohkv] [-analyze-headers] [-enable-checker name] [--help]\n\n"
           "     ERANGE (getlogin_r) The length of the name, including the null byte, is larger "
           "than the buffer.\n"},
      {"code keeps its statements and comments on their lines", "code.txt",
       kWrapped + "\nconst total = sum(prices, taxes, discounts);\n"
                  "console.log(total) // prints the total sum\n"
                  "// of the prices after the taxes are added\n"
                  "/* the prices, each with its taxes added */\n"
                  "return total\n",
       kUnwrapped + "\nconst total = sum(prices, taxes, discounts);\n"
                    "console.log(total) // prints the total sum\n"
                    "// of the prices after the taxes are added\n"
                    "/* the prices, each with its taxes added */\n"
                    "return total\n"},
      {"columns of numbers set to the right keep their rows", "bench.txt",
       kWrapped + "\nbench/8         36 ns   19101577   211.669MB/s\n"
                  "bench/512      116 ns    8249070   5.64771GB/s\n"
                  "bench/1024       8 ns   19397903   8.19505GB/s\n",
       kUnwrapped + "\nbench/8         36 ns   19101577   211.669MB/s\n"
                    "bench/512      116 ns    8249070   5.64771GB/s\n"
                    "bench/1024       8 ns   19397903   8.19505GB/s\n"},
      {"a table drawn with +---+ keeps its rows", "grid.txt",
       "+-----+-----+\n| a   | b   |\n+-----+-----+\n",
       "+-----+-----+\n| a   | b   |\n+-----+-----+\n"},
      {"a short line that ends a sentence ends its paragraph", "page.txt",
       kWrapped +
           "A new paragraph starts here without a blank\nline above it, as a PDF's text has it.\n",
       kUnwrapped +
           "A new paragraph starts here without a blank line above it, as a PDF's text has it.\n"},
      {"a form feed, a running head and a page number stay on their lines", "pages.txt",
       kWrapped + "\n\fChapter 1: Introduction      4\n" + kWrapped + "12\n\n" + kWrapped,
       kUnwrapped + "\n\fChapter 1: Introduction      4\n" + kUnwrapped + "12\n\n" + kUnwrapped},
      {"a manual's lines join at one column, of tabs or spaces; a tag joins its body", "ls.txt",
       "       ls - list the files of a directory, and\n"
       "       more text at the same indentation.\n\n"
       "       -a, --all\n"
       "              do not ignore the entries starting\n"
       "\t      with a dot, made of a tab and spaces.\n\n"
       "       -c     with -lt: sort by, and show, ctime\n"
       "              (the time of the last change).\n\n" +
           kWrapped,
       "       ls - list the files of a directory, and more text at the same indentation.\n\n"
       "       -a, --all\n"
       "              do not ignore the entries starting with a dot, made of a tab and "
       "spaces.\n\n"
       "       -c     with -lt: sort by, and show, ctime (the time of the last change).\n\n" +
           kUnwrapped},
      {"a mail's header keeps its fields, a signature its lines", "mail.txt",
       "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\nSubject: The meeting\n\n"
       "Hi Bob, see you at\nthe meeting.\n\n-- \nAnn Example\nExample Corp\n",
       "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\nSubject: The meeting\n\n"
       "Hi Bob, see you at the meeting.\n\n-- \nAnn Example\nExample Corp\n"},
      {"a table of contents keeps its entries", "contents.txt",
       "Contents\n\n1 Introduction .............. 4\n1.1 Scope of this manual .... 5\n"
       "2 Installing . . . . . . . . . 9\n",
       "Contents\n\n1 Introduction .............. 4\n1.1 Scope of this manual .... 5\n"
       "2 Installing . . . . . . . . . 9\n"},
      {"an address keeps its lines", "letter.txt",
       kWrapped + "\nAnn Example\n12 Harbour Road\nNorthtown NT1 2AB\n\n" + kWrapped,
       kUnwrapped + "\nAnn Example\n12 Harbour Road\nNorthtown NT1 2AB\n\n" + kUnwrapped},
      {"a field alone is text", "note.txt", "Note: this line wraps\nonto the next one.\n",
       "Note: this line wraps onto the next one.\n"},
      {"art keeps its lines", "graph.txt",
       "* 3f2a1b Merge\n|\\\n| * 9c8d7e Fix\n|/\n* 1a2b3c Start\n",
       "* 3f2a1b Merge\n|\\\n| * 9c8d7e Fix\n|/\n* 1a2b3c Start\n"},
      {"a less indented line does not join a block indented more", "example.txt",
       kWrapped + "\n    int main() {\n        return 0;\n    }\nthe text goes on\n",
       kUnwrapped + "\n    int main() {\n        return 0;\n    }\nthe text goes on\n"},
      {"hyphens: letter case ignored, a capital joined where the word is known, suspended",
       "words.txt",
       "A pro-\ngram is a program. Al-\nthough although. La-\nTeX and LaTeX. In the mid-\n"
       "and long-term.\n",
       "A program is a program. Although although. LaTeX and LaTeX. In the mid- and "
       "long-term.\n"},
      {"a no-break space at a line's edge is white space", "nbsp.txt",
       "end of line\xc2\xa0\n\xc2\xa0start of next\n", "end of line start of next\n"},
      {"a byte-order mark hides no heading", "bom.md", "\xef\xbb\xbf# Title\ntext under it\n",
       "\xef\xbb\xbf# Title\ntext under it\n"},
      {"o and middle-dot bullets are items", "list.txt", "o first item\no second\n\xc2\xb7 third\n",
       "o first item\no second\n\xc2\xb7 third\n"},
      {"(2) and B. inside a sentence join it", "figure.txt",
       "as shown in figure\n(2) and in table\nB. Smith wrote\n",
       "as shown in figure (2) and in table B. Smith wrote\n"},
      {"format=flowed joins at a space before the break alone", "flowed.txt",
       "This is \nflowed text \nthat goes on \nand ends here.\nSent from a phone\n",
       "This is flowed text that goes on and ends here.\nSent from a phone\n"},
      {"Markdown: front matter, HTML, a link's definition and hard breaks stay", "page.md",
       "---\ntitle: A page\n---\n\n<div>\nraw\n</div>\n\n[home]: https://example.org\n"
       "Two spaces  \nbreak a line, and a back\\\nslash too.\n",
       "---\ntitle: A page\n---\n\n<div>\nraw\n</div>\n\n[home]: https://example.org\n"
       "Two spaces  \nbreak a line, and a back\\\nslash too.\n"},
      {"subtitles: a cue's lines join, its number and timing stay", "film.srt",
       "1\n00:00:01,000 --> 00:00:03,500\nWhere are you going\nat this hour?\n\n2\n"
       "00:00:04,000 --> 00:00:06,000\n- Out.\n- Out where?\n",
       "1\n00:00:01,000 --> 00:00:03,500\nWhere are you going at this hour?\n\n2\n"
       "00:00:04,000 --> 00:00:06,000\n- Out.\n- Out where?\n"},
  };
  // The reference stays valid until the program's static objects are destroyed, so callers may
  // keep pointers to the cases, and being const it cannot be changed by one test under another.
  return cases;
}

}  // namespace kelvane::test
