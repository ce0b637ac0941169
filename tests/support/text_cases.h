#pragma once

// One table of texts and the ways to rewrite them, with the bytes each must give, from the
// references written from the definitions (the literal loop, line breaks of any kind, UTF-16
// units). Every way into the engine runs the whole table.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/remove_all_line_break.h"
#include "rewrite/breaks/line_breaks.h"
#include "support/literal_loop.h"
#include "support/test_support.h"

namespace kelvane::test {

struct TextCase {
  std::string bytes;  // the input file's content
  RemovalOptions options;
  bool utf16 = false;  // bytes are a UTF-16 text with its mark (little-endian)

  // What the rewriting must give.
  std::string Expected() const {
    if (bytes.empty()) return std::string(kEmptyFileText);  // read as those words
    if (utf16 && options.encoding == TextEncoding::kAuto) {
      std::u16string units;
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
      }
      const std::string odd = bytes.size() % 2 ? bytes.substr(bytes.size() - 1) : "";
      return EncodeUnits(options.lineBreaks == LineBreaks::kAny
                             ? AnyBreaksByDefinition(units, options.mode)
                             : LiteralLoopOfUnits(units, options.mode),
                         false, odd);
    }
    return options.lineBreaks == LineBreaks::kAny ? AnyBreaksByDefinition(bytes, options.mode)
                                                  : LiteralLoop(bytes, options.mode).text;
  }

  // kelvane-cli's options for it.
  std::vector<std::string> CliOptions() const {
    return {"--mode",       std::string(Describe(options.mode).cliWord),
            "--line-break", options.lineBreaks == LineBreaks::kAny ? "any" : "crlf",
            "--encoding",   options.encoding == TextEncoding::kAuto ? "auto" : "bytes"};
  }

  // The window's rules, and a mode it has a button for.
  bool AsTheWindowTakesIt() const {
    const bool button = std::any_of(std::begin(kModeButtons), std::end(kModeButtons),
                                    [&](const ModeButton& b) { return b.mode == options.mode; });
    return button && options.lineBreaks == LineBreaks::kCrLf &&
           options.encoding == TextEncoding::kBytes;
  }
};

// The texts: the examples of the modes, texts without a double break, LF-only texts, lone
// CRs and LFs, an empty one, random ones, and UTF-16 texts; each in every mode, under the
// window's rules, with line breaks of any kind, and (UTF-16) read as units.
inline std::vector<TextCase> TextCases() {
  std::vector<std::string> texts = {"a\r\n\r\n\r\nb",      "a\r\nb\r\n\r\nc", "a\r\n\r\nb\r\nc",
                                    "x\r\n\r\ny\r\r\n\nz", "no break",        "a\r\nb",
                                    "lf\n\nonly\n",        "a\r\rb\n\n",      ""};
  std::mt19937 random(31);
  for (int i = 0; i < 6; ++i) {
    std::string text;
    for (int k = 0; k < 40; ++k) text += "\r\na"[random() % 3];
    texts.push_back(text);
  }
  const std::vector<std::string> utf16 = {
      EncodeUnits(u"\ufeffone\r\n\r\ntwo\r\nthree", false),
      EncodeUnits(u"\ufeff\u20ac\r\n\r\n\r\n\u0d0a\u0a0d", false, "\x0d")};
  std::vector<TextCase> cases;
  for (const RemovalMode mode : LoopModes()) {
    for (const LineBreaks breaks : {LineBreaks::kCrLf, LineBreaks::kAny}) {
      for (const std::string& text : texts) {
        cases.push_back({text, {mode, breaks, TextEncoding::kBytes}, false});
      }
      for (const std::string& text : utf16) {
        for (const TextEncoding encoding : {TextEncoding::kBytes, TextEncoding::kAuto}) {
          cases.push_back({text, {mode, breaks, encoding}, true});
        }
      }
    }
  }
  return cases;
}

}  // namespace kelvane::test
