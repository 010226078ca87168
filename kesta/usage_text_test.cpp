/*
 * Pins the usage text twice: single rows of the table by index, trailing blanks included, and the
 * whole text as a fake screen records it, without those blanks. A change of wording in the table
 * has to be repeated in the expectations here.
 */
#include "kesta/usage_text.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace tarvo {
namespace {

TEST(KestaUsage, ExactLines) {
  // A wrong size ends the test here, before the rows up to index 19 are read.
  ASSERT_EQ(kKestaUsageLines.size(), 20u);
  EXPECT_EQ(kKestaUsageLines[0], "");
  EXPECT_EQ(kKestaUsageLines[2], "  KESTA               [S=name]");
  EXPECT_EQ(kKestaUsageLines[3], "        -u batch.txt          ");
  // Line 10 has one blank fewer before its quotes than its neighbours.
  EXPECT_EQ(kKestaUsageLines[8], "        -nntp            ''   ");
  EXPECT_EQ(kKestaUsageLines[9], "        -x              ''   ");
  // 8 blanks, -x, 14 blanks, two quotes and 3 blanks make 29; -xo has the same 14 blanks and makes
  // 30.
  EXPECT_EQ(kKestaUsageLines[9].size(), 29u);
  EXPECT_EQ(kKestaUsageLines[10].size(), 30u);
  EXPECT_EQ(kKestaUsageLines[11], "");
  EXPECT_EQ(kKestaUsageLines[18], "  - x    = Export entire database to EXPORT.TXT");
  EXPECT_EQ(kKestaUsageLines[19], "-nntp    = add in any folders listed in nntp which are 'new'");
}

// Covers the rows not compared by index above, such as 4 to 7 and 12 to 17, though not their
// trailing blanks.
TEST(KestaUsage, PrintedTranscript) {
  ScratchDir dir;
  FakePlatform platform(dir.path());
  PrintKestaUsage(platform.screen());
  // The transcript leaves out trailing blanks of each row.
  EXPECT_EQ(platform.Transcript(),
            "\n"
            "Usage:\n"
            "  KESTA               [S=name]\n"
            "        -u batch.txt\n"
            "        -sort            ''\n"
            "        -c               ''\n"
            "        -e               ''\n"
            "        -eu batch.txt    ''\n"
            "        -nntp            ''\n"
            "        -x              ''\n"
            "        -xo              ''\n"
            "\n"
            "   -u[d] = Add in new messages [d= & delete]\n"
            "-sort    = Sort all messages (not usually required)\n"
            "   -c    = Run a health Check\n"
            "  -eu[d] = Expire the database and then add new messages [d= & delete]\n"
            "   -e    = Expire the database\n"
            "  -xo    = Export entire database to EXPORT.RD and EXPORT.URD (Old version)\n"
            "  - x    = Export entire database to EXPORT.TXT\n"
            "-nntp    = add in any folders listed in nntp which are 'new'\n");
}

}  // namespace
}  // namespace tarvo
