#pragma once

// The engine's C functions for the page's worker (kelvane_web.cpp), declared for the native
// build that tests and measures them as the page drives them.
extern "C" {

struct KvSession;
// kind: 0 auto (by the file's name: .md Markdown, .srt and .vtt subtitles), 1 text,
// 2 Markdown, 3 subtitles; name may be empty.
KvSession* kv_new(int mode, int anyBreaks, int encodingAuto, int structure, int keepShortLines,
                  int hyphens, const char* joinWith, int joinWithSize, int kind, const char* name,
                  int nameSize);
void kv_free(KvSession* handle);
int kv_next_reading(KvSession* handle);
char* kv_piece(KvSession* handle, int size);
int kv_feed(KvSession* handle, int size);
int kv_end_reading(KvSession* handle, int ended);
int kv_take_output(KvSession* handle);
const char* kv_output(KvSession* handle);
int kv_changed(KvSession* handle);
int kv_keeps_text(KvSession* handle);
double kv_breaks_changed(KvSession* handle);
int kv_utf16(KvSession* handle);
const char* kv_error(KvSession* handle);
int kv_mode_count();
int kv_mode_value(int i);
int kv_mode_crlf(int i);
const char* kv_mode_caption(int i);
const char* kv_mode_word(int i);
}
