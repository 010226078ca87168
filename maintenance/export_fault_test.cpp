// A write, flush or rename that fails at any point of an export: the run
// ends with the failure, the database is unchanged byte for byte, and each
// export file is either the old one or the new one whole; no work file is
// left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "maintenance/export_test_fixture.h"

namespace tarvo::export_test {
namespace {

class ExportFaultTest : public ExportFixture {
 protected:
  void SetUp() override {
    // About 4.5 MB of text: several writes of the output buffer. Every
    // third message unread, every tenth in two folders.
    std::vector<FolderSpec> folders = {{"a", {}}, {"b", {}}, {"c", {}}};
    for (int i = 0; i < 1500; ++i) {
      const bool shared = i % 10 == 0;
      const char status = i % 3 == 0 ? 'U' : 'R';
      const int32_t pos =
          messages.Add(TextOf(static_cast<size_t>(2000 + (i * 37) % 2000), static_cast<char>('a' + i % 26)),
                       shared ? 2 : 1, status);
      folders[static_cast<size_t>(i % 3)].entries.push_back({pos, status});
      if (shared) folders[static_cast<size_t>((i + 1) % 3)].entries.push_back({pos, 'U'});
    }
    WriteDatabase(folders);
    database = DatabaseFiles();
  }

  // The outputs of a clean run of the given names.
  std::map<std::string, std::string> CleanOutputs(const std::vector<std::string>& names) {
    for (const char* old : {"EXPORT.TXT", "EXPORT.RD", "EXPORT.URD"}) std::remove((dir / old).c_str());
    for (const auto& name : names) dir.Write(name, "old " + name);
    EXPECT_TRUE(names.size() == 1 ? Run(names[0]) : Run(names[0], names[1]));
    std::map<std::string, std::string> out;
    for (const auto& name : names) out[name] = File(name);
    return out;
  }

  // Runs the export with call n of kind failing; true when it completed.
  bool RunWithFault(const std::vector<std::string>& names, const std::map<std::string, std::string>& fresh,
                    CallKind kind, int number, bool persistent, uint64_t n) {
    SCOPED_TRACE("call " + std::to_string(n) + " failing with " + std::to_string(number) +
                 (persistent ? " from then on" : " once"));
    for (const auto& name : names) dir.Write(name, "old " + name);
    FakePlatform p(dir.path());
    p.SetFreeSpace(uint64_t{1} << 30);
    p.FailCall(n, number, persistent, kind);
    bool completed = false;
    {
      Program program(p);
      try {
        completed = names.size() == 1 ? Export(program, settings, "01", names[0], "")
                                      : Export(program, settings, "01", names[0], names[1]);
        program.files.CloseAll();
      } catch (const Failure& f) {
        EXPECT_EQ(f.number(), number);
        program.files.CloseAllQuietly();
      }
    }
    p.ClearFaults();
    EXPECT_EQ(DatabaseFiles(), database);
    for (const auto& name : names) {
      const std::string now = File(name);
      if (completed) {
        EXPECT_EQ(now, fresh.at(name)) << name;
      } else {
        EXPECT_TRUE(now == "old " + name || now == fresh.at(name)) << name << " is torn";
      }
    }
    std::vector<std::string> expected_files = names;
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(OutputDirectoryFiles(), expected_files);
    return completed;
  }

  std::map<std::string, std::string> database;
};

TEST_F(ExportFaultTest, AFailingWriteFlushOrRenameLeavesOldOrWholeExports) {
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"EXPORT.TXT"}, std::vector<std::string>{"EXPORT.RD", "EXPORT.URD"}}) {
    const auto fresh = CleanOutputs(names);
    ASSERT_GT(fresh.begin()->second.size(), 2u << 20);
    for (CallKind kind : {CallKind::kWrite, CallKind::kFlush, CallKind::kRename}) {
      for (int number : {61, 57}) {
        for (bool persistent : {false, true}) {
          uint64_t n = 1;
          while (!RunWithFault(names, fresh, kind, number, persistent, n) && !HasFailure() && n < 100) ++n;
          ASSERT_FALSE(HasFailure());
          // Each kind of call happens at least once per output.
          EXPECT_GT(n, names.size());
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarvo::export_test
