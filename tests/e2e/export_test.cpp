// kesta -x and -xo, and the round trip: a database exported and unbatched
// into an empty package gives the same folders, counts and statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/le_bytes.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

// Drives kesta through a full cycle in scratch packages. A batch of articles is unbatched with -u,
// ReadSome then changes statuses in the folder files and the history so that the export has
// something to preserve, and -x or -xo writes the database out. ExpectRoundTrip feeds that output
// to a second package set up with the same folder list and compares the two. The order matters:
// statuses have to be set after the unbatching and before the export.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

const std::vector<std::string> kTwentyGroups = {
    "alt.atheism",        "comp.graphics",          "comp.os.ms-windows.misc", "comp.sys.ibm.pc.hardware",
    "comp.sys.mac.hardware", "comp.windows.x",      "misc.forsale",            "rec.autos",
    "rec.motorcycles",    "rec.sport.baseball",     "rec.sport.hockey",        "sci.crypt",
    "sci.electronics",    "sci.med",                "sci.space",               "soc.religion.christian",
    "talk.politics.guns", "talk.politics.mideast",  "talk.politics.misc",      "talk.religion.misc"};

// A package whose database is NEWS\ (drive C:) with these folders, empty.
void SetUpPackage(Package& pkg, const std::vector<std::string>& folders) {
  // The configuration names DOS paths, so drive C: has to stand for the package's own directory;
  // C:\NEWS is then the NEWS directory that the helpers read and write.
  pkg.env["TARVO_DRIVE_C"] = pkg.dir();
  pkg.Write("TARVO.CFG", Crlf({"home=C:\\NEWS", "tempdir=C:\\", "history=100000"}));
  pkg.Write("NEWS/TV01.SYS", FolderTableBytes(folders));
}

// Folder numbers start at 1 and follow the order of the folder list, so the third folder is
// NEWS/TV010003.FLD.
std::string FolderFile(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "NEWS/TV01%04d.FLD", number);
  return name;
}

// Marks the messages read or kept as a reader would: entry statuses and
// history bytes, chosen by the message's position so that every listing
// of a cross-posted message agrees.
void ReadSome(const Package& pkg, size_t folders) {
  std::string hst = pkg.Read("NEWS/TV01.HST");
  for (size_t f = 1; f <= folders; ++f) {
    std::string fld = pkg.Read(FolderFile(static_cast<int>(f)));
    for (size_t at = 0; at + FolderEntry::kSize <= fld.size(); at += FolderEntry::kSize) {
      // An entry begins with the 1-based position of its message, in little-endian order. Position
      // 257 is block 1 and position 513 is block 2.
      const int32_t pos = GetLe32(fld.data() + at);
      const size_t block = static_cast<size_t>((pos - 1) / 256);
      // Blocks 1, 2, 3 and 4 get R, K, U and U. The status depends on the position alone, so two
      // folders listing one message write the same value.
      const char status = "URKU"[block % 4];
      fld[at + 8] = status;
      // History byte 0 belongs to block 1. For block 0 the unsigned subtraction wraps to a huge
      // value, which the bound rejects.
      if (block - 1 < hst.size()) hst[block - 1] = status;
    }
    pkg.Write(FolderFile(static_cast<int>(f)), fld);
  }
  pkg.Write("NEWS/TV01.HST", hst);
}

// (subject, status) of every entry of folder f, sorted.
std::vector<std::pair<std::string, char>> Listing(const Package& pkg, int f) {
  std::string fld = pkg.Read(FolderFile(f));
  std::vector<std::pair<std::string, char>> out;
  for (size_t at = 0; at + FolderEntry::kSize <= fld.size(); at += FolderEntry::kSize) {
    FolderEntry e = FolderEntry::DecodeFrom(fld.data() + at);
    out.push_back({e.subject, e.status});
  }
  // Sorting makes the comparison independent of the order in which entries were filed. Repeated
  // pairs stay in the list, so a missing or doubled entry still shows.
  std::sort(out.begin(), out.end());
  return out;
}

// Unbatches each of batches (files of from) into a fresh package of the
// same folders and compares folder table and listings with from's.
void ExpectRoundTrip(const Package& from, const std::vector<std::string>& folders,
                     const std::vector<std::string>& batches) {
  Package to;
  SetUpPackage(to, folders);
  for (const std::string& batch : batches) {
    to.Write(batch, from.Read(batch));
    RunResult r = to.Run("kesta", {"-u", batch});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A message listed in two folders has to be exported once; a second copy in any of the batches
    // would be counted here as a duplicate.
    EXPECT_NE(r.out.find(" 0 Duplicates. 0 Junked, 0 Killed"), std::string::npos) << r.out;
  }
  // The tables are compared byte for byte, which covers the message and unread counts in the
  // folder records.
  EXPECT_EQ(to.Read("NEWS/TV01.SYS"), from.Read("NEWS/TV01.SYS"));
  for (size_t f = 1; f <= folders.size(); ++f) {
    EXPECT_EQ(Listing(to, static_cast<int>(f)), Listing(from, static_cast<int>(f))) << folders[f - 1];
  }
}

std::string Article(const std::string& groups, const std::string& subject, const std::string& id,
                    const std::string& body) {
  std::string text = "From: someone@example.org\nNewsgroups: " + groups + "\nSubject: " + subject +
                     "\nMessage-ID: " + id + "\n\n" + body;
  // The size counts the bytes after the "#! rnews" line, from "From:" to the end of the body.
  return "#! rnews " + std::to_string(text.size()) + "\n" + text;
}

class ExportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpPackage(pkg, folders);
    std::string batch;
    for (int i = 0; i < 600; ++i) {
      std::string groups = folders[static_cast<size_t>(i % 4)];
      // Every seventh article is cross-posted to the next folder, wrapping at the end: article 7
      // goes to rec.arts.books and alt.test. The 600 articles thus name 686 folder listings.
      if (i % 7 == 0) groups += "," + folders[static_cast<size_t>((i + 1) % 4)];
      std::string body;
      // Bodies run from 1 to 90 lines, so messages differ in length; article 7 has 1 + 91 % 90 = 2
      // lines.
      for (int line = 0; line < 1 + (i * 13) % 90; ++line) body += "Line " + std::to_string(line) + " of " + std::to_string(i) + "\n";
      std::string subject = i % 3 ? "Re: Topic " : "Topic ";
      // Subjects repeat within a folder: articles 1 and 121 are both "Re: Topic 1" in comp.lang.c.
      // The Message-ID, made from i, keeps them distinct.
      subject += std::to_string(i % 40);
      std::string id = "<";
      id += std::to_string(i);
      id += "@x>";
      batch += Article(groups, subject, id, body);
    }
    pkg.Write("batch.txt", batch);
    RunResult r = pkg.Run("kesta", {"-u", "batch.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ReadSome(pkg, folders.size());
  }

  // The position in this list gives the folder number used by FolderFile and Listing.
  const std::vector<std::string> folders = {"alt.test", "comp.lang.c", "misc.misc", "rec.arts.books"};
  Package pkg;
};

TEST_F(ExportRun, ExportAndUnbatchGiveTheSameFoldersCountsAndStatuses) {
  RunResult r = pkg.Run("kesta", {"-x", "S=NOWHERE"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The title is 29 spaces and 8 characters, hence the 37.
  EXPECT_EQ(r.out.substr(0, 37), std::string(29, ' ') + "EXPORT\n\n");
  EXPECT_NE(r.out.find("\nalt.test" + std::string(32, ' ') + " Read="), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("NOWHERE"), std::string::npos);
  EXPECT_EQ(pkg.Read("EXPORT.TXT").substr(0, 10), "#! rnews 0");
  ExpectRoundTrip(pkg, folders, {"EXPORT.TXT"});
}

TEST_F(ExportRun, TheTwoFilesOfXoTogetherGiveTheSameDatabase) {
  RunResult r = pkg.Run("kesta", {"-xo"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(pkg.Read("EXPORT.URD").find("Status: Read"), std::string::npos);
  EXPECT_EQ(pkg.Read("EXPORT.RD").find("Status: Unread"), std::string::npos);
  EXPECT_FALSE(pkg.Exists("EXPORT.TXT"));
  // Both files go into one package, so the check for no duplicates also shows that no message was
  // written to both.
  ExpectRoundTrip(pkg, folders, {"EXPORT.RD", "EXPORT.URD"});
}

TEST_F(ExportRun, APlantedLinkAtTheOutputIsReplacedNotWrittenThrough) {
  pkg.Write("victim", "keep me");
  std::filesystem::create_symlink(pkg.Path("victim"), pkg.Path("EXPORT.TXT"));
  RunResult r = pkg.Run("kesta", {"-x"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Writing through the link would change these bytes, while replacing the link leaves them alone
  // and puts a regular file at EXPORT.TXT.
  EXPECT_EQ(pkg.Read("victim"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(pkg.Path("EXPORT.TXT")));
  EXPECT_EQ(pkg.Read("EXPORT.TXT").substr(0, 10), "#! rnews 0");
}

TEST(ExportCorpus, TwentyNewsgroupsRoundTrip) {
  const std::string corpus = SharedData("usenet/20news-unique.rnews.xz");
  if (corpus.empty()) GTEST_SKIP() << "shared data absent";
  Package pkg;
  SetUpPackage(pkg, kTwentyGroups);
  ASSERT_EQ(std::system(("xz -dc '" + corpus + "' > '" + pkg.Path("batch.txt") + "'").c_str()), 0);
  RunResult r = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ReadSome(pkg, kTwentyGroups.size());
  r = pkg.Run("kesta", {"-x"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ExpectRoundTrip(pkg, kTwentyGroups, {"EXPORT.TXT"});
}

}  // namespace
}  // namespace tarvo::e2e
