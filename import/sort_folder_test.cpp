#include "import/sort_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/program.h"
#include "database/folder_entry.h"
#include "package/settings.h"
#include "platform/fake_platform.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

// Passes everything to the fake's screen and keeps what is printed after
// each cursor placement, so that markers printed over each other can be
// seen one by one.
class RecordingScreen : public Screen {
 public:
  explicit RecordingScreen(Screen& inner) : inner_(inner) {}
  void Clear() override { inner_.Clear(); }
  void Locate(int row, int column) override {
    inner_.Locate(row, column);
    prints.emplace_back();
  }
  int Row() const override { return inner_.Row(); }
  int Column() const override { return inner_.Column(); }
  void Print(std::string_view text) override {
    inner_.Print(text);
    if (prints.empty()) prints.emplace_back();
    prints.back() += text;
  }
  void ShowCursor(bool visible) override { inner_.ShowCursor(visible); }
  void SetHeight(int lines) override { inner_.SetHeight(lines); }
  int Height() const override { return inner_.Height(); }
  void Flush() override { inner_.Flush(); }

  std::vector<std::string> prints;

 private:
  Screen& inner_;
};

class RecordingPlatform : public FakePlatform {
 public:
  explicit RecordingPlatform(std::string dir) : FakePlatform(std::move(dir)), recorder(FakePlatform::screen()) {}
  Screen& screen() override { return recorder; }
  RecordingScreen recorder;
};

FolderEntry Entry(int number, std::string subject) {
  FolderEntry e;
  e.message_pos = number * 256 + 1;
  e.day_number = 5000 + number % 300;
  e.status = "URKD"[number % 4];
  e.subject = std::move(subject);
  return e;
}

std::string Encode(const std::vector<FolderEntry>& entries) {
  std::string bytes;
  for (const FolderEntry& e : entries) bytes += e.Encode();
  return bytes;
}

// Thread order worked out the plain way: each entry goes with the first
// entry of its (70-byte) subject, groups in the order of those.
std::vector<FolderEntry> ThreadOrder(const std::vector<FolderEntry>& entries) {
  std::map<std::string, size_t> group_of;
  std::vector<std::vector<FolderEntry>> groups;
  for (const FolderEntry& e : entries) {
    std::string key = e.Encode().substr(9);
    auto [it, added] = group_of.emplace(key, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(e);
  }
  std::vector<FolderEntry> out;
  for (auto& g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
}

// n entries with subjects drawn from a few hundred threads, one of them
// spread over the whole folder.
std::vector<FolderEntry> Folder(int n, int seed = 1) {
  std::mt19937 random(seed);
  std::vector<FolderEntry> entries;
  for (int i = 0; i < n; ++i) {
    std::string subject =
        (i % 97 == 0) ? "Frequently asked questions" : "Thread " + std::to_string(random() % 300) + " about things";
    entries.push_back(Entry(i, subject));
  }
  return entries;
}

class SortFolderTest : public ::testing::Test {
 protected:
  SortFolderTest() {
    settings_.database_dir = "C:\\DB\\";
    settings_.temp_dir = "C:\\TMP\\";
    dir_.Write("DB/TV01KEEP", "");
    dir_.Write("TMP/KEEP", "");
  }

  void Sort(const SortBudget& budget = SortBudget{}) { SortFolder(program_, settings_, "01", "0007", budget); }
  void WriteFolder(std::string_view bytes) { dir_.Write("DB/TV010007.FLD", bytes); }
  std::string ReadFolder() { return dir_.Read("DB/TV010007.FLD"); }
  // What the temporary directory holds besides KEEP.
  std::vector<std::string> WorkFiles() {
    std::vector<DirEntry> entries;
    EXPECT_EQ(platform_.List("C:\\TMP\\*.*", 0, &entries), 0);
    std::vector<std::string> names;
    for (const DirEntry& e : entries) {
      if (e.name != "KEEP") names.push_back(e.name);
    }
    return names;
  }
  std::vector<std::string>& Prints() { return platform_.recorder.prints; }

  // Both ways of sorting a large folder: in memory, and with work files in
  // runs of about 300 entries merged three at a time (more than one merge
  // level above 900 entries).
  static std::vector<SortBudget> BothWays() {
    SortBudget on_disk;
    on_disk.memory = 300 * (87 + 8);
    on_disk.merge_ways = 3;
    return {SortBudget{}, on_disk};
  }

  ScratchDir dir_;
  RecordingPlatform platform_{dir_.path()};
  Program program_{platform_};
  Settings settings_;
};

TEST_F(SortFolderTest, InMemoryGathersThreads) {
  const std::string s70(70, 's');
  struct Case {
    const char* what;
    std::vector<std::string> subjects;
    std::vector<int> order;  // entry numbers after the sort
  } cases[] = {
      {"x y x z y", {"x", "y", "x", "z", "y"}, {0, 2, 1, 4, 3}},
      {"case differs", {"Hello", "hello", "Hello", "HELLO"}, {0, 2, 1, 3}},
      {"equal up to 70 bytes", {s70 + "1", "other", s70 + "2", s70}, {0, 2, 3, 1}},
      {"trailing blanks", {"abc", "abd", "abc   "}, {0, 2, 1}},
      {"one entry", {"only"}, {0}},
  };
  for (const Case& c : cases) {
    std::vector<FolderEntry> entries, expected;
    for (size_t i = 0; i < c.subjects.size(); ++i) entries.push_back(Entry(static_cast<int>(i), c.subjects[i]));
    for (int i : c.order) expected.push_back(entries[static_cast<size_t>(i)]);
    WriteFolder(Encode(entries));
    program_.screen.Locate(1, 1);
    Sort();
    EXPECT_EQ(ReadFolder(), Encode(expected)) << c.what;
    // The count as a number and ten blanks.
    EXPECT_EQ(Prints().back(), " " + std::to_string(entries.size()) + " " + std::string(10, ' ')) << c.what;
  }
  EXPECT_EQ(program_.files.FreeNumber(), 1);
  EXPECT_TRUE(WorkFiles().empty());
}

// The markers of the disk sort, one per cursor placement after the count.
std::vector<std::string> Markers(int runs, int passes) {
  std::vector<std::string> m;
  auto two = [](int n) { return (n < 10 ? " " : "") + std::to_string(n); };
  for (int r = 1; r <= runs; ++r) m.push_back("S" + two(r) + " ");
  for (int p = 1; p <= passes; ++p) m.push_back("P" + two(p) + " ");
  m.push_back("U00 ");
  for (int r = 1; r <= runs; ++r) m.push_back("2S" + two(r));
  for (int p = 1; p <= passes; ++p) m.push_back("P" + two(p));
  m.push_back("W00 ");
  m.push_back("    ");
  return m;
}

TEST_F(SortFolderTest, MemoryUpTo1000DiskAbove) {
  struct Case {
    int entries;
    int runs;    // 0: sorted in memory
    int passes;  // merge passes per phase
  } cases[] = {{1000, 0, 0}, {1001, 2, 1}, {2500, 4, 2}, {5000, 8, 3}, {8000, 2, 1}};
  for (const SortBudget& budget : BothWays())
    for (const Case& c : cases) {
      std::vector<FolderEntry> entries = Folder(c.entries, c.entries);
      WriteFolder(Encode(entries));
      Prints().clear();
      program_.screen.Locate(2, 5);
      Sort(budget);
      EXPECT_EQ(ReadFolder(), Encode(ThreadOrder(entries))) << c.entries;
      std::vector<std::string> prints = Prints();
      ASSERT_FALSE(prints.empty());
      std::string count = " " + std::to_string(c.entries) + " ";
      if (c.runs == 0) {
        EXPECT_EQ(prints, std::vector<std::string>{count + std::string(10, ' ')});
        continue;
      }
      EXPECT_EQ(prints.front(), count);
      EXPECT_EQ(std::vector<std::string>(prints.begin() + 1, prints.end()), Markers(c.runs, c.passes)) << c.entries;
      EXPECT_EQ(program_.screen.Column(), 5 + static_cast<int>(count.size()) + 4);
      DiskSortPlan plan = PlanDiskSort(static_cast<uint64_t>(c.entries));
      EXPECT_EQ(plan.runs, static_cast<uint64_t>(c.runs));
      EXPECT_TRUE(WorkFiles().empty()) << c.entries;
      EXPECT_EQ(program_.files.FreeNumber(), 1);
    }
}

// Runs of at most 1000 entries up to eight runs; larger folders in the
// fewest runs of at most 65536 entries.
TEST(PlanDiskSort, RunsAndTheirSize) {
  struct Case {
    uint64_t count, runs, run_size;
  } cases[] = {{1001, 2, 501},     {1999, 2, 1000},    {2000, 4, 501},     {2500, 4, 626},
               {3052, 4, 764},     {4000, 8, 501},     {7999, 8, 1000},    {8000, 2, 4001},
               {100000, 2, 50001}, {131071, 2, 65536}, {131072, 4, 32769}, {1000000, 16, 62501}};
  for (const Case& c : cases) {
    DiskSortPlan plan = PlanDiskSort(c.count);
    EXPECT_EQ(plan.runs, c.runs) << c.count;
    EXPECT_EQ(plan.run_size, c.run_size) << c.count;
  }
}

// Beyond 3052 entries the start keys of the old 8-digit key ran out, and a
// thread longer than 32768 entries ran into the next start key: neither
// changes the order now.
TEST_F(SortFolderTest, LargeFoldersAndLongThreadsKeepThreadOrder) {
  std::vector<FolderEntry> entries;
  for (int i = 0; i < 40000; ++i) {
    entries.push_back(Entry(i, i == 1 || i % 13 == 3 ? "short " + std::to_string(i % 5) : "long thread"));
  }
  for (const SortBudget& budget : BothWays()) {
    WriteFolder(Encode(entries));
    Sort(budget);
    EXPECT_EQ(ReadFolder(), Encode(ThreadOrder(entries))) << budget.memory;
  }
}

// Memory enough for the places but not for all subjects at once: the
// subjects are split into parts, and the output goes out in many windows.
TEST_F(SortFolderTest, SubjectsInPartsAndOutputInWindows) {
  std::vector<FolderEntry> entries;
  for (int i = 0; i < 20000; ++i) {
    entries.push_back(Entry(i, i % 4 == 0 ? "reply " + std::to_string(i / 40) : "subject number " + std::to_string(i)));
  }
  const std::string tail(40, 't');
  for (size_t spare : {size_t{70} << 10, size_t{200} << 10, size_t{1} << 20}) {
    WriteFolder(Encode(entries) + tail);
    SortBudget tight;
    tight.memory = entries.size() * 10 + spare;
    Sort(tight);
    EXPECT_EQ(ReadFolder(), Encode(ThreadOrder(entries)) + tail) << spare;
  }
}

// A folder kept in memory has its subjects split among threads; one read
// twice (too large to keep) has them in one table. Both give the thread
// order, and the same markers.
TEST_F(SortFolderTest, KeptFolderSplitAmongThreadsOrNot) {
  std::vector<FolderEntry> entries;
  for (int i = 0; i < 30000; ++i) {
    entries.push_back(
        Entry(i, i % 3 == 0 ? "thread " + std::to_string(i % 701)
                            : "a subject of its own, long enough to fill the field: " + std::to_string(1000000 + i)));
  }
  SortBudget ample;  // the default: 44 MiB
  SortBudget read_twice;
  read_twice.memory = entries.size() * 79 * 2;
  std::vector<std::string> markers;
  for (const SortBudget& budget : {ample, read_twice}) {
    WriteFolder(Encode(entries));
    Prints().clear();
    Sort(budget);
    EXPECT_EQ(ReadFolder(), Encode(ThreadOrder(entries))) << budget.memory;
    if (markers.empty()) markers = Prints();
    EXPECT_EQ(Prints(), markers) << budget.memory;
  }
}

// Entries without a subject (70 blanks) sort first by subject; the first of
// them starts its own group rather than following an imagined blank entry
// before the file (whose key would clash with the first entry's group).
TEST_F(SortFolderTest, BlankSubjectsFormTheirOwnGroup) {
  std::vector<FolderEntry> entries;
  for (int i = 0; i < 1500; ++i) {
    entries.push_back(Entry(i, i % 3 == 1 ? "" : i % 3 == 0 ? "first" : "thread " + std::to_string(i % 7)));
  }
  for (const SortBudget& budget : BothWays()) {
    WriteFolder(Encode(entries));
    Sort(budget);
    EXPECT_EQ(ReadFolder(), Encode(ThreadOrder(entries))) << budget.memory;
  }
}

TEST_F(SortFolderTest, SortedFolderUnchanged) {
  for (const SortBudget& budget : BothWays())
    for (int n : {600, 1700}) {
      std::string sorted = Encode(ThreadOrder(Folder(n)));
      WriteFolder(sorted);
      dir_.Write("DB/TV010007.SRT", "left by a killed sort");
      uint64_t writes = platform_.CallCount(CallKind::kWrite);
      uint64_t opens = platform_.CallCount(CallKind::kOpen);
      Sort(budget);
      EXPECT_EQ(ReadFolder(), sorted) << n;
      // In memory nothing is written at all, and no work file is made: the
      // folder is the one file opened.
      if (n <= 1000 || budget.memory == SortBudget{}.memory) {
        EXPECT_EQ(platform_.CallCount(CallKind::kWrite), writes);
        EXPECT_EQ(platform_.CallCount(CallKind::kOpen), opens + 1) << n;
      }
      EXPECT_FALSE(dir_.Exists("DB/TV010007.SRT")) << n;
    }
}

TEST_F(SortFolderTest, PartialRecordStaysInPlace) {
  const std::string tail = "PARTIAL-RECORD-BYTES";
  for (const SortBudget& budget : BothWays())
    for (int n : {5, 1500}) {
      std::vector<FolderEntry> entries = Folder(n, 3);
      WriteFolder(Encode(entries) + tail);
      Sort(budget);
      EXPECT_EQ(ReadFolder(), Encode(ThreadOrder(entries)) + tail) << n;
      EXPECT_EQ(Prints().front().substr(0, std::to_string(n).size() + 2), " " + std::to_string(n) + " ");
      Prints().clear();
    }
}

TEST_F(SortFolderTest, NoEntriesNoOutput) {
  // Absent (created empty by the binary open), then a partial record alone.
  Sort();
  EXPECT_EQ(ReadFolder(), "");
  WriteFolder(std::string(78, 'x'));
  Sort();
  EXPECT_EQ(ReadFolder(), std::string(78, 'x'));
  EXPECT_TRUE(Prints().empty());
  EXPECT_EQ(platform_.Transcript(), "");
}

TEST_F(SortFolderTest, InsufficientSpaceLeavesTheFolder) {
  std::vector<FolderEntry> entries = Folder(1200);
  std::string original = Encode(entries) + "tail";
  WriteFolder(original);
  platform_.SetFreeSpace(3 * original.size() - 1);
  Sort();
  EXPECT_EQ(ReadFolder(), original);
  EXPECT_EQ(Prints(), std::vector<std::string>{" 1200 Insufficient Disk space"});
  EXPECT_TRUE(WorkFiles().empty());

  // Exactly three times the length is enough.
  platform_.SetFreeSpace(3 * original.size());
  Sort();
  EXPECT_EQ(ReadFolder(), Encode(ThreadOrder(entries)) + "tail");
}

// A work file that cannot be created, or a sorted file that cannot be
// renamed, ends the sort through the program's handler (failed writes: the
// full-disk loop below): the folder is as it was and the work
// files made so far are gone.
TEST_F(SortFolderTest, WorkFileFailureLeavesTheFolder) {
  struct Case {
    CallKind kind;
    uint64_t n;  // the call of that kind, counted from the sort's start
    int number;
  } cases[] = {
      {CallKind::kOpen, 2, failure::kPermissionDenied},  // open 1 is the folder, 2 the .SRT file
      {CallKind::kOpen, 3, failure::kPermissionDenied},  // the first run
      {CallKind::kOpen, 9, failure::kPermissionDenied},  // a run of the second phase
      {CallKind::kRename, 1, failure::kPermissionDenied},
  };
  std::vector<FolderEntry> entries = Folder(1500);
  std::string original = Encode(entries);
  for (const Case& c : cases) {
    WriteFolder(original);
    platform_.ClearFaults();
    platform_.FailCall(platform_.CallCount(c.kind) + c.n, c.number, false, c.kind);
    try {
      Sort(BothWays()[1]);
      ADD_FAILURE() << "no failure raised at call " << c.n;
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), c.number);
    }
    program_.files.CloseAll();
    EXPECT_EQ(ReadFolder(), original);
    EXPECT_TRUE(WorkFiles().empty());
  }
}

// A full disk at any write, flush or rename of a sort, small or larger
// than a file window, leaves the folder either as it was or sorted, never
// torn, and no work file behind.
TEST_F(SortFolderTest, FullDiskAtAnyStepLeavesTheFolderWhole) {
  for (size_t size : {size_t{600}, size_t{4000}}) {
    std::vector<FolderEntry> entries = Folder(size, 7);
    const std::string original = Encode(entries) + "tail";
    const std::string sorted = Encode(ThreadOrder(entries)) + "tail";
    for (const SortBudget& budget : BothWays())
      for (CallKind kind : {CallKind::kWrite, CallKind::kFlush, CallKind::kRename}) {
        bool completed = false;
        for (uint64_t n = 1; !completed && n < 2000; ++n) {
          WriteFolder(original);
          platform_.ClearFaults();
          platform_.FailCall(platform_.CallCount(kind) + n, failure::kDiskFull, true, kind);
          try {
            Sort(budget);
            completed = true;
          } catch (const Failure& f) {
            EXPECT_EQ(f.number(), failure::kDiskFull);
          }
          program_.files.CloseAllQuietly();
          platform_.ClearFaults();
          const std::string now = ReadFolder();
          EXPECT_TRUE(now == original || now == sorted) << "call " << n;
          EXPECT_EQ(now == sorted, completed) << "call " << n;
          EXPECT_TRUE(WorkFiles().empty()) << "call " << n;
          EXPECT_FALSE(dir_.Exists("DB/TV010007.SRT")) << "call " << n;
        }
        EXPECT_TRUE(completed);
      }
  }
}

// Names another user may have taken in the temporary directory (the names
// the disk sort once used, a directory, a link to a file of theirs) neither
// stop the sort nor get written through.
TEST_F(SortFolderTest, PlantedNamesInTheTemporaryDirectory) {
  dir_.Write("victim", "victim's own bytes");
  dir_.Write("TMP/00000001.000/inside", "");
  dir_.Write("TMP/00000002.000", "someone else's");
  dir_.Symlink("victim", "TMP/00000001.TMP");
  std::vector<FolderEntry> entries = Folder(2500, 9);
  WriteFolder(Encode(entries));
  Sort(BothWays()[1]);
  EXPECT_EQ(ReadFolder(), Encode(ThreadOrder(entries)));
  EXPECT_EQ(dir_.Read("victim"), "victim's own bytes");
  EXPECT_EQ(dir_.Read("TMP/00000002.000"), "someone else's");
  // The planted names are all there still, and nothing of the sort's.
  EXPECT_TRUE(dir_.Exists("TMP/00000001.000/inside"));
  EXPECT_TRUE(dir_.Exists("TMP/00000001.TMP"));
  EXPECT_EQ(dir_.Names("TMP").size(), 4u);
}

}  // namespace
}  // namespace tarvo
