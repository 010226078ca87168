#include "mailconv/batch_appender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // Patches every few bytes around the first flush, wherever it fell,
  // then one near the start and one at the end.
  std::vector<uint64_t> offsets{5, expected.size() - 10};
  for (uint64_t at = 250 * 1024; at < 270 * 1024; at += 7) offsets.push_back(at);
  for (uint64_t at : offsets) {
    out.Overwrite(at, "0123456789");
    expected.replace(at, 10, "0123456789");
  }
  out.Flush();
  f.program.files.Close(number);
  EXPECT_EQ(f.dir.Read("OUT"), expected);
}

}  // namespace
}  // namespace tarvo
