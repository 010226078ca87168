// kesta -e, -eu, -eud and -nntp as built programs: the real corpus expired
// every other day and checked by -c afterwards, and the small runs of the
// other options.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

const std::vector<std::string> kGroups = {
    "alt.atheism",        "comp.graphics",          "comp.os.ms-windows.misc", "comp.sys.ibm.pc.hardware",
    "comp.sys.mac.hardware", "comp.windows.x",      "misc.forsale",            "rec.autos",
    "rec.motorcycles",    "rec.sport.baseball",     "rec.sport.hockey",        "sci.crypt",
    "sci.electronics",    "sci.med",                "sci.space",               "soc.religion.christian",
    "talk.politics.guns", "talk.politics.mideast",  "talk.politics.misc",      "talk.religion.misc"};

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string FolderFile(size_t number) {
  char name[48];
  std::snprintf(name, sizeof name, "NEWS/TV01%04zu.FLD", number);
  return name;
}

// Folders 1 to n of the groups, each expiring after expire days.
std::string Table(const std::vector<std::string>& names, int expire) {
  std::string sys;
  for (size_t i = 0; i < names.size(); ++i) {
    FolderRecord r;
    r.name = names[i];
    char number[24];
    std::snprintf(number, sizeof number, "%04zu", i + 1);
    r.number = number;
    r.expire_days = static_cast<int16_t>(expire);
    sys += r.Encode();
  }
  return sys;
}

void SetUpExpiryPackage(Package& pkg, const std::vector<std::string>& extra = {}) {
  pkg.env["TARVO_DRIVE_C"] = pkg.dir();
  std::vector<std::string> cfg = {"home=C:\\NEWS", "tempdir=C:\\TMP", "history=100000"};
  cfg.insert(cfg.end(), extra.begin(), extra.end());
  pkg.Write("TARVO.CFG", Crlf(cfg));
  pkg.Write("TMP/.keep", "");
}

std::string Name50(const std::string& name) { return name + std::string(50 - name.size(), ' '); }

TEST(ExpireCorpus, EveryOtherDayOfTheTwentyNewsgroups) {
  const std::string corpus = SharedData("usenet/20news-unique.rnews.xz");
  if (corpus.empty()) GTEST_SKIP() << "shared data absent";
  Package pkg;
  SetUpExpiryPackage(pkg);
  pkg.Write("NEWS/TV01.SYS", Table(kGroups, 10));
  ASSERT_EQ(std::system(("xz -dc '" + corpus + "' > '" + pkg.Path("batch.txt") + "'").c_str()), 0);
  RunResult r = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // Every other entry filed 20 days ago; of those, every third kept (K);
  // of the recent ones every fifth deleted (d). The expected folders and
  // report lines follow.
  std::vector<std::string> kept(kGroups.size());
  std::string report;
  std::vector<int> unread(kGroups.size());
  for (size_t f = 0; f < kGroups.size(); ++f) {
    std::string fld = pkg.Read(FolderFile(f + 1));
    ASSERT_GT(fld.size(), 0u);
    int deleted = 0;
    for (size_t e = 0, k = 0; e + FolderEntry::kSize <= fld.size(); e += FolderEntry::kSize, ++k) {
      char* entry = fld.data() + e;
      bool goes = false;
      if (k % 2 == 1) {
        PutLe32(entry + 4, GetLe32(entry + 4) - 20);
        if (k % 3 == 0) entry[8] = 'K';
        goes = entry[8] != 'K';
      } else if (k % 5 == 0) {
        entry[8] = 'd';
        goes = true;
      }
      if (goes) {
        ++deleted;
      } else {
        kept[f].append(entry, FolderEntry::kSize);
        if (entry[8] == 'U') ++unread[f];
      }
    }
    pkg.Write(FolderFile(f + 1), fld);
    report += Name50(kGroups[f]) + " " + std::to_string(deleted) + "  deleted\n";
  }

  r = pkg.Run("kesta", {"-e"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, report);
  const std::string sys = pkg.Read("NEWS/TV01.SYS");
  for (size_t f = 0; f < kGroups.size(); ++f) {
    EXPECT_EQ(pkg.Read(FolderFile(f + 1)), kept[f]) << kGroups[f];
    const FolderRecord record = FolderRecord::DecodeFrom(sys.data() + f * FolderRecord::kSize);
    EXPECT_EQ(record.message_count, static_cast<int32_t>(kept[f].size() / FolderEntry::kSize));
    EXPECT_EQ(record.unread_count, unread[f]);
  }
  EXPECT_FALSE(pkg.Exists("NEWS/TV010001.FLN"));
  EXPECT_FALSE(pkg.Exists("TMP/TV010001.NEW"));

  // What the expiry freed is one bounded chain from freeHead to freeTail
  // that holds no block of a listed message.
  const std::string msg = pkg.Read("NEWS/TV01.MSG");
  std::vector<bool> listed(msg.size() / 256 + 1);
  for (size_t f = 0; f < kGroups.size(); ++f) {
    for (size_t e = 0; e < kept[f].size(); e += FolderEntry::kSize) {
      int32_t at = GetLe32(kept[f].data() + e);
      const int32_t last = GetLe32(msg.data() + at - 1 + 4);
      for (size_t steps = 0; steps < listed.size(); ++steps) {
        listed[static_cast<size_t>(at / 256)] = true;
        if (at == last) break;
        at = GetLe32(msg.data() + at - 1);
      }
    }
  }
  const int32_t tail = GetLe32(msg.data() + 4);
  int32_t at = GetLe32(msg.data());
  size_t free_blocks = 0;
  for (; free_blocks < listed.size(); ++free_blocks) {
    ASSERT_TRUE(at > 256 && at % 256 == 1 && static_cast<size_t>(at) - 1 + 256 <= msg.size()) << at;
    ASSERT_FALSE(listed[static_cast<size_t>(at / 256)]) << "a listed message's block is free: " << at;
    if (at == tail) break;
    at = GetLe32(msg.data() + at - 1);
  }
  EXPECT_EQ(at, tail);
  EXPECT_GT(free_blocks, 10000u);

  // The health check finds no broken entry. (The free list holds more
  // blocks than freeBytes counts: messages whose last block holds no text
  // are freed for their size, one block short, so the check's walk,
  // bounded by freeBytes, stops before freeTail and rebuilds the list.)
  r = pkg.Run("kesta", {"-c"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("  corrupt\n"), std::string::npos) << r.out;  // a folder line's " <n>  corrupt"
  r = pkg.Run("kesta", {"-c"});
  EXPECT_EQ(r.out.find("corrupt"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("lost bytes"), std::string::npos) << r.out;

  // A second expiry removes nothing and leaves every folder as it is.
  r = pkg.Run("kesta", {"-e"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("deleted"), std::string::npos) << r.out;
  for (size_t f = 0; f < kGroups.size(); ++f) EXPECT_EQ(pkg.Read(FolderFile(f + 1)), kept[f]) << kGroups[f];
}

std::string Article(const std::string& group, const std::string& id) {
  const std::string text =
      "From: a@example.org\nNewsgroups: " + group + "\nSubject: s " + id + "\nMessage-ID: " + id + "\n\nbody\n";
  return "#! rnews " + std::to_string(text.size()) + "\n" + text;
}

// -nntp adds the new groups; -eud then expires the deleted entry and files
// the batch into the new folder, and deletes the batch.
TEST(ExpireRuns, NntpThenExpireAndUnbatch) {
  Package pkg;
  SetUpExpiryPackage(pkg, {"nntpfile=C:\\NNTP.LST", "expire=14"});
  pkg.Write("NEWS/TV01.SYS", Table({"alt.old"}, 0));
  pkg.Write("NNTP.LST", "240601 120000\r\n\r\nalt.new\r\nalt.old\r\n");
  RunResult r = pkg.Run("kesta", {"-nntp"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "\nCreating folder set from C:\\NNTP.LST\n\n" + std::string("alt.new") + std::string(33, ' ') +
                       " added (<14)\nalt.old" + std::string(33, ' ') + " OK\n");

  pkg.Write("batch.txt", Article("alt.new", "<1@x>") + Article("alt.old", "<2@x>"));
  ASSERT_EQ(pkg.Run("kesta", {"-u", "batch.txt"}).status, 0);
  std::string old_folder = pkg.Read("NEWS/TV010001.FLD");
  ASSERT_EQ(old_folder.size(), FolderEntry::kSize);
  old_folder[8] = 'D';
  pkg.Write("NEWS/TV010001.FLD", old_folder);

  pkg.Write("batch2.txt", Article("alt.new", "<3@x>"));
  r = pkg.Run("kesta", {"-eud", "batch2.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("alt.old" + std::string(43, ' ') + " 1  deleted\n"), std::string::npos) << r.out;
  EXPECT_FALSE(pkg.Exists("batch2.txt"));
  EXPECT_EQ(pkg.Read("NEWS/TV010001.FLD"), "");
  EXPECT_EQ(pkg.Read("NEWS/TV010002.FLD").size(), 2 * FolderEntry::kSize);
}

}  // namespace
}  // namespace tarvo::e2e
