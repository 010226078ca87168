// QUENTARO checked from the outside: its usage text, the exact batch it
// writes for each mail layout, the progress row, the -d flag, and counts
// that add up on every real mail sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

const char kUsage[] =
    "quentaro newsgroup_file infile outfile [-d]\n"
    "  newsgroup_file = The file containing '@";  // the example domain follows

const char kUsageTail[] =
    "'\n"
    "  infile = A file spec of your incomming mail\n"
    "  outfile = batch.txt (file is appended to)\n"
    "  -d = Delete input file when complete\n"
    "\n"
    "Eg:\n"
    "   quentaro inname.txt ..\\..\\*.txt batch.txt\n"
    "   DEL vesk.txt\n";

// The package directory as the programs name it: DOS form on Z:, case kept.
std::string DosDir(const Package& pkg) {
  std::string path = "Z:" + pkg.dir() + "\\";
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

// Checks a batch written by the converter: CR LF line ends only, count
// lines of "#! rnews " and ten digits, each count the sum of (length + 1)
// of the article's lines. Returns the number of articles, or -1.
int CheckedArticles(const std::string& batch, std::string* error) {
  int articles = 0;
  uint64_t expected = 0, got = 0;
  bool open = false;
  for (size_t at = 0; at < batch.size();) {
    size_t end = batch.find("\r\n", at);
    if (end == std::string::npos) {
      *error = "no CR LF at the end";
      return -1;
    }
    std::string line = batch.substr(at, end - at);
    if (line.find('\n') != std::string::npos) {
      *error = "a bare LF inside a line";
      return -1;
    }
    at = end + 2;
    // A line that looks like a count line inside an article is content.
    if (line.rfind("#! rnews ", 0) == 0 && (!open || got == expected)) {
      if (line.size() != 19 || line.find_first_not_of("0123456789", 9) != std::string::npos) {
        *error = "count line " + line;
        return -1;
      }
      expected = std::stoull(line.substr(9));
      got = 0;
      open = true;
      ++articles;
      continue;
    }
    got += line.size() + 1;
  }
  if (open && got != expected) {
    *error = "count " + std::to_string(expected) + " against " + std::to_string(got);
    return -1;
  }
  return articles;
}

TEST(AuditQuentaro, UsageText) {
  Package pkg;
  pkg.Write("groups.txt", "g\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"groups.txt", "in"}, {"groups.txt", "in", "out", "-d", "more"}, {"nothere", "in", "out"}}) {
    RunResult r = pkg.Run("quentaro", args);
    EXPECT_EQ(r.status, 2);
    ASSERT_EQ(r.out.rfind(kUsage, 0), 0u) << r.out;
    const std::string tail = kUsageTail;
    ASSERT_GT(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    // Line 2 ends with the example domain in single quotes, with no blank.
    std::string domain = r.out.substr(std::string(kUsage).size(), r.out.size() - tail.size() - std::string(kUsage).size());
    EXPECT_FALSE(domain.empty());
    EXPECT_EQ(domain.find_first_of(" \n'"), std::string::npos) << domain;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(pkg.Exists("OUT"));
}

TEST(AuditQuentaro, ExactBatchForEachLayout) {
  struct Case {
    const char* what;
    std::string mail;
    std::string batch;
    int messages;
  };
  const Case cases[] = {
      {"mailbox: a From line in a body that no Received or Path line follows stays there",
       "From a@b Mon\nReceived: x\nNewsgroups: a.b\nSubject: s1\n\nbody1\nFrom me not a boundary\nmore\n"
       "From c@d Tue\nPath: y\nSubject: s2\n\nbody2\n",
       "#! rnews 0000000093\r\nFrom a@b Mon\r\nReceived: x\r\nNewsgroups: grp,a.b\r\nSubject: s1\r\n\r\n\r\nbody1\r\n"
       "From me not a boundary\r\nmore\r\n"
       "#! rnews 0000000058\r\nFrom c@d Tue\r\nPath: y\r\nSubject: s2\r\nNewsgroups: grp\r\n\r\n\r\nbody2\r\n\r\n",
       2},
      {"separator layout: three messages and a final separator",
       "\x01\x01\x01\x01\nSubject: one\n\nb1\n\x01\x01\x01\x01\nSubject: two\n\nb2\n\x01\x01\x01\x01\nSubject: three\n\n"
       "b3 long enough to pass twenty two\n\x01\x01\x01\x01\n",
       "#! rnews 0000000068\r\nFrom CPPNEWS \r\nReceived: By Tarvo \r\nSubject: one\r\nNewsgroups: grp\r\n\r\n\r\nb1\r\n"
       "#! rnews 0000000068\r\nFrom CPPNEWS \r\nReceived: By Tarvo \r\nSubject: two\r\nNewsgroups: grp\r\n\r\n\r\nb2\r\n"
       "#! rnews 0000000103\r\nFrom CPPNEWS \r\nReceived: By Tarvo \r\nSubject: three\r\nNewsgroups: grp\r\n\r\n\r\n"
       "b3 long enough to pass twenty two\r\n\r\n\r\n",
       3},
      {"no From line: one article, lines unchanged, no Newsgroups header",
       "no from line here\r\njust text   ",
       "#! rnews 0000000030\r\nno from line here\r\njust text\r\n\r\n\r\n", 1},
  };
  for (const Case& c : cases) {
    Package pkg;
    pkg.Write("groups.txt", "grp\r\n");
    pkg.Write("in.mbx", c.mail);
    pkg.Write("BATCH.TXT", "KEPT\r\n");  // appended to
    RunResult r = pkg.Run("quentaro", {"groups.txt", "in.mbx", "batch.txt"});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, DosDir(pkg) + "in.mbx to grp  " + std::to_string(c.messages) + " messages\n") << c.what;
    EXPECT_EQ(pkg.Read("BATCH.TXT"), "KEPT\r\n" + c.batch) << c.what;
    EXPECT_TRUE(pkg.Exists("in.mbx"));
  }
}

TEST(AuditQuentaro, LongLinesArePieces) {
  Package pkg;
  pkg.Write("groups.txt", "grp\n");
  pkg.Write("in.txt", "From a\nReceived: b\n\n" + std::string(2500, 'L') + "\n");
  ASSERT_EQ(pkg.Run("quentaro", {"groups.txt", "in.txt", "out.txt"}).status, 0);
  const std::string body = std::string(1024, 'L') + "\r\n" + std::string(1024, 'L') + "\r\n" + std::string(452, 'L') + "\r\n";
  const std::string text = "From a\r\nReceived: b\r\nNewsgroups: grp\r\n\r\n\r\n" + body + "\r\n";
  EXPECT_EQ(pkg.Read("OUT.TXT"), "#! rnews 0000002541\r\n" + text);
}

TEST(AuditQuentaro, NewsgroupFileLinesAndTheDeleteFlag) {
  Package pkg;
  const std::string mail = "From a\nReceived: b\nSubject: x\n\nbody\n";
  pkg.Write("default.txt", mail);
  pkg.Write("named.txt", mail);
  pkg.Write("empty.txt", "");
  // A group keeps its blanks; a line of blanks is skipped; "=spec" gives an
  // empty group, and deletes named.txt, which the later lines then miss.
  pkg.Write("groups.txt", "  lead blanks\r\n   \r\n\r\n=named.txt\r\nnamed=named.txt\r\nnamed=named.txt\r\nnone=empty.txt\r\n");
  RunResult r = pkg.Run("quentaro", {"groups.txt", "default.txt", "batch.txt", " -D "});
  EXPECT_EQ(r.status, 0);
  // The last line's file is empty: nothing shown for it, row 1 cleared.
  EXPECT_EQ(r.out, "");
  std::string batch = pkg.Read("BATCH.TXT"), error;
  EXPECT_EQ(CheckedArticles(batch, &error), 2) << error;
  EXPECT_NE(batch.find("\r\nNewsgroups:   lead blanks\r\n"), std::string::npos) << batch;
  EXPECT_NE(batch.find("\r\nNewsgroups: \r\n"), std::string::npos) << batch;  // the empty group
  EXPECT_EQ(batch.find("Newsgroups: named"), std::string::npos) << batch;
  EXPECT_FALSE(pkg.Exists("default.txt"));
  EXPECT_FALSE(pkg.Exists("named.txt"));
  EXPECT_TRUE(pkg.Exists("empty.txt"));  // an empty mail file stays, even with -d

  // Any other fourth word keeps the mail files.
  Package keep;
  keep.Write("groups.txt", "g\r\n");
  keep.Write("m.txt", mail);
  r = keep.Run("quentaro", {"groups.txt", "m.txt", "batch.txt", "-dx"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, DosDir(keep) + "m.txt to g  1 messages\n");
  EXPECT_TRUE(keep.Exists("m.txt"));
}

TEST(AuditQuentaro, EveryRealMailSampleAddsUp) {
  const std::string tarball = SharedData("mail/real-mail-samples.tar.xz");
  if (tarball.empty()) GTEST_SKIP() << "shared mail data absent";
  Package pkg;
  ASSERT_EQ(std::system(("tar xJf '" + tarball + "' -C '" + pkg.dir() + "'").c_str()), 0);
  std::vector<std::string> files;
  std::vector<std::string> dirs = {"real-mail-samples"};
  while (!dirs.empty()) {
    std::string dir = dirs.back();
    dirs.pop_back();
    DIR* d = opendir(pkg.Path(dir).c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (e->d_type == DT_DIR) dirs.push_back(dir + "/" + name);
      else if (e->d_type == DT_REG) files.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  ASSERT_GT(files.size(), 100u);
  pkg.Write("groups.txt", "real.mail\n");
  int total = 0;
  for (const std::string& file : files) {
    pkg.Remove("OUT.TXT");
    RunResult r = pkg.Run("quentaro", {"groups.txt", pkg.Path(file), "out.txt"});
    ASSERT_EQ(r.status, 0) << file;
    std::string error;
    const int articles = CheckedArticles(pkg.Read("OUT.TXT"), &error);
    EXPECT_EQ(error, "") << file;
    if (pkg.Read(file).empty()) {
      EXPECT_EQ(articles, 0) << file;
      continue;
    }
    EXPECT_GE(articles, 1) << file;
    // Row 1 ends with the number of articles.
    std::string shown = r.out;
    for (char& c : shown) c = c == '\n' ? ' ' : c;
    EXPECT_NE(shown.find(" " + std::to_string(articles) + " messages"), std::string::npos) << file << ": " << r.out;
    total += articles;
  }
  EXPECT_GT(total, static_cast<int>(files.size()));
}

}  // namespace
}  // namespace tarvo::e2e
