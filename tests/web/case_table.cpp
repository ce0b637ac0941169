// Prints the engine's case table for the WebAssembly build to be held to under node: one line
// per case, its options, its text and the bytes the references (or for unwrap, the native
// session) give, in hex.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "rewrite/session.h"
#include "support/paragraph_reference.h"
#include "support/text_cases.h"

namespace {

// Two lowercase digits per byte, high half first: "\r\n" gives "0d0a", an empty text gives "".
// Quotes, line breaks and bytes that are not UTF-8 thus need no JSON escaping.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    // Without the cast, a byte such as 0xff could be a negative char and index before digits.
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

void Print(int mode, bool any, bool structure, int hyphens, const std::string& joinWith,
           const std::string& in, const std::string& out, bool encodingAuto = false) {
  std::printf(
      "{\"mode\":%d,\"any\":%d,\"encoding\":%d,\"structure\":%d,\"hyphens\":%d,"
      "\"joinWith\":\"%s\",\"in\":\"%s\",\"out\":\"%s\"}\n",
      mode, any ? 1 : 0, encodingAuto ? 1 : 0, structure ? 1 : 0, hyphens, Hex(joinWith).c_str(),
      Hex(in).c_str(), Hex(out).c_str());
}

}  // namespace

int main() {
  using namespace kelvane;
  // Expected() reads only mode, line breaks and encoding, so structure, hyphens and joinWith are
  // fixed fillers here.
  for (const test::TextCase& c : test::TextCases()) {
    Print(static_cast<int>(c.options.mode), c.options.lineBreaks == LineBreaks::kAny, true, 2, " ",
          c.bytes, c.Expected(), c.options.encoding == TextEncoding::kAuto);
  }
  // Neighbouring tokens can combine: "\r" then "\n" reads as one CR LF. A single "\xff" makes the
  // whole text not UTF-8, so JoinLines then takes it byte by byte.
  const std::vector<std::string> tokens = {
      "word", "Plain",        " ",     "\t",     "-",          "\n",   "\r\n", "\r", "> ", "- ",
      "1. ",  "\xe4\xb8\xad", "kilo-", "metres", "kilometres", "\n\n", "\xff"};
  // A fixed seed and a plain remainder give the same texts on every run.
  std::mt19937 random(7);
  std::vector<std::string> texts = {"", "one\ntwo\n", "kilo-\nmetres kilometres\n"};
  for (int i = 0; i < 40; ++i) {
    std::string text;
    for (int k = 0; k < 30; ++k) text += tokens[random() % tokens.size()];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    for (const bool structure : {true, false}) {
      test::ParagraphRules rules;
      rules.structure = structure;
      RewriteOptions unwrap;
      unwrap.mode = RemovalMode::kUnwrap;
      unwrap.lineBreaks = LineBreaks::kAny;
      unwrap.paragraphs.structure = structure;
      // Only structure is set above, so the printed hyphens and joinWith must match the defaults
      // left in unwrap and rules.
      Print(static_cast<int>(RemovalMode::kUnwrap), true, structure, 2, " ", text,
            Rewrite(text, unwrap));
      // JoinLines does not read structure, so both rounds expect the same bytes.
      Print(static_cast<int>(RemovalMode::kJoin), true, structure, 2, " ", text,
            test::JoinLines(text, rules));
    }
  }
  return 0;
}
