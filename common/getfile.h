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
//
// A specification is [drive:][directories\]pattern. Directories that begin
// with '\' are taken from the root of the drive, others from the drive's
// current directory (the root for a drive other than the current one); no
// directories: the current directory. '.' and '..' are resolved by name.
// Entries come in the platform's order (byte order of the names); a walk
// lists the start directory, then its subdirectories breadth first (names
// without extension only), at most 99 of them: further ones are left out.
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
  bool Start(Platform& platform, const std::string& spec);
  void AddSubdirectories(Platform& platform, const std::string& directory);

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
