// kesta -u and -ud on real batches in a scratch package directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

std::string FolderTable(const std::vector<std::string>& names) { return FolderTableBytes(names); }

std::string Article(const std::string& groups, const std::string& subject, const std::string& id,
                    const std::string& body) {
  std::string text = "From: someone@example.org\nNewsgroups: " + groups + "\nSubject: " + subject +
                     "\nMessage-ID: " + id + "\n\n" + body;
  return "#! rnews " + std::to_string(text.size()) + "\n" + text;
}

// A package whose database directory is NEWS\ inside it (drive C:).
class UnbatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    pkg.env["TARVO_DRIVE_C"] = pkg.dir();
    pkg.Write("TARVO.CFG", Crlf({"home=C:\\NEWS", "tempdir=C:\\", "history=100000"}));
    pkg.Write("NEWS/TV01.SYS", FolderTable({"comp.lang.c", "rec.arts.books"}));
  }

  int Entries(const std::string& fld) { return static_cast<int>(pkg.Read("NEWS/" + fld).size() / FolderEntry::kSize); }

  Package pkg;
};

TEST_F(UnbatchRun, UnbatchKeepsTheBatchAndLeavesTheDatabase) {
  std::string batch = Article("comp.lang.c", "Pointers", "<1@x>", "first\n") +
                      Article("comp.lang.c,rec.arts.books", "Re: Pointers", "<2@x>", "second\n") +
                      Article("alt.nowhere", "Lost", "<3@x>", "third\n");
  pkg.Write("batch.txt", batch);
  RunResult r = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(" Unbatching from BATCH.TXT\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Completed:   3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 3 Messages processed. 0 Duplicates. 1 Junked, 0 Killed  ==> 2 NEW messages\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Throughput: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Sorting "), std::string::npos) << r.out;
  EXPECT_EQ(pkg.Read("batch.txt"), batch);
  EXPECT_EQ(Entries("TV010001.FLD"), 2);
  EXPECT_EQ(Entries("TV010002.FLD"), 1);
  for (const char* f : {"TV01.SYS", "TV01.MSG", "TV01.HST", "TV01.IDS"}) {
    EXPECT_TRUE(pkg.Exists(std::string("NEWS/") + f)) << f;
  }
  EXPECT_FALSE(pkg.Exists("NEWS/TV01.NSY"));
  EXPECT_FALSE(pkg.Exists("TVTEMP.IDS"));
  EXPECT_EQ(pkg.Read("NEWS/TV01.IDS"), " <1@x>\r\n <2@x>\r\n <3@x>\r\n");

  // A second run of the same batch finds every article known.
  r = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" 3 Messages processed. 3 Duplicates. 0 Junked, 0 Killed  ==> 0 NEW messages"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Entries("TV010001.FLD"), 2);
}

TEST_F(UnbatchRun, UnbatchAndDeleteRemovesTheBatch) {
  pkg.Write("batch.txt", Article("rec.arts.books", "Novels", "<9@x>", "text\n"));
  RunResult r = pkg.Run("kesta", {"-ud", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" 1 Messages processed."), std::string::npos) << r.out;
  EXPECT_FALSE(pkg.Exists("batch.txt"));
  EXPECT_EQ(Entries("TV010002.FLD"), 1);
}

TEST_F(UnbatchRun, FailedRunKeepsTheBatchEvenWithD) {
  // A database directory on a drive that does not exist: the message file
  // cannot be opened and the program ends through its handler.
  pkg.Write("TARVO.CFG", Crlf({"home=Q:\\NEWS", "history=10"}));
  pkg.Write("batch.txt", Article("rec.arts.books", "Novels", "<9@x>", "text\n"));
  RunResult r = pkg.Run("kesta", {"-ud", "batch.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Error  76\n"), std::string::npos) << r.out;
  EXPECT_TRUE(pkg.Exists("batch.txt")) << r.out;
}

TEST_F(UnbatchRun, SystemNameAndBatchFoundIgnoringCase) {
  pkg.Write("TARVO.SYS", SystemRecordBytes("01", "work", "Work") + SystemRecordBytes("07", "home", "Home"));
  pkg.Write("NEWS/TV07.SYS", FolderTable({"comp.lang.c"}));
  pkg.Write("inbox/batch.txt", Article("comp.lang.c", "Casts", "<5@x>", "body\n"));
  RunResult r = pkg.Run("kesta", {"-u", "batch.txt", "S=home"}, pkg.Path("inbox"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" 1 Messages processed. 0 Duplicates. 0 Junked, 0 Killed  ==> 1 NEW messages"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Entries("TV070001.FLD"), 1);
  EXPECT_FALSE(pkg.Exists("NEWS/TV01.MSG"));
  EXPECT_TRUE(pkg.Exists("inbox/batch.txt"));
}

TEST(UnbatchDemo, BundledSampleFilesNewsAndMail) {
  Package pkg;
  std::string demo = std::string(TARVO_SOURCE_DIR) + "/samples/demo/.";
  ASSERT_EQ(std::system(("cp -r '" + demo + "' '" + pkg.dir() + "/'").c_str()), 0);
  bool has_mail = std::system(("ls '" + pkg.dir() + "'/[Mm][Aa][Ii][Ll]/*.[Tt][Xx][Tt] >/dev/null 2>&1").c_str()) == 0;
  pkg.env["TARVO_DRIVE_C"] = pkg.dir();
  RunResult r = pkg.Run("kesta", {"-u", "batch.txt", "S=home"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // 301 articles of the batch, one of which repeats an earlier one, and the
  // messages of the mailbox, filed into the in-tray folder mail.in (0007).
  int processed = 0, duplicates = 0, junked = 0, killed = 0, fresh = 0;
  size_t at = r.out.find("Completed:");
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string rest = r.out.substr(at);
  for (char& c : rest) c = c == '\n' ? ' ' : c;
  ASSERT_EQ(std::sscanf(rest.c_str(),
                        "Completed: %*d %d Messages processed. %d Duplicates. %d Junked, %d Killed ==> %d NEW",
                        &processed, &duplicates, &junked, &killed, &fresh),
            5)
      << r.out;
  int mail = static_cast<int>(pkg.Read("NEWS/TV010007.FLD").size() / FolderEntry::kSize);
  EXPECT_EQ(processed, 301 + mail);
  EXPECT_EQ(duplicates, 1);
  EXPECT_EQ(junked, 0);
  EXPECT_EQ(killed, 0);
  EXPECT_EQ(fresh, 300 + mail);
  if (has_mail) {
    EXPECT_GT(mail, 0);
  }
  EXPECT_TRUE(pkg.Exists("batch.txt"));
}

TEST(UnbatchCorpus, TwentyNewsgroupsTwice) {
  std::string corpus = SharedData("usenet/20news-unique.rnews.xz");
  if (corpus.empty()) GTEST_SKIP() << "shared data absent";
  Package pkg;
  pkg.env["TARVO_DRIVE_C"] = pkg.dir();
  pkg.Write("TARVO.CFG", Crlf({"home=C:\\NEWS", "tempdir=C:\\", "history=100000"}));
  pkg.Write("NEWS/TV01.SYS",
            FolderTable({"alt.atheism", "comp.graphics", "comp.os.ms-windows.misc", "comp.sys.ibm.pc.hardware",
                         "comp.sys.mac.hardware", "comp.windows.x", "misc.forsale", "rec.autos", "rec.motorcycles",
                         "rec.sport.baseball", "rec.sport.hockey", "sci.crypt", "sci.electronics", "sci.med",
                         "sci.space", "soc.religion.christian", "talk.politics.guns", "talk.politics.mideast",
                         "talk.politics.misc", "talk.religion.misc"}));
  ASSERT_EQ(std::system(("xz -dc '" + corpus + "' > '" + pkg.Path("batch.txt") + "'").c_str()), 0);
  RunResult r = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" 19466 Messages processed. 0 Duplicates."), std::string::npos) << r.out;
  // The disk space set aside ahead of the growing message file is given
  // back at the end: the file holds no more blocks than its bytes need.
  struct stat st {};
  ASSERT_EQ(stat(pkg.Path("NEWS/TV01.MSG").c_str(), &st), 0);
  EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, static_cast<uint64_t>(st.st_size) + 64 * 1024);
  r = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Two articles of the corpus (rec.autos: "$ 80 SVX OIL CHANGE" and "Any
  // info on Merc 300E 2.6") hold a header line of blanks before their
  // Message-ID line. A line of blanks reads as empty and ends the header, so
  // those two carry no message-ID and are never duplicates.
  EXPECT_NE(r.out.find(" 19466 Messages processed. 19464 Duplicates. 0 Junked, 0 Killed  ==> 2 NEW messages\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace tarvo::e2e
