/*
 * Checks the INI reader on real files in a scratch directory, which the fake platform presents as
 * drive C:. The cases compare the resolved paths and both has_ flags, so an ignored key is told
 * apart from one with an empty value.
 */
#include "migrate/spool_cppnews_ini.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace tarvo {
namespace {

struct IniFixture : ::testing::Test {
  ScratchDir dir;
  FakePlatform platform{dir.path()};

  CppnewsIni Read(const std::string& text) {
    dir.Write("CPPNEWS.INI", text);
    return ReadCppnewsIni(platform, "C:\\CPPNEWS.INI", "C:\\CPP\\");
  }
};

TEST_F(IniFixture, KeysValuesAndResolution) {
  struct Case {
    std::string text;
    const char* news_dir;  // nullptr: no NEWSBASE line
    const char* active;    // nullptr: no BASEDIR line
  } cases[] = {
      {"[x]\nNEWSBASE=D:\\NEWS\\\nBASEDIR=D:\\NEWS\\\n", "D:\\NEWS", "D:\\NEWS\\ACTIVE"},
      {"newsbase = c:\\news\r\nbasedir = spool\\news\r\n", "C:\\NEWS", "C:\\CPP\\SPOOL\\NEWS\\ACTIVE"},
      {"NEWSBASE=A\nNEWSBASE=B\n", "C:\\CPP\\B", nullptr},
      {"BASEDIR\n", nullptr, "C:\\CPP\\BASEDIR\\ACTIVE"},  // no '=': the whole line
      {"BASEDIR=\n", nullptr, "C:\\CPP\\ACTIVE"},
      {"NEWSBASE=/srv/news/base/\n", "Z:\\SRV\\NEWS\\BASE", nullptr},
      {" NEWSBASE=X\nNEWSBAS=Y\nOTHER=1\n", nullptr, nullptr},  // keys only at the very start
  };
  for (const Case& c : cases) {
    CppnewsIni ini = Read(c.text);
    EXPECT_EQ(ini.error, 0);
    EXPECT_EQ(ini.has_news_dir, c.news_dir != nullptr) << c.text;
    if (c.news_dir != nullptr) {
      EXPECT_EQ(ini.news_dir, c.news_dir) << c.text;
    }
    EXPECT_EQ(ini.has_active, c.active != nullptr) << c.text;
    if (c.active != nullptr) {
      EXPECT_EQ(ini.active, c.active) << c.text;
    }
  }
}

TEST_F(IniFixture, ManyLinesLastValueWins) {
  std::string text;
  // This makes about 300 KB, so the reader has to refill its 64 KB chunk several times, and N9999
  // is the last value met.
  for (int i = 0; i < 10000; ++i) text += "NEWSBASE=N" + std::to_string(i) + "\nnoise line " + std::to_string(i) + "\n";
  CppnewsIni ini = Read(text);
  EXPECT_EQ(ini.news_dir, "C:\\CPP\\N9999");
}

TEST_F(IniFixture, MissingFileGivesItsFailure) {
  CppnewsIni ini = ReadCppnewsIni(platform, "C:\\NONE.INI", "C:\\");
  // The number comes straight from the failed open; no line is read, so both flags keep their
  // initial false.
  EXPECT_EQ(ini.error, 53);
  EXPECT_FALSE(ini.has_news_dir || ini.has_active);
  EXPECT_FALSE(dir.Exists("NONE.INI"));
}

}  // namespace
}  // namespace tarvo
