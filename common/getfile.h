// GETFILE: every file that matches a file specification, one per call,
// optionally walking into subdirectories breadth first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarvo {

struct GetFileResult {
  std::string directory;  // ends in '\'
  std::string base;       // the name up to its first '.'
  std::string extension;  // after that '.', empty when there is none
  int attribute = 0;
  int day_number = 0;
  int minutes = 0;  // hours * 60 + minutes of the file time
  uint64_t size = 0;
  bool done = false;
};

// The listing state kept between calls (one listing per program).
class GetFileListing {
 public:
  // attribute 1 or more: every entry the mask finds; 0 or less: only entries
  // whose attribute equals its magnitude. walk -1 walks subdirectories.
  // An empty specification ends the listing in progress (done).
  GetFileResult Next(Platform& platform, const std::string& spec, int attribute, int walk);
  void End();
  bool active() const { return active_; }

 private:
  // (private members are the implementation's own)
  bool active_ = false;
  std::string spec_;
  int attribute_ = 0;
  std::vector<std::string> directories_;  // at most 100
  size_t directory_index_ = 0;
  bool next_directory_ = true;
  std::string pattern_;
  std::vector<DirEntry> entries_;  // the current directory's matches
  size_t entry_index_ = 0;
};

}  // namespace tarvo
