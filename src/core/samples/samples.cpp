/*
 * Remembers which files the sample folder holds and later puts them in the file list.
 * TakeSampleRecord joins the full paths with bars, scrambles the text, turns it into valid UTF-8
 * and writes it to the settings; ReadSampleRecord undoes the last two steps in reverse order.
 * LoadSampleFiles works from that record, not from the folder, so files put there after the record
 * was taken are not added.
 */
#include "samples/samples.h"

#include "base/paths.h"
#include "engine/file_reading.h"
#include "folders/folder_walk.h"

namespace kelvane {
namespace {

// Each byte is shifted by a key byte, the key starting over at its end, and wraps within 1 to 255.
// With key byte 113, 200 encodes to 313 - 255 = 58, and 58 decodes to -55 + 255 = 200. The key
// must not be empty when there is text: it is indexed, and its length is a divisor.
std::string Scramble(std::string_view text, std::string_view key, YieldPort& yield, bool encode) {
  if (text.size() > kSampleRecordLimit) throw Failure("Overflow");
  std::string result;
  result.reserve(text.size());
  std::size_t p = 0;
  for (const char ch : text) {
    yield.Yield();
    const int c = static_cast<unsigned char>(ch);
    const int k = static_cast<unsigned char>(key[p]);
    int x = encode ? c + k : c - k;
    if (encode && x > 255) x -= 255;
    // The test is for below 1, not below 0: a difference of 0 stands for 255, since 255 + 113
    // wraps to 113.
    if (!encode && x < 1) x += 255;
    result.push_back(static_cast<char>(static_cast<unsigned char>(x)));
    p = (p + 1) % key.size();
  }
  return result;
}

// The scrambled record is bytes from 1 to 255; the store keeps texts. Each byte is kept as
// the character of the same code (Latin-1), written in UTF-8.
std::string StoredForm(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto code = static_cast<unsigned char>(ch);
    if (code < 0x80) {
      text.push_back(ch);
    } else {
      // Codes from 0x80 take two bytes: 0xE9 becomes 0xC3 0xA9.
      text.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return text;
}

// Back from the stored text; a character that no byte can stand for (only in a damaged
// value) becomes "?".
std::string FromStoredForm(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      bytes.push_back(static_cast<char>(lead));
    } else if ((lead & 0xE0) == 0xC0 && lead <= 0xC3 && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      bytes.push_back(
          static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
    } else {
      // The continuation bytes that follow are skipped, so one damaged character gives one "?".
      bytes.push_back('?');
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return bytes;
}

}  // namespace

std::string EncodeSampleRecord(std::string_view text, std::string_view key, YieldPort& yield) {
  return Scramble(text, key, yield, true);
}

std::string DecodeSampleRecord(std::string_view text, std::string_view key, YieldPort& yield) {
  return Scramble(text, key, yield, false);
}

std::string SampleFolder(const std::string& programFolder) {
  return programFolder + kSeparator + "Samples";
}

void TakeSampleRecord(const SampleRecordPorts& ports) {
  const std::string folder = SampleFolder(ports.shell.ProgramFolder());
  std::vector<std::string> names;
  // A missing sample folder is no failure: there are no samples.
  if (IsFolderPath(folder, ports.fileSystem)) {
    names = ListFilesInFolder(folder, "*.*", ports.fileSystem);
  }
  std::string record;
  for (const std::string& name : names) record += folder + kSeparator + name + "|";
  if (!record.empty()) record.pop_back();
  // A record over the limit throws before the write, leaving the setting as it was. With no
  // samples an empty text is stored, which Form_Load takes as no record yet.
  ports.settings.Write(settings::kSnapshot.key,
                       StoredForm(EncodeSampleRecord(record, kSampleKey, ports.yield)));
}

std::string ReadSampleRecord(SettingsStore& settings, YieldPort& yield) {
  return DecodeSampleRecord(FromStoredForm(settings.Read(settings::kSnapshot)), kSampleKey, yield);
}

void LoadSampleFiles(const SamplePorts& ports) {
  const std::string record = ReadSampleRecord(ports.settings, ports.yield);
  if (!record.empty()) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t bar = record.find('|', start);
      // At the last path bar is npos, and the oversized count takes the rest: "a|bc" gives "a",
      // then "bc". The loop ends only after that path has been handled.
      const std::string path = record.substr(start, bar - start);
      if (PathExists(path) && !ports.list.ContainsEntry(path)) ports.list.AddEntry(path);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  if (ports.dialogs.AskYesNo(std::string(kOpenSamplesQuestion), ports.window.ApplicationTitle())) {
    ports.shell.OpenFolder(SampleFolder(ports.shell.ProgramFolder()) + kSeparator);
  }
}

// One numbered step, 100: any failure abandons the rest of the loading.
void LoadSamples(const SamplePorts& ports) {
  ErrorTrap trap(ports.reporter, kLoadSamplesLocation);
  trap.step(100, [&] { LoadSampleFiles(ports); });
}

}  // namespace kelvane
