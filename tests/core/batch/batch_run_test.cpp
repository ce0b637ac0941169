// The plan of a run: each entry's output, the refusals, and which entries must run one after
// the other because their outputs may land on one file; and how a run tells its entries.
#include "batch/batch_run.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

TEST(PlanRun, GroupsTheEntriesWhoseOutputsMayLandOnOneFile) {
  TempDir in, out;
  fs::create_directories(in / "x");
  for (const char* name : {"a.txt", "A.TXT", "b.txt", "x/a.txt", "c.txt", "d.txt"}) {
    WriteFile(in / name, "text");
  }
#ifndef _WIN32
  // The user's own link, leading nowhere yet: c.txt's output goes where d.txt's does.
  fs::create_symlink("d.txt", out / "c.txt");
#endif
  std::vector<RunInput> inputs;
  for (const char* name : {"a.txt", "A.TXT", "b.txt", "x/a.txt", "c.txt", "d.txt"}) {
    inputs.push_back({(in / name).string(), {}, false});
  }
  RunOptions options;
  options.outputFolder = out.path().string();
  options.dryRun = true;  // which outputs are the same is told in a dry run
  const std::vector<PlannedEntry> plan = PlanRun(inputs, options);
  ASSERT_EQ(plan.size(), 6u);
  EXPECT_EQ(OutputOf(plan[0].input, options), (out / "a.txt").string());
  // One output path: the same output, one group, the later one after the earlier.
  EXPECT_EQ(plan[3].sameOutputAs, 1);
  EXPECT_EQ(plan[3].group, 0u);
  // Names that differ in letter case only may be one file (on a USB stick's exFAT): one
  // group, though not said to be the same output.
  EXPECT_EQ(plan[1].group, 0u);
#ifndef _WIN32  // where letter case counts, they are two files here
  EXPECT_EQ(plan[1].sameOutputAs, 0);
#endif
  // Apart from those, each goes its own way.
  EXPECT_EQ(plan[2].group, 2u);
#ifndef _WIN32
  EXPECT_EQ(plan[5].group, 4u);
#endif
  for (const PlannedEntry& entry : plan) EXPECT_TRUE(entry.refusal.empty()) << entry.refusal;
}

TEST(PlanRun, APlanLookedAtOnSeveralThreadsIsTheOneOfOneThread) {
  // Four folders of the same 200 names run into the first: each name's outputs land on one
  // file, the first folder's own, which later entries may not replace.
  TempDir in;
  std::vector<RunInput> inputs;
  for (const char* folder : {"f0", "f1", "f2", "f3"}) {
    fs::create_directories(in / folder);
    for (int name = 0; name < 200; ++name) {
      const fs::path file = in / folder / fs::path(std::to_string(name));
      WriteFile(file, "text");
      inputs.push_back({file.string(), {}, false});
    }
  }
  RunOptions options;
  options.outputFolder = (in / "f0").string();
  options.dryRun = true;
  options.jobs = 1;
  const std::vector<PlannedEntry> alone = PlanRun(inputs, options);
  options.jobs = 4;
  const std::vector<PlannedEntry> together = PlanRun(inputs, options);
  ASSERT_EQ(alone.size(), together.size());
  for (std::size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(together[i].group, alone[i].group) << i;
    EXPECT_EQ(together[i].sameOutputAs, alone[i].sameOutputAs) << i;
    EXPECT_EQ(together[i].refusal, alone[i].refusal) << i;
  }
  // The third folder's 7: with f0/7 (entry 8), after it, and refused.
  const PlannedEntry& entry = together[2 * 200 + 7];
  EXPECT_EQ(entry.group, 7u);
  EXPECT_EQ(entry.sameOutputAs, 8);
  EXPECT_NE(entry.refusal.find("entry 8 "), std::string::npos) << entry.refusal;
  EXPECT_TRUE(together[7].refusal.empty()) << together[7].refusal;
}

TEST(PlanRun, ForetellsTheRefusalOfAnOutputOverAnotherEntrysFile) {
  // A folder run into itself: the deeper a.txt would write over the top one.
  TempDir d;
  fs::create_directories(d / "sub");
  WriteFile(d / "a.txt", "top");
  WriteFile(d / "sub" / "a.txt", "deeper");
  RunOptions options;
  options.outputFolder = d.path().string();
  options.dryRun = true;
  const std::vector<PlannedEntry> plan = PlanRun(
      {{(d / "a.txt").string(), {}, false}, {(d / "sub" / "a.txt").string(), {}, false}}, options);
  EXPECT_TRUE(plan[0].refusal.empty());  // its own file: rewritten in place
  EXPECT_NE(plan[1].refusal.find("would replace the file of entry 1"), std::string::npos)
      << plan[1].refusal;
}

// Records, as each entry is told, which outputs are in place at that moment.
class OutputsWhenTold final : public RunObserver {
 public:
  explicit OutputsWhenTold(std::vector<fs::path> outputs) : outputs_(std::move(outputs)) {}
  void RunRefused(RunRefusal) override { ADD_FAILURE() << "refused"; }
  void Busy(bool) override {}
  void Progress(double) override {}
  void EntryStarted(int, const std::string&) override {}
  void EntryFailed(int position, const StepFailure&) override { failed.push_back(position); }
  void EntryFinished(int, const EntryReport&) override {
    std::string present;
    for (const fs::path& output : outputs_) present += fs::exists(output) ? '1' : '0';
    seen.push_back(present);
  }
  void RunIdle() override {}
  void RunFinished() override {}
  std::vector<std::string> seen;
  std::vector<int> failed;

 private:
  std::vector<fs::path> outputs_;
};

// Each entry is told (its bar step, its failure) once its output is in place, and not
// after the run: outputs are put in place in batches (one flush to disk for many files), so
// in a run longer than a batch the first entries are told while the last are unwritten.
// Entries whose outputs may land on one file each find the earlier one in place.
TEST(RunBatch, TellsEachEntryOnceItsOutputIsInPlaceAndNotAfterTheRun) {
  for (const unsigned jobs : {1u, 2u}) {
    TempDir in, out;
    std::vector<RunInput> inputs;
    std::vector<fs::path> outputs;
    constexpr int kEntries = 1200;
    for (int i = 0; i < kEntries; ++i) {
      // A number alone: a string sum here is what GCC 12 warns about.
      const std::string name = std::to_string(i);
      if (i != 2) WriteFile(in / name, "x\r\n\r\ny");
      inputs.push_back({(in / name).string(), {}, false});
      outputs.push_back(out / name);
    }
    RunOptions options;
    options.outputFolder = out.path().string();
    options.jobs = jobs;
    OutputsWhenTold observer(outputs);
    std::string written;
    StringWriter standardOutput(written);
    RunBatch(inputs, options, observer, standardOutput);
    ASSERT_EQ(observer.seen.size(), static_cast<std::size_t>(kEntries));
    for (int i = 0; i < kEntries; ++i) {
      EXPECT_EQ(observer.seen[i][i], i == 2 ? '0' : '1') << "entry " << i << ", jobs " << jobs;
    }
    // With one job the run is strictly in order; with more, how far the others got is theirs.
    if (jobs == 1) {
      EXPECT_EQ(observer.seen.front().back(), '0');
    }
    EXPECT_EQ(observer.failed, std::vector<int>{3});
  }
}

}  // namespace
}  // namespace kelvane
