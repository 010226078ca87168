#include "package/configuration.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "package/package_test_fixture.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

class ConfigurationTest : public ::testing::Test, public PackageFixture {
 protected:
  Settings Read(const std::string& cfg) {
    dir.Write("TARVO.CFG", cfg);
    Settings settings;
    ReadConfiguration(program, "KESTA", &settings);
    EXPECT_FALSE(program.files.IsOpen(1)) << "TARVO.CFG left open";
    return settings;
  }
};

TEST_F(ConfigurationTest, DefaultsWithoutSettings) {
  Settings settings = Read("no settings here\r\n[section]\r\n");
  EXPECT_EQ(settings.cross_post, 32000);
  EXPECT_EQ(settings.history, 0);
  EXPECT_EQ(settings.expire, 0);
  EXPECT_EQ(settings.home, "");
  EXPECT_EQ(settings.database_dir, "C:\\NEWS\\");  // from the root C:\ .
  EXPECT_EQ(settings.temp_dir, "\\");              // the root of drive C:
  EXPECT_EQ(settings.nntpfile, "");
  EXPECT_EQ(settings.in_tray, "");
}

TEST_F(ConfigurationTest, EveryKeyOfTheTable) {
  dir.Write("NNTP.TXT", "alt.test\r\n");
  Settings settings = Read(
      "cross-post=12\r\nhistory=5000\r\nhome=C:\\TARVO\\NEWS\r\ntempdir=C:\\TMP\r\n"
      "expire=14\r\nnntpfile=C:\\NNTP.TXT\r\nin-tray=In tray \r\nout-tray=Out/tray\r\n"
      "in-tray-filespec=C:\\MAIL\\*.TXT\r\nmailin=getmail /x '%g'\r\nmailserver=pop.example\r\n"
      "killfile=C:\\KILL.TXT\r\n");
  EXPECT_EQ(settings.cross_post, 12);
  EXPECT_EQ(settings.history, 5000);
  EXPECT_EQ(settings.home, "C:\\TARVO\\NEWS\\");
  EXPECT_EQ(settings.tempdir, "C:\\TMP");
  EXPECT_EQ(settings.expire, 14);
  EXPECT_EQ(settings.nntpfile, "C:\\NNTP.TXT");
  EXPECT_EQ(settings.in_tray, "In tray ");     // values kept as they stand
  EXPECT_EQ(settings.out_tray, "Out/tray");    // folder names never become paths
  EXPECT_EQ(settings.in_tray_filespec, "C:\\MAIL\\*.TXT");
  EXPECT_EQ(settings.mailin, "getmail /x '%g'");  // a command, never a path
  EXPECT_EQ(settings.mailserver, "pop.example");
  EXPECT_EQ(settings.killfile, "C:\\KILL.TXT");
  EXPECT_EQ(settings.database_dir, "C:\\TARVO\\NEWS\\");
  EXPECT_EQ(settings.temp_dir, "C:\\TMP\\");
}

TEST_F(ConfigurationTest, KeysReadPastChangeNothing) {
  Settings settings = Read(
      "anon-password=secret\r\nanon-news-password=secret\r\nname=Me\r\nsequence=7\r\n"
      "organization=home=C:\\X\r\nout-tray-file=C:\\OUT\r\n");
  EXPECT_EQ(settings.home, "");
  EXPECT_EQ(settings.database_dir, "C:\\NEWS\\");
}

struct DirectoryCase {
  const char* cfg;
  const char* database_dir;
  const char* temp_dir;
};

TEST_F(ConfigurationTest, DerivedDirectories) {
  const DirectoryCase cases[] = {
      {"home=C:\\TARVO\\NEWS\r\n", "C:\\TARVO\\NEWS\\", "\\"},
      {"home=C:\\TARVO\\NEWS\\\r\n", "C:\\TARVO\\NEWS\\", "\\"},
      {"home=C:\\TARVO\\NEWS   \r\n", "C:\\TARVO\\NEWS\\", "\\"},  // trailing blanks go
      {"Home=C:\\X\r\n", "C:\\NEWS\\", "\\"},                      // keys are exact
      {"home =C:\\X\r\n", "C:\\NEWS\\", "\\"},
      {"home=\r\n", "C:\\NEWS\\", "\\"},                       // empty: as if not given
      {"home=C:\\A\r\nhome=   \r\n", "C:\\NEWS\\", "\\"},
      {"home=C:\\A\r\nhome=C:\\B\r\n", "C:\\B\\", "\\"},           // the last one wins
      {"home=/srv/news\r\n", "Z:\\srv\\news\\", "\\"},             // typed the Linux way
      {"tempdir=C:\\TMP\\\r\n", "C:\\NEWS\\", "C:\\TMP\\"},
      {"tempdir=C:\\TMP\r\n", "C:\\NEWS\\", "C:\\TMP\\"},
      {"tempdir=C:\\\r\n", "C:\\NEWS\\", "C:\\"},
      {"tempdir=C:\\\\TMP\r\n", "C:\\NEWS\\", "C:\\"},  // cut after the doubled backslash
      {"tempdir=/var/tmp\r\n", "C:\\NEWS\\", "Z:\\var\\tmp\\"},
      {"tempdir=\r\n", "C:\\NEWS\\", "\\"},
  };
  for (const DirectoryCase& c : cases) {
    Settings settings = Read(c.cfg);
    EXPECT_EQ(settings.database_dir, c.database_dir) << c.cfg;
    EXPECT_EQ(settings.temp_dir, c.temp_dir) << c.cfg;
  }
}

TEST_F(ConfigurationTest, NoHomeGivesNewsUnderTheCurrentDirectory) {
  dir.Write("WORK/KEEP", "");
  platform.SetWorkingDirectory(dir / "WORK");
  Settings settings = Read("history=1\r\n");
  EXPECT_EQ(settings.database_dir, "C:\\WORK\\NEWS\\");
}

TEST_F(ConfigurationTest, NoTempdirOnTheHostRootDrive) {
  // Working outside every mapped drive puts the current directory on Z:.
  ScratchDir elsewhere;
  platform.SetWorkingDirectory(elsewhere.path());
  platform.SetEnv("TMPDIR", "/var/tmp/");
  EXPECT_EQ(Read("").temp_dir, "Z:\\var\\tmp\\");
  platform.SetEnv("TMPDIR", "");
  EXPECT_EQ(Read("").temp_dir, "Z:\\tmp\\");
  // A tempdir= given is used as it stands, on Z: as elsewhere.
  EXPECT_EQ(Read("tempdir=C:\\T\r\n").temp_dir, "C:\\T\\");
}

TEST_F(ConfigurationTest, MappedDriveHoldsTheDatabaseDirectory) {
  // home=C:\TARVO\NEWS of an old DOS set-up, with C: mapped to a host
  // directory: the database files resolve inside that directory, found
  // whatever the case of its names.
  ScratchDir dos_c;
  dos_c.Write("tarvo/news/TV01.SYS", "");
  platform.SetEnv("TARVO_DRIVE_C", dos_c.path());
  ScratchDir package;
  package.Write("TARVO.CFG", "home=C:\\TARVO\\NEWS\r\n");
  platform.SetPackageDirectory(package.path());
  Settings settings;
  ReadConfiguration(program, "KESTA", &settings);
  EXPECT_EQ(settings.database_dir, "C:\\TARVO\\NEWS\\");
  EXPECT_EQ(platform.HostPath(settings.database_dir + "TV01.SYS"), dos_c / "tarvo/news/TV01.SYS");
}

TEST_F(ConfigurationTest, ValuesKeepTheirEqualsSigns) {
  Settings settings = Read("killfile=A=B\r\nmailin=x==y\r\n");
  EXPECT_EQ(settings.killfile, "A=B");
  EXPECT_EQ(settings.mailin, "x==y");
}

struct NumberCase {
  const char* cfg;
  int cross_post;
  int32_t history;
  int expire;
};

TEST_F(ConfigurationTest, Numbers) {
  const NumberCase cases[] = {
      {"history=abc\r\n", 32000, 0, 0},  // not a number: 0, the duplicate check off
      {"history=  +250 IDs\r\n", 32000, 250, 0},
      {"history=2.5\r\nexpire=3.5\r\ncross-post=-0.5\r\n", 0, 2, 4},  // halves to even
      {"history=-7\r\nexpire=-30\r\n", 32000, -7, -30},
      {"cross-post=99999\r\nexpire=-99999\r\n", 32767, 0, -32768},  // clamped to 16 bits
      {"history=99999999999\r\n", 32000, 2147483647, 0},            // clamped to 32 bits
      {"history=-99999999999\r\n", 32000, -2147483647 - 1, 0},
      {"cross-post=1e9\r\n", 1, 0, 0},  // no exponents: the number is 1
  };
  for (const NumberCase& c : cases) {
    Settings settings = Read(c.cfg);
    EXPECT_EQ(settings.cross_post, c.cross_post) << c.cfg;
    EXPECT_EQ(settings.history, c.history) << c.cfg;
    EXPECT_EQ(settings.expire, c.expire) << c.cfg;
  }
  // A number of 100,000 digits saturates instead of overflowing.
  EXPECT_EQ(Read("history=" + std::string(100000, '9') + "\r\n").history, 2147483647);
}

TEST_F(ConfigurationTest, NntpFileMustExist) {
  EXPECT_EQ(Read("nntpfile=C:\\NNTP.TXT\r\n").nntpfile, "");
  dir.Write("nntp.txt", "alt.test\r\n");  // found ignoring case
  EXPECT_EQ(Read("nntpfile=C:\\NNTP.TXT\r\n").nntpfile, "C:\\NNTP.TXT");
  EXPECT_EQ(Read("nntpfile=" + dir / "nntp.txt" + "\r\n").nntpfile, ToDosPath(dir / "nntp.txt"));
  // Checked line by line: a later missing name empties it again.
  EXPECT_EQ(Read("nntpfile=C:\\NNTP.TXT\r\nnntpfile=C:\\NONE.TXT\r\n").nntpfile, "");
  // A directory is no nntp file.
  dir.Write("SUB/X", "");
  EXPECT_EQ(Read("nntpfile=C:\\SUB\r\n").nntpfile, "");
}

TEST_F(ConfigurationTest, ScreenHeight) {
  Read("screen=43\r\nscreen=99\r\n");
  EXPECT_EQ(platform.screen().Height(), 43);
  Read("screen=50\r\n");
  EXPECT_EQ(platform.screen().Height(), 50);
  Read("screen=25\r\n");
  EXPECT_EQ(platform.screen().Height(), 25);
  Read("screen=43 \r\n");  // exactly two characters, else 25 from a short screen
  EXPECT_EQ(platform.screen().Height(), 25);
}

TEST_F(ConfigurationTest, ScreenOtherValueFromShortScreenGives25) {
  Read("screen=99\r\n");
  EXPECT_EQ(platform.screen().Height(), 25);
}

TEST_F(ConfigurationTest, LineEnds) {
  // CR LF, LF alone, and a last line without its end.
  Settings settings = Read("history=10\r\nexpire=3\ncross-post=9");
  EXPECT_EQ(settings.history, 10);
  EXPECT_EQ(settings.expire, 3);
  EXPECT_EQ(settings.cross_post, 9);
  // A CR inside a line is part of the value.
  EXPECT_EQ(Read("in-tray=a\rb\r\n").in_tray, "a\rb");
}

TEST_F(ConfigurationTest, DamagedFileIsReadWithoutHarm) {
  std::string bytes;
  uint32_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245 + 12345;
    bytes += static_cast<char>(seed >> 16);
  }
  bytes += std::string("\r\nhome=C:\\A\0B\r\n", 15);
  bytes += std::string("history=12\0junk", 15) + "\r\n";
  bytes += "in-tray=" + std::string(100000, 'x') + "\r\n";
  Settings settings = Read(bytes);
  EXPECT_EQ(settings.history, 12);
  EXPECT_EQ(settings.in_tray.size(), 100000u);
  EXPECT_EQ(settings.home, std::string("C:\\A\0B\\", 7));
}

TEST_F(ConfigurationTest, MissingFileEndsTheProgram) {
  Settings settings;
  try {
    ReadConfiguration(program, "KESTA", &settings);
    FAIL() << "no ProgramExit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, kExitFailure);
  }
  EXPECT_EQ(platform.Transcript(), "Unable to open C:\\TARVO.CFG\n");
}

}  // namespace
}  // namespace tarvo
