/*
 * Follows the sample files from folder to list: `TakeSampleRecord` joins the paths found in the
 * program's Samples folder with "|", scrambles them with a key and stores them under "Snapshot";
 * `LoadSamples` reads that record, adds the files not yet listed and asks whether to open the
 * folder. The record therefore has to be taken before a press can add anything. `SampleFixture`
 * supplies a real folder with three files and fakes for settings, dialogs, shell, list and window,
 * whose contents the tests inspect.
 */
#include "samples/samples.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "folders/name_rules.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::FakeShell;
using test::HookYield;
using test::MemorySettings;
using test::RecordingReporter;
using test::ScriptedDialogs;
using test::TempDir;
using test::WriteFile;

TEST(SampleRecordScrambling, DecodingUndoesEncodingForEveryCode) {
  // Code 0 is left out: encoded text uses 1 to 255, and with 255 codes the sum of character and
  // key can wrap without ever giving 0.
  std::string every;
  for (int c = 1; c <= 255; ++c) every.push_back(static_cast<char>(c));
  HookYield yield;
  for (const std::string& text :
       {every, std::string("/opt/kelvane/Samples/a.txt|/opt/kelvane/Samples/b.txt"),
        std::string()}) {
    const std::string encoded = EncodeSampleRecord(text, kSampleKey, yield);
    EXPECT_EQ(encoded.size(), text.size());
    EXPECT_EQ(encoded.find('\0'), std::string::npos);  // codes stay within 1 to 255
    EXPECT_EQ(DecodeSampleRecord(encoded, kSampleKey, yield), text);
  }
  // One yield before each character.
  HookYield counted;
  EncodeSampleRecord("abcde", kSampleKey, counted);
  EXPECT_EQ(counted.count, 5);
  // With the key's q, u, i: 'a' + 'q' = 97 + 113 = 210; 'z' + 'u' = 122 + 117 = 239;
  // 255 + 'i' = 360 wraps to 105.
  EXPECT_EQ(EncodeSampleRecord("az\xff", kSampleKey, yield), "\xd2\xef\x69");
}

TEST(SampleRecordScrambling, RefusesARecordPastTheCounter) {
  NoYield yield;
  // 32767 is 2^15 - 1, the highest value of a signed 16-bit counter. One character more is refused
  // with an exception, not cut off.
  EXPECT_NO_THROW(EncodeSampleRecord(std::string(32767, 'a'), kSampleKey, yield));
  EXPECT_THROW(EncodeSampleRecord(std::string(32768, 'a'), kSampleKey, yield), Failure);
}

// Members are built in the order they are declared, and two depend on it: `shell` takes its folder
// from `program`, and `entries` refers into `list`. The constructor's body fills the folder after
// that.
struct SampleFixture {
  SampleFixture() {
    fs::create_directories(program / "Samples");
    for (const char* name : {"one.txt", "two.txt", "three"})
      WriteFile(program / "Samples" / name, "x\r\n");
  }
  // The order of a directory listing is unspecified, so the tests take the expected order from a
  // listing of the same folder and do not assume a sorted one.
  std::vector<std::string> ListedPaths() const {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(program / "Samples"))
      paths.push_back(entry.path().string());
    return paths;
  }
  SamplePorts Ports() { return {settings, dialogs, shell, list, window, reporter, yield}; }
  SampleRecordPorts RecordPorts() { return {settings, shell, yield, platform::NativeFileSystem()}; }
  TempDir program;
  MemorySettings settings;
  ScriptedDialogs dialogs;
  FakeShell shell = ShellIn(program);
  test::MemoryList list;
  test::FakeWindow window;
  NoYield yield;
  RecordingReporter reporter;
  std::vector<std::string>& entries = list.entries;

  // Static, so it can serve while the fixture is still being built, and for a test that brings a
  // folder of its own.
  static FakeShell ShellIn(const TempDir& folder) {
    FakeShell shell;
    shell.programFolder = folder.path().string();
    return shell;
  }
};

TEST(SampleFiles, TheRecordHoldsTheFullPathsInListingOrder) {
  SampleFixture f;
  TakeSampleRecord(f.RecordPorts());
  const std::string stored = f.settings.values["Snapshot"];
  std::string joined;
  // The separator goes before each path except the first, so none is left at the end.
  for (const std::string& path : f.ListedPaths()) joined += (joined.empty() ? "" : "|") + path;
  EXPECT_EQ(CharacterCount(stored), joined.size());  // as long as the paths and separators
  EXPECT_EQ(ReadSampleRecord(f.settings, f.yield), joined);

  // Without a sample folder the record is written empty.
  TempDir bare;
  // Fresh settings, so `writes` holds this one write. The key is written with nothing after the
  // "=", not left out.
  MemorySettings settings;
  FakeShell shell = SampleFixture::ShellIn(bare);
  TakeSampleRecord({settings, shell, f.yield, platform::NativeFileSystem()});
  EXPECT_EQ(settings.writes, std::vector<std::string>{"Snapshot="});
}

TEST(SampleFiles, TheButtonAddsTheSamplesOnceAndOffersTheFolder) {
  SampleFixture f;
  TakeSampleRecord(f.RecordPorts());
  const std::vector<std::string> paths = f.ListedPaths();
  // An entry that differs only in letter case does not count as listed.
  std::string upper = paths[0];
  // "one.txt" becomes "one.txT" and "three" becomes "threE", whichever file the listing gives
  // first.
  upper.back() = static_cast<char>(std::toupper(static_cast<unsigned char>(upper.back())));
  f.entries = {upper};
  SamplePorts ports = f.Ports();

  f.dialogs.nextYes = false;
  LoadSamples(ports);
  std::vector<std::string> expected{upper};
  expected.insert(expected.end(), paths.begin(), paths.end());
  EXPECT_EQ(f.entries, expected);
  ASSERT_EQ(f.dialogs.yesNoQuestions.size(), 1u);
  EXPECT_EQ(f.dialogs.yesNoQuestions[0].text,
            "Would you like this software to open the folder where these sample files are stored "
            "(so that you can view them before working with them)?");
  EXPECT_EQ(f.dialogs.yesNoQuestions[0].title, "Kelvane");
  EXPECT_TRUE(f.shell.folders.empty());

  // A second press adds nothing and asks again; Yes opens the sample folder.
  fs::remove(paths[1]);
  f.entries = {upper};
  f.dialogs.nextYes = true;
  LoadSamples(ports);
  EXPECT_EQ(f.entries,
            (std::vector<std::string>{upper, paths[0], paths[2]}));  // the deleted one skipped
  // The remaining samples are listed by now, so the count stays at 3, but the question is asked
  // again and the folder opens a second time.
  LoadSamples(ports);
  EXPECT_EQ(f.entries.size(), 3u);
  EXPECT_EQ(f.shell.folders,
            (std::vector<std::string>(2, (f.program / "Samples").string() + kSeparator)));
  EXPECT_TRUE(f.reporter.messages.empty());
}

TEST(SampleFiles, WithoutARecordTheButtonStillAsksAndAFailureIsReportedAtLine100) {
  SampleFixture f;
  SamplePorts ports = f.Ports();
  LoadSamples(ports);  // no "Snapshot" at all
  EXPECT_TRUE(f.entries.empty());
  EXPECT_EQ(f.dialogs.yesNoQuestions.size(), 1u);

  TakeSampleRecord(f.RecordPorts());
  // The hook lets the first entry in and throws when one is already there, which stops the press
  // halfway through the samples.
  f.list.onAdd = [&](const std::string&) {
    if (f.entries.size() == 1) throw Failure("the list refused");
  };
  LoadSamples(ports);
  EXPECT_EQ(f.entries.size(), 1u);                 // what was added stays
  EXPECT_EQ(f.dialogs.yesNoQuestions.size(), 1u);  // and the question is not asked
  // The exception does not leave `LoadSamples`: it is caught there and arrives as a single report.
  EXPECT_EQ(f.reporter.Lines(), std::vector<int>{100});
  EXPECT_NE(
      f.reporter.messages[0].find("in Tarnwick2021/08/31.Form1.PushButton9_Click at line 100"),
      std::string::npos);
}

}  // namespace
}  // namespace kelvane
