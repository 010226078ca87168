// VORMA as a user runs it: the built program on a scratch package with a
// CPPNEWS or SNEWS spool beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/datum.h"
#include "common/le_bytes.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "database/message_file_format.h"
#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

namespace fs = std::filesystem;

// Closes an article in a spool file, on a line of its own. The tests mix it freely with kOnes
// inside one file, so a file may switch terminator from one article to the next.
const std::string kEnd = "@@@@END\n";
// The other terminator: four bytes of value 1 and a line end.
const std::string kOnes = "\x01\x01\x01\x01\n";

// The expected bytes of one record of a TV<nn>.SYS file. The number is text of four digits, the
// same digits that end the name of the folder's .FLD file: "0002" of system 02 belongs to
// TV020002.FLD.
std::string Folder(const std::string& name, const std::string& number, int expire, int32_t messages,
                   int32_t unread) {
  FolderRecord r;
  r.name = name;
  r.number = number;
  r.message_count = messages;
  r.unread_count = unread;
  r.expire_days = static_cast<int16_t>(expire);
  return r.Encode();
}

// The expected bytes of one folder entry. Entries carry the day of the run, so the day is worked
// out from the local date here instead of being a constant; tm_mon counts from 0 and tm_year from
// 1900, hence the two additions.
std::string Entry(int32_t pos, char status, const std::string& subject) {
  std::time_t now = std::time(nullptr);
  std::tm local = *std::localtime(&now);
  FolderEntry e;
  e.message_pos = pos;
  e.day_number = DayNumber(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  e.status = status;
  e.subject = subject;
  return e.Encode();
}

// A first block: the head, then the text blank-padded to 242 bytes.
std::string FirstBlock(int32_t next, int32_t last, int32_t size, int16_t refs, const std::string& text) {
  // next is the position of the following block, 0 at the end of the chain; last is the position
  // of the chain's final block, which for a message of one block is the block itself.
  MessageHead h;
  h.next = next;
  h.last = last;
  h.size = size;
  h.ref_count = refs;
  std::string block = h.Encode() + text.substr(0, kFirstBlockText);
  block.resize(kBlockSize, ' ');
  return block;
}

// A continuation block: four bytes of little-endian next position, then text padded with blanks.
// Only the first block of a chain has the full head.
std::string NextBlock(int32_t next, const std::string& text) {
  std::string block(4, '\0');
  PutLe32(block.data(), next);
  block += text.substr(0, kNextBlockText);
  block.resize(kBlockSize, ' ');
  return block;
}

// The block at the front of the message file. Positions count from 1, so with these 256 bytes
// ahead of it the first message starts at 257, the next block at 513, then 769.
std::string EmptyHeaderBlock() { return std::string(kBlockSize, '\0'); }

// Every file under dir, relative name -> bytes.
std::map<std::string, std::string> Tree(const Package& package, const std::string& dir) {
  std::map<std::string, std::string> out;
  const fs::path root = package.Path(dir);
  // A directory that is not there gives an empty map, the same as an empty one.
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    // Directories go in too, under a marker, so comparing two trees also notices an empty
    // directory that was added or removed.
    out[rel] = e.is_regular_file() ? package.Read(dir + "/" + rel) : "<dir>";
  }
  return out;
}

::testing::AssertionResult Has(const std::string& text, const std::string& part) {
  // Returning an AssertionResult lets EXPECT_TRUE print the missing part and the whole text on
  // failure.
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing [" << part << "] in:\n" << text;
}

// TARVO.CFG, TARVO.SYS (HOME 01, WORK 02) and an empty database directory.
void PreparePackage(Package& p) {
  // The expire value here is the one the folders made by a run must carry: the 30 in the expected
  // TV02.SYS records comes from this line.
  p.Write("TARVO.CFG", "home=" + p.Path("NEWS") + "\r\nhistory=500\r\nexpire=30\r\n");
  // The order and numbers matter to the tests: a command line without S= is expected to file into
  // system 01.
  p.Write("TARVO.SYS", SystemRecordBytes("01", "HOME") + SystemRecordBytes("02", "WORK"));
  p.Write("NEWS/.keep", "");
}

// GoogleTest builds a new fixture object for each test, so each starts with a package of its own
// that holds only the prepared files.
class VormaE2E : public ::testing::Test {
 protected:
  VormaE2E() { PreparePackage(package); }
  Package package;
};

// Both terminators, a duplicate across two newsgroup files, Status lines
// in the entries while every history byte reads U, a freed block reused:
// the database files byte for byte.
TEST_F(VormaE2E, SmallSpoolGivesTheseDatabaseFiles) {
  const std::string a = "Newsgroups: comp.lang.c\nSubject: Pointers\nMessage-ID: <a@e2e>\nStatus: R\n\nWhat is it?\n";
  // This article is cross-posted and stands in both newsgroup files, so it is read twice and filed
  // once, into both folders. It has no Status line and so must come out as U.
  const std::string b = "Newsgroups: comp.lang.c,rec.pets\nSubject: Re: Cats and C\nMessage-ID: <b@e2e>\n\nMeow.\n";
  // With the five lines added below, this text is 371 bytes, more than the 242 a first block
  // holds, so it needs a second block.
  std::string c = "Newsgroups: rec.pets\nSubject: Dogs\nMessage-ID: <c@e2e>\nStatus: K\n\n";
  for (int i = 0; i < 5; ++i) c += std::string(60, static_cast<char>('a' + i)) + "\n";
  package.Write("SPOOL/ACTIVE", "comp.lang.c 00000001 0000000002 0000000001 y\n"
                                "rec.pets 00000002 0000000002 0000000001 y\n");
  package.Write("SPOOL/NEWS/00000001", a + kEnd + b + kOnes);
  package.Write("SPOOL/NEWS/00000002", b + kEnd + c + kOnes);
  const auto spool = Tree(package, "SPOOL");

  RunResult r = package.Run("vorma", {package.Path("SPOOL/ACTIVE"), package.Path("SPOOL/NEWS"), "S=work"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The whole output is compared, and only the last newsgroup's line appears in it. Four articles
  // are read: a, b, b again and c; the second b is the duplicate, which leaves three new ones.
  EXPECT_EQ(r.out, " Unbatching rec.pets from 00000002\n\nCompleted:   4\n"
                   " 4 Messages processed. 1 Duplicates. 0 Junked ==> 3 NEW messages\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Tree(package, "SPOOL"), spool);

  // Both folders count two messages because b belongs to each. Both are unread in the counts as
  // well, although a and c have Status lines R and K: those show up only in the folder entries.
  EXPECT_EQ(package.Read("NEWS/TV02.SYS"),
            Folder("comp.lang.c", "0001", 30, 2, 2) + Folder("rec.pets", "0002", 30, 2, 2));
  // Both folders point at the single copy of b at 513, and the subject is stored without its "Re:
  // ".
  EXPECT_EQ(package.Read("NEWS/TV020001.FLD"), Entry(257, 'R', "Pointers") + Entry(513, 'U', "Cats and C"));
  EXPECT_EQ(package.Read("NEWS/TV020002.FLD"), Entry(513, 'U', "Cats and C") + Entry(769, 'K', "Dogs"));
  // The duplicate's block (769) went to the free list and was taken again.
  const int32_t c_size = static_cast<int32_t>(256 + c.size() - kFirstBlockText);
  // The reference count is the number of folders holding the message: 1, 2 and 1. A size counts
  // 256 for a full block before the last, then the text bytes in the last: for c that is 256 + 371
  // - 242 = 385, with 129 bytes in the block at 1025.
  EXPECT_EQ(package.Read("NEWS/TV02.MSG"),
            EmptyHeaderBlock() + FirstBlock(0, 257, static_cast<int32_t>(a.size()), 1, a) +
                FirstBlock(0, 513, static_cast<int32_t>(b.size()), 2, b) + FirstBlock(1025, 1025, c_size, 1, c) +
                NextBlock(0, c.substr(kFirstBlockText)));
  // One status byte for each message filed, blank-padded to 1024 bytes: 3 + 1021.
  EXPECT_EQ(package.Read("NEWS/TV02.HST"), "UUU" + std::string(1021, ' '));
  // Each ID is listed once, in the order of filing, the duplicate adding no second line.
  EXPECT_EQ(package.Read("NEWS/TV02.IDS"), " <a@e2e>\r\n <b@e2e>\r\n <c@e2e>\r\n");
  // S=work was given, so the system HOME must stay untouched.
  EXPECT_FALSE(package.Exists("NEWS/TV01.SYS"));
}

// One command line with its environment and the expected outcome. A leading "@" is replaced in env
// values as well as in args.
struct LineCase {
  const char* name;
  std::vector<std::string> args;      // "@" stands for the package directory
  std::map<std::string, std::string> env;
  int status;
  std::string says;
  std::string system;  // the TV<nn>.SYS that must exist afterwards; empty: none
};

// Separate from VormaE2E because it needs the parameter base class; the test calls PreparePackage
// itself.
class VormaLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(VormaLineTest, CommandLineForms) {
  const LineCase& c = GetParam();
  Package package;
  PreparePackage(package);
  const std::string article = "Newsgroups: alt.test\nSubject: s\nMessage-ID: <1@x>\n\nbody\n";
  package.Write("SPOOL/ACTIVE", "alt.test 1 1 1 y\n");
  package.Write("SPOOL/NEWS/1", article + kEnd);
  package.Write("SPOOL/NEWS/ACTIVE", "alt.test 1 1 1 y\n");  // for a relative ACTIVE path
  package.Write("CPP/CPPNEWS.INI", "[paths]\r\nnewsbase = ..\\spool\\news\\\r\nbasedir=" + package.Path("SPOOL") + "\r\n");
  package.Write("SN/ACTIVE", "alt.test 1 1 1 y\n");
  package.Write("SN/NEWSBASE/1", article + kOnes);
  std::vector<std::string> args;
  // The replacement has to wait until here: the cases are built before the test's package, and so
  // its directory, exists. Only a leading "@" counts, so "@/SN" becomes the package directory
  // followed by "/SN", and "S=WORK" passes unchanged.
  for (const auto& a : c.args) args.push_back(a.empty() || a[0] != '@' ? a : package.dir() + a.substr(1));
  for (const auto& [k, v] : c.env) package.env[k] = v.empty() || v[0] != '@' ? v : package.dir() + v.substr(1);
  const auto spool = Tree(package, "SPOOL");
  RunResult r = package.Run("vorma", args);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_TRUE(Has(r.out, c.says));
  if (!c.system.empty()) {
    EXPECT_TRUE(package.Exists("NEWS/TV" + c.system + ".SYS")) << r.out;
    // The spool holds one article for one group, so folder 0001 must have exactly one entry.
    EXPECT_EQ(package.Read("NEWS/TV" + c.system + "0001.FLD").size(), FolderEntry::kSize);
  } else {
    // A refused command line must end before a message file is created.
    EXPECT_FALSE(package.Exists("NEWS/TV01.MSG"));
  }
  EXPECT_EQ(Tree(package, "SPOOL"), spool);
}

// The texts are matched letter for letter against the output, "idenitfy" included. The cases also
// fix precedence: CPPNEWS wins when SNEWS is set too, and a single path is not enough, so the
// environment decides. Names become part of the test names and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, VormaLineTest,
    ::testing::Values(
        LineCase{"paths_then_system", {"@/SPOOL/ACTIVE", "@/SPOOL/NEWS", "S=WORK"}, {}, 0, "1 NEW messages", "02"},
        LineCase{"system_first_lower_case", {"s=home", "@/spool/active", "@/spool/news/"}, {}, 0, "1 NEW messages", "01"},
        LineCase{"relative_paths", {"ACTIVE", "SPOOL/NEWS"}, {}, 0, "1 NEW messages", "01"},
        LineCase{"cppnews", {"S=HOME"}, {{"CPPNEWS", "@/CPP"}}, 0, "CPPNEWS detected.", "01"},
        LineCase{"cppnews_before_snews", {}, {{"CPPNEWS", "@/CPP/"}, {"SNEWS", "@/SN"}}, 0, "CPPNEWS detected.", "01"},
        LineCase{"snews_one_path_given", {"@/SPOOL/ACTIVE"}, {{"SNEWS", "@/SN"}}, 0, "SNEWS detected.", "01"},
        LineCase{"cppnews_names_a_file", {}, {{"CPPNEWS", "@/CPP/CPPNEWS.INI"}}, 1,
                 "CPPNEWS detected, but could not identify ACTIVE file", ""},
        LineCase{"snews_names_a_file", {}, {{"SNEWS", "@/SN/ACTIVE"}}, 1,
                 "SNEWS detected, but could not identify ACTIVE file", ""},
        LineCase{"nothing_to_go_by", {}, {}, 1, "Cannot idenitfy SNEWS or CPPNEWS", ""},
        LineCase{"unknown_system", {"@/SPOOL/ACTIVE", "@/SPOOL/NEWS", "S=NOBODY"}, {}, 1, "TVE: NOBODY is invalid.", ""},
        LineCase{"missing_active", {"@/SPOOL/NOACTIVE", "@/SPOOL/NEWS"}, {}, 1, "ACTIVE file not found", ""}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Damaged spools: no crash, no hang, nothing written in the spool, a
// message and a status of 0 or 1.
TEST_F(VormaE2E, DamagedSpools) {
  // The fixed seed gives the same bytes on each run, so a failing case can be repeated. The cases
  // draw from one generator in turn: inserting a bytes() call before another changes the later
  // one's data.
  std::mt19937 random(7);
  auto bytes = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  std::string many;
  // Most lines name files that do not exist; F0 to F6 do.
  for (int i = 0; i < 100000; ++i) many += "g" + std::to_string(i % 300) + " F" + std::to_string(i) + " 1 y\n";
  std::string ini;
  for (int i = 0; i < 10000; ++i) ini += i % 2 ? "NEWSBASE=Q:\\NOWHERE\\" + std::to_string(i) + "\r\n" : "junk line\r\n";
  struct Case {
    const char* name;
    std::string active;
    std::string group;
  };
  // The NUL case passes its length because a plain literal would end at the first NUL; 17 takes in
  // the literal's closing NUL as well. The lower-case f0 names the file F0.
  const std::vector<Case> cases = {
      {"random ACTIVE", bytes(20000), "x"},
      {"10 MB line", std::string(10 << 20, 'a') + " f0 1 y\n", "x"},
      {"NUL bytes", std::string("a\0b f0\0 1 y\n\0\0\0\n", 17), "x"},
      {"100000 lines", many, "Newsgroups: g1\n\nx\n" + kEnd},
      {"lines of one field", "alpha\nbeta\ngamma\n", "x"},
      {"random group file", "g f0 1 y\n", bytes(300000)},
      {"only terminators", "g f0 1 y\n", kEnd + kOnes + kEnd + kOnes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A package for each case, so no case meets a database left by the one before.
    Package p;
    PreparePackage(p);
    p.Write("SPOOL/ACTIVE", c.active);
    for (int f = 0; f < 7; ++f) p.Write("SPOOL/NEWS/F" + std::to_string(f), c.group);
    const auto spool = Tree(p, "SPOOL");
    RunResult r = p.Run("vorma", {p.Path("SPOOL/ACTIVE"), p.Path("SPOOL/NEWS")});
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.out.substr(0, 2000);
    EXPECT_TRUE(Has(r.out, "Messages processed.") || Has(r.out, "ACTIVE"));
    EXPECT_EQ(Tree(p, "SPOOL"), spool);
  }
  // CPPNEWS.INI of 10,000 lines naming directories that do not exist.
  Package p;
  PreparePackage(p);
  p.Write("CPP/CPPNEWS.INI", ini);
  p.env["CPPNEWS"] = p.Path("CPP");
  RunResult r = p.Run("vorma", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "CPPNEWS detected, but could not identify ACTIVE file"));
  // The INI file is still the only thing in its directory.
  EXPECT_EQ(Tree(p, "CPP").size(), 1u);
}

// Runs vorma in the package with args and kills it after ms milliseconds
// (or lets it end first).
void RunKilledAfter(const Package& p, const std::vector<std::string>& args, int ms) {
  // Package::Run comes back only with the program's result, so the child is started by hand here
  // to have a pid to kill.
  const std::string exe = std::string(TARVO_BIN_DIR) + "/vorma";
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // The child leaves with _exit so that it does not run the test program's exit handlers or
    // flush its copy of the parent's output buffers.
    if (chdir(p.dir().c_str()) != 0) _exit(126);
    setenv("TARVO_DIR", p.dir().c_str(), 1);
    // argv holds pointers into exe and args, which stay alive up to execv; the null pointer must
    // be the last element.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  usleep(static_cast<useconds_t>(ms) * 1000);
  // If vorma has already ended, the signal does nothing: the pid stays reserved until waitpid
  // collects it. That wait also makes sure the process is gone before the caller reads the
  // database.
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// A kill at any moment leaves folder entries that each point at the whole
// text of an article of their folder; the rerun then completes the
// migration. (Articles filed since the last newsgroup file ended may be
// filed again by the rerun: their IDs are saved with each file's end.)
TEST_F(VormaE2E, KilledRunLeavesAWholeDatabaseAndTheRerunCompletesIt) {
  const std::vector<std::string> groups = {"a", "b", "c", "d", "e", "f"};
  std::string active;
  std::map<int, std::set<std::string>> expected;  // folder number -> texts
  std::string table;
  for (size_t g = 0; g < groups.size(); ++g) {
    // The folder table is written beforehand, so the folder numbers are known wherever the kill
    // falls: group g has number g + 1.
    table += Folder(groups[g], "000" + std::to_string(g + 1), 0, 0, 0);
    std::string file;
    for (int i = 0; i < 1200; ++i) {
      // The offset runs from 1 to 5 with six groups, so an article never crosses into its own
      // group. For g = 5 and i = 7 it is (5 + 1 + 2) % 6 = 2, group "c", folder 3. Only each
      // seventh article uses it.
      const size_t cross = (g + 1 + static_cast<size_t>(i) % 5) % groups.size();
      std::string text = "Newsgroups: " + groups[g] + (i % 7 == 0 ? "," + groups[cross] : "") +
                         "\nSubject: s" + std::to_string(i) + "\nMessage-ID: <" + std::to_string(g) + "." +
                         std::to_string(i) + "@k>\n\n";
      // Bodies of 3 to 22 lines of 61 bytes, so messages range from one block to several and a
      // kill can land in the middle of a chain.
      for (int l = 0; l < 3 + i % 20; ++l) text += std::string(60, static_cast<char>('a' + (i + l) % 26)) + "\n";
      file += text + (i % 2 ? kEnd : kOnes);
      expected[static_cast<int>(g) + 1].insert(text);
      if (i % 7 == 0) expected[static_cast<int>(cross) + 1].insert(text);
    }
    active += groups[g] + " F" + std::to_string(g) + " 1 y\n";
    package.Write("SPOOL/NEWS/F" + std::to_string(g), file);
  }
  package.Write("SPOOL/ACTIVE", active);
  const std::vector<std::string> args = {package.Path("SPOOL/ACTIVE"), package.Path("SPOOL/NEWS")};

  // Checks each entry in all six folders against the expected texts, and with complete also that
  // no text is absent. An ASSERT in here leaves only the lambda; the test itself goes on.
  auto check = [&](bool complete, const std::string& when) {
    SCOPED_TRACE(when);
    const std::string msg = package.Read("NEWS/TV01.MSG");
    for (int f = 1; f <= static_cast<int>(groups.size()); ++f) {
      const std::string fld = package.Read("NEWS/TV01000" + std::to_string(f) + ".FLD");
      std::set<std::string> seen;
      // The bound leaves out a partial entry at the end of the file.
      for (size_t at = 0; at + FolderEntry::kSize <= fld.size(); at += FolderEntry::kSize) {
        const std::string text = MessageChainText(msg, FolderEntry::DecodeFrom(fld.data() + at).message_pos);
        ASSERT_TRUE(expected[f].count(text)) << "folder " << f << " entry " << at / FolderEntry::kSize << ": " << text.substr(0, 120);
        seen.insert(text);
      }
      // Each text in seen was found in expected above, so equal sizes mean equal sets. As seen is
      // a set, an article filed twice by the rerun counts once.
      if (complete) {
        EXPECT_EQ(seen.size(), expected[f].size()) << "folder " << f;
      }
    }
  };
  for (int ms : {5, 20, 60, 150}) {
    const std::string when = "killed after " + std::to_string(ms) + " ms";
    // Each round starts from an empty database; the rerun further down, in contrast, must work on
    // what the killed run left.
    for (const auto& f : fs::directory_iterator(package.Path("NEWS"))) fs::remove(f.path());
    package.Write("NEWS/TV01.SYS", table);
    RunKilledAfter(package, args, ms);
    check(false, when);
    RunResult r = package.Run("vorma", args);
    ASSERT_EQ(r.status, 0) << when << "\n" << r.out;
    check(true, when + ", after the rerun");
  }
}

// The real corpus, one newsgroup file per group with both terminators:
// VORMA files exactly what `kesta -u` files from the same articles as one
// rnews batch (folders, counts, and every entry's subject and text).
TEST(VormaRealData, CorpusMigratesAsKestaUnbatchesIt) {
  const std::string tarball = SharedData("usenet/20_newsgroups.tar.xz");
  if (tarball.empty()) GTEST_SKIP() << "shared data absent";
  Package vorma, kesta;
  for (Package* p : {&vorma, &kesta}) {
    p->Write("TARVO.CFG", "home=" + p->Path("NEWS") + "\r\nhistory=30000\r\n");
    p->Write("NEWS/.keep", "");
  }
  fs::create_directories(vorma.Path("RAW"));
  ASSERT_EQ(std::system(("tar xJf '" + tarball + "' -C '" + vorma.Path("RAW") + "'").c_str()), 0);
  std::vector<std::string> groups;
  for (const auto& e : fs::directory_iterator(vorma.Path("RAW/20_newsgroups"))) groups.push_back(e.path().filename());
  // Directory order is unspecified. Sorting gives ACTIVE and kesta's folder table the same order,
  // which the comparison of folder numbers at the end relies on.
  std::sort(groups.begin(), groups.end());
  ASSERT_EQ(groups.size(), 20u);

  std::string active, batch;
  for (size_t g = 0; g < groups.size(); ++g) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(vorma.Path("RAW/20_newsgroups/" + groups[g]))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::string file;
    for (size_t i = 0; i < names.size(); ++i) {
      std::string text = vorma.Read("RAW/20_newsgroups/" + groups[g] + "/" + names[i]);
      // The terminator must start on a line of its own. The line end is added before the size is
      // taken, so both programs get the same article text.
      if (text.empty() || text.back() != '\n') text += '\n';
      file += text + (i % 2 ? kEnd : kOnes);
      batch += "#! rnews " + std::to_string(text.size()) + "\n" + text;
    }
    char number[32];
    std::snprintf(number, sizeof number, "%08zu", g + 1);
    vorma.Write(std::string("SPOOL/NEWS/") + number, file);
    active += groups[g] + " " + number + " 1 1 y\n";
  }
  // The batch's last line end would give its last article one more empty
  // line: an empty article after it takes that line (and is junked).
  batch += "#! rnews 0\n";
  vorma.Write("SPOOL/ACTIVE", active);
  kesta.Write("BATCH.TXT", batch);
  // kesta is given its folders in advance, while vorma gets no table and has to make them from
  // ACTIVE.
  kesta.Write("NEWS/TV01.SYS", FolderTableBytes(groups));
  fs::remove_all(vorma.Path("RAW"));

  RunResult v = vorma.Run("vorma", {vorma.Path("SPOOL/ACTIVE"), vorma.Path("SPOOL/NEWS")});
  ASSERT_EQ(v.status, 0) << v.out;
  RunResult k = kesta.Run("kesta", {"-u", kesta.Path("BATCH.TXT")});
  ASSERT_EQ(k.status, 0) << k.out;

  // The counts: kesta has the empty article more, processed and junked.
  auto numbers = [](const std::string& out, const std::string& from) {
    // Collects the numbers on the line that contains from: " 4 Messages processed. 1 Duplicates. 0
    // Junked ==> 3 NEW messages" gives 4, 1, 0, 3. Without such a line the result is empty and the
    // size checks below fail with the output shown.
    std::vector<long> n;
    const size_t found = out.find(from);
    if (found == std::string::npos) return n;
    const size_t start = out.rfind('\n', found);
    std::string line = out.substr(start == std::string::npos ? 0 : start + 1);
    line = line.substr(0, line.find('\n'));
    for (size_t at = 0; at < line.size();) {
      if (std::isdigit(static_cast<unsigned char>(line[at]))) {
        size_t end = at;
        // stol sets end to the count of characters it used, which moves the scan past the whole
        // number.
        n.push_back(std::stol(line.substr(at), &end));
        at += end;
      } else {
        ++at;
      }
    }
    return n;
  };
  const auto vn = numbers(v.out, " Messages processed."), kn = numbers(k.out, " Messages processed.");
  ASSERT_EQ(vn.size(), 4u) << v.out;
  // kesta also reports a Killed count, at index 3, so its new messages are at index 4 where vorma
  // has them at 3.
  ASSERT_EQ(kn.size(), 5u) << k.out;
  EXPECT_EQ(vn[0] + 1, kn[0]);                   // processed
  EXPECT_EQ(vn[1], kn[1]);                       // duplicates
  EXPECT_EQ(vn[2] + 1, kn[2]);                   // junked
  EXPECT_EQ(vn[3], kn[4]);                       // new
  EXPECT_GT(vn[1], 0);                           // the cross-posts come again

  const std::string vsys = vorma.Read("NEWS/TV01.SYS"), ksys = kesta.Read("NEWS/TV01.SYS");
  // Equal sizes let one offset walk both tables.
  ASSERT_EQ(vsys.size(), ksys.size());
  const std::string vmsg = vorma.Read("NEWS/TV01.MSG"), kmsg = kesta.Read("NEWS/TV01.MSG");
  for (size_t at = 0; at < vsys.size(); at += FolderRecord::kSize) {
    const FolderRecord vr = FolderRecord::DecodeFrom(vsys.data() + at), kr = FolderRecord::DecodeFrom(ksys.data() + at);
    SCOPED_TRACE(vr.name);
    ASSERT_EQ(vr.name, kr.name);
    ASSERT_EQ(vr.number, kr.number);
    EXPECT_EQ(vr.message_count, kr.message_count);
    // KESTA sorts its folders afterwards: the entries compare as sets.
    auto entries = [](const Package& p, const std::string& msg, const std::string& number) {
      const std::string fld = p.Read("NEWS/TV01" + number + ".FLD");
      std::multiset<std::string> out;
      for (size_t e = 0; e + FolderEntry::kSize <= fld.size(); e += FolderEntry::kSize) {
        const FolderEntry entry = FolderEntry::DecodeFrom(fld.data() + e);
        // The position itself is left out, since the two message files need not be laid out alike;
        // each is followed through its own file to the text. The multiset keeps repeated entries,
        // so a message filed twice on one side would show.
        out.insert(entry.subject + '\n' + MessageChainText(msg, entry.message_pos));
      }
      return out;
    };
    // Comparing inside EXPECT_TRUE keeps a failure from printing the full text of both folders;
    // the trace names the folder.
    EXPECT_TRUE(entries(vorma, vmsg, vr.number) == entries(kesta, kmsg, kr.number));
  }
}

}  // namespace
}  // namespace tarvo::e2e
