// QUENTARO and KESTA's incoming mail interrupted: SIGINT, SIGTERM and SIGHUP
// cut the batch back to its length before the mail file at hand; a SIGKILL
// leaves whole articles and at most one torn one, which the rerun cuts off;
// and kesta -u never files a torn last article, so a rerun's whole copy is
// no duplicate of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Whether the header of a message (up to its first line that is empty once
// trailing blanks and a CR are dropped) holds a "Message-ID: " line, any
// case, as the unbatcher looks for it.
bool HeaderHasMessageId(const std::string& message) {
  for (size_t at = 0; at < message.size();) {
    size_t lf = message.find('\n', at);
    if (lf == std::string::npos) lf = message.size();
    std::string line = message.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) return false;
    std::string prefix = line.substr(0, 12);
    for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (prefix == "MESSAGE-ID: ") return true;
    at = lf + 1;
  }
  return false;
}

// The messages of a mailbox whose Message-ID the unbatcher finds: a message
// without one is never a duplicate, so one that a killed run left whole
// would be filed twice for a reason of its own (two of the corpus have a
// line of blanks inside their header).
std::string WithMessageIds(const std::string& mbox) {
  std::string kept;
  size_t at = 0;
  while (at < mbox.size()) {
    size_t next = mbox.find("\nFrom ", at);
    while (next != std::string::npos && mbox.compare(mbox.find('\n', next + 1) + 1, 10, "Received: ") != 0) {
      next = mbox.find("\nFrom ", next + 1);
    }
    const size_t end = next == std::string::npos ? mbox.size() : next + 1;
    const std::string message = mbox.substr(at, end - at);
    if (HeaderHasMessageId(message)) kept += message;
    at = end;
  }
  return kept;
}

// The real 20news mailbox (19,466 messages, 50 MB), or, without the shared
// data, a generated one of 20,000 messages.
const std::string& BigMailbox() {
  static const std::string mbox = [] {
    std::string text;
    const std::string xz = SharedData("usenet/20news-unique.mbox.xz");
    if (!xz.empty()) {
      FILE* in = popen(("xz -dc '" + xz + "'").c_str(), "r");
      if (in != nullptr) {
        char buffer[1 << 16];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
        if (pclose(in) != 0) text.clear();
      }
      text = WithMessageIds(text);
    }
    if (text.empty()) {
      for (int i = 0; i < 20000; ++i) {
        text += "From user" + std::to_string(i) + "@example.org Mon Jan  2 10:00:00 1995\n";
        text += "Received: from relay.example.org by mail.example.org\n";
        text += "Message-ID: <" + std::to_string(i) + "@gen.example.org>\nSubject: message " +
                std::to_string(i % 97) + "\n\n";
        for (int k = 0; k < 20 + i % 40; ++k) text += "line " + std::to_string(k) + " of a generated body\n";
        text += "\n";
      }
    }
    return text;
  }();
  return mbox;
}

// A package with one folder, mail.in, and the mailbox in in.mbox.
void SetUpPackage(Package& pkg) {
  pkg.env["TARVO_DRIVE_C"] = pkg.dir();
  pkg.Write("TARVO.CFG", Crlf({"home=C:\\NEWS", "tempdir=C:\\", "history=100000"}));
  pkg.Write("NEWS/TV01.SYS", FolderTableBytes({"mail.in"}));
  pkg.Write("groups.txt", "mail.in\n");
  pkg.Write("in.mbox", BigMailbox());
}

// Starts a program of the build in the package directory, its output
// thrown away.
pid_t Start(const Package& pkg, const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(pkg.dir().c_str()) != 0) _exit(126);
    setenv("TARVO_DIR", pkg.dir().c_str(), 1);
    for (const auto& [name, value] : pkg.env) setenv(name.c_str(), value.c_str(), 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    std::string exe = std::string(TARVO_BIN_DIR) + "/" + program;
    std::vector<char*> argv{exe.data()};
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// The exit status, 128 + n for a process ended by signal n.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What an uninterrupted run leaves: the batch, kesta -u's counts line, and
// the export of the database.
struct Reference {
  std::string batch;
  std::string counts;
  std::string exported;
  double seconds = 0;  // quentaro's time
};

std::string CountsLine(const std::string& out) {
  size_t at = out.find(" Messages processed.");
  if (at == std::string::npos) return "";
  size_t begin = out.rfind('\n', at);
  return out.substr(begin == std::string::npos ? 0 : begin + 1, out.find('\n', at) - (begin + 1));
}

// kesta -u of the batch, then kesta -x: the counts line and EXPORT.TXT.
void UnbatchAndExport(const Package& pkg, std::string* counts, std::string* exported) {
  RunResult r = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  *counts = CountsLine(r.out);
  r = pkg.Run("kesta", {"-x"});
  ASSERT_EQ(r.status, 0) << r.out;
  *exported = pkg.Read("EXPORT.TXT");
}

const Reference& Uninterrupted() {
  static const Reference reference = [] {
    Reference ref;
    Package pkg;
    SetUpPackage(pkg);
    Clock::time_point t0 = Clock::now();
    RunResult r = pkg.Run("quentaro", {"groups.txt", "in.mbox", "batch.txt", "-d"});
    ref.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_EQ(r.status, 0) << r.out;
    ref.batch = pkg.Read("BATCH.TXT");
    UnbatchAndExport(pkg, &ref.counts, &ref.exported);
    return ref;
  }();
  return reference;
}

// The articles' starts in a batch of whole QUENTARO articles.
std::vector<size_t> ArticleStarts(const std::string& batch) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < batch.size();) {
    starts.push_back(at);
    size_t next = batch.find("\r\n#! rnews ", at);
    at = next == std::string::npos ? batch.size() : next + 2;
  }
  return starts;
}

class QuentaroInterrupted : public ::testing::TestWithParam<int> {};

// Signals at many moments of a real conversion, then a rerun: after
// SIGINT, SIGTERM and SIGHUP the batch is empty (the mail kept) or whole
// (the mail deleted); after SIGKILL the rerun's batch is whole articles,
// the uninterrupted batch after them, and kesta -u files every message
// once, as the export of an uninterrupted run shows.
TEST_P(QuentaroInterrupted, RerunFilesEveryMessageOnceAndWhole) {
  const int signal_number = GetParam();
  const Reference& ref = Uninterrupted();
  ASSERT_FALSE(ref.batch.empty());
  ASSERT_NE(ref.counts, "");
  const std::vector<size_t> ref_starts = ArticleStarts(ref.batch);
  constexpr int kMoments = 12;
  int cut_short = 0;
  for (int moment = 0; moment < kMoments; ++moment) {
    SCOPED_TRACE(testing::Message() << "signal " << signal_number << " at moment " << moment);
    Package pkg;
    SetUpPackage(pkg);
    pid_t pid = Start(pkg, "quentaro", {"groups.txt", "in.mbox", "batch.txt", "-d"});
    std::this_thread::sleep_for(std::chrono::duration<double>(ref.seconds * 1.2 * moment / kMoments));
    kill(pid, signal_number);
    const int status = Wait(pid);
    EXPECT_TRUE(status == 0 || status == 128 + signal_number) << status;
    const std::string left = pkg.Read("BATCH.TXT");
    const bool mail_kept = pkg.Exists("in.mbox");
    if (signal_number != SIGKILL) {
      EXPECT_TRUE((left.empty() && mail_kept) || (left == ref.batch && !mail_kept)) << left.size();
    }
    if (left.size() < ref.batch.size()) ++cut_short;

    if (mail_kept) {
      RunResult r = pkg.Run("quentaro", {"groups.txt", "in.mbox", "batch.txt", "-d"});
      ASSERT_EQ(r.status, 0) << r.out;
    }
    const std::string batch = pkg.Read("BATCH.TXT");
    if (signal_number != SIGKILL) {
      EXPECT_TRUE(batch == ref.batch) << "the rerun's batch differs from an uninterrupted run's";
      continue;
    }
    // Whole articles of the killed run, then the rerun's whole copy.
    ASSERT_GE(batch.size(), ref.batch.size());
    const size_t kept = batch.size() - ref.batch.size();
    EXPECT_EQ(batch.compare(kept, ref.batch.size(), ref.batch), 0);
    EXPECT_EQ(batch.compare(0, kept, ref.batch, 0, kept), 0);
    EXPECT_TRUE(kept == 0 || kept == ref.batch.size() || std::binary_search(ref_starts.begin(), ref_starts.end(), kept))
        << kept;
    std::string counts, exported;
    UnbatchAndExport(pkg, &counts, &exported);
    const size_t whole_left = static_cast<size_t>(
        std::lower_bound(ref_starts.begin(), ref_starts.end(), kept) - ref_starts.begin());
    // Each message once: as many NEW as uninterrupted, the copies left by
    // the killed run all duplicates.
    const std::string ref_new = ref.counts.substr(ref.counts.find("==>"));
    EXPECT_EQ(counts.substr(counts.find("==>")), ref_new)
        << counts << " against " << ref.counts << ", " << whole_left << " left by the killed run";
    EXPECT_NE(counts.find(" " + std::to_string(whole_left) + " Duplicates."), std::string::npos) << counts;
    // The same database, message for message; except when the killed run
    // had written every article: then the first copy of the mailbox's last
    // message was filed from the middle of the batch, without the empty
    // line that the last article of a batch carries.
    if (kept < ref.batch.size()) {
      EXPECT_TRUE(exported == ref.exported) << "the database differs from the uninterrupted run's";
    }
  }
  EXPECT_GT(cut_short, 0) << "no moment fell inside the conversion";
}

INSTANTIATE_TEST_SUITE_P(Signals, QuentaroInterrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const auto& info) {
                           switch (info.param) {
                             case SIGINT: return std::string("Sigint");
                             case SIGTERM: return std::string("Sigterm");
                             case SIGHUP: return std::string("Sighup");
                             default: return std::string("Sigkill");
                           }
                         });

// A batch that ends inside its last article (a transfer or a write cut
// short): kesta -u files the articles before it, reports the torn one on a
// line of its own and counts it as junk; the whole batch later files the
// whole copy, which is no duplicate.
TEST(UnbatchTornTail, TornLastArticleIsJunkAndItsWholeCopyFilesLater) {
  Package pkg;
  pkg.env["TARVO_DRIVE_C"] = pkg.dir();
  pkg.Write("TARVO.CFG", Crlf({"home=C:\\NEWS", "tempdir=C:\\", "history=100000"}));
  pkg.Write("NEWS/TV01.SYS", FolderTableBytes({"alt.test"}));
  std::string whole;
  size_t last_size = 0;
  for (int i = 1; i <= 3; ++i) {
    std::string text = "Newsgroups: alt.test\nSubject: s" + std::to_string(i) + "\nMessage-ID: <" +
                       std::to_string(i) + "@x>\n\nbody of article " + std::to_string(i) + "\n";
    whole += "#! rnews " + std::to_string(text.size()) + "\n" + text;
    last_size = text.size();
  }
  pkg.Write("batch.txt", whole.substr(0, whole.size() - 5));
  RunResult r = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" 3 Messages processed. 0 Duplicates. 1 Junked, 0 Killed  ==> 2 NEW messages\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nTorn last article not filed (" + std::to_string(last_size - 5) + " of " +
                       std::to_string(last_size) + " bytes): counted as junk\n"),
            std::string::npos)
      << r.out;

  pkg.Write("batch.txt", whole);
  r = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" 3 Messages processed. 2 Duplicates. 0 Junked, 0 Killed  ==> 1 NEW messages\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Torn"), std::string::npos);

  // Counts of 0 (the spool exporters') are not checked; a last article
  // that holds its count is filed.
  pkg.Write("batch.txt", "#! rnews 0000000000\nNewsgroups: alt.test\nMessage-ID: <4@x>\n\nfour");
  r = pkg.Run("kesta", {"-u", "batch.txt"});
  EXPECT_NE(r.out.find("==> 1 NEW messages\n"), std::string::npos) << r.out;
}

// SIGTERM while kesta -u converts the in-tray mail: the batch is cut back
// to what it held, the mail stays, the run ends with 143; the rerun files
// the batch's article and every message.
TEST(IncomingMailInterrupted, SigtermCutsTheBatchBackAndKeepsTheMail) {
  const Reference& ref = Uninterrupted();
  bool hit = false;
  for (int attempt = 0; attempt < 5 && !hit; ++attempt) {
    Package pkg;
    SetUpPackage(pkg);
    pkg.Write("TARVO.CFG", Crlf({"home=C:\\NEWS", "tempdir=C:\\", "history=100000", "in-tray=mail.in",
                                 "in-tray-filespec=C:\\MAIL\\*.MBX"}));
    fs::create_directories(pkg.Path("MAIL"));
    fs::rename(pkg.Path("in.mbox"), pkg.Path("MAIL/IN.MBX"));
    const std::string old_text = "Newsgroups: mail.in\nSubject: old\nMessage-ID: <old@x>\n\nold body\n";
    const std::string old = "#! rnews " + std::to_string(old_text.size()) + "\n" + old_text;
    pkg.Write("batch.txt", old);
    pid_t pid = Start(pkg, "kesta", {"-u", "batch.txt"});
    // Signal once the conversion has started appending.
    Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while (Clock::now() < give_up) {
      uint64_t size = fs::file_size(pkg.Path("batch.txt"), ec);
      if (!ec && size > old.size()) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGTERM);
    const int status = Wait(pid);
    if (pkg.Read("batch.txt").size() == old.size() + ref.batch.size() && !pkg.Exists("MAIL/IN.MBX")) {
      continue;  // the conversion was over before the signal came
    }
    hit = true;
    EXPECT_EQ(status, 143);
    EXPECT_TRUE(pkg.Read("batch.txt") == old) << "the batch was not cut back";
    EXPECT_TRUE(pkg.Exists("MAIL/IN.MBX"));
    EXPECT_FALSE(pkg.Exists("NEWS/TV01.MSG"));  // unbatching never began
    RunResult r = pkg.Run("kesta", {"-u", "batch.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(pkg.Exists("MAIL/IN.MBX"));
    const std::string counts = CountsLine(r.out);
    EXPECT_NE(counts.find(" 0 Duplicates. 0 Junked,"), std::string::npos) << counts;
  }
  if (!hit) GTEST_SKIP() << "every conversion ended before the signal";
}

}  // namespace
}  // namespace tarvo::e2e
