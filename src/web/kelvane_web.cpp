// The engine as the page's worker calls it: plain C functions over a WebRewrite, with the
// text's pieces and the output passed through the module's memory. A failure is kept as a
// message for the page instead of crossing into JavaScript.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "web/web_rewrite.h"

namespace {

struct Handle {
  std::unique_ptr<kelvane::web::WebRewrite> rewrite;
  std::vector<char> piece;
  std::string output;
  std::string error;
};

template <class Do>
int Guarded(Handle* handle, Do&& doIt) {
  try {
    return doIt();
  } catch (const std::exception& e) {
    handle->error = e.what();
  } catch (...) {
    handle->error = "unknown failure";
  }
  return -1;
}

}  // namespace

extern "C" {

// mode: 1 to 5 as kelvane-cli's --mode; anyBreaks: 1 for any line break, 0 for CR LF only;
// encodingAuto: 1 to read a text with a UTF-16 mark as UTF-16; hyphens: 0 keep, 1 join,
// 2 auto. Null when the mode is not one.
Handle* kv_new(int mode, int anyBreaks, int encodingAuto, int structure, int keepShortLines,
               int hyphens, const char* joinWith, int joinWithSize) {
  auto* handle = new Handle;
  kelvane::web::WebOptions options;
  options.mode = static_cast<kelvane::RemovalMode>(mode);
  const kelvane::LineBreaks breaks =
      anyBreaks != 0 ? kelvane::LineBreaks::kAny : kelvane::LineBreaks::kCrLf;
  options.lineBreaks = breaks;
  options.encoding =
      encodingAuto != 0 ? kelvane::TextEncoding::kAuto : kelvane::TextEncoding::kBytes;
  options.paragraphs.lineBreaks = breaks;
  options.paragraphs.structure = structure != 0;
  options.paragraphs.keepShortLines = keepShortLines != 0;
  options.paragraphs.hyphens = hyphens == 0   ? kelvane::Hyphens::kKeep
                               : hyphens == 1 ? kelvane::Hyphens::kJoin
                                              : kelvane::Hyphens::kAuto;
  options.paragraphs.joinWith.assign(joinWith, static_cast<std::size_t>(joinWithSize));
  if (Guarded(handle, [&] {
        handle->rewrite = std::make_unique<kelvane::web::WebRewrite>(options);
        return 0;
      }) != 0) {
    delete handle;
    return nullptr;
  }
  return handle;
}

void kv_free(Handle* handle) { delete handle; }

// 1: a look at the text, 2: the writing (drop any output taken before), 3: a guess (a look
// that writes), 0: done; -1: failed (kv_error).
int kv_next_reading(Handle* handle) {
  return Guarded(handle, [&] {
    switch (handle->rewrite->NextReading()) {
      case kelvane::web::WebRewrite::Reading::kLook:
        return 1;
      case kelvane::web::WebRewrite::Reading::kWrite:
        return 2;
      case kelvane::web::WebRewrite::Reading::kGuess:
        return 3;
      case kelvane::web::WebRewrite::Reading::kDone:
        return 0;
    }
    return 0;
  });
}

// Room for the next piece, of size bytes, for the page to fill before kv_feed.
char* kv_piece(Handle* handle, int size) {
  handle->piece.resize(static_cast<std::size_t>(size));
  return handle->piece.data();
}

// Feeds the first size bytes of the piece; 1 while the reading wants more, 0 when it has
// seen enough, -1 when it failed.
int kv_feed(Handle* handle, int size) {
  return Guarded(handle, [&] {
    handle->rewrite->Feed({handle->piece.data(), static_cast<std::size_t>(size)});
    return handle->rewrite->WantsMore() ? 1 : 0;
  });
}

int kv_end_reading(Handle* handle) {
  return Guarded(handle, [&] {
    handle->rewrite->EndReading();
    return 0;
  });
}

// The output written since the last call: its size, then its bytes (valid until the next
// call on the handle).
int kv_take_output(Handle* handle) {
  handle->output = handle->rewrite->TakeOutput();
  return static_cast<int>(handle->output.size());
}
const char* kv_output(Handle* handle) { return handle->output.data(); }

int kv_changed(Handle* handle) { return handle->rewrite->Changed() ? 1 : 0; }
double kv_breaks_changed(Handle* handle) {
  return static_cast<double>(handle->rewrite->BreaksChanged());
}
const char* kv_error(Handle* handle) { return handle->error.c_str(); }

// The modes as the engine's table has them, for the page's choices: how many, and each one's
// value, caption and kelvane-cli word (as C strings held for the module's life).
int kv_mode_count() { return static_cast<int>(std::size(kelvane::kModes)); }
int kv_mode_value(int i) { return static_cast<int>(kelvane::kModes[i].mode); }
const char* kv_mode_caption(int i) {
  static std::vector<std::string> captions;
  if (captions.empty()) {
    for (const auto& m : kelvane::kModes) captions.emplace_back(m.caption);
  }
  return captions[static_cast<std::size_t>(i)].c_str();
}
const char* kv_mode_word(int i) {
  static std::vector<std::string> words;
  if (words.empty()) {
    for (const auto& m : kelvane::kModes) words.emplace_back(m.cliWord);
  }
  return words[static_cast<std::size_t>(i)].c_str();
}

}  // extern "C"
