// An open file with buffered positional and text access, raising Failure on
// every failed operation. Offsets are 0-based byte offsets.
//
// One window of the file (256 KiB) is cached: reads and writes inside or at
// the end of the window touch no system call, so sequential reading,
// appending and small rewrites near the last write cost one system call per
// window. Writes are kept until the window moves, Flush or Close; a write of
// 256 KiB or more goes to the file at once. Every failed platform call raises
// Failure with its number; a failed write of buffered bytes drops them (the
// file then holds what it held before), and operations on a closed file
// raise 52.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarvo {

class DosFile {
 public:
  DosFile(Platform& platform, int handle, std::string name, int record_length);
  ~DosFile();  // closes without raising
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  const std::string& name() const { return name_; }
  int record_length() const { return record_length_; }

  // Length including buffered writes.
  uint64_t Length();
  // Reads up to size bytes at offset; fewer only at the end of the file.
  size_t ReadAt(uint64_t offset, void* data, size_t size);
  std::string ReadAt(uint64_t offset, size_t size);
  void WriteAt(uint64_t offset, const void* data, size_t size);
  void WriteAt(uint64_t offset, std::string_view bytes);

  // Sequential access from the current position (0 after opening; the end
  // for append).
  uint64_t position() const { return position_; }
  void Seek(uint64_t offset) { position_ = offset; }
  // Reads the next text line: bytes up to LF, a CR before the LF dropped.
  // False at the end of the file. The last line may lack its LF.
  bool ReadLine(std::string* line);
  // Writes bytes at the current position and moves past them.
  void Write(std::string_view bytes);
  // Writes text followed by CR LF.
  void WriteLine(std::string_view text);

  // Sets the file's length to size bytes (buffered writes go out first).
  void Truncate(uint64_t size);

  // Writes out buffered data and asks the platform to flush the file.
  void Flush();
  // Writes buffered data out to the file without asking the platform to
  // sync it (Flush does both): for callers that order their writes across
  // files. Raises on failure.
  void WriteOut();
  // Writes out buffered data and closes; raises on failure (the handle is
  // released in every case).
  void Close();

 private:
  void FlushWindow();
  void Load(uint64_t offset);

  Platform& platform_;
  int handle_;
  bool open_ = true;
  std::string name_;
  int record_length_;
  uint64_t position_ = 0;
  uint64_t disk_length_ = 0;
  // The cached window: bytes [window_offset_, window_offset_ + window_.size()).
  std::vector<char> window_;
  uint64_t window_offset_ = 0;
  bool dirty_ = false;
  size_t dirty_begin_ = 0, dirty_end_ = 0;
};

}  // namespace tarvo
