// LinuxPlatform: construction, the screen, environment, clock, keyboard,
// shell and the program's own path.
#include <limits.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "platform/ansi_screen.h"
#include "platform/linux_platform_impl.h"
#include "platform/terminal.h"

namespace tarvo {
namespace {

// The usual soft limit, for a getrlimit that fails.
constexpr int kDefaultOpenFiles = 1024;

// Writes all of bytes to fd; the errno of a failed write, or 0.
int WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// TERM=dumb asks for plain text: the transcript, even on a terminal.
bool DumbTerminal(const std::optional<std::string>& term) { return term && *term == "dumb"; }

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The platforms alive in this process, written out when the process ends
// through exit() without unwinding them.
std::vector<LinuxPlatform*>& LivePlatforms() {
  // Never destroyed: the exit hook may run after static destructors.
  static auto* live = new std::vector<LinuxPlatform*>;
  return *live;
}

void WriteOutAtExit() {
  for (LinuxPlatform* platform : LivePlatforms()) platform->WriteOutScreen();
}

std::string Dirname(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// clock: CLOCK_REALTIME, or CLOCK_REALTIME_COARSE where a few milliseconds
// do not matter and the call should cost next to nothing.
struct tm LocalNow(struct timespec* now, clockid_t clock = CLOCK_REALTIME) {
  clock_gettime(clock, now);
  // The local time of the last second asked about is kept: callers that
  // ask per message (the day number of folder entries) convert once a
  // second.
  thread_local time_t last_second = -1;
  thread_local struct tm last_local {};
  if (now->tv_sec != last_second) {
    struct tm local {};
    localtime_r(&now->tv_sec, &local);
    last_local = local;
    last_second = now->tv_sec;
  }
  return last_local;
}

}  // namespace

LinuxPlatform::LinuxPlatform(LinuxOptions options)
    : options_(std::move(options)),
      resolver_([this](std::string_view name) { return GetEnv(name); }, options_.working_directory) {
  terminal_ = options_.use_terminal && !options_.output && IsTerminal(STDOUT_FILENO) &&
              !DumbTerminal(LinuxPlatform::GetEnv("TERM"));
  if (terminal_) {
    InstallTerminalSignalHandlers();
    auto screen = std::make_unique<AnsiScreen>(STDOUT_FILENO);
    ansi_screen_ = screen.get();
    screen_ = std::move(screen);
  } else {
    auto sink = options_.output ? options_.output
                                : VirtualScreen::Sink([this](std::string_view bytes) { WriteTranscript(bytes); });
    auto screen = std::make_unique<VirtualScreen>(std::move(sink));
    virtual_screen_ = screen.get();
    screen_ = std::move(screen);
  }
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(WriteOutAtExit);
  }
  LivePlatforms().push_back(this);
}

LinuxPlatform::~LinuxPlatform() {
  auto& live = LivePlatforms();
  for (auto it = live.begin(); it != live.end(); ++it) {
    if (*it == this) {
      live.erase(it);
      break;
    }
  }
  transfers_.reset();  // waits for the transfers still running
  for (HostFile& file : files_)
    if (file.fd >= 0) close(file.fd);
  for (HeldLock& held : locks_) close(held.fd);  // releases the lock
  screen_.reset();  // writes out the screen and restores the terminal
}

void LinuxPlatform::WriteOutScreen() {
  if (virtual_screen_ != nullptr) {
    virtual_screen_->Flush();
  } else {
    screen_->ShowCursor(true);
    screen_->Flush();
  }
}

void LinuxPlatform::WriteTranscript(std::string_view bytes) {
  // After a failed write the rest has nowhere to go either; the failure is
  // reported at the end of the run.
  if (output_error_ != 0) return;
  output_error_ = WriteAll(STDOUT_FILENO, bytes);
}

void LinuxPlatform::Hint(std::string_view text) {
  std::string line = LowerCase(options_.program_name) + ": ";
  line.append(text);
  line += '\n';
  if (options_.hints) {
    options_.hints(line);
  } else {
    WriteAll(STDERR_FILENO, line);
  }
}

ResolvedPath LinuxPlatform::Resolve(std::string_view path) {
  ResolvedPath where = resolver_.Resolve(path);
  if (where.status == ResolvedPath::kNoDrive && drives_hinted_.find(where.drive) == std::string::npos) {
    drives_hinted_ += where.drive;
    const std::string letter(1, where.drive);
    Hint("drive " + letter + ": is not mapped to a host directory (" + std::string(path) + "): set TARVO_DRIVE_" +
         letter + "=/some/dir to map it");
  }
  return where;
}

void LinuxPlatform::SetWorkingDirectory(std::string host_dir) { resolver_.SetWorkingDirectory(std::move(host_dir)); }

void LinuxPlatform::SetPackageDirectory(std::string host_dir) { options_.package_directory = std::move(host_dir); }

std::optional<std::string> LinuxPlatform::GetEnv(std::string_view name) {
  if (options_.env) return options_.env(name);
  const char* value = getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

int LinuxPlatform::OpenFileLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kDefaultOpenFiles;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(INT_MAX)) return INT_MAX;
  return static_cast<int>(limit.rlim_cur);
}

void LinuxPlatform::PreferLargePages(void* data, size_t bytes) {
  // madvise wants a page-aligned start: the whole pages inside the range.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t lead = (page - reinterpret_cast<uintptr_t>(data) % page) % page;
  if (bytes <= lead) return;
  const size_t whole = (bytes - lead) / page * page;
  if (whole > 0) (void)madvise(static_cast<char*>(data) + lead, whole, MADV_HUGEPAGE);
}

std::string LinuxPlatform::CurrentDirectory() { return resolver_.CurrentDirectory(); }

std::string LinuxPlatform::PackageDirectory() {
  std::string dir = options_.package_directory;
  if (dir.empty()) {
    std::optional<std::string> tarvo_dir = GetEnv("TARVO_DIR");
    if (tarvo_dir && !tarvo_dir->empty()) dir = *tarvo_dir;
  }
  if (dir.empty()) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    dir = n > 0 ? Dirname(std::string(exe, static_cast<size_t>(n))) : resolver_.working_directory();
  }
  if (dir[0] != '/') dir = JoinHostPath(resolver_.working_directory(), dir);
  char* real = realpath(dir.c_str(), nullptr);
  if (real != nullptr) {
    dir = real;
    free(real);
  }
  return dir;
}

std::string LinuxPlatform::ProgramPath() {
  std::string path = resolver_.DosForm(PackageDirectory());
  if (path.back() != '\\') path += '\\';
  path += options_.program_name;
  path += ".EXE";
  for (char& c : path)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return path;
}

double LinuxPlatform::SecondsSinceMidnight() {
  struct timespec now;
  struct tm local = LocalNow(&now);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(now.tv_nsec) / 1e9;
}

LocalDate LinuxPlatform::Today() {
  // Asked per folder entry: the date may lag the second by a tick.
  struct timespec now;
  struct tm local = LocalNow(&now, CLOCK_REALTIME_COARSE);
  return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void LinuxPlatform::WaitKey() {
  screen_->Flush();
  if (options_.read_key) {
    options_.read_key();
  } else if (IsTerminal(STDIN_FILENO)) {
    ReadRawKey(STDIN_FILENO);
  } else {
    ReadByte(STDIN_FILENO);
  }
}

int LinuxPlatform::RunShell(std::string_view command) {
  screen_->Flush();
  std::fflush(nullptr);
  std::string text(command);
  const std::string& cwd = resolver_.working_directory();
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", text.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  int waited = 0;
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  // The command may have made, renamed or removed any file.
  resolver_.ForgetAll();
  if (waited < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::unique_ptr<Platform> MakeLinuxPlatform(LinuxOptions options) {
  return std::make_unique<LinuxPlatform>(std::move(options));
}

int RunLinuxProgram(std::string program_name, int argc, char** argv, ProgramMain program_main) {
  const std::string name = LowerCase(program_name);
  std::unique_ptr<LinuxPlatform> platform;
  int status = 1;
  try {
    LinuxOptions options;
    options.program_name = std::move(program_name);
    platform = std::make_unique<LinuxPlatform>(std::move(options));
    // Empty arguments count: the command line joins them with single blanks.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    status = program_main(*platform, args);
  } catch (const std::exception& error) {
    // The platform's own set-up, or a fault of the program that its run
    // did not catch: said plainly, and the run counts as failed.
    WriteAll(STDERR_FILENO, name + ": " + error.what() + "\n");
    return 1;
  }
  platform->WriteOutScreen();
  if (int error = platform->output_error(); error != 0) {
    platform->Hint(std::string("the transcript could not be written to standard output: ") + std::strerror(error));
    status = 1;
  }
  return status;
}

}  // namespace tarvo
