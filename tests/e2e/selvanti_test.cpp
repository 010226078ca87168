// SELVANTI as a user runs it: the built program on a scratch package with
// TARVO.CFG, TARVO.SYS and the systems' message-ID files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

// Runs the built selvanti on a scratch package and compares its exit status, its printed text and
// the bytes of the ID files. The fixture writes a configuration and two system records, 01 and 02;
// each test then adds the ID files it needs, or removes or replaces the configuration, before the
// run. Googletest builds a new fixture per test, so nothing carries over. The conversion checked
// is one leading blank per ID line: -up adds it, -down takes it off.
class SelvantiE2E : public ::testing::Test {
 protected:
  SelvantiE2E() {
    package.Write("TARVO.CFG", "name=Someone\r\nhome=" + package.Path("NEWS") + "\r\nhistory=2000\r\n");
    package.Write("TARVO.SYS", SystemRecordBytes("01", "HOME", "Home account") +
                                   SystemRecordBytes("02", "WORK", "Work account"));
  }
  Package package;
};

TEST_F(SelvantiE2E, UpAndDownAgain) {
  const std::string old_01 = "<a@example.org>\r\n<b@example.org>\r\n";
  const std::string old_02 = "<c@example.org>\r\n";
  package.Write("NEWS/TV01.IDS", old_01);
  package.Write("NEWS/TV02.IDS", old_02);

  RunResult r = package.Run("selvanti", {"-up"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nUPgrading ID file for Home account\n\nUPgrading ID file for Work account\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(package.Read("NEWS/TV01.IDS"), " <a@example.org>\r\n <b@example.org>\r\n");
  EXPECT_EQ(package.Read("NEWS/TV02.IDS"), " <c@example.org>\r\n");
  // No TV01.NEW may stay beside the converted file.
  EXPECT_FALSE(package.Exists("NEWS/TV01.NEW"));

  // Upper case on purpose: the switch must work in either case. This run takes the output of -up
  // as its input.
  r = package.Run("selvanti", {"-DOWN"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nDOWNgrading ID file for Home account\n\nDOWNgrading ID file for Work account\n");
  EXPECT_EQ(package.Read("NEWS/TV01.IDS"), old_01);
  EXPECT_EQ(package.Read("NEWS/TV02.IDS"), old_02);
}

TEST_F(SelvantiE2E, UsageText) {
  package.Write("NEWS/TV01.IDS", "<a@example.org>\r\n");
  // The first element names its type so the loop can deduce it; the bare braces after it convert
  // to that vector.
  for (const auto& args : {std::vector<std::string>{}, {"-up", "now"}, {"-sideways"}}) {
    RunResult r = package.Run("selvanti", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out,
              "SELVANTI {-up,-down}\n"
              "\n"
              " This program converts the tarvo history file to the correct format.\n"
              "\n"
              "  -up converts a 1.04 format file to a 1.1 format file.\n"
              "  -down converts a 1.1 format file to a 1.04 format file.\n");
  }
  // A refused command line must leave the IDs as they were.
  EXPECT_EQ(package.Read("NEWS/TV01.IDS"), "<a@example.org>\r\n");
}

TEST_F(SelvantiE2E, MissingConfiguration) {
  package.Remove("TARVO.CFG");
  RunResult r = package.Run("selvanti", {"-up"});
  EXPECT_EQ(r.status, 1);
  // Only the start and end are compared, since the directory between them differs from run to run.
  EXPECT_EQ(r.out.rfind("Unable to open Z:\\", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\\TARVO.CFG\n"), std::string::npos) << r.out;
}

TEST_F(SelvantiE2E, MissingDatabaseDirectoryIsAFailure) {
  package.Write("TARVO.CFG", "home=" + package.Path("GONE") + "\r\nhistory=10\r\n");
  RunResult r = package.Run("selvanti", {"-up"});
  EXPECT_EQ(r.status, 1);
  // The message gives the path in both forms: /tmp/p/GONE/TV01.IDS would first appear as
  // Z:\tmp\p\GONE\TV01.IDS.
  std::string dos = "Z:" + package.Path("GONE/TV01.IDS");
  for (char& c : dos)
    if (c == '/') c = '\\';
  // The exact match also shows that the run stops at the first system: no heading for Work account
  // follows.
  EXPECT_EQ(r.out, "\nUPgrading ID file for Home account\nError  76\nPath not found: " + dos + " (" +
                       package.Path("GONE/TV01.IDS") + ")\n");
}

TEST_F(SelvantiE2E, RealMessageIdsSurviveTheRoundTrip) {
  std::string batch = SharedData("usenet/20news-unique.rnews.xz");
  if (batch.empty()) GTEST_SKIP() << "shared data absent";
  FILE* pipe = popen(("xz -dc '" + batch + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string ids_104, ids_11;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    if (text.rfind("Message-ID: ", 0) != 0) continue;
    // 12 is the length of "Message-ID: ".
    std::string id = text.substr(12);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    ids_104 += id + "\r\n";
    ids_11 += " " + id + "\r\n";
  }
  // popen succeeds even without xz, because it starts a shell; the failure shows only in the
  // status from pclose.
  if (pclose(pipe) != 0 || ids_104.empty()) GTEST_SKIP() << "xz not available";
  package.Write("NEWS/TV01.IDS", ids_104);
  EXPECT_EQ(package.Run("selvanti", {"-up"}).status, 0);
  EXPECT_EQ(package.Read("NEWS/TV01.IDS"), ids_11);
  EXPECT_EQ(package.Run("selvanti", {"-down"}).status, 0);
  EXPECT_EQ(package.Read("NEWS/TV01.IDS"), ids_104);
}

}  // namespace
}  // namespace tarvo::e2e
