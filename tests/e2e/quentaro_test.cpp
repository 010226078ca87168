// QUENTARO as a user runs it: the built program on mail files in a scratch
// package directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

// The articles of a batch read by their counts; empty with a note in
// *error when a count line is malformed or does not add up.
std::vector<std::vector<std::string>> Articles(const std::string& batch, std::string* error) {
  std::vector<std::vector<std::string>> articles;
  size_t at = 0;
  auto line_at = [&](std::string* line) {
    size_t end = batch.find("\r\n", at);
    if (end == std::string::npos) return false;
    *line = batch.substr(at, end - at);
    at = end + 2;
    return true;
  };
  std::string line;
  while (at < batch.size()) {
    if (!line_at(&line) || line.size() != 19 || line.rfind("#! rnews ", 0) != 0) {
      *error = "bad count line at " + std::to_string(at);
      return {};
    }
    uint64_t count = std::stoull(line.substr(9)), got = 0;
    articles.emplace_back();
    while (got < count && line_at(&line)) {
      got += line.size() + 1;
      articles.back().push_back(line);
    }
    if (got != count) {
      *error = "count " + std::to_string(count) + " against " + std::to_string(got);
      return {};
    }
  }
  return articles;
}

// The messages the boundary rule finds, counted on the raw lines: one for
// the start, and one more for each body line that begins with "From " and
// is followed by a line beginning with "Received: " or "Path: ". Headers
// (from the first "From " line, or after a boundary, to the first empty
// line) hold no boundaries. Lines are cut at LF, a final CR dropped.
size_t MessagesByTheBoundaryRule(const std::string& mbox) {
  std::vector<std::string> lines;
  for (size_t start = 0; start <= mbox.size();) {
    size_t lf = mbox.find('\n', start);
    if (lf == std::string::npos) lf = mbox.size();
    std::string line = mbox.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = lf + 1;
  }
  auto begins = [](const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; };
  size_t messages = 1;
  enum { kBeforeFirstFrom, kHeader, kBody } state = kBeforeFirstFrom;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (state == kBeforeFirstFrom) {
      if (begins(lines[i], "From ")) state = kHeader;
    } else if (state == kHeader) {
      if (lines[i].empty()) state = kBody;
    } else if (begins(lines[i], "From ") && i + 1 < lines.size() &&
               (begins(lines[i + 1], "Received: ") || begins(lines[i + 1], "Path: "))) {
      ++messages;
      ++i;
      state = kHeader;
    }
  }
  return messages;
}

TEST(QuentaroE2E, ConvertsAndDeletes) {
  Package package;
  package.Write("groups.txt", "local.mail\r\n");
  package.Write("mail/inbox.txt",
                "From ann@example.org Tue Mar 14 09:12:44 1995\n"
                "Received: from example.org by home\n"
                "Subject: one\n"
                "\n"
                "Hello.\n"
                "From bob@example.org Tue Mar 14 10:00:00 1995\n"
                "Received: from example.org by home\n"
                "Newsgroups: misc.test\n"
                "\n"
                "Bye.\n");
  RunResult r = package.Run("quentaro", {"groups.txt", "mail/*.txt", "batch.txt", "-d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(" to local.mail  2 messages"), std::string::npos) << r.out;
  EXPECT_FALSE(package.Exists("mail/inbox.txt"));
  EXPECT_EQ(package.Read("BATCH.TXT"),
            "#! rnews 0000000126\r\n"
            "From ann@example.org Tue Mar 14 09:12:44 1995\r\n"
            "Received: from example.org by home\r\n"
            "Subject: one\r\n"
            "Newsgroups: local.mail\r\n"
            "\r\n"
            "\r\n"
            "Hello.\r\n"
            "#! rnews 0000000122\r\n"
            "From bob@example.org Tue Mar 14 10:00:00 1995\r\n"
            "Received: from example.org by home\r\n"
            "Newsgroups: local.mail,misc.test\r\n"
            "\r\n"
            "\r\n"
            "Bye.\r\n"
            "\r\n");
}

TEST(QuentaroE2E, UsageAndErrorStatus) {
  Package package;
  RunResult usage = package.Run("quentaro", {"groups.txt", "in.txt"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out.rfind("quentaro newsgroup_file infile outfile [-d]\n", 0), 0u) << usage.out;

  package.Write("groups.txt", "g\n");
  package.Write("in.txt", "From a\nReceived: b\n\nx\n");
  RunResult failed = package.Run("quentaro", {"groups.txt", "in.txt", "nodir/batch.txt", "-d"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.out.find(" A strange error has occurred. Are the filenames valid?\n"), std::string::npos);
  EXPECT_TRUE(package.Exists("in.txt"));
}

// Pipes and directories that a wildcard matches are never read.
TEST(QuentaroE2E, WildcardsOverPipesAndDirectories) {
  Package package;
  package.Write("spool/a.txt", "From a\nReceived: b\n\nx\n");
  package.Write("spool/sub.txt/b.txt", "From b\nReceived: b\n\ny\n");
  ASSERT_EQ(mkfifo(package.Path("spool/pipe.txt").c_str(), 0600), 0);
  package.Write("groups.txt", "g=spool/*.*\n");
  RunResult r = package.Run("quentaro", {"groups.txt", "x", "batch.txt"});
  EXPECT_EQ(r.status, 0);
  std::string error;
  EXPECT_EQ(Articles(package.Read("BATCH.TXT"), &error).size(), 1u) << error;
}

TEST(QuentaroE2E, RealMailboxes) {
  std::string tarball = SharedData("mail/real-mail-samples.tar.xz");
  if (tarball.empty()) GTEST_SKIP() << "shared mail data absent";
  Package package;
  std::string command = "tar xJf '" + tarball + "' -C '" + package.dir() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string mbox_name = "real-mail-samples/real-mail-combined.mbox";
  const std::string mbox = package.Read(mbox_name);
  ASSERT_FALSE(mbox.empty());
  package.Write("groups.txt", "real.mail\n");
  RunResult r = package.Run("quentaro", {"groups.txt", package.Path(mbox_name), "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out;

  std::string error;
  auto articles = Articles(package.Read("BATCH.TXT"), &error);
  ASSERT_EQ(error, "");
  const size_t expected = MessagesByTheBoundaryRule(mbox);
  EXPECT_EQ(articles.size(), expected);
  // Most of the 458 messages have no Received line after their envelope, so
  // they stay inside the article before them.
  EXPECT_LT(expected, 458u);
  EXPECT_NE(r.out.find(std::to_string(expected) + " messages"), std::string::npos) << r.out;
  for (const auto& article : articles) {
    bool newsgroups = false;
    for (const std::string& line : article) newsgroups |= line.rfind("Newsgroups: real.mail", 0) == 0;
    EXPECT_TRUE(newsgroups);
  }
  EXPECT_TRUE(package.Exists(mbox_name));  // no -d
}

}  // namespace
}  // namespace tarvo::e2e
