// The manual pages of man/: one per program and tarvo.cfg(5), each with the
// sections a reader looks for, formatted by groff without a single warning
// (skipped where groff is not installed).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarvo::e2e {
namespace {

const std::vector<std::string> kPrograms = {"kesta", "quentaro", "vorma", "dorvane", "mirkel", "selvanti", "zanto"};

std::string PagePath(const std::string& name) { return std::string(TARVO_SOURCE_DIR) + "/man/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard output and error of a shell command, and its exit status.
std::pair<int, std::string> Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, out};
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool HaveGroff() { return Shell("command -v groff").first == 0; }

// A crontab line: five time fields of digits, '*', '/', ',' or '-', then a
// command.
bool IsCronLine(const std::string& line) {
  std::istringstream fields(line);
  std::string field;
  for (int i = 0; i < 5; ++i) {
    if (!(fields >> field) || field.find_first_not_of("0123456789*/,-") != std::string::npos) return false;
  }
  return static_cast<bool>(fields >> field);
}

TEST(ManPages, EachProgramsPageHasTheSectionsAndACronLine) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    const std::string page = ReadFile(PagePath(std::string(program) + ".1"));
    ASSERT_FALSE(page.empty());
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS",
                                "EXAMPLES", "SEE ALSO"}) {
      EXPECT_NE(page.find("\n.SH " + std::string(section) + "\n"), std::string::npos) << section;
    }
    EXPECT_NE(page.find("\n" + program + " \\- "), std::string::npos) << "NAME line";
    EXPECT_NE(page.find("TARVO_DRIVE_"), std::string::npos);
    bool cron = false;
    std::istringstream lines(page.substr(page.find("\n.SH EXAMPLES\n")));
    for (std::string line; std::getline(lines, line);) cron = cron || IsCronLine(line);
    EXPECT_TRUE(cron) << "no crontab line under EXAMPLES";
  }
  // The programs that read TARVO.CFG say where it is found.
  for (const char* program : {"kesta", "vorma", "selvanti"}) {
    EXPECT_NE(ReadFile(PagePath(std::string(program) + ".1")).find(".B TARVO_DIR\n"), std::string::npos) << program;
  }
}

// Every key of TARVO.CFG that a program reads is described.
TEST(ManPages, TarvoCfgDescribesEveryKeyRead) {
  const std::string page = ReadFile(PagePath("tarvo.cfg.5"));
  ASSERT_FALSE(page.empty());
  for (const char* key : {"home=", "tempdir=", "history=", "cross\\-post=", "expire=", "nntpfile=", "in\\-tray=",
                          "out\\-tray=", "in\\-tray\\-filespec=", "mailin=", "mailserver=", "killfile=", "screen="}) {
    EXPECT_NE(page.find(".BI " + std::string(key)), std::string::npos) << key;
  }
}

TEST(ManPages, GroffFormatsEveryPageWithoutAWarning) {
  if (!HaveGroff()) GTEST_SKIP() << "groff is not installed";
  std::vector<std::string> pages;
  for (const std::string& program : kPrograms) pages.push_back(program + ".1");
  pages.push_back("tarvo.cfg.5");
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    auto [status, out] = Shell("groff -man -ww -z '" + PagePath(page) + "'");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "");  // no warning at all
    auto [text_status, text] = Shell("groff -man -Tutf8 -P-cbu '" + PagePath(page) + "'");
    EXPECT_EQ(text_status, 0);
    EXPECT_NE(text.find("NAME"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvo::e2e
