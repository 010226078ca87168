// dorvane and mirkel on spools in a scratch directory: the batches they
// leave, what kesta -u makes of them, bad input and an interrupted run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "database/folder_entry.h"
#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

namespace fs = std::filesystem;

// Builds news spools in a scratch package, runs dorvane or mirkel on them and examines the
// EXPORT.RD they leave. WriteSpool makes an active file and the group files it names, Unbatch
// hands the resulting batch to kesta with a fresh database, and Entries counts what was filed in a
// folder. Snapshots taken before and after a run show whether the spool was changed. The remaining
// tests use damaged input, failed detection, a killed process and a large set of real articles.
const std::string kHeader = "#! rnews 0000000000\n";
// The second article terminator used in the dorvane spools, beside "@@@@END".
const std::string kOnes = "\x01\x01\x01\x01";

// The serial makes the Message-ID unique within a spool. The last body line begins with a single
// @, which must not be taken for the start of a terminator.
std::string Article(const std::string& group, int serial) {
  std::string id = "<" + std::to_string(serial) + "." + group + "@spool.test>";
  return "Path: spool!x\nFrom: x@spool.test\nNewsgroups: " + group + "\nSubject: Article " + std::to_string(serial) +
         "\nMessage-ID: " + id + "\n\nBody of article " + std::to_string(serial) + ".\n@ in a body line\n";
}

// Every regular file under dir with its bytes.
std::map<std::string, std::string> Snapshot(const Package& pkg, const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(pkg.Path(dir))) {
    std::string rel = fs::relative(e.path(), pkg.dir()).string();
    // Directories are recorded too, so one that is created or removed makes two snapshots differ
    // even if no file changed.
    files[rel] = e.is_regular_file() ? pkg.Read(rel) : "<dir>";
  }
  return files;
}

class ExporterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    pkg.env["TARVO_DRIVE_C"] = pkg.dir();
    // Both variables start out empty, so a test that wants detection has to set the one it needs.
    pkg.env["CPPNEWS"] = "";
    pkg.env["SNEWS"] = "";
  }

  // A spool of three groups; in CPPNEWS form the terminators alternate
  // and the last article of rec.arts.books has none. counts: articles per
  // group, in sorted group order.
  void WriteSpool(bool snews, const std::string& active_path, const std::string& base) {
    // The groups are deliberately in a different order from the folder table in Unbatch:
    // rec.arts.books is file 00000001 but folder 3.
    const std::vector<std::pair<std::string, int>> groups = {
        {"rec.arts.books", 4}, {"alt.test", 6}, {"comp.lang.c", 9}};
    std::string active;
    int serial = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
      std::string file = "0000000" + std::to_string(g + 1);
      active += groups[g].first + " " + file + " 0000000010 0000000001 y\n";
      std::string text;
      for (int i = 0; i < groups[g].second; ++i) {
        text += Article(groups[g].first, ++serial);
        bool last = i + 1 == groups[g].second;
        // This leaves article 4 with no terminator in both spool forms. The tests still expect 19
        // messages, so the end of a file has to end an article as well.
        if (last && g == 0) break;  // an unterminated last article
        // The condition is snews or an odd serial, taken together. In a dorvane spool article 5
        // therefore ends in "@@@@END" and article 6 in the four 0x01 bytes.
        text += snews || serial % 2 ? "@@@@END\n" : kOnes + "\n";
      }
      pkg.Write(base + "/" + file, text);
    }
    pkg.Write(active_path, active);
  }

  int Entries(const std::string& fld) { return static_cast<int>(pkg.Read("NEWS/" + fld).size() / FolderEntry::kSize); }

  // kesta -u of EXPORT.RD into a fresh database of the three folders.
  RunResult Unbatch() {
    pkg.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\\r\nhistory=1000\r\n");
    // The table order fixes the folder files: TV010001 is alt.test, TV010002 is comp.lang.c and
    // TV010003 is rec.arts.books, expected to hold 6, 9 and 4 entries.
    pkg.Write("NEWS/TV01.SYS", FolderTableBytes({"alt.test", "comp.lang.c", "rec.arts.books"}));
    return pkg.Run("kesta", {"-u", "EXPORT.RD"});
  }

  Package pkg;
};

TEST_F(ExporterRun, DorvaneRoundTripThroughKesta) {
  WriteSpool(false, "CPP/SPOOL/ACTIVE", "CPP/SPOOL/NEWSBASE");
  // The values differ in case from the directories on disk, and one has spaces around the equals
  // sign and a trailing backslash. Both are relative to the directory that holds the INI file.
  pkg.Write("CPP/CPPNEWS.INI", "[paths]\r\nnewsbase = spool\\newsbase\\\r\nbasedir=spool\r\n");
  // The two trailing spaces have to be ignored for the directory to be found.
  pkg.env["CPPNEWS"] = pkg.Path("CPP") + "  ";
  auto before = Snapshot(pkg, "CPP");
  RunResult r = pkg.Run("dorvane", {});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("CPPNEWS.INI found, CPPNEWS detected.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("File 00000001 => rec.arts.books  4\nFile 00000002 => alt.test  6\n"
                       "File 00000003 => comp.lang.c  9\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Snapshot(pkg, "CPP"), before);
  const std::string batch = pkg.Read("EXPORT.RD");
  EXPECT_EQ(batch.substr(0, kHeader.size() + 6), kHeader + "Path: ");
  // A header stands where each terminator was, so the batch ends in a header with no article
  // behind it.
  EXPECT_EQ(batch.substr(batch.size() - kHeader.size()), kHeader);

  r = Unbatch();
  ASSERT_EQ(r.status, 0) << r.out;
  // The header after the last article starts one empty article: junk.
  EXPECT_NE(r.out.find(" 20 Messages processed. 0 Duplicates. 1 Junked, 0 Killed  ==> 19 NEW messages"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Entries("TV010001.FLD"), 6);
  EXPECT_EQ(Entries("TV010002.FLD"), 9);
  EXPECT_EQ(Entries("TV010003.FLD"), 4);
}

TEST_F(ExporterRun, MirkelRoundTripThroughKesta) {
  WriteSpool(true, "SN/ACTIVE", "SN/NEWSBASE");
  // A finished run has to replace this file; kesta's count of 19 messages below would not come
  // from it.
  pkg.Write("EXPORT.RD", "an older batch");
  auto before = Snapshot(pkg, "SN");
  RunResult r = pkg.Run("mirkel", {"sn/active", "sn/newsbase/"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Snapshot(pkg, "SN"), before);
  const std::string batch = pkg.Read("EXPORT.RD");
  // The batch ends in 20 spaces, exactly the length of a header, where dorvane leaves a header.
  // Kesta therefore counts 19 messages here and not 20.
  EXPECT_EQ(batch.substr(batch.size() - 20), std::string(20, ' '));
  r = Unbatch();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" 19 Messages processed. 0 Duplicates. 0 Junked, 0 Killed  ==> 19 NEW messages"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Entries("TV010001.FLD"), 6);
  EXPECT_EQ(Entries("TV010002.FLD"), 9);
  EXPECT_EQ(Entries("TV010003.FLD"), 4);
}

TEST_F(ExporterRun, RelativePathsFromTheCurrentDirectory) {
  WriteSpool(true, "work/sn/ACTIVE", "work/sn/NEWSBASE");
  fs::create_directories(pkg.Path("work/out"));
  // The third argument is the directory the program runs in. The paths mix both kinds of slash and
  // resolve from work/out, and the batch belongs there rather than beside the spool.
  RunResult r = pkg.Run("mirkel", {"..\\sn\\active", "../sn/newsbase"}, pkg.Path("work/out"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(pkg.Exists("work/out/EXPORT.RD"));
  EXPECT_FALSE(pkg.Exists("work/sn/EXPORT.RD"));
}

// Damaged or hostile spools: a clear end with status 0, 1 or 2, no crash,
// no hang, nothing written in the spool, and EXPORT.RD either complete or
// the old one.
TEST_F(ExporterRun, BadInputNeverCrashesOrTouchesTheSpool) {
  // The fixed seed gives the same bytes on each run, so a failing case can be repeated.
  std::mt19937 rng(5);
  auto random_bytes = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  };
  std::string many;
  // The lines share 50 file names, of which f0 alone exists in the spool; 2,000 of the 100,000
  // lines name it.
  for (int i = 0; i < 100000; ++i) many += "group." + std::to_string(i) + " f" + std::to_string(i % 50) + " 1 1\n";
  std::string at_edges;
  // The first terminator fills bytes 4090 to 4097 and the second 8190 to 8197, so they straddle
  // the offsets 4096 and 8192. A reader working in blocks of 4096 would meet them in two pieces.
  for (size_t at : {4090u, 4092u, 4094u, 4096u, 8190u, 8192u}) at_edges += std::string(at, 'x') + "@@@@END\n";
  struct Case {
    const char* name;
    std::string active;
    std::string group_file;
  } cases[] = {
      {"random ACTIVE", random_bytes(200000), "a@@@@END\n"},
      {"10 MB line", std::string(10 << 20, 'L') + " f0 1\n", "a@@@@END\n"},
      {"NUL bytes", std::string("g\0x f0 1\nh f0\0 1\n", 18), "a@@@@END\n"},
      {"100,000 lines", many, "a@@@@END\nb@@@@END\n"},
      {"one field", "lonely\nalso.lonely 1\n\n   \n", "a@@@@END\n"},
      {"random group file", "g f0 1 1\n", random_bytes(300000)},
      {"only terminators", "g f0 1 1\n", std::string(5000, '\x01') + "@@@@END\n@@@@END\n@@@@END"},
      {"terminators at the edges", "g f0 1 1\n", at_edges},
      {"ends inside a terminator", "g f0 1 1\n", "art\n@@@@END\nlast\n@@@@EN"},
  };
  for (const Case& c : cases) {
    pkg.Write("S/ACTIVE", c.active);
    // Clearing the directory leaves f0 as the one group file, whatever the previous case put
    // there.
    fs::remove_all(pkg.Path("S/NEWSBASE"));
    pkg.Write("S/NEWSBASE/f0", c.group_file);
    auto before = Snapshot(pkg, "S");
    for (const char* program : {"dorvane", "mirkel"}) {
      // The old batch is put back before each program, so a result left by the first cannot pass
      // for the second's.
      pkg.Write("EXPORT.RD", "old");
      auto t0 = std::chrono::steady_clock::now();
      RunResult r = pkg.Run(program, {"s/active", "s/newsbase"});
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << c.name << " " << program << " " << r.status;
      EXPECT_EQ(r.err, "") << c.name;
      // The time is checked after the program has returned, so this catches a slow run and does
      // not stop one that hangs.
      EXPECT_LT(seconds, 30.0) << c.name;
      EXPECT_EQ(Snapshot(pkg, "S"), before) << c.name << " " << program;
      // The old batch, or a whole new one (status 1 then says which
      // newsgroup file could not be read).
      const std::string batch = pkg.Read("EXPORT.RD");
      if (r.status == 0) {
        EXPECT_NE(batch, "old") << c.name;
      }
      // The rfind from position 0 tests for a leading header. Twenty spaces alone are also
      // accepted: the closing blanks with no article before them.
      EXPECT_TRUE(batch == "old" || batch.rfind(kHeader, 0) == 0 || batch == std::string(20, ' ')) << c.name;
    }
  }
}

TEST_F(ExporterRun, DetectionThroughBadVariablesAndIni) {
  std::string ini;
  // All 20,000 settings point to places that do not exist, so a long INI file has to be read
  // through without yielding an active file.
  for (int i = 0; i < 10000; ++i) ini += "NEWSBASE=C:\\NOWHERE\\" + std::to_string(i) + "\r\nBASEDIR=\\NONE\r\n";
  pkg.Write("CPP/CPPNEWS.INI", ini);
  pkg.Write("AFILE", "not a directory");
  struct Case {
    const char* program;
    const char* variable;
    std::string value;
    const char* said;
  } cases[] = {
      {"dorvane", "CPPNEWS", pkg.Path("CPP"), "CPPNEWS.INI found, CPPNEWS detected, but could not identify ACTIVE file\n"},
      {"dorvane", "CPPNEWS", pkg.Path("AFILE"), "CPPNEWS detected, but could not identify ACTIVE file\n"},
      {"mirkel", "SNEWS", pkg.Path("AFILE"), "SNEWS detected, but could not identify ACTIVE file\n"},
      {"mirkel", "SNEWS", pkg.Path("MISSING"), "SNEWS detected, but could not identify ACTIVE file\n"},
  };
  for (const Case& c : cases) {
    pkg.env[c.variable] = c.value;
    RunResult r = pkg.Run(c.program, {});
    // The environment lives as long as the fixture, so the variable is cleared at once; otherwise
    // the next case would run with two variables set.
    pkg.env[c.variable] = "";
    EXPECT_EQ(r.status, 2) << c.program << " " << c.value;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nSyntax:\n"), std::string::npos) << r.out;
    // No case may leave a batch behind, which also means that a file found here in a later case
    // was made by that case.
    EXPECT_FALSE(pkg.Exists("EXPORT.RD"));
  }
}

// A run killed part way leaves the old EXPORT.RD; the next run completes.
TEST_F(ExporterRun, KilledRunLeavesTheOldBatch) {
  // The spool is 256 MiB so that the run lasts long enough to be caught in the middle. Its
  // articles are identical, which makes the size of the result easy to calculate below.
  std::string big;
  while (big.size() < (256u << 20)) big += Article("alt.test", 1) + "@@@@END\n";
  pkg.Write("S/ACTIVE", "alt.test 1 1 1\n");
  pkg.Write("S/NEWSBASE/1", big);
  pkg.Write("EXPORT.RD", "old batch");
  // The program is started by hand because the test needs its process id while it is still
  // running.
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through _exit on failure, so it does not run the test program's exit
    // handlers or flush its copied buffers.
    if (chdir(pkg.dir().c_str()) != 0) _exit(126);
    setenv("TARVO_DIR", pkg.dir().c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::string exe = std::string(TARVO_BIN_DIR) + "/mirkel";
    execl(exe.c_str(), exe.c_str(), "s/active", "s/newsbase", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Kill it once its work file has grown a little.
  for (int i = 0; i < 2000; ++i) {
    std::error_code ec;
    // On an error file_size returns the largest possible value, which would pass the size test;
    // the check of ec keeps a work file that does not exist yet from ending the wait.
    if (fs::file_size(pkg.Path("EXPORT.$01"), ec) > (1u << 20) && !ec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // If the child has already ended, it remains a zombie until waitpid, so the id cannot have
  // passed to another process.
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // A normal exit means the signal came too late and a new batch may be in place, so the check of
  // the old one would prove nothing.
  if (WIFEXITED(status)) GTEST_SKIP() << "the run ended before it could be killed";
  EXPECT_EQ(pkg.Read("EXPORT.RD"), "old batch");
  RunResult r = pkg.Run("mirkel", {"s/active", "s/newsbase"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Each article with its "@@@@END" LF becomes the article and a header.
  const size_t articles = big.size() / (Article("alt.test", 1).size() + 8);
  // Each 8-byte terminator gives way to a 20-byte header, 12 bytes more per article, and one
  // header precedes the first. Blanking the last header does not change the size.
  EXPECT_EQ(pkg.Read("EXPORT.RD").size(), kHeader.size() + big.size() + articles * (kHeader.size() - 8));
}

// The real corpus as a spool, one newsgroup file per group directory:
// kesta -u of the exported batch fills every folder as a batch of the same
// articles does.
TEST_F(ExporterRun, RealArticlesRoundTrip) {
  const std::string tarball = SharedData("usenet/20_newsgroups.tar.xz");
  if (tarball.empty()) GTEST_SKIP() << "shared data absent";
  fs::create_directories(pkg.Path("corpus"));
  ASSERT_EQ(std::system(("tar xJf '" + tarball + "' -C '" + pkg.Path("corpus") + "'").c_str()), 0);
  std::vector<std::string> groups;
  for (const auto& e : fs::directory_iterator(pkg.Path("corpus/20_newsgroups"))) {
    groups.push_back(e.path().filename().string());
  }
  std::sort(groups.begin(), groups.end());
  ASSERT_EQ(groups.size(), 20u);

  // The articles of each group in file order, as text.
  std::vector<std::vector<std::string>> articles(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(pkg.Path("corpus/20_newsgroups/" + groups[g]))) files.push_back(e.path());
    // Directory iteration has no defined order, so the sort makes the spool and the direct batch
    // list the articles in the same sequence.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      articles[g].push_back(pkg.Read(fs::relative(f, pkg.dir()).string()));
    }
  }
  fs::remove_all(pkg.Path("corpus"));

  // What kesta files from the same articles handed to it directly, as a
  // batch in spool order.
  auto unbatch = [&](const std::string& batch_name) {
    // Removing the old database keeps articles from an earlier call from being counted as
    // duplicates in this one.
    fs::remove_all(pkg.Path("NEWS"));
    pkg.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\\r\nhistory=100000\r\n");
    pkg.Write("NEWS/TV01.SYS", FolderTableBytes(groups));
    RunResult r = pkg.Run("kesta", {"-u", batch_name});
    // ASSERT_EQ cannot be used here because it returns no value and this lambda does; a failure is
    // recorded and the counts are still returned.
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<int> entries;
    for (size_t g = 0; g < groups.size(); ++g) {
      char fld[32];
      std::snprintf(fld, sizeof fld, "TV01%04zu.FLD", g + 1);
      entries.push_back(Entries(fld));
    }
    return std::make_pair(r.out, entries);
  };
  std::string direct;
  int total = 0;
  for (const auto& group_articles : articles) {
    for (const std::string& text : group_articles) {
      // These headers give the true size of each article, unlike the zero sizes written by the
      // exporters, so the baseline does not depend on how kesta finds the end of an unsized
      // article.
      direct += "#! rnews " + std::to_string(text.size()) + "\n" + text;
      ++total;
    }
  }
  pkg.Write("direct.txt", direct);
  const std::vector<int> want = unbatch("direct.txt").second;
  // Without this floor, a baseline of empty folders would match equally empty results from the
  // exporters.
  EXPECT_GT(std::accumulate(want.begin(), want.end(), 0), 19000);

  for (bool snews : {false, true}) {
    SCOPED_TRACE(snews ? "mirkel" : "dorvane");
    fs::remove_all(pkg.Path("S"));
    std::string active;
    for (size_t g = 0; g < groups.size(); ++g) {
      std::string file = std::to_string(10000001 + g);
      active += groups[g] + " " + file + " 1 1\r\n";
      std::string text;
      for (size_t i = 0; i < articles[g].size(); ++i) {
        // For dorvane the articles at even indexes end in the 0x01 bytes and CRLF, those at odd
        // indexes in "@@@@END" and LF, so both forms and both line ends occur within a group file.
        text += articles[g][i] + (snews || i % 2 ? "@@@@END\n" : kOnes + "\r\n");
      }
      pkg.Write("S/NEWSBASE/" + file, text);
    }
    pkg.Write("S/ACTIVE", active);
    RunResult r = pkg.Run(snews ? "mirkel" : "dorvane", {"s/active", "s/newsbase"});
    ASSERT_EQ(r.status, 0) << r.out;
    auto [said, entries] = unbatch("EXPORT.RD");
    const int processed = total + (snews ? 0 : 1);  // DORVANE's last header begins an empty article
    EXPECT_NE(said.find(" " + std::to_string(processed) + " Messages processed."), std::string::npos) << said;
    // The counts are compared folder by folder, so an article filed in the wrong group shows even
    // when the total is right.
    EXPECT_EQ(entries, want);
  }
}

}  // namespace
}  // namespace tarvo::e2e
