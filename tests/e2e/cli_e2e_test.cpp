// The programs as a Linux user meets them: --help and --version, failure
// reports that name the file, hints on standard error, transcripts for
// logs (whole lines, TERM=dumb on a terminal, a full standard output).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPrograms = {"kesta", "quentaro", "vorma", "dorvane", "mirkel", "selvanti", "zanto"};

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The names under dir, recursively, in order.
std::vector<std::string> Tree(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One rnews batch of count articles to misc.test.
std::string Batch(int count) {
  std::string batch;
  for (int i = 1; i <= count; ++i) {
    const std::string article = "Path: news\nFrom: a@example.com\nNewsgroups: misc.test\nSubject: number " +
                                std::to_string(i) + "\nMessage-ID: <" + std::to_string(i) +
                                "@example.com>\n\nbody " + std::to_string(i) + "\n";
    batch += "#! rnews " + std::to_string(article.size()) + "\n" + article;
  }
  return batch;
}

struct Outcome {
  int status = -1;
  std::string out;  // what the other end of standard output saw (terminal runs)
  std::string err;
};

// Runs program with standard output on stdout_fd (/dev/full, a terminal)
// and standard error caught; reads from read_fd, when given, what the
// program writes there. hand_over: stdout_fd is closed here once the child
// has it, so reading ends when the child does.
// uid: when not -1, the child runs as that user (and group).
Outcome RunWith(const Package& pkg, const std::string& program, const std::vector<std::string>& args,
                int stdout_fd, const std::vector<std::string>& extra_env, int read_fd = -1, bool hand_over = false,
                int uid = -1) {
  const std::string exe = std::string(TARVO_BIN_DIR) + "/" + program;
  int err_pipe[2];
  if (pipe(err_pipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(stdout_fd, 1);
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    close(err_pipe[1]);
    if (read_fd >= 0) close(read_fd);
    if (uid != -1 && (setgid(static_cast<gid_t>(uid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0)) _exit(125);
    if (chdir(pkg.dir().c_str()) != 0) _exit(126);
    setenv("TARVO_DIR", pkg.dir().c_str(), 1);
    for (const auto& [k, v] : pkg.env) setenv(k.c_str(), v.c_str(), 1);
    for (const std::string& kv : extra_env) putenv(const_cast<char*>(kv.c_str()));
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  if (hand_over) close(stdout_fd);
  Outcome r;
  bool err_open = true, out_open = read_fd >= 0;
  char buf[65536];
  while (err_open || out_open) {
    pollfd fds[2] = {{err_pipe[0], POLLIN, 0}, {read_fd, POLLIN, 0}};
    if (!err_open) fds[0].fd = -1;
    if (!out_open) fds[1].fd = -1;
    if (poll(fds, 2, 10000) <= 0) break;
    if (fds[0].revents) {
      ssize_t k = read(err_pipe[0], buf, sizeof buf);
      if (k <= 0) err_open = false; else r.err.append(buf, static_cast<size_t>(k));
    }
    if (fds[1].revents) {
      ssize_t k = read(read_fd, buf, sizeof buf);  // EIO once the terminal's far end is gone
      if (k <= 0) out_open = false; else r.out.append(buf, static_cast<size_t>(k));
    }
  }
  close(err_pipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return r;
}

// Runs program with standard output on a new pseudo-terminal.
Outcome RunOnTerminal(const Package& pkg, const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return {};
  Outcome r = RunWith(pkg, program, args, slave, extra_env, master, /*hand_over=*/true);
  close(master);
  return r;
}

class CliE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    pkg.env["TARVO_DRIVE_C"] = pkg.dir();
    pkg.Write("TARVO.CFG", Crlf({"home=C:\\NEWS", "tempdir=C:\\", "history=1000"}));
    pkg.Write("NEWS/TV01.SYS", FolderTableBytes({"misc.test"}));
  }
  Package pkg;
};

TEST_F(CliE2E, HelpAndVersionAloneAnswerAndTouchNothing) {
  pkg.Remove("TARVO.CFG");  // not needed for either
  const std::vector<std::string> before = Tree(pkg.dir());
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    RunResult version = pkg.Run(program, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, program + " (TARVO tools) 1.0.0\n");
    EXPECT_EQ(version.err, "");
    RunResult help = pkg.Run(program, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out, "");
    EXPECT_EQ(help.out.find("Unable to open"), std::string::npos);
    EXPECT_EQ(help.err, "");
  }
  EXPECT_EQ(Tree(pkg.dir()), before);  // no --HELP, no TARVO.SYS, no work file
}

TEST_F(CliE2E, HelpPrintsTheProgramsOwnUsageText) {
  // The usage text each program prints for a command line it cannot take.
  struct Case {
    std::string program;
    std::vector<std::string> wrong;
  };
  const Case cases[] = {
      {"kesta", {"-nothing"}}, {"quentaro", {}}, {"selvanti", {"-sideways"}}, {"zanto", {}},
      {"dorvane", {"NO-ACTIVE", "NO-DIR"}}, {"mirkel", {"NO-ACTIVE", "NO-DIR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    RunResult usage = pkg.Run(c.program, c.wrong);
    EXPECT_EQ(usage.status, 2);
    RunResult help = pkg.Run(c.program, {"--help"});
    EXPECT_EQ(help.status, 0);
    // The exporters put their title before the usage text and what was not
    // found after it.
    EXPECT_NE(usage.out.find(help.out), std::string::npos) << help.out;
  }
  EXPECT_EQ(pkg.Run("vorma", {"--help"}).out, "VORMA [active_file news_directory] [S=name]\n");
}

TEST_F(CliE2E, OnlyTheLoneWordIsAnOption) {
  // With another word it is a DOS command line as any other.
  RunResult r = pkg.Run("selvanti", {"--help", "-up"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.rfind("SELVANTI {-up,-down}\n", 0), 0u);
  r = pkg.Run("kesta", {"--VERSION"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.rfind("\nUsage:\n", 0), 0u);
}

TEST_F(CliE2E, FailureReportNamesTheFileAndItsHostPath) {
  // A directory where the message file should be.
  pkg.Write("b.txt", Batch(2));
  ASSERT_EQ(mkdir(pkg.Path("NEWS/TV01.MSG").c_str(), 0755), 0);
  RunResult r = pkg.Run("kesta", {"-u", "b.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\nError  75\nPath/File access error: C:\\NEWS\\TV01.MSG (" + pkg.Path("NEWS/TV01.MSG") +
                       ")\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(CliE2E, PermissionDeniedNamesTheFile) {
  pkg.Write("b.txt", Batch(2));
  ASSERT_EQ(pkg.Run("kesta", {"-u", "b.txt"}).status, 0);
  const std::string msg = pkg.Read("NEWS/TV01.MSG");
  pkg.Write("c.txt", Batch(3));
  // Permissions do not bind root: root runs the program as nobody, on a
  // package everyone may write but for the message file.
  const int uid = geteuid() == 0 ? 65534 : -1;
  if (uid != -1) {
    for (const auto& entry : fs::recursive_directory_iterator(pkg.dir()))
      chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    chmod(pkg.dir().c_str(), 0777);
  }
  ASSERT_EQ(chmod(pkg.Path("NEWS/TV01.MSG").c_str(), 0444), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  Outcome r = RunWith(pkg, "kesta", {"-u", "c.txt"}, out[1], {}, out[0], /*hand_over=*/true, uid);
  close(out[0]);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Error  70\nPermission denied: C:\\NEWS\\TV01.MSG (" + pkg.Path("NEWS/TV01.MSG") + ")\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(pkg.Read("NEWS/TV01.MSG"), msg);
}

TEST_F(CliE2E, UnmappedDriveIsReportedAndNamesItsVariable) {
  pkg.Write("TARVO.CFG", Crlf({"home=D:\\NEWS", "tempdir=C:\\"}));
  RunResult r = pkg.Run("kesta", {"-c"});
  EXPECT_EQ(r.status, 1);
  // No host path: the drive has none.
  EXPECT_EQ(r.out, "Error  76\nPath not found: D:\\NEWS\\TV01.SYS\n");
  EXPECT_NE(r.err.find("kesta: drive D: is not mapped to a host directory"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("TARVO_DRIVE_D="), std::string::npos) << r.err;
  // Once per drive, however often the run meets it.
  EXPECT_EQ(r.err.find("drive D:"), r.err.rfind("drive D:"));
}

TEST_F(CliE2E, MissingConfigurationNamesTarvoDir) {
  pkg.Remove("TARVO.CFG");
  for (const std::string& program : {std::string("kesta"), std::string("vorma"), std::string("selvanti")}) {
    SCOPED_TRACE(program);
    RunResult r = pkg.Run(program, {program == "selvanti" ? "-up" : "-c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to open C:\\TARVO.CFG\n");  // the transcript as it was
    EXPECT_EQ(r.err, program + ": no TARVO.CFG in the package directory TARVO_DIR=" + pkg.dir() + " (looked for " +
                         pkg.Path("TARVO.CFG") + ")\n");
  }
}

TEST_F(CliE2E, ArgumentWithABlankGetsAHintAndRunsAsBefore) {
  pkg.Write("my", Batch(2));
  RunResult joined = pkg.Run("kesta", {"-u", "my batch.rnews"});
  EXPECT_NE(joined.err.find("kesta: the argument \"my batch.rnews\" holds a blank, and the command line is split at "
                            "blanks (the DOS rule)"),
            std::string::npos)
      << joined.err;
  EXPECT_EQ(joined.err.find('\n'), joined.err.size() - 1);  // one line
  pkg.Write("TARVO.CFG", Crlf({"home=C:\\NEWS2", "tempdir=C:\\", "history=1000"}));
  pkg.Write("NEWS2/TV01.SYS", FolderTableBytes({"misc.test"}));
  pkg.Write("my", Batch(2));
  RunResult split = pkg.Run("kesta", {"-u", "my", "batch.rnews"});
  EXPECT_EQ(joined.status, split.status);
  EXPECT_EQ(joined.out, split.out);
  EXPECT_EQ(split.err, "");
  EXPECT_EQ(pkg.Read("NEWS/TV01.MSG"), pkg.Read("NEWS2/TV01.MSG"));
}

TEST_F(CliE2E, StatisticsLinePastColumn80StaysWhole) {
  pkg.Write("b.txt", Batch(1500));
  RunResult r = pkg.Run("kesta", {"-u", "b.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string line = " 1500 Messages processed. 0 Duplicates. 0 Junked, 0 Killed  ==> 1500 NEW messages\n";
  ASSERT_GT(line.size() - 1, 80u);
  EXPECT_NE(r.out.find("\n" + line), std::string::npos) << r.out;
}

TEST_F(CliE2E, ExporterGroupLinePastColumn80StaysWhole) {
  const std::string group = "comp.os.linux.a-newsgroup-name-long-enough-to-carry-the-line.past-the-eightieth-column";
  pkg.Write("SPOOL/ACTIVE", group + " 00000001 0000000001 0000000001 y\n");
  pkg.Write("SPOOL/NEWS/00000001", "Newsgroups: x\nSubject: s\nMessage-ID: <a@b>\n\nbody\n\x01\x01\x01\x01\n");
  RunResult r = pkg.Run("dorvane", {"SPOOL/ACTIVE", "SPOOL/NEWS"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string line = "File 00000001 => " + group + "  1\n";
  ASSERT_GT(line.size() - 1, 80u);
  EXPECT_NE(r.out.find("\n" + line), std::string::npos) << r.out;
}

TEST_F(CliE2E, LongFailureLineStaysWhole) {
  // A package deep enough that the description line runs past column 80.
  const std::string deep = "a-directory-with-a-long-name/and-another-one-below-it/NEWS";
  pkg.Write("TARVO.CFG", Crlf({"home=C:\\" + deep, "tempdir=C:\\"}));
  ASSERT_TRUE(fs::create_directories(pkg.Path(deep + "/TV01.SYS")));
  RunResult r = pkg.Run("kesta", {"-sort"});
  EXPECT_EQ(r.status, 1);
  std::string dos = "C:\\" + deep + "\\TV01.SYS";
  for (char& c : dos)
    if (c == '/') c = '\\';
  EXPECT_EQ(r.out, "Error  75\nPath/File access error: " + dos + " (" + pkg.Path(deep + "/TV01.SYS") + ")\n");
}

TEST_F(CliE2E, FullStandardOutputEndsWithOneAndKeepsTheJob) {
  int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  Outcome version = RunWith(pkg, "kesta", {"--version"}, full, {});
  EXPECT_EQ(version.status, 1);
  EXPECT_EQ(version.err, "kesta: the transcript could not be written to standard output: No space left on device\n");
  // A real job: the history is trimmed all the same; only the transcript is lost.
  std::string ids;
  for (int i = 1; i <= 50; ++i) ids += "<" + std::to_string(i) + "@x>\r\n";
  pkg.Write("h.txt", ids);
  Outcome trimmed = RunWith(pkg, "zanto", {"h.txt", "10"}, full, {});
  EXPECT_EQ(trimmed.status, 1);
  EXPECT_NE(trimmed.err.find("could not be written"), std::string::npos);
  EXPECT_EQ(pkg.Read("h.txt"), ids.substr(ids.find("<41@x>")));
  close(full);
}

TEST_F(CliE2E, DumbTerminalGetsTheTranscript) {
  pkg.Write("b.txt", Batch(3));
  Outcome dumb = RunOnTerminal(pkg, "kesta", {"-u", "b.txt"}, {"TERM=dumb"});
  ASSERT_EQ(dumb.status, 0) << dumb.err;
  EXPECT_EQ(dumb.out.find('\x1b'), std::string::npos) << dumb.out;
  // The terminal turns each LF into CR LF.
  EXPECT_NE(dumb.out.find(" 3 Messages processed."), std::string::npos) << dumb.out;
  pkg.Write("b.txt", Batch(3));
  Outcome ansi = RunOnTerminal(pkg, "kesta", {"-u", "b.txt"}, {"TERM=xterm"});
  ASSERT_EQ(ansi.status, 0) << ansi.err;
  EXPECT_NE(ansi.out.find("\x1b[2J"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::e2e
