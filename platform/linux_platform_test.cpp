// The Linux platform made by MakeLinuxPlatform: options, the transcript on
// its output, and writes that fail part way.
#include "platform/linux_platform.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

struct Options {
  std::map<std::string, std::string, std::less<>> env;
  std::string out;
  LinuxOptions Make(const std::string& dir) {
    LinuxOptions options;
    options.program_name = "ZANTO";
    options.env = [this](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    options.working_directory = dir;
    options.output = [this](std::string_view bytes) { out.append(bytes); };
    options.read_key = [] { return -1; };
    return options;
  }
};

// Transfers run on the platform's threads: a write and a read of other
// files under way together, each finished with its own answer, a failure
// included; a file closed with a transfer under way is closed after it.
TEST(LinuxPlatformTest, TransfersRunBesideTheCaller) {
  ScratchDir dir;
  const std::string text(3 << 20, 't');
  dir.Write("IN.TXT", text);
  Options o;
  o.env["TARVO_DRIVE_C"] = dir.path();
  auto platform = MakeLinuxPlatform(o.Make(dir.path()));
  int in = -1, out = -1;
  ASSERT_EQ(platform->Open("C:\\IN.TXT", OpenMode::kRead, &in), 0);
  ASSERT_EQ(platform->Open("C:\\OUT.BIN", OpenMode::kTruncate, &out), 0);
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::string read(text.size() + 10, '\0');
  size_t got = 0;
  ASSERT_EQ(platform->StartWriteAt(out, 5, bytes.data(), bytes.size()), 0);
  ASSERT_EQ(platform->StartReadAt(in, 0, read.data(), read.size(), &got), 0);
  EXPECT_EQ(platform->FinishTransfer(in), 0);
  EXPECT_EQ(got, text.size());  // fewer only at the end
  EXPECT_EQ(read.substr(0, got), text);
  EXPECT_EQ(platform->FinishTransfer(out), 0);
  EXPECT_EQ(platform->FinishTransfer(out), 0);  // none under way
  // Open for reading, the write fails: when it is finished, or at once on
  // a single processor, where transfers are done at once.
  int rc = platform->StartWriteAt(in, 0, "x", 1);
  if (rc == 0) rc = platform->FinishTransfer(in);
  EXPECT_EQ(rc, 57);
  ASSERT_EQ(platform->StartWriteAt(out, 5 + bytes.size(), "end", 3), 0);
  EXPECT_EQ(platform->Close(out), 0);
  EXPECT_EQ(dir.Read("OUT.BIN"), std::string(5, '\0') + bytes + "end");
  EXPECT_EQ(platform->Close(in), 0);
}

TEST(LinuxPlatformTest, PackageDirectoryAndTranscript) {
  ScratchDir dir;
  dir.Write("pkg/x", "");
  Options o;
  o.env["TARVO_DRIVE_C"] = dir.path();
  {
    auto platform = MakeLinuxPlatform(o.Make(dir.path()));
    // Neither an option nor TARVO_DIR: the directory of the executable.
    std::string exe_dir = ToDosPath(std::string(TARVO_TEST_BINARY_DIR));
    for (char& c : exe_dir) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(platform->ProgramPath(), exe_dir + "\\ZANTO.EXE");
    o.env["TARVO_DIR"] = "";
    EXPECT_EQ(platform->ProgramPath(), exe_dir + "\\ZANTO.EXE");
    o.env["TARVO_DIR"] = "pkg";  // relative to the working directory
    EXPECT_EQ(platform->ProgramPath(), "C:\\PKG\\ZANTO.EXE");
    EXPECT_EQ(platform->CurrentDirectory(), "C:\\");

    platform->screen().PrintLine("Trimming");
    platform->screen().Print("100 lines");
    EXPECT_EQ(o.out, "");
    platform->WaitKey();
    EXPECT_EQ(o.out, "Trimming\n100 lines\n");
    platform->screen().Print("done");
  }
  EXPECT_EQ(o.out, "Trimming\n100 lines\ndone\n");  // written out at the end

  LinuxOptions with_package = o.Make(dir.path());
  with_package.package_directory = dir / "pkg";
  EXPECT_EQ(MakeLinuxPlatform(std::move(with_package))->ProgramPath(), "C:\\PKG\\ZANTO.EXE");
}

TEST(LinuxPlatformTest, WriteThatFailsPartWayLeavesTheFileAsItWas) {
  ScratchDir dir;
  FakePlatform platform(dir.path());
  int h;
  ASSERT_EQ(platform.Open("BIG.DAT", OpenMode::kTruncate, &h), 0);
  ASSERT_EQ(platform.WriteAt(h, 0, "head", 4), 0);
  std::string block(20000, 'x');
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 8192;
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The first 8188 bytes go out, then the limit stops the write (EFBIG).
  int result = platform.WriteAt(h, 4, block.data(), block.size());
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, 57);
  uint64_t size = 0;
  ASSERT_EQ(platform.FileSize(h, &size), 0);
  EXPECT_EQ(size, 4u);
  ASSERT_EQ(platform.Close(h), 0);
  EXPECT_EQ(dir.Read("BIG.DAT"), "head");
}

// Runs body in a child process whose standard input and output are pipes;
// returns what it wrote. input is what standard input holds before it closes.
std::string RunChild(const std::string& input, void (*body)()) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return "pipe failed";
  fflush(nullptr);  // nothing of ours may reach the child's output
  pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    body();
    _exit(99);  // body ends the process itself
  }
  close(in[0]);
  close(out[1]);
  ssize_t ignored = write(in[1], input.data(), input.size());
  (void)ignored;
  close(in[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "child did not exit";
  return got + "[status " + std::to_string(WEXITSTATUS(status)) + "]";
}

TEST(LinuxPlatformProcessTest, ScreenIsWrittenBeforeTheShellAndAtExit) {
  std::string got = RunChild("", [] {
    LinuxOptions options;
    options.program_name = "KESTA";
    // Left alive on purpose: exit() must still write the screen out.
    Platform* platform = MakeLinuxPlatform(options).release();
    platform->screen().Print("before");
    int status = platform->RunShell("echo from the shell; exit 4");
    platform->screen().Print("status " + std::to_string(status));
    exit(0);
  });
  EXPECT_EQ(got, "before\nfrom the shell\nstatus 4\n[status 0]");
}

TEST(LinuxPlatformProcessTest, KeyWaitReadsOneByteOfStandardInput) {
  std::string got = RunChild("ab", [] {
    LinuxOptions options;
    options.program_name = "KESTA";
    auto platform = MakeLinuxPlatform(options);
    platform->screen().Print("Press any Key....");
    platform->WaitKey();
    char rest[8];
    ssize_t n = read(STDIN_FILENO, rest, sizeof rest);
    platform->screen().Print("left " + std::string(rest, n > 0 ? static_cast<size_t>(n) : 0));
    platform->WaitKey();  // at the end of input: returns at once
    platform.reset();
    exit(0);
  });
  EXPECT_EQ(got, "Press any Key....\nleft b\n[status 0]");
}

}  // namespace
}  // namespace tarvo
