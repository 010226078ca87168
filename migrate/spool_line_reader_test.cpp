/*
 * Checks line splitting, the cap on kept bytes and the handling of a missing file. Most cases go
 * through ReadAll, which writes the bytes to a scratch file and collects each line until Next
 * returns false.
 */
#include "migrate/spool_line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace tarvo {
namespace {

struct LineReaderFixture : ::testing::Test {
  ScratchDir dir;
  FakePlatform platform{dir.path()};

  std::vector<std::string> ReadAll(const std::string& bytes) {
    dir.Write("ACTIVE", bytes);
    SpoolLineReader reader;
    EXPECT_EQ(reader.Open(platform, "C:\\ACTIVE"), 0);
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(&line)) lines.push_back(line);
    EXPECT_FALSE(reader.Next(&line));  // stays at the end
    return lines;
  }
};

TEST_F(LineReaderFixture, LineEnds) {
  using Lines = std::vector<std::string>;
  // The NUL case passes its length, 6 bytes in and 5 out, because a plain literal would end at the
  // NUL.
  struct Case {
    std::string bytes;
    Lines want;
  } cases[] = {
      {"", {}},
      {"a b c\n", {"a b c"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"last\r", {"last"}},
      {"a\rb\n", {"a\rb"}},
      {std::string("x\0y z\n", 6), {std::string("x\0y z", 5)}},
      {"\n", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.bytes), c.want) << c.bytes;
}

TEST_F(LineReaderFixture, LongLineIsOneLineKeptToItsStart) {
  // Longer than a read chunk and than what is kept, then a short line.
  std::string big(200 * 1024, 'g');
  // A distinct first byte proves that the start of the line is kept and not a later stretch. Of
  // its 204,800 letters 65,536 remain, and the next line must still begin in the right place.
  big[0] = 'G';
  std::vector<std::string> lines = ReadAll(big + "\r\nnext 1 2\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], big.substr(0, SpoolLineReader::kLineKeep));
  EXPECT_EQ(lines[1], "next 1 2");
}

TEST_F(LineReaderFixture, TellsACutLine) {
  // The two lines lie on either side of the cap, 65,536 and 65,537 bytes. The first also fills a
  // whole read chunk, so its LF arrives only with the next one.
  dir.Write("A", std::string(SpoolLineReader::kLineKeep, 'x') + "\n" +
                     std::string(SpoolLineReader::kLineKeep + 1, 'y') + "\n");
  SpoolLineReader reader;
  ASSERT_EQ(reader.Open(platform, "C:\\A"), 0);
  std::string line;
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_FALSE(reader.line_cut());
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_TRUE(reader.line_cut());
  EXPECT_EQ(line.size(), SpoolLineReader::kLineKeep);
}

TEST_F(LineReaderFixture, MissingFileIsReportedAndNotCreated) {
  SpoolLineReader reader;
  EXPECT_EQ(reader.Open(platform, "C:\\ACTIVE"), 53);
  EXPECT_FALSE(dir.Exists("ACTIVE"));
  std::string line;
  // A reader whose open failed behaves like one at the end of its file.
  EXPECT_FALSE(reader.Next(&line));
}

}  // namespace
}  // namespace tarvo
