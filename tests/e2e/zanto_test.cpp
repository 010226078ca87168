// ZANTO as a user runs it: the built program on history files in a scratch
// package directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

// Numbers run from first to first + count - 1, one CR LF line each, so the expected result of a
// trim is just another call: the last 2000 of Ids(1, 5000) are Ids(3001, 2000).
std::string Ids(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "<" + std::to_string(i) + ".zanto@news.example.org>\r\n";
  return text;
}

// The lines of text (LF ends a line, a CR before it goes), as trimming keeps
// them: cut to 50, trailing blanks gone, the last limit of them, CR LF.
std::string Trimmed(const std::string& text, size_t limit) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    std::string line = text.substr(start, end - start);
    // The CR goes before the cut, so it never counts towards the 50. Blanks go after the cut, so a
    // blank that the cut leaves at the end is dropped too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(std::min<size_t>(line.size(), 50));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    // For a last line without LF this gives text.size() + 1, which ends the loop. Text that ends
    // in LF adds no empty line after it.
    start = end + 1;
  }
  std::string out;
  // Sizes are unsigned: with 3 lines and a limit of 10 the subtraction would wrap to a huge index,
  // so short input starts at 0 and is kept whole.
  for (size_t i = lines.size() > limit ? lines.size() - limit : 0; i < lines.size(); ++i) out += lines[i] + "\r\n";
  return out;
}

TEST(ZantoE2E, TrimsInMemoryAndPrintsTheCounts) {
  Package package;
  package.Write("history.txt", Ids(1, 5000));
  // 2000 is the highest limit that the usage text gives to the memory technique.
  RunResult r = package.Run("zanto", {"history.txt", "2000"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "History trimmed from 5000 to 2000\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(package.Read("history.txt"), Ids(3001, 2000));
  EXPECT_FALSE(package.Exists("ZANTO.NEW"));
}

TEST(ZantoE2E, DiskMethodUsesTempAndCleansUp) {
  Package package;
  package.Write("tmp/keep", "");
  package.Write("spool/history", Ids(1, 12000));
  package.env["TEMP"] = package.Path("tmp");
  // A Linux path on the command line, from another working directory.
  RunResult r = package.Run("zanto", {package.Path("spool/history"), "4500"}, package.Path("tmp"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "History trimmed from 12000 to 4500\n");
  // 12000 - 4500 = 7500 entries are dropped, so the first one kept is 7501.
  EXPECT_EQ(package.Read("spool/history"), Ids(7501, 4500));
  EXPECT_FALSE(package.Exists("tmp/ZANTO.TMP"));
  EXPECT_FALSE(package.Exists("spool/ZANTO.NEW"));
}

TEST(ZantoE2E, DefaultLimitAndLineEnds) {
  Package package;
  // Three odd lines follow the 1500 IDs, making 1503: one over 50 characters with a bare LF, one
  // with trailing blanks, one without a line end. With 1000 kept, the first 503 go and all three
  // odd lines stay in the result.
  std::string text = Ids(1, 1500) + std::string(80, 'L') + "\n" + "ends in blanks   \r\n" + "last, no line end";
  package.Write("h", text);
  RunResult r = package.Run("zanto", {"h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "History trimmed from 1503 to 1000\n");
  EXPECT_EQ(package.Read("h"), Trimmed(text, 1000));
}

TEST(ZantoE2E, UsageAndRefusedLimit) {
  Package package;
  RunResult r = package.Run("zanto", {});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "ZANTO filename limit\n"
            "\n"
            "ZANTO will trim a KA9Q history file to the last 'lim' entries. It assumes you\n"
            "have sufficient space in TEMP for a copy of the file. Trimming to 2000 or less\n"
            "will force a memory only technique. 2001+ will use a disk based method.\n"
            "Message-Id values are assumed to be 50 or less bytes in length.\n");
  package.Write("h", Ids(1, 10));
  // The file exists here, so the refusal can only come from the limit, and the content must come
  // through unchanged.
  r = package.Run("zanto", {"h", "-3"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(package.Read("h"), Ids(1, 10));
}

TEST(ZantoE2E, EmptyAndMissingFilesEndSilently) {
  Package package;
  package.Write("empty", "");
  RunResult r = package.Run("zanto", {"empty", "10"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  r = package.Run("zanto", {"missing", "10"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // A missing history is created empty, under the upper-case form of the name given, and the run
  // still counts as a success.
  EXPECT_TRUE(package.Exists("MISSING"));
  EXPECT_EQ(package.Read("MISSING"), "");
}

// text with each work file name ZANT<4 hex digits>. written ZANTxxxx.
std::string AnyWorkName(std::string text) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  // The replacement is as long as the digits it covers, so positions stay valid and the search can
  // go on just past this ZANT.
  for (size_t at = text.find("ZANT"); at != std::string::npos; at = text.find("ZANT", at + 4)) {
    // The length test comes first and keeps at + 8 inside the text. Lower-case digits don't match,
    // so such a name stays as it is and fails the comparison.
    if (at + 9 <= text.size() && hex(text[at + 4]) && hex(text[at + 5]) && hex(text[at + 6]) && hex(text[at + 7]) &&
        text[at + 8] == '.') {
      text.replace(at + 4, 4, "xxxx");
    }
  }
  return text;
}

TEST(ZantoE2E, FailureKeepsTheHistory) {
  Package package;
  package.Write("h", Ids(1, 3000));
  package.env["TEMP"] = package.Path("no/such/dir");
  // 2500 is above 2000, so the run needs its work file in TEMP and must fail before it touches the
  // history.
  RunResult r = package.Run("zanto", {"h", "2500"});
  EXPECT_EQ(r.status, 1);
  // The work file has a name of its own: ZANT and four hex digits.
  std::string dos = "Z:" + package.Path("no/such/dir/ZANTxxxx.TMP");
  // The message shows the path twice, in DOS form and then as the Linux path in brackets; only the
  // DOS copy gets backslashes.
  for (char& c : dos)
    if (c == '/') c = '\\';
  EXPECT_EQ(AnyWorkName(r.out),
            "Error  76\nPath not found: " + dos + " (" + package.Path("no/such/dir/ZANTxxxx.TMP") + ")\n");
  EXPECT_EQ(package.Read("h"), Ids(1, 3000));
  EXPECT_FALSE(package.Exists("ZANTO.NEW"));
}

TEST(ZantoE2E, BundledSampleTrims) {
  const std::string sample = std::string(TARVO_SOURCE_DIR) + "/samples/zanto/history.txt";
  FILE* in = std::fopen(sample.c_str(), "rb");
  // ASSERT leaves the test at once, so fread is never called with a null stream.
  ASSERT_NE(in, nullptr) << sample;
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
  std::fclose(in);
  Package package;
  package.Write("history.txt", text);
  RunResult r = package.Run("zanto", {"history.txt", "100"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(package.Read("history.txt"), Trimmed(text, 100));
}

TEST(ZantoE2E, RealMessageIds) {
  // The message-IDs of real Usenet articles, as a news client's history.
  std::string batch = SharedData("usenet/20news-unique.rnews.xz");
  if (batch.empty()) GTEST_SKIP() << "shared data absent";
  FILE* pipe = popen(("xz -dc '" + batch + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string history;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    // "Message-ID: " is 12 characters long; the rest of the line is kept with its line end.
    if (text.rfind("Message-ID: ", 0) == 0) history += text.substr(12);
  }
  // pclose stands first so that it runs even when the history is empty. Its status is the only
  // sign of a failed xz, whose error output is discarded.
  if (pclose(pipe) != 0 || history.empty()) GTEST_SKIP() << "xz not available";
  // One limit on each side of 2000 covers both methods. Each pass writes the full history into a
  // new package, because a run replaces the file.
  for (const char* limit : {"1500", "15000"}) {
    SCOPED_TRACE(limit);
    Package package;
    package.env["TEMP"] = package.dir();
    package.Write("history", history);
    RunResult r = package.Run("zanto", {"history", limit});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(package.Read("history"), Trimmed(history, std::stoul(limit)));
  }
}

}  // namespace
}  // namespace tarvo::e2e
