/*
 * Runs LocateSpool for the three readers against small spools built in a scratch directory. Each
 * test sets environment variables on a fake platform, then compares the returned paths and, in
 * most cases, the exact screen transcript. Paths given to dir.Write are relative to the scratch
 * directory, which the program sees as C:\.
 */
#include "migrate/spool_locate.h"

#include <gtest/gtest.h>

#include <string>

#include "common/program.h"
#include "platform/fake_platform.h"

namespace tarvo {
namespace {

struct LocateFixture : ::testing::Test {
  ScratchDir dir;
  FakePlatform platform{dir.path()};
  Program program{platform};
  std::string active, news_dir;

  // A CPPNEWS installation in C:\CPP whose spool is C:\CPP\SPOOL\ACTIVE
  // and C:\CPP\SPOOL\BASE.
  void CppSpool(const std::string& ini) {
    dir.Write("CPP/CPPNEWS.INI", ini);
    dir.Write("CPP/SPOOL/ACTIVE", "a.b 00000001 x\n");
    // The article file is there to make BASE exist as a directory, which detection demands of the
    // news directory.
    dir.Write("CPP/SPOOL/BASE/00000001", "");
  }
  void SnewsSpool() {
    dir.Write("SN/ACTIVE", "a.b 00000001 x\n");
    dir.Write("SN/NEWSBASE/00000001", "");
  }
};

TEST_F(LocateFixture, VormaWithoutEitherVariable) {
  EXPECT_FALSE(LocateSpool(program, SpoolReader::kVorma, &active, &news_dir));
  // The leading line end comes from VORMA's move to row 2 before it prints; the exporters do not
  // move the cursor and have none.
  EXPECT_EQ(platform.Transcript(), "\nCannot idenitfy SNEWS or CPPNEWS\n");
}

TEST_F(LocateFixture, CppnewsThroughItsIni) {
  CppSpool("NewsBase = spool\\base\\\nBASEDIR=SPOOL\n");
  platform.SetEnv("CPPNEWS", "C:\\CPP");
  // This directory does not exist, so the test passes only if CPPNEWS takes precedence.
  platform.SetEnv("SNEWS", "C:\\NOWHERE");
  ASSERT_TRUE(LocateSpool(program, SpoolReader::kVorma, &active, &news_dir));
  EXPECT_EQ(active, "C:\\CPP\\SPOOL\\ACTIVE");
  EXPECT_EQ(news_dir, "C:\\CPP\\SPOOL\\BASE\\");
  EXPECT_EQ(platform.Transcript(), "\nCPPNEWS detected.\n");
}

TEST_F(LocateFixture, DorvaneMessages) {
  CppSpool("NEWSBASE=C:\\CPP\\SPOOL\\BASE\\\nBASEDIR=C:\\CPP\\SPOOL\\\n");
  // Once the blanks are trimmed the value already ends in a backslash, and a second one must not
  // be added.
  platform.SetEnv("CPPNEWS", "C:\\CPP\\   ");
  ASSERT_TRUE(LocateSpool(program, SpoolReader::kDorvane, &active, &news_dir));
  EXPECT_EQ(active, "C:\\CPP\\SPOOL\\ACTIVE");
  EXPECT_EQ(news_dir, "C:\\CPP\\SPOOL\\BASE");
  EXPECT_EQ(platform.Transcript(),
            "CPPNEWS.INI found, CPPNEWS detected.\n\nUsing C:\\CPP\\SPOOL\\ACTIVE C:\\CPP\\SPOOL\\BASE\n");
}

TEST_F(LocateFixture, CppnewsFailuresNeverTrySnews) {
  struct Case {
    const char* ini;  // nullptr: no CPPNEWS.INI
  } cases[] = {{nullptr}, {"NEWSBASE=C:\\NONE\nBASEDIR=C:\\CPP\\SPOOL\n"}, {"NEWSBASE=C:\\CPP\\SPOOL\\ACTIVE\nBASEDIR=C:\\CPP\\SPOOL\n"}};
  SnewsSpool();
  // With ACTIVE in place, the two cases that have an INI can fail only on the news directory: one
  // names nothing, the other names a file.
  dir.Write("CPP/SPOOL/ACTIVE", "a 1 2\n");
  for (const Case& c : cases) {
    // A new platform for each case starts with an empty transcript.
    FakePlatform fresh(dir.path());
    Program run(fresh);
    // The scratch directory is shared by the cases, so the one without an INI has to run first; a
    // file written here stays for those after it.
    if (c.ini != nullptr) dir.Write("CPP/CPPNEWS.INI", c.ini);
    fresh.SetEnv("CPPNEWS", "C:\\CPP");
    fresh.SetEnv("SNEWS", "C:\\SN");
    std::string a, n;
    EXPECT_FALSE(LocateSpool(run, SpoolReader::kVorma, &a, &n));
    EXPECT_EQ(fresh.Transcript(), "\nCPPNEWS detected, but could not identify ACTIVE file\n") << (c.ini ? c.ini : "");
  }
}

TEST_F(LocateFixture, VormaKeepsItsArgumentsWithoutIni) {
  // Creates C:\CPP without a CPPNEWS.INI in it.
  dir.Write("CPP/README", "");
  SnewsSpool();
  platform.SetEnv("CPPNEWS", "C:\\CPP");
  // With no INI to replace them, the caller's paths are the ones checked, and the backslash
  // already there is not doubled.
  active = "C:\\SN\\ACTIVE";
  news_dir = "C:\\SN\\NEWSBASE\\";
  ASSERT_TRUE(LocateSpool(program, SpoolReader::kVorma, &active, &news_dir));
  EXPECT_EQ(active, "C:\\SN\\ACTIVE");
  EXPECT_EQ(news_dir, "C:\\SN\\NEWSBASE\\");
}

TEST_F(LocateFixture, Snews) {
  SnewsSpool();
  // The trailing blank must go, or the paths would be looked for under "C:\SN \".
  platform.SetEnv("SNEWS", "C:\\SN ");
  ASSERT_TRUE(LocateSpool(program, SpoolReader::kMirkel, &active, &news_dir));
  EXPECT_EQ(active, "C:\\SN\\ACTIVE");
  EXPECT_EQ(news_dir, "C:\\SN\\NEWSBASE");
  EXPECT_EQ(platform.Transcript(), "SNEWS detected.\n\nUsing C:\\SN\\ACTIVE C:\\SN\\NEWSBASE\n");
}

TEST_F(LocateFixture, SnewsVariableNamingAFileOrWrongKinds) {
  dir.Write("FILE", "x");
  dir.Write("ODD/ACTIVE/x", "");    // ACTIVE is a directory
  dir.Write("ODD/NEWSBASE", "");    // NEWSBASE is a file
  // C:\FILE leads to C:\FILE\ACTIVE, a path below a plain file; C:\ODD has both names, but with
  // the kinds swapped.
  for (const char* value : {"C:\\FILE", "C:\\ODD", "C:\\MISSING"}) {
    FakePlatform fresh(dir.path());
    Program run(fresh);
    fresh.SetEnv("SNEWS", value);
    std::string a, n;
    EXPECT_FALSE(LocateSpool(run, SpoolReader::kMirkel, &a, &n)) << value;
    EXPECT_EQ(fresh.Transcript(), "SNEWS detected, but could not identify ACTIVE file\n") << value;
  }
}

TEST_F(LocateFixture, ExporterWithoutItsVariablePrintsNothing) {
  // DORVANE consults CPPNEWS alone, so a set SNEWS does not help it.
  platform.SetEnv("SNEWS", "C:\\SN");
  EXPECT_FALSE(LocateSpool(program, SpoolReader::kDorvane, &active, &news_dir));
  // Blanks alone are trimmed to an empty value, which counts as not set.
  platform.SetEnv("SNEWS", "   ");
  platform.SetEnv("CPPNEWS", "C:\\CPP");
  EXPECT_FALSE(LocateSpool(program, SpoolReader::kMirkel, &active, &news_dir));
  EXPECT_EQ(platform.Transcript(), "");
}

}  // namespace
}  // namespace tarvo
