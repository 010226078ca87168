#include "mailconv/batch_appender.h"

#include <gtest/gtest.h>

#include <string>

#include "mailconv/mail_test_support.h"

namespace tarvo {
namespace {

// Overwrites land in the file, in the buffer, or across the two.
TEST(BatchAppender, OverwriteBehindInsideAndAcrossTheBuffer) {
  mail_test::MailFixture f;
  int number = f.program.files.Open("C:\\OUT", FileMode::kBinary);
  DosFile& file = f.program.files[number];
  BatchAppender out(file, 0);
  std::string expected;
  const std::string line(1000, 'a');
  while (expected.size() < 300 * 1024) {  // one buffer has gone to the file
    out.WriteLine(line);
    expected += line + "\r\n";
  }
  ASSERT_EQ(out.end(), expected.size());
  const uint64_t flushed = 256 * 1024 + (1002 - (256 * 1024) % 1002) % 1002;  // first full buffer
  for (uint64_t at : {uint64_t{5}, flushed - 4, uint64_t{expected.size() - 10}}) {
    out.Overwrite(at, "0123456789");
    expected.replace(at, 10, "0123456789");
  }
  out.Flush();
  f.program.files.Close(number);
  EXPECT_EQ(f.dir.Read("OUT"), expected);
}

}  // namespace
}  // namespace tarvo
