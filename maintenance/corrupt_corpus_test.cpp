// The health check over the corpus of damaged databases: it repairs each so
// that a second run finds nothing, keeps every message the damage did not
// touch, and leaves a database the export and the expiry work on. The
// expiry, the export and the nntp folders on the damaged databases
// themselves stay inside their files.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/le_bytes.h"
#include "common/program.h"
#include "maintenance/corrupt_database.h"
#include "maintenance/expire.h"
#include "maintenance/export.h"
#include "maintenance/health_check.h"
#include "maintenance/nntp_folders.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace tarvo {
namespace {

using corrupt::CorruptCase;
using corrupt::Files;

class CorruptCorpusTest : public ::testing::Test {
 protected:
  CorruptCorpusTest() {
    settings.database_dir = "C:\\DB\\";
    settings.temp_dir = "C:\\TMP\\";
  }

  void WriteCase(const ScratchDir& dir, const Files& files) {
    dir.Write("DB/.keep", "");
    dir.Write("TMP/.keep", "");
    for (const auto& [name, bytes] : files) dir.Write("DB/" + name, bytes);
  }

  // One health check with a fresh program; its transcript.
  std::string Check(const ScratchDir& dir) {
    FakePlatform platform(dir.path());
    Program program(platform);
    HealthCheck(program, settings, "01");
    program.files.CloseAll();
    return platform.Transcript();
  }

  // The texts of the articles of EXPORT.TXT after a fresh export.
  std::multiset<std::string> ExportedTexts(const ScratchDir& dir) {
    FakePlatform platform(dir.path());
    platform.SetFreeSpace(uint64_t{1} << 30);
    Program program(platform);
    EXPECT_TRUE(Export(program, settings, "01", "EXPORT.TXT", ""));
    program.files.CloseAll();
    const std::string batch = dir.Read("EXPORT.TXT");
    std::multiset<std::string> texts;
    size_t at = 0;
    while (at < batch.size()) {
      const size_t lf = batch.find('\n', at);
      if (batch.compare(at, 10, "#! rnews 0") != 0 || lf == std::string::npos) {
        ADD_FAILURE() << "not a count line at " << at;
        break;
      }
      const size_t count = std::stoul(batch.substr(at + 10, lf - at - 10));
      const std::string article = batch.substr(lf + 1, count);
      texts.insert(article.substr(article.find('\n') + 1));  // after the status line
      at = lf + 1 + count;
    }
    return texts;
  }

  // Runs operation with a fresh program; false when it raised Failure.
  template <typename Operation>
  bool RunOperation(const ScratchDir& dir, Operation operation) {
    FakePlatform platform(dir.path());
    platform.SetFreeSpace(uint64_t{1} << 30);
    Program program(platform);
    try {
      operation(program);
      program.files.CloseAll();
      return true;
    } catch (const Failure&) {
      program.files.CloseAllQuietly();
      return false;
    }
  }

  // Names in the scratch directory's root: the database, the temporary
  // directory and the export file only.
  void ExpectNothingOutside(const ScratchDir& dir, const std::string& name) {
    FakePlatform platform(dir.path());
    std::vector<DirEntry> entries;
    ASSERT_EQ(platform.List("C:\\*.*", kAttrDirectory, &entries), 0);
    for (const DirEntry& e : entries) {
      EXPECT_TRUE(e.name == "DB" || e.name == "TMP" || e.name == "EXPORT.TXT")
          << name << ": " << e.name;
    }
  }

  Settings settings;
};

TEST_F(CorruptCorpusTest, TheCorpusHoldsTheDamageItNames) {
  const std::vector<CorruptCase> corpus = corrupt::CorruptCorpus();
  EXPECT_GE(corpus.size(), 50u);
  const Files healthy = corrupt::HealthyDatabase().files;
  std::set<std::string> names;
  for (const CorruptCase& c : corpus) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_NE(c.files, healthy) << c.name;
  }
}

TEST_F(CorruptCorpusTest, TheHealthyDatabaseIsHealthy) {
  ScratchDir dir;
  const corrupt::SmallDatabase db = corrupt::HealthyDatabase();
  WriteCase(dir, db.files);
  const std::string first = Check(dir);
  EXPECT_EQ(first.find("corrupt"), std::string::npos) << first;
  EXPECT_EQ(first.find("lost bytes"), std::string::npos) << first;
  std::multiset<std::string> expected;
  for (const corrupt::StoredMessage& m : db.messages) expected.insert(m.text);
  EXPECT_EQ(ExportedTexts(dir), expected);
}

TEST_F(CorruptCorpusTest, EveryDamagedDatabaseIsRepairedWithoutLosingHealthyMessages) {
  const corrupt::SmallDatabase healthy = corrupt::HealthyDatabase();
  for (const CorruptCase& c : corrupt::CorruptCorpus()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteCase(dir, c.files);
    Check(dir);
    const std::string second = Check(dir);
    EXPECT_EQ(second.find("corrupt"), std::string::npos) << second;
    EXPECT_EQ(second.find("lost bytes"), std::string::npos) << second;

    const std::multiset<std::string> exported = ExportedTexts(dir);
    for (size_t m = 0; m < healthy.messages.size(); ++m) {
      if (c.may_lose.count(static_cast<int>(m)) != 0) continue;
      // Two folder records naming one file export its messages twice.
      EXPECT_GE(exported.count(healthy.messages[m].text), 1u) << "message " << m;
    }
    // A repaired database stays as it is.
    const std::string third = Check(dir);
    EXPECT_EQ(third, second);

    // The expiry of every entry of alt.a not marked Z frees its messages
    // but keeps those other folders list too (their refCounts were set
    // right), and leaves nothing for the check to repair.
    std::set<int32_t> listed_elsewhere;
    for (const char* other : {"DB/TV010002.FLD", "DB/TV010003.FLD"}) {
      if (!dir.Exists(other)) continue;
      const std::string fld = dir.Read(other);
      for (size_t at = 0; at + 79 <= fld.size(); at += 79) {
        if (fld[at + 8] != 'Z') listed_elsewhere.insert(GetLe32(fld.data() + at));
      }
    }
    if (dir.Exists("DB/TV010001.FLD")) {
      std::string fld = dir.Read("DB/TV010001.FLD");
      for (size_t at = 8; at < fld.size(); at += 79) {
        if (fld[at] != 'Z') fld[at] = 'D';
      }
      dir.Write("DB/TV010001.FLD", fld);
    }
    EXPECT_TRUE(RunOperation(dir, [&](Program& p) { Expire(p, settings, "01"); }));
    const std::string after_expiry = Check(dir);
    EXPECT_EQ(after_expiry.find("corrupt"), std::string::npos) << after_expiry;
    EXPECT_EQ(after_expiry.find("lost bytes"), std::string::npos) << after_expiry;
    const std::multiset<std::string> still = ExportedTexts(dir);
    for (size_t m = 0; m < healthy.messages.size(); ++m) {
      if (c.may_lose.count(static_cast<int>(m)) != 0) continue;
      if (listed_elsewhere.count(healthy.messages[m].blocks[0]) == 0) continue;
      EXPECT_GE(still.count(healthy.messages[m].text), 1u) << "message " << m << " after the expiry";
    }
    ExpectNothingOutside(dir, c.name);
  }
}

TEST_F(CorruptCorpusTest, ExpiryExportAndNntpFoldersOnDamagedDatabasesStayInside) {
  for (const CorruptCase& c : corrupt::CorruptCorpus()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteCase(dir, c.files);
    Settings with_nntp = settings;
    if (c.files.count("NNTP.TXT") != 0) with_nntp.nntpfile = "C:\\DB\\NNTP.TXT";
    with_nntp.expire = 30;
    EXPECT_TRUE(RunOperation(dir, [&](Program& p) { Expire(p, settings, "01"); }));
    EXPECT_TRUE(RunOperation(dir, [&](Program& p) { Export(p, settings, "01", "EXPORT.TXT", ""); }));
    EXPECT_TRUE(RunOperation(dir, [&](Program& p) { NewFoldersFromNntp(p, with_nntp, "01"); }));
    ExpectNothingOutside(dir, c.name);
    // What they leave, the check repairs.
    Check(dir);
    const std::string again = Check(dir);
    EXPECT_EQ(again.find("corrupt"), std::string::npos) << again;
    EXPECT_EQ(again.find("lost bytes"), std::string::npos) << again;
  }
}

}  // namespace
}  // namespace tarvo
