#include "mailconv/batch_appender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailconv/mail_test_support.h"

namespace tarvo {
namespace {

// Articles of every size, the largest several times the buffer: the batch
// reads back by its counts, and at every write to the file it ends in whole
// articles, or in one torn article whose count promises more than follows.
TEST(BatchAppender, EveryWriteLeavesWholeArticlesOrATornOnePromisingMore) {
  mail_test::MailFixture f;
  int number = f.program.files.Open("C:\\OUT", FileMode::kBinary);
  DosFile& file = f.program.files[number];
  int writes = 0;
  std::vector<std::string> failures;
  BatchAppender out(file, 0, [&] {
    ++writes;
    // What a kill at this moment would leave.
    const std::string bytes = f.dir.Read("OUT");
    const size_t last = bytes.rfind("#! rnews ");
    mail_test::ParsedBatch whole = mail_test::ParseBatch(bytes);
    if (whole.error.empty()) return;
    if (last == std::string::npos || !mail_test::ParseBatch(bytes.substr(0, last)).error.empty()) {
      failures.push_back("not whole before the last count line at write " + std::to_string(writes));
      return;
    }
    // The torn article, measured on the disk's bytes: CR LF counts one.
    const size_t text_at = bytes.find("\r\n", last) + 2;
    const uint64_t promised = std::stoull(bytes.substr(last + 9, 10));
    uint64_t held = bytes.size() - text_at;
    for (size_t at = bytes.find("\r\n", text_at); at != std::string::npos; at = bytes.find("\r\n", at + 2)) --held;
    if (held >= promised) failures.push_back("a torn tail that promises too little");
  });
  std::vector<std::vector<std::string>> articles;
  const size_t sizes[] = {3, 500, 40000, 1, 2000, 7, 120000, 2, 3000, 5};
  for (size_t n : sizes) {
    articles.emplace_back();
    out.StartArticle();
    for (size_t i = 0; i < n; ++i) {
      std::string line(i % 37 * 3, static_cast<char>('a' + i % 26));
      articles.back().push_back(line);
      if (i % 3 == 0) {
        out.Line(line);
      } else {
        out.Lines(line + "\n");
      }
    }
    out.FinishArticle();
  }
  out.Flush();
  f.program.files.Close(number);
  EXPECT_GT(writes, 3);
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(f.dir.Read("OUT"), mail_test::BatchBytes(articles));
}

// A run of many LF lines comes out as CR LF lines, across buffer flushes,
// with lines of every length up to the reader's limit.
TEST(BatchAppender, RunsOfLinesBecomeCrLfLines) {
  mail_test::MailFixture f;
  int number = f.program.files.Open("C:\\OUT", FileMode::kBinary);
  DosFile& file = f.program.files[number];
  BatchAppender out(file, 0);
  std::vector<std::string> lines;
  std::string run;
  for (size_t i = 0; run.size() < 3 * 1024 * 1024; ++i) {
    lines.push_back(std::string(i * 7 % 1025, static_cast<char>('A' + i % 26)));
    run += lines.back() + "\n";
  }
  out.StartArticle();
  out.Lines(run);
  out.FinishArticle();
  out.Flush();
  f.program.files.Close(number);
  EXPECT_EQ(f.dir.Read("OUT"), mail_test::BatchBytes({lines}));
}

}  // namespace
}  // namespace tarvo
