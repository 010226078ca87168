#include "import/read_batch_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace tarvo {
namespace {

TEST(IsCountLine, FirstNineBytesWithBlanksAppended) {
  struct Case {
    std::string line;
    bool count_line;
  } cases[] = {
      {"#! rnews 1234", true},
      {"#! rnews 0000000000", true},
      {"#! rnews", true},         // its trailing blank removed on reading
      {"#! rnews ", true},
      {"#! rnews x", true},       // the count is not looked at
      {"#! rnewsx 12", false},
      {"#! RNEWS 12", false},     // exact case
      {"#!rnews 12", false},
      {" #! rnews 12", false},
      {"#! rnew", false},
      {"", false},
      {std::string("#! rnews\0", 9), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCountLine(c.line), c.count_line) << '"' << c.line << '"';
}

// Articles split at count lines the way the unbatcher reads them; a line
// holding the end marker's bytes is an ordinary line.
TEST(ReadBatchLine, ArticlesSplitAtCountLines) {
  ScratchDir dir;
  FakePlatform platform(dir.path());
  std::string marker_line(kEndMarker);
  dir.Write("BATCH.TXT", "#! rnews 10\r\nSubject: a\r\n\r\nbody\r\n#! rnews\n" + marker_line +
                             "\n#! rnews 3\nx\n#! rnews 0 ");
  int handle = -1;
  ASSERT_EQ(platform.Open("C:\\BATCH.TXT", OpenMode::kRead, &handle), 0);
  DosFile file(platform, handle, "BATCH.TXT", 128);
  ReadBatchLine reader;
  reader.Init(file);
  std::vector<std::vector<std::string>> articles;
  std::string line;
  while (reader.Next(kHeaderLineLimit, &line)) {
    if (IsCountLine(line) || articles.empty()) {
      articles.emplace_back();
    } else {
      articles.back().push_back(line);
    }
  }
  EXPECT_EQ(line, std::string(kEndMarker));
  std::vector<std::vector<std::string>> expected = {
      {"Subject: a", "", "body"}, {marker_line}, {"x"}, {}};
  EXPECT_EQ(articles, expected);
  EXPECT_EQ(reader.length(), dir.Read("BATCH.TXT").size());
}

}  // namespace
}  // namespace tarvo
