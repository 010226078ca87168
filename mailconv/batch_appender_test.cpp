#include "mailconv/batch_appender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mailconv/batch_tail.h"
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

// Writes end on multiples of 256 KiB in the file, so inside articles. The
// articles here put such an end inside a count line and between a CR and
// its LF; at every write, what the next run makes of the batch (a torn
// tail cut off, a missing last line end written) is the first articles,
// whole.
TEST(BatchAppender, AWriteEndingInsideAnArticleLeavesWhatTheNextRunMends) {
  constexpr size_t kAlign = 256 * 1024;
  mail_test::MailFixture f;
  int number = f.program.files.Open("C:\\OUT", FileMode::kBinary);
  DosFile& file = f.program.files[number];
  std::vector<std::vector<std::string>> articles;
  // 1: 21 + 2621 * 100 + 19 bytes; 2, from 262140, is short: its count
  // line spans 256 KiB.
  articles.push_back(std::vector<std::string>(2621, std::string(98, 'a')));
  articles.back().push_back(std::string(17, 'b'));
  articles.push_back({std::string(10, 'c')});
  // 3, from 262173: lines of 98, then a last line of 93 whose CR is the
  // last byte before 512 KiB and its LF the first after; 4 is short.
  articles.push_back(std::vector<std::string>(2620, std::string(98, 'd')));
  articles.back().push_back(std::string(93, 'e'));
  articles.push_back({std::string(10, 'f')});
  // Then articles of many sizes, one larger than the buffer.
  for (size_t n : {1, 7, 900, 2, 5000, 13000, 3}) {
    articles.emplace_back();
    for (size_t i = 0; i < n; ++i) articles.back().push_back(std::string(i * 31 % 200, static_cast<char>('e' + i % 9)));
  }
  const std::string whole = mail_test::BatchBytes(articles);
  ASSERT_EQ(mail_test::ArticleBytes(articles[0]).size(), kAlign - 4);
  ASSERT_EQ(mail_test::BatchBytes({articles[0], articles[1], articles[2]}).size(), 2 * kAlign + 1);
  ASSERT_EQ(whole.substr(2 * kAlign - 1, 2), "\r\n");
  std::vector<size_t> ends{0};
  for (const auto& article : articles) ends.push_back(ends.back() + mail_test::ArticleBytes(article).size());

  std::vector<std::string> failures;
  int writes = 0, inside = 0;
  BatchAppender out(file, 0, [&] {
    ++writes;
    // What the next run starts from after a kill at this moment.
    const std::string bytes = f.dir.Read("OUT");
    f.dir.Write("NEXT", bytes);
    int next = f.program.files.Open("C:\\NEXT", FileMode::kBinary);
    DosFile& batch = f.program.files[next];
    TornTail tail = FindTornTail(batch);
    if (tail.torn) batch.Truncate(tail.at);
    std::string mended = batch.ReadAt(0, static_cast<size_t>(batch.Length()));
    f.program.files.Close(next);
    if (!mended.empty() && mended.back() != '\n') mended += "\r\n";
    if (std::find(ends.begin(), ends.end(), bytes.size()) == ends.end()) ++inside;
    if (std::find(ends.begin(), ends.end(), mended.size()) == ends.end() ||
        whole.compare(0, mended.size(), mended) != 0) {
      failures.push_back("write " + std::to_string(writes) + " at " + std::to_string(bytes.size()) +
                         " does not mend to whole articles");
    }
  });
  for (const auto& article : articles) {
    out.StartArticle();
    for (const std::string& line : article) out.Line(line);
    out.FinishArticle();
  }
  out.Flush();
  f.program.files.Close(number);
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_GT(inside, 2);  // the writes did end inside articles
  EXPECT_EQ(f.dir.Read("OUT"), whole);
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
