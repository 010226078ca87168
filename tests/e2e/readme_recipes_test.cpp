// The README's recipes, run as they stand: the lines of the indented block
// after each "<!-- ... recipe ... -->" marker go to /bin/sh with the built
// programs first on PATH, so the README cannot drift from what works.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The indented block after the README line that holds marker: its lines,
// four blanks of indent taken off. Empty when the marker is missing.
std::string RecipeAfter(const std::string& marker) {
  std::istringstream readme(ReadFile(std::string(TARVO_SOURCE_DIR) + "/README.md"));
  std::string line, recipe;
  bool found = false, in_block = false;
  while (std::getline(readme, line)) {
    if (!found) {
      found = line.find(marker) != std::string::npos;
      continue;
    }
    if (line.rfind("    ", 0) == 0) {
      in_block = true;
      recipe += line.substr(4) + "\n";
    } else if (in_block || !line.empty()) {
      break;
    }
  }
  return recipe;
}

// Runs script with /bin/sh in cwd, the built programs first on PATH and
// the given environment; standard input closed, output captured.
RunResult RunScript(const std::string& script, const std::string& cwd, const Package& package,
                    const std::vector<std::string>& environment) {
  const std::string script_path = package.Path("recipe.sh");
  package.Write("recipe.sh", "set -e\n" + script);
  std::string command = "cd '" + cwd + "' && env PATH='" TARVO_BIN_DIR ":'\"$PATH\" TARVO_DIR='" + package.dir() + "'";
  for (const std::string& setting : environment) command += " '" + setting + "'";
  command += " /bin/sh '" + script_path + "' </dev/null 2>&1";
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A Linux mbox as a mail delivery agent leaves it: each envelope line
// followed by Return-Path: or Delivered-To:, a body line starting with
// "From " quoted as ">From ".
const char kMbox[] =
    "From alice@example.com Mon Dec 21 10:00:00 2026\n"
    "Return-Path: <alice@example.com>\n"
    "Delivered-To: me@example.com\n"
    "From: Alice <alice@example.com>\n"
    "Subject: first\n"
    "Message-ID: <m1@example.com>\n"
    "\n"
    "Hello.\n"
    ">From the archive, a quoted line.\n"
    "\n"
    "From bob@example.com Mon Dec 21 11:00:00 2026\n"
    "Delivered-To: me@example.com\n"
    "Return-Path: <bob@example.com>\n"
    "From: Bob <bob@example.com>\n"
    "Subject: second\n"
    "Message-ID: <m2@example.com>\n"
    "\n"
    "Second body.\n"
    "\n"
    "From carol@example.com Mon Dec 21 12:00:00 2026\n"
    "Return-Path: <carol@example.com>\n"
    "From: Carol <carol@example.com>\n"
    "Subject: third\n"
    "Message-ID: <m3@example.com>\n"
    "\n"
    "Third body.\n";

// A package of system 01 "home" with its database in NEWS/ and the in-tray
// folder mail.in, the mbox beside it.
void MakeMailPackage(Package& package) {
  package.Write("TARVO.CFG", "home=" + package.Path("NEWS") + "\r\nhistory=100\r\nin-tray=mail.in\r\n");
  package.Write("TARVO.SYS", SystemRecordBytes("01", "home", "Home account"));
  package.Write("NEWS/.keep", "");
  package.Write("mbox", kMbox);
}

TEST(ReadmeRecipes, MboxRecipeFilesEveryMessageOfALinuxMailbox) {
  const std::string recipe = RecipeAfter("<!-- mbox recipe");
  ASSERT_NE(recipe.find("awk "), std::string::npos) << "no mbox recipe in README.md";
  Package package;
  MakeMailPackage(package);
  RunResult run = RunScript(recipe, package.dir(), package, {"MAIL=" + package.Path("mbox")});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" 3 Messages processed. 0 Duplicates. 0 Junked, 0 Killed  ==> 3 NEW messages"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(package.Exists("batch.txt"));       // -ud
  EXPECT_FALSE(package.Exists("mail/inbox.txt"));  // quentaro -d

  // The three messages stand apart in the folder, the quoted body line kept.
  RunResult check = package.Run("kesta", {"-c", "S=home"});
  EXPECT_NE(check.out.find("mail.in                                     3 /    3"), std::string::npos) << check.out;
  RunResult exported = package.Run("kesta", {"-x"});
  ASSERT_EQ(exported.status, 0) << exported.out;
  const std::string text = package.Read("EXPORT.TXT");
  for (const char* subject : {"Subject: first\n", "Subject: second\n", "Subject: third\n"}) {
    EXPECT_NE(text.find(subject), std::string::npos) << subject;
  }
  EXPECT_NE(text.find(">From the archive, a quoted line.\n"), std::string::npos);
}

// Without the recipe the same mailbox is one message: the stumble the recipe
// is there for.
TEST(ReadmeRecipes, MboxWithoutTheRecipeIsOneMessage) {
  std::string recipe = RecipeAfter("<!-- mbox recipe");
  const size_t awk = recipe.find("awk ");
  ASSERT_NE(awk, std::string::npos);
  recipe.replace(awk, recipe.find('\n', awk) - awk, "cp \"$MAIL\" mail/inbox.txt");
  Package package;
  MakeMailPackage(package);
  RunResult run = RunScript(recipe, package.dir(), package, {"MAIL=" + package.Path("mbox")});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" 1 Messages processed."), std::string::npos) << run.out;
}

TEST(ReadmeRecipes, StartingFromNothing) {
  const std::string recipe = RecipeAfter("<!-- start recipe");
  ASSERT_NE(recipe.find("kesta -nntp"), std::string::npos) << "no start recipe in README.md";
  Package home;  // stands for $HOME; the recipe makes ~/tarvo in it
  home.Write("tarvo/batch.txt",
             "#! rnews 61\nNewsgroups: rec.pets\nSubject: hello\nMessage-ID: <1@x>\n\nA cat sat on the mat.\n");
  RunResult run = RunScript(recipe, home.dir(), home, {"HOME=" + home.dir()});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("comp.lang.c                              added (<30)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("rec.pets                                 added (<30)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 1 Messages processed. 0 Duplicates. 0 Junked, 0 Killed  ==> 1 NEW messages"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("rec.pets                                    1 /    1"), std::string::npos) << run.out;
  EXPECT_TRUE(home.Exists("tarvo/NEWS/TV01.SYS"));
  EXPECT_TRUE(home.Exists("tarvo/NEWS/TV01.MSG"));
}

}  // namespace
}  // namespace tarvo::e2e
