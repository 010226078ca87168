/*
 * Each test writes its content to a scratch file, reads it back line by line to the end and
 * compares the whole list of lines. Reading goes through NextMailLine, or through ReadMailLine
 * alone where translation is turned off. The fixture also checks the state at the end of each
 * read, so every case covers that too.
 */
#include "mailconv/next_mail_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/failure.h"
#include "mailconv/mail_test_support.h"
#include "mailconv/read_mail_line.h"

namespace tarvo {
namespace {

using mail_test::MailFixture;

class MailLines : public ::testing::Test {
 protected:
  // Every line NextMailLine (or ReadMailLine) returns for content.
  std::vector<std::string> Read(const std::string& content, bool translate = true) {
    fixture_.dir.Write("mail.txt", content);
    int number = fixture_.program.files.Open("C:\\MAIL.TXT", FileMode::kInput);
    DosFile& file = fixture_.program.files[number];
    // Copies are kept because a returned view is valid only until the next call.
    std::vector<std::string> lines;
    std::string_view line;
    if (translate) {
      NextMailLine reader;
      reader.Init(file);
      while (reader.Next(kMailLineLimit, &line)) lines.emplace_back(line);
      // At the end Next returns false with kEndMarker in line, and asking again still returns
      // false.
      EXPECT_EQ(line, kEndMarker);
      EXPECT_FALSE(reader.Next(kMailLineLimit, &line));
    } else {
      ReadMailLine reader;
      reader.Init(file);
      while (reader.Next(kMailLineLimit, &line)) lines.emplace_back(line);
      EXPECT_EQ(reader.unread(), 0u);
    }
    fixture_.program.files.Close(number);
    return lines;
  }

  MailFixture fixture_;
};

TEST_F(MailLines, LongLineComesInPiecesOfTheLimit) {
  std::string long_line;
  // The pieces begin at different letters (1024 % 26 is 10, so the second starts with 'k'), which
  // shows up a repeated or shifted piece.
  for (int i = 0; i < 2500; ++i) long_line += static_cast<char>('a' + i % 26);
  std::vector<std::string> lines = Read(long_line + "\nnext\n", false);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], long_line.substr(0, 1024));
  EXPECT_EQ(lines[1], long_line.substr(1024, 1024));
  EXPECT_EQ(lines[2], long_line.substr(2048));
  EXPECT_EQ(lines[2].size(), 452u);
  EXPECT_EQ(lines[3], "next");
  EXPECT_EQ(lines[4], "");  // after the final line end
}

// Only the return value of Next tells the end, so a line equal to the marker must not stop the
// reading. The last line, "b", has no line end, and therefore no empty line follows it.
TEST_F(MailLines, EndMarkerBytesInTheFileAreALine) {
  std::string marker(kEndMarker);
  EXPECT_EQ(Read("a\n" + marker + "\nb"), (std::vector<std::string>{"a", marker, "b"}));
}

// A separator line opens a message only with at least 22 bytes after it.
TEST_F(MailLines, SeparatorLines) {
  const std::string sep(kMailSeparator);
  // Text around the four control-A bytes is lost in translation: "ab" and "cd" appear in no
  // expected line. A separator at the very end of the file gives one empty line.
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {sep + "\n" + std::string(21, 'x'), {"", std::string(21, 'x')}},
      {sep + "\n" + std::string(22, 'x'), {"From CPPNEWS ", "Received: By Tarvo ", std::string(22, 'x')}},
      {"ab" + sep + "cd\n" + std::string(30, 'y') + "\n",
       {"From CPPNEWS ", "Received: By Tarvo ", std::string(30, 'y'), ""}},
      {"\x01\x01\x01 x\x01\n", {"\x01\x01\x01 x\x01", ""}},  // three in a row are no separator
      {sep, {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.content), c.lines) << c.content.size();

  // Four in a row anywhere in a line; runs of three, however placed, are no separator.
  const std::string after(30, 'z');
  // Offsets 0 to 8 move the four bytes through each position of an eight-byte step and one beyond.
  for (size_t offset = 0; offset < 9; ++offset) {
    std::string line = std::string(offset, 'a') + sep + "b";
    EXPECT_EQ(Read(line + "\n" + after)[0], "From CPPNEWS ") << offset;
    // Eight control-A bytes in runs of 3, 3 and 2 catch a search that merely counts them. The
    // literals are split because b, c and d are hex digits and would otherwise be read as part of
    // the escape before them.
    std::string threes = std::string(offset, 'a') + "\x01\x01\x01" "b" "\x01\x01\x01" "c" "\x01\x01" "d";
    EXPECT_EQ(Read(threes + "\n" + after)[0], threes) << offset;
  }
}

}  // namespace
}  // namespace tarvo
