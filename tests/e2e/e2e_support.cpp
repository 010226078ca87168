/*
 * Creates a scratch directory, fills it with fixture files and runs built programs against it as
 * child processes, handing back exit status and captured output. Run and Start both fork and, in
 * the child, wire up the standard streams before ExecProgram changes directory, sets the
 * environment and replaces the process. Run blocks until the child ends, while Start returns a
 * process id that the caller passes to Wait. The free functions at the end locate shared test data
 * and build record bytes for Write to store.
 */
#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "database/folder_record.h"

namespace fs = std::filesystem;

namespace tarvo::e2e {

Package::Package() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string templ = base + "/tarvo-e2e-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy of the
  // template.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = buf.data();
}

Package::~Package() {
  std::error_code ec;
  // The error_code overload reports a failed removal through ec rather than throwing from the
  // destructor.
  fs::remove_all(dir_, ec);
}

std::string Package::Path(const std::string& name) const { return dir_ + "/" + name; }

void Package::Write(const std::string& name, const std::string& bytes) const {
  fs::path p = Path(name);
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Package::Read(const std::string& name) const {
  std::ifstream f(Path(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  // A missing file and an empty one both give an empty string; Exists tells them apart.
  return s.str();
}

bool Package::Exists(const std::string& name) const { return fs::exists(Path(name)); }

void Package::Remove(const std::string& name) const {
  std::error_code ec;
  fs::remove(Path(name), ec);
}

// In the child: the package's environment and working directory, then the
// program; never returns.
void Package::ExecProgram(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& cwd) const {
  // Status 126 means the child's setup failed, and 127 below that execv did; both reach the test
  // as ordinary exit statuses.
  if (chdir((cwd.empty() ? dir_ : cwd).c_str()) != 0) _exit(126);
  setenv("TARVO_DIR", dir_.c_str(), 1);
  for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(exe.c_str(), argv.data());
  _exit(127);
}

RunResult Package::Run(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, const std::string& input) const {
  std::string exe = std::string(TARVO_BIN_DIR) + "/" + program;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its copy of the input's write end too, or it would never see end of file
    // on standard input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    ExecProgram(exe, args, cwd);
  }
  close(in_pipe[0]);
  // While the parent held these write ends, the reads below would never reach end of file and the
  // loop would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Feed the input, then close it, while draining both outputs.
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // A blocking write of input larger than the pipe could stall here while the child stalls on a
    // full output pipe, each waiting for the other.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  RunResult r;
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open) {
    // The set is rebuilt each round from the descriptors still open; an index of -1 marks one left
    // out.
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_i = n++; }
    if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_i = n++; }
    if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_i = n++; }
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) break;
    // Any event counts, not just POLLIN: a hang-up must also lead to the read that returns 0 and
    // ends this stream.
    if (out_i >= 0 && fds[out_i].revents) {
      ssize_t k = read(out_pipe[0], buf, sizeof buf);
      if (k <= 0) out_open = false; else r.out.append(buf, static_cast<size_t>(k));
    }
    if (err_i >= 0 && fds[err_i].revents) {
      ssize_t k = read(err_pipe[0], buf, sizeof buf);
      if (k <= 0) err_open = false; else r.err.append(buf, static_cast<size_t>(k));
    }
    if (in_i >= 0 && fds[in_i].revents) {
      ssize_t k = write(in_fd, input.data() + written, input.size() - written);
      if (k > 0) written += static_cast<size_t>(k);
      if (k < 0 || written == input.size()) { close(in_fd); in_fd = -1; }
    }
  }
  // Still open if the child closed both outputs before taking all its input.
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return r;
}

int Package::Start(const std::string& program, const std::vector<std::string>& args, const std::string& out_file,
                   const std::string& cwd) const {
  std::string exe = std::string(TARVO_BIN_DIR) + "/" + program;
  const std::string out = out_file.empty() ? "/dev/null" : out_file;
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    // Opened before ExecProgram changes directory, so a relative out_file is resolved against the
    // test's own working directory.
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_in < 0 || out_fd < 0) _exit(126);
    dup2(null_in, 0);
    dup2(out_fd, 1);
    // Both streams share one open file and its offset, so they append after each other instead of
    // overwriting.
    dup2(out_fd, 2);
    close(null_in);
    close(out_fd);
    ExecProgram(exe, args, cwd);
  }
  return pid;
}

int Package::Wait(int pid) {
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // An exit with 3 gives 3; death by SIGKILL, signal 9, gives 137.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::string SharedData(const std::string& relative) {
  std::string p = std::string(TARVO_SHARED_DATA) + "/" + relative;
  return fs::exists(p) ? p : std::string();
}

const std::vector<std::string>& TwentyNewsgroups() {
  static const std::vector<std::string> groups = {
      "alt.atheism", "comp.graphics", "comp.os.ms-windows.misc", "comp.sys.ibm.pc.hardware",
      "comp.sys.mac.hardware", "comp.windows.x", "misc.forsale", "rec.autos", "rec.motorcycles",
      "rec.sport.baseball", "rec.sport.hockey", "sci.crypt", "sci.electronics", "sci.med", "sci.space",
      "soc.religion.christian", "talk.politics.guns", "talk.politics.mideast", "talk.politics.misc",
      "talk.religion.misc"};
  return groups;
}

std::string SystemRecordBytes(const std::string& number, const std::string& name,
                              const std::string& description) {
  // resize also cuts: a ten-character name keeps its first 8, so the record is 50 bytes whatever
  // the lengths.
  auto pad = [](std::string s, size_t w) { s.resize(w, ' '); return s; };
  return pad(number, 2) + pad(name, 8) + pad(description, 40);
}

std::string FolderTableBytes(const std::vector<std::string>& names) {
  std::string bytes;
  int number = 0;
  for (const auto& name : names) {
    FolderRecord r;
    r.name = name;
    std::string digits = std::to_string(++number);
    // Pads to four digits, 7 becoming "0007"; the min keeps the unsigned subtraction from wrapping
    // once a number has more than four.
    r.number = std::string(4 - std::min<size_t>(4, digits.size()), '0') + digits;
    bytes += r.Encode();
  }
  return bytes;
}

}  // namespace tarvo::e2e
