// The engine as the page's worker calls it: plain C functions over a RewriteSession, the
// same session kelvane-cli and the window drive, with the text's pieces and the output passed
// through the module's memory. A failure is kept as a message for the page instead of
// crossing into JavaScript.
#include "web/kelvane_web.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/modes.h"
#include "rewrite/session.h"

namespace {}  // namespace

// One text's rewriting, as the page holds it.
struct KvSession {
  // What the session writes, until the page takes it; a writing begun again drops what the
  // page has not taken (the page drops what it took: it starts its output afresh at every
  // reading that writes).
  kelvane::StringOutput output;
  std::unique_ptr<kelvane::RewriteSession> session;
  std::vector<char> piece;
  std::string taken;
  std::string error;
};

namespace {

template <class Do>
int Guarded(KvSession* handle, Do&& doIt) {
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

// mode: a mode's value (kv_mode_value); anyBreaks: 1 for any line break, 0 for CR LF only;
// encodingAuto: 1 to read a UTF-16 text (by its mark or its NUL bytes) as UTF-16; hyphens:
// 0 keep, 1 join, 2 auto. Null when the mode is not one.
KvSession* kv_new(int mode, int anyBreaks, int encodingAuto, int structure, int keepShortLines,
                  int hyphens, const char* joinWith, int joinWithSize, int kind, const char* name,
                  int nameSize) {
  auto* handle = new KvSession;
  kelvane::RewriteOptions options;
  options.mode = static_cast<kelvane::RemovalMode>(mode);
  options.lineBreaks = anyBreaks != 0 ? kelvane::LineBreaks::kAny : kelvane::LineBreaks::kCrLf;
  options.encoding =
      encodingAuto != 0 ? kelvane::TextEncoding::kAuto : kelvane::TextEncoding::kBytes;
  options.paragraphs.structure = structure != 0;
  options.paragraphs.keepShortLines = keepShortLines != 0;
  options.paragraphs.hyphens = hyphens == 0   ? kelvane::Hyphens::kKeep
                               : hyphens == 1 ? kelvane::Hyphens::kJoin
                                              : kelvane::Hyphens::kAuto;
  options.paragraphs.joinWith.assign(joinWith, static_cast<std::size_t>(joinWithSize));
  options.paragraphs.kind =
      kind == 1   ? kelvane::TextKind::kText
      : kind == 2 ? kelvane::TextKind::kMarkdown
      : kind == 3 ? kelvane::TextKind::kSubtitles
                  : kelvane::KindOfName(std::string_view(name, static_cast<std::size_t>(nameSize)));
  if (Guarded(handle, [&] {
        handle->session = std::make_unique<kelvane::RewriteSession>(options, handle->output);
        return 0;
      }) != 0) {
    delete handle;
    return nullptr;
  }
  return handle;
}

void kv_free(KvSession* handle) { delete handle; }

// 1: a look at the text, 2: the writing (drop any output taken before), 3: a guess (a look
// that writes), 0: done; -1: failed (kv_error).
int kv_next_reading(KvSession* handle) {
  return Guarded(handle, [&] {
    switch (handle->session->NextReading()) {
      case kelvane::RewriteSession::Reading::kLook:
        return 1;
      case kelvane::RewriteSession::Reading::kWrite:
        return 2;
      case kelvane::RewriteSession::Reading::kGuess:
        return 3;
      case kelvane::RewriteSession::Reading::kDone:
        return 0;
    }
    return 0;
  });
}

// Room for the next piece, of size bytes, for the page to fill before kv_feed.
char* kv_piece(KvSession* handle, int size) {
  handle->piece.resize(static_cast<std::size_t>(size));
  return handle->piece.data();
}

// Feeds the first size bytes of the piece; 1 while the reading wants more, 0 when it has
// seen enough, -1 when it failed.
int kv_feed(KvSession* handle, int size) {
  return Guarded(handle, [&] {
    handle->session->Feed({handle->piece.data(), static_cast<std::size_t>(size)});
    return handle->session->WantsMore() ? 1 : 0;
  });
}

// The reading is over; ended: 1 when the text's end was reached, 0 when the page stopped
// because kv_feed said it had seen enough.
int kv_end_reading(KvSession* handle, int ended) {
  return Guarded(handle, [&] {
    handle->session->EndReading(ended != 0);
    return 0;
  });
}

// The output written since the last call: its size, then its bytes (valid until the next
// call on the handle).
int kv_take_output(KvSession* handle) {
  handle->taken.swap(handle->output.text);
  // Room for as much again, so that the output grows without being moved as it grows.
  handle->output.text.clear();
  handle->output.text.reserve(handle->taken.capacity());
  return static_cast<int>(handle->taken.size());
}
const char* kv_output(KvSession* handle) { return handle->taken.data(); }

// Once done: whether the output differs from the text, and whether nothing was written
// because the output is the text itself (the page then keeps the text).
int kv_changed(KvSession* handle) { return handle->session->Changed() ? 1 : 0; }
int kv_keeps_text(KvSession* handle) { return handle->session->KeepsText() ? 1 : 0; }
// Line breaks removed or replaced (modes of the loop), or joined (modes of lines).
double kv_breaks_changed(KvSession* handle) {
  return static_cast<double>(handle->session->Counts().breaks);
}
// How the text is read, once its start is: 0 as bytes (or UTF-8), 1 as UTF-16 little-endian,
// 2 big-endian; -1 while not yet known.
int kv_utf16(KvSession* handle) {
  if (!handle->session->EncodingKnown()) return -1;
  const auto form = handle->session->Utf16();
  return !form ? 0 : form->bigEndian ? 2 : 1;
}
const char* kv_error(KvSession* handle) { return handle->error.c_str(); }

// The modes as the engine's table has them, for the page's choices: how many, and each one's
// value, caption and kelvane-cli word (as C strings held for the module's life), and whether
// it takes CR LF alone as a line break unless told otherwise (the removal loop's modes).
int kv_mode_count() { return static_cast<int>(std::size(kelvane::kModes)); }
int kv_mode_value(int i) { return static_cast<int>(kelvane::kModes[i].mode); }
int kv_mode_crlf(int i) { return kelvane::kModes[i].loop ? 1 : 0; }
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
