// kesta's start-up as a user meets it: the usage text, a missing TARVO.CFG,
// the S=name lookup in TARVO.SYS, and damaged package files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

// The package directory as kesta names it: in DOS form on Z:, upper-cased.
std::string DosPackagePath(const Package& pkg, const std::string& name) {
  std::string path = "Z:" + pkg.dir() + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return path;
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::string bytes;
  bytes.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 16);
  }
  return bytes;
}

class KestaStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    pkg.env["TARVO_DRIVE_C"] = pkg.dir();
    pkg.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\\r\n");
    pkg.Write("NEWS/KEEP", "");
  }
  Package pkg;
};

TEST_F(KestaStartup, NoArgumentsPrintTheUsageText) {
  RunResult r = pkg.Run("kesta", {});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.substr(0, 8), "\nUsage:\n");
  EXPECT_NE(r.out.find("\n        -x              ''\n"), std::string::npos);
  EXPECT_NE(r.out.find("-nntp    = add in any folders listed in nntp which are 'new'\n"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST_F(KestaStartup, MixedCaseOptionsAndUnknownOnes) {
  EXPECT_EQ(pkg.Run("kesta", {"-sorted"}).status, 2);
  EXPECT_EQ(pkg.Run("kesta", {"-u"}).status, 2);
  RunResult r = pkg.Run("kesta", {"-e", "S=home"});  // not the usage text: the option is known
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "TVE: NO systems are yet defined. Therefore HOME is invalid.\n");
}

TEST_F(KestaStartup, MissingConfiguration) {
  pkg.Remove("TARVO.CFG");
  RunResult r = pkg.Run("kesta", {});
  EXPECT_EQ(r.status, 1);
  // The package directory is the root of the mapped drive C:.
  EXPECT_EQ(r.out, "Unable to open C:\\TARVO.CFG\n");
  // Unmapped, it is named on Z:, the host root.
  pkg.env.erase("TARVO_DRIVE_C");
  r = pkg.Run("kesta", {"-u", "b", "S=NOWHERE"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Unable to open " + DosPackagePath(pkg, "TARVO.CFG") + "\n");
  EXPECT_FALSE(pkg.Exists("TARVO.SYS"));
}

TEST_F(KestaStartup, UnknownSystem) {
  pkg.Write("TARVO.SYS", SystemRecordBytes("01", "WORK", "Work"));
  RunResult r = pkg.Run("kesta", {"-e", "S=unknown"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "TVE: UNKNOWN is invalid.\n");
  // Without a systems file one is created, empty, and the message says so.
  pkg.Remove("TARVO.SYS");
  r = pkg.Run("kesta", {"S=unknown", "-c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "TVE: NO systems are yet defined. Therefore UNKNOWN is invalid.\n");
  EXPECT_TRUE(pkg.Exists("TARVO.SYS"));
  EXPECT_EQ(pkg.Read("TARVO.SYS"), "");
}

TEST_F(KestaStartup, LowerCaseSystemNameIsFound) {
  pkg.Write("TARVO.SYS", SystemRecordBytes("01", "work", "") + SystemRecordBytes("05", "home", "Home"));
  pkg.Write("NEWS/TV05.SYS", "");
  for (const char* word : {"S=HOME", "S=home"}) {
    RunResult r = pkg.Run("kesta", {"-sort", word});
    EXPECT_EQ(r.status, 0) << word << ": " << r.out;
    EXPECT_EQ(r.out, "") << word;  // an empty table: nothing to sort, nothing said
  }
  // -sort went to system 05: no table of system 01 was made.
  EXPECT_FALSE(pkg.Exists("NEWS/TV01.SYS"));
}

TEST_F(KestaStartup, DamagedSystemsFile) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"random bytes", RandomBytes(5000, 7)},
      {"zero length", ""},
      {"truncated", SystemRecordBytes("05", "HOME", "").substr(0, 30)},
      {"NUL bytes", std::string(500, '\0')},
      {"one long line", std::string(100000, 'H') + "\r\n"},
  };
  for (const Case& c : cases) {
    pkg.Write("TARVO.SYS", c.bytes);
    RunResult r = pkg.Run("kesta", {"-sort", "S=HOME"});
    EXPECT_EQ(r.status, 1) << c.what;
    const bool no_records = c.bytes.size() < 50;
    EXPECT_EQ(r.out, no_records ? "TVE: NO systems are yet defined. Therefore HOME is invalid.\n"
                                : "TVE: HOME is invalid.\n")
        << c.what;
    EXPECT_EQ(pkg.Read("TARVO.SYS"), c.bytes) << c.what << ": the systems file is only read";
  }
}

TEST_F(KestaStartup, DamagedConfiguration) {
  pkg.Write("TARVO.SYS", SystemRecordBytes("01", "HOME", ""));
  const std::string cases[] = {
      RandomBytes(200000, 3),
      std::string(100000, 'x'),
      "history=" + std::string(100000, '9') + "\r\n",
      std::string("\0\0\0=\0\r\nkillfile=\0\r\n", 16),
      "screen=" + RandomBytes(10, 5) + "\r\ncross-post=-999999999\r\nexpire=1e999\r\n",
      "nntpfile=" + std::string(100000, 'n') + "\r\n",
      "",
  };
  for (const std::string& cfg : cases) {
    pkg.Write("TARVO.CFG", cfg);
    // The configuration is read in full, the S= lookup runs after it, and
    // the sort of an empty folder table says nothing. With no usable home=
    // the database directory is NEWS under the current directory.
    pkg.Remove("NEWS/TV01.SYS");
    RunResult r = pkg.Run("kesta", {"-sort", "S=HOME"});
    EXPECT_EQ(r.status, 0) << cfg.substr(0, 40) << ": " << r.out;
    EXPECT_EQ(r.out, "") << cfg.substr(0, 40);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(pkg.Exists("NEWS/TV01.SYS")) << cfg.substr(0, 40);
  }
}

TEST_F(KestaStartup, ArgumentsAreJoinedWithBlanks) {
  // One argument holding blanks counts as the words it holds.
  pkg.Write("TARVO.SYS", SystemRecordBytes("01", "WORK", "") + SystemRecordBytes("02", "HOME", ""));
  RunResult r = pkg.Run("kesta", {"-sort S=home"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(pkg.Exists("NEWS/TV02.SYS"));
}

TEST_F(KestaStartup, BatchPathTypedTheLinuxWay) {
  // An empty folder table: the article is junk, but the batch was read, so
  // -ud deletes it. The path reaches the program upper-cased and in DOS
  // form, and is found whatever the case of the host's names.
  pkg.Write("TARVO.SYS", SystemRecordBytes("01", "home", ""));
  const std::string text = "Newsgroups: alt.test\nSubject: s\nMessage-ID: <1@x>\n\nbody\n";
  pkg.Write("in/Batch.txt", "#! rnews " + std::to_string(text.size()) + "\n" + text);
  RunResult r = pkg.Run("kesta", {"-ud", pkg.Path("in/Batch.txt"), "S=home"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(pkg.Exists("in/Batch.txt")) << r.out;
  // -u keeps it.
  pkg.Write("in/Batch.txt", "#! rnews " + std::to_string(text.size()) + "\n" + text);
  r = pkg.Run("kesta", {"-u", pkg.Path("in/Batch.txt")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(pkg.Exists("in/Batch.txt"));
}

// One writer at a time: a kesta started while another program holds the
// database directory's lock waits for it, then does its work.
TEST_F(KestaStartup, SecondWriterWaitsForTheFirst) {
  pkg.Write("NEWS/TV01.SYS", FolderTableBytes({"alt.test"}));
  const std::string news = pkg.Path("NEWS");
  const auto start = std::chrono::steady_clock::now();
  // flock(1) holds the directory's lock for a second in another process.
  std::thread holder([&] { std::system(("flock -x '" + news + "' sleep 1").c_str()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  RunResult r = pkg.Run("kesta", {"-sort"});
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  holder.join();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_GE(waited, 0.9);
  EXPECT_EQ(pkg.Read("NEWS/TV01.SYS"), FolderTableBytes({"alt.test"}));
}

}  // namespace
}  // namespace tarvo::e2e
