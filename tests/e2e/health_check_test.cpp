// kesta -c as a user runs it: on a database unbatched from real articles,
// healthy and then damaged, and on every database of the corrupt corpus,
// each followed by unbatching and export.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "database/folder_entry.h"
#include "maintenance/corrupt_database.h"
#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

// Runs kesta through Package and judges it by exit status, printed text and the files it leaves.
// The first test unbatches a real batch, checks it, damages two places in the database by hand,
// lets -c repair them and compares the export with the entries that survive. The second takes each
// corpus case through check, recheck, unbatch, export and a last check. Order matters in both: a
// step works on the files that the one before it left.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// The count is taken before the "#! rnews" line is put in front, so it covers headers, blank line
// and body but not that line itself. The "after" article below has 82 bytes of header and blank
// line plus 27 of body, giving "#! rnews 109".
std::string Article(const std::string& groups, const std::string& subject, const std::string& id,
                    const std::string& body) {
  std::string text = "From: someone@example.org\nNewsgroups: " + groups + "\nSubject: " + subject +
                     "\nMessage-ID: " + id + "\n\n" + body;
  return "#! rnews " + std::to_string(text.size()) + "\n" + text;
}

// The search resumes one byte after each match's start, so overlapping matches count: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The closing "K in use." line is required as well, since a run that stopped early would also
// print neither "corrupt" nor "lost bytes".
void ExpectClean(const RunResult& r, const std::string& what) {
  EXPECT_EQ(r.status, 0) << what << "\n" << r.out << r.err;
  EXPECT_EQ(r.out.find("corrupt"), std::string::npos) << what << "\n" << r.out;
  EXPECT_EQ(r.out.find("lost bytes"), std::string::npos) << what << "\n" << r.out;
  EXPECT_NE(r.out.find("K in use.\n"), std::string::npos) << what << "\n" << r.out;
}

class HealthCheckRun : public ::testing::Test {
 protected:
  // Drive C: is mapped to the package directory, so C:\NEWS in the configuration is the NEWS/ that
  // the tests read and write by host path.
  void SetUp() override {
    pkg.env["TARVO_DRIVE_C"] = pkg.dir();
    pkg.Write("TARVO.CFG", Crlf({"home=C:\\NEWS", "tempdir=C:\\TMP", "history=100000"}));
    pkg.Write("TMP/.keep", "");
  }

  Package pkg;
};

TEST_F(HealthCheckRun, RealArticlesCheckedDamagedRepairedAndExported) {
  const std::string batch_xz = SharedData("usenet/20news-unique.rnews.xz");
  if (batch_xz.empty()) GTEST_SKIP() << "shared data absent";
  const std::string command = "xz -dc '" + batch_xz + "' > '" + pkg.Path("batch.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<std::string>& groups = TwentyNewsgroups();
  pkg.Write("NEWS/TV01.SYS", FolderTableBytes(groups));
  RunResult u = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(u.status, 0) << u.out << u.err;

  RunResult healthy = pkg.Run("kesta", {"-c"});
  ExpectClean(healthy, "healthy");
  EXPECT_EQ(healthy.out.substr(0, 17), "No free records\n\n") << healthy.out;
  // The report has one " / " per folder, so this shows that no folder was passed over.
  EXPECT_EQ(Count(healthy.out, " / "), groups.size()) << healthy.out;
  const std::string msg_before = pkg.Read("NEWS/TV01.MSG");
  // The size is in whole K, rounded down as the division here does: 2047 bytes would read 1K.
  EXPECT_EQ(Count(healthy.out, "Tidying up internal free space of 0K, " +
                                   std::to_string(msg_before.size() / 1024) + "K in use.\n"),
            1u)
      << healthy.out;

  // Damage: an entry off its block, a chain that loops.
  std::string first = pkg.Read("NEWS/TV010001.FLD");
  // An entry begins with its message position in four little-endian bytes. Adding 1 leaves the
  // entry present but pointing one byte past the start of a block.
  PutLe32(first.data(), GetLe32(first.data()) + 1);
  pkg.Write("NEWS/TV010001.FLD", first);
  std::string msg = msg_before;
  const std::string second = pkg.Read("NEWS/TV010002.FLD");
  // The fourth entry of the second folder. Only its position is read; the folder file stays as it
  // is and the damage goes into the message file.
  const int32_t looped = GetLe32(second.data() + 3 * FolderEntry::kSize);
  // Positions count from 1, so the block at position p starts at byte p - 1, with its link first.
  // Position 257 would have 257 written at byte 256, making the block its own successor.
  PutLe32(msg.data() + looped - 1, looped);
  pkg.Write("NEWS/TV01.MSG", msg);

  RunResult repair = pkg.Run("kesta", {"-c"});
  EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find(" 1  corrupt\n"), std::string::npos) << repair.out;
  EXPECT_NE(repair.out.find(" lost bytes\n"), std::string::npos) << repair.out;
  // Byte 8 of an entry is its status, and 'Z' marks it dead. Repair marks entries in place, so the
  // damaged ones are still found at their old indexes.
  EXPECT_EQ(pkg.Read("NEWS/TV010001.FLD")[8], 'Z');
  EXPECT_EQ(pkg.Read("NEWS/TV010002.FLD")[3 * FolderEntry::kSize + 8], 'Z');
  ExpectClean(pkg.Run("kesta", {"-c"}), "after the repair");

  // The export writes every message some healthy entry lists, once.
  std::set<int32_t> live;
  // Folder files are numbered from 1. A cross-posted message has the same position in several
  // folders, and the set keeps it once, as the export does.
  for (size_t f = 1; f <= groups.size(); ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "NEWS/TV01%04zu.FLD", f);
    const std::string fld = pkg.Read(name);
    for (size_t at = 0; at + FolderEntry::kSize <= fld.size(); at += FolderEntry::kSize) {
      if (fld[at + 8] != 'Z') live.insert(GetLe32(fld.data() + at));
    }
  }
  RunResult x = pkg.Run("kesta", {"-x"});
  ASSERT_EQ(x.status, 0) << x.out << x.err;
  EXPECT_EQ(Count(pkg.Read("EXPORT.TXT"), "#! rnews 0"), live.size());
}

// Every database of the corrupt corpus, through the programs: -c repairs
// it, a second -c finds nothing, and -u, -x and a last -c work on the
// result.
TEST_F(HealthCheckRun, TheCorruptCorpusIsRepairedAndStaysUsable) {
  for (const corrupt::CorruptCase& c : corrupt::CorruptCorpus()) {
    SCOPED_TRACE(c.name);
    // A package per case keeps one case's files from leaking into the next.
    Package p;
    p.env["TARVO_DRIVE_C"] = p.dir();
    p.Write("TARVO.CFG", Crlf({"home=C:\\NEWS", "tempdir=C:\\TMP", "history=1000"}));
    p.Write("TMP/.keep", "");
    p.Write("NEWS/.keep", "");
    for (const auto& [name, bytes] : c.files) p.Write("NEWS/" + name, bytes);

    RunResult first = p.Run("kesta", {"-c"});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    ExpectClean(p.Run("kesta", {"-c"}), "second -c");

    p.Write("batch.txt", Article("alt.a", "after", "<after@x>", "unbatched after the repair\n") +
                             Article("alt.a,alt.b", "both", "<both@x>", std::string(3000, 'b') + "\n"));
    RunResult u = p.Run("kesta", {"-u", "batch.txt"});
    EXPECT_EQ(u.status, 0) << u.out << u.err;
    RunResult x = p.Run("kesta", {"-x"});
    EXPECT_EQ(x.status, 0) << x.out << x.err;
    // Where the record of alt.a is whole, the new article is filed there.
    const std::string healthy_table = corrupt::HealthyDatabase().files.at("TV01.SYS");
    // This looks at the case's original bytes, not the repaired table. The count comes first
    // because at() throws for a missing name, and a file shorter than the compared range is
    // unequal, so it makes no demand on the export.
    if (c.files.count("TV01.SYS") != 0 && c.files.at("TV01.SYS").compare(0, 66, healthy_table, 0, 66) == 0) {
      EXPECT_NE(p.Read("EXPORT.TXT").find("unbatched after the repair\n"), std::string::npos);
    }
    ExpectClean(p.Run("kesta", {"-c"}), "-c after -u");
  }
}

}  // namespace
}  // namespace tarvo::e2e
