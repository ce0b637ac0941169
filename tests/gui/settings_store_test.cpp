/*
 * Runs the ini file store on real files in temporary folders: ordinary writes, a damaged file, a
 * place that cannot be written and, on POSIX systems, paths that are not plain files. The tests
 * also look into the file or open a second store on it, so they do not rest on the first store's
 * answers alone. The store reports trouble by throwing Failure, and how often it does so depends
 * on the case. The window test and the sample test then use it as the program does, with fakes for
 * the other parts.
 */
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <filesystem>

#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "base/error_trap.h"
#include "gui/main_window.h"
#include "gui/qt_settings.h"
#include "samples/samples.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

QString Ini(const fs::path& path) { return QString::fromStdString(path.string()); }

TEST(QtSettingsStore, GivesDefaultsThenKeepsEveryWriteOnDiskAtOnce) {
  TempDir dir;
  // No file exists yet, so the reads that follow have only defaults to give. A setting brings its
  // own default along, while the form with two arguments takes it from the caller.
  QtSettingsStore store(Ini(dir / "settings.ini"));
  for (const SettingKey& setting : settings::kAll) {
    EXPECT_EQ(store.Read(setting), std::string(setting.absentDefault)) << setting.key;
  }
  EXPECT_EQ(store.Read("Text1", "/home/me/Desktop/"), "/home/me/Desktop/");

  store.Write("Option3", "True");
  // On disk when the write returns, under the group.
  const std::string onDisk = ReadFile(dir / "settings.ini");
  EXPECT_NE(onDisk.find("[Kelvane]"), std::string::npos) << onDisk;
  EXPECT_NE(onDisk.find("Option3=True"), std::string::npos) << onDisk;

  // Texts come back as written, however odd, also through a second store on the file.
  const std::string odd[] = {"",        "a,b",         "\"quoted\"", "back\\slash\\", " leading",
                             "=equals", "@Variant(x)", "semi;colon", "caf\xc3\xa9",   "#hash"};
  // These texts hold characters to which the ini format or QSettings gives a meaning: a bare comma
  // makes a list, a semicolon starts a comment, "@Variant(" opens an encoded value and leading
  // blanks are dropped. The empty text must come back as empty and not as "absent".
  for (const std::string& text : odd) {
    store.Write("Text1", text);
    EXPECT_EQ(store.Read("Text1", "absent"), text);
    QtSettingsStore other(Ini(dir / "settings.ini"));
    EXPECT_EQ(other.Read("Text1", "absent"), text);
  }
}

TEST(QtSettingsStore, SetsADamagedFileAsideAndStartsAfresh) {
  TempDir dir;
  // The group's closing bracket is missing. The lines below it look sound, but they are not used:
  // Option1 reads as its default "1", not as "False".
  WriteFile(dir / "settings.ini", "[Kelvane\nText1=/kept/aside\nOption1=False\n");
  QtSettingsStore store(Ini(dir / "settings.ini"));
  EXPECT_EQ(store.Read(ModeSetting(kModeButtons[0])), "1");
  EXPECT_EQ(store.Read("Text1", "default"), "default");
  store.Write("Option1", "True");
  QtSettingsStore again(Ini(dir / "settings.ini"));
  EXPECT_EQ(again.Read(ModeSetting(kModeButtons[0])), "True");
  // Nothing of the user's is lost: the damaged file lies beside the new one.
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix and leaves the rest of the name open.
    if (entry.path().filename().string().rfind("settings.ini.damaged-", 0) == 0) {
      ++aside;
      EXPECT_NE(ReadFile(entry.path()).find("/kept/aside"), std::string::npos);
    }
  }
  // One copy and no more: the second store on the same path found the new file in order and set
  // nothing aside.
  EXPECT_EQ(aside, 1);
}

TEST(QtSettingsStore, AStoreThatCannotBeWrittenThrowsAndRecovers) {
  TempDir dir;
  // A file in the folder's place blocks the write for every user. Taking away permissions would
  // not stop a test that runs as root.
  WriteFile(dir / "blocker", "a file where the settings folder should be");
  QtSettingsStore store(Ini(dir / "blocker" / "settings.ini"));
  EXPECT_EQ(store.Read(settings::kExtension), "*");
  EXPECT_THROW(store.Write("Extension", "txt"), Failure);
  // The second write throws as well, so the caller learns of each lost value and not only of the
  // first.
  EXPECT_THROW(store.Write("Extension", "doc"), Failure);

  // Once the folder can be written again, the same store takes the very next write.
  fs::remove(dir / "blocker");
  fs::create_directory(dir / "blocker");
  EXPECT_NO_THROW(store.Write("Extension", "rtf"));
  EXPECT_EQ(store.Read(settings::kExtension), "rtf");
  EXPECT_NE(ReadFile(dir / "blocker" / "settings.ini").find("Extension=rtf"), std::string::npos);
}

#ifndef _WIN32  // pipes, devices and links of POSIX file systems
TEST(QtSettingsStore, UsesOnlyAPlainFileAndSaysOnceWhenItCannot) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  // Only root may create a device file, so the linked case is left out for other users.
  const bool root = ::geteuid() == 0;
  // A device of our own making (the null device's numbers), reached through a link.
  if (root) {
    ASSERT_EQ(::mknod((dir / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    fs::create_symlink(dir / "device", dir / "linked.ini");
  }
  for (const char* name : {"fifo.ini", "linked.ini"}) {
    if (std::string(name) == "linked.ini" && !root) continue;
    // A pipe would hang the first read, were it read.
    QtSettingsStore store(Ini(dir / name));
    // The first access reports the trouble and the later ones stay quiet. A write then returns
    // normally but changes nothing, so Option1 still reads "1" and not "False".
    EXPECT_THROW(store.Read(ModeSetting(kModeButtons[0])), Failure) << name;
    EXPECT_EQ(store.Read(ModeSetting(kModeButtons[0])), "1") << name;  // then the defaults
    EXPECT_NO_THROW(store.Write("Option1", "False")) << name;
    EXPECT_EQ(store.Read(ModeSetting(kModeButtons[0])), "1") << name;  // and nothing saved
  }
  // The pipe, the link and the device are still what they were, so the store has not put a
  // settings file in their place.
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.ini"));
  if (root) {
    EXPECT_TRUE(fs::is_symlink(dir / "linked.ini"));
    EXPECT_TRUE(fs::is_character_file(dir / "device"));
  }
}

TEST(QtSettingsStore, AWindowOverAnUnusableFileStartsWithTheDefaultsAndOneBox) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "settings.ini").c_str(), 0600), 0);
  QtSettingsStore store(Ini(dir / "settings.ini"));
  test::RecordingReporter errors;
  NoYield yield;
  test::ScriptedDialogs dialogs;
  test::FakeShell shell;
  shell.programFolder = dir.path().string();
  // The window reads the store while it is being built, so the store's one Failure arrives during
  // start-up and becomes the single error box.
  MainWindow window({errors, yield, dialogs, store, shell, platform::NativeFileSystem()});
  ASSERT_EQ(errors.Lines(), std::vector<int>{110});
  EXPECT_NE(errors.messages[0].find("is a pipe"), std::string::npos);
  // Start-up went on after the box, and the later reads gave defaults: the first mode and the
  // default output folder.
  EXPECT_TRUE(window.modeButtons[0]->isChecked());
  EXPECT_EQ(window.outputFolderBox->text().toStdString(), "/home/user/Desktop/");
}
#endif

TEST(QtSettingsStore, KeepsTheSampleRecordSoTheSamplesComeBack) {
  TempDir program;
  fs::create_directories(program / "Samples");
  // Names whose scrambled bytes run over the whole range 1 to 255.
  const std::vector<std::string> names = {"a.txt", "caf\xc3\xa9 notes.txt", "\x7f\xff.txt", "~zz"};
  for (const std::string& name : names) WriteFile(program / "Samples" / name, "");
  NoYield yield;
  test::FakeShell shell;
  shell.programFolder = program.path().string();
  {
    QtSettingsStore store(Ini(program / "settings.ini"));
    // Taking the record has to come before loading, which relies on it. The block destroys this
    // store, so the record reaches the second one through the file.
    TakeSampleRecord({store, shell, yield, platform::NativeFileSystem()});
  }
  QtSettingsStore store(Ini(program / "settings.ini"));
  test::ScriptedDialogs dialogs;
  test::RecordingReporter reporter;
  test::MemoryList list;
  test::FakeWindow window;
  LoadSampleFiles({store, dialogs, shell, list, window, reporter, yield});
  const std::vector<std::string>& entries = list.entries;
  std::vector<std::string> expected;
  // The order of a directory listing is not specified, so the expected list is read from the same
  // folder instead of being sorted. The settings file lies outside Samples and does not appear in
  // it.
  for (const auto& entry : fs::directory_iterator(program / "Samples"))
    expected.push_back(entry.path().string());
  EXPECT_EQ(entries, expected);
  EXPECT_TRUE(reporter.messages.empty());
}

}  // namespace
}  // namespace kelvane
