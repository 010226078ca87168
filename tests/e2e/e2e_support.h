// Running the built programs for whole-program tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "database/message_chain_test_support.h"

namespace tarvo::e2e {

struct RunResult {
  int status = -1;     // exit status; 128 + n for a signal
  std::string out;     // standard output (the transcript)
  std::string err;     // standard error
};

// A scratch package directory: TARVO_DIR points at it for every run. It is
// removed with its contents when the object goes.
class Package {
 public:
  Package();
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& name) const;  // dir/name
  void Write(const std::string& name, const std::string& bytes) const;  // parents created
  std::string Read(const std::string& name) const;  // empty when missing
  bool Exists(const std::string& name) const;
  void Remove(const std::string& name) const;

  // Extra environment for runs (TARVO_DIR is always set to dir()).
  std::map<std::string, std::string> env;

  // Runs program (kesta, zanto, ...) from the build's bin directory with
  // args, in working directory cwd (default: dir()), with standard input
  // closed or fed from input.
  RunResult Run(const std::string& program, const std::vector<std::string>& args,
                const std::string& cwd = "", const std::string& input = "") const;
  // Starts program as Run does, with standard input closed and its output
  // kept in out_file (discarded when empty), and returns its process id at
  // once, for tests that kill a run or run two at a time.
  int Start(const std::string& program, const std::vector<std::string>& args, const std::string& out_file = "",
            const std::string& cwd = "") const;
  // Waits for a started process: its exit status, 128 + n for a signal.
  static int Wait(int pid);

 private:
  [[noreturn]] void ExecProgram(const std::string& exe, const std::vector<std::string>& args,
                                const std::string& cwd) const;
  std::string dir_;
};

// Path of a file of ../shared/data, or empty when the data is absent (tests
// then skip).
std::string SharedData(const std::string& relative);
// The twenty groups of the 20news corpus, in ascending order.
const std::vector<std::string>& TwentyNewsgroups();


// Encoders of the package files, for fixtures.
std::string SystemRecordBytes(const std::string& number, const std::string& name,
                              const std::string& description = "");
// A folder table TV<nn>.SYS of the given names (ascending), numbered 0001 on,
// with no messages and no expiry.
std::string FolderTableBytes(const std::vector<std::string>& names);

}  // namespace tarvo::e2e
