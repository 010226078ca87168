// EXPORT.RD as the exporters write it: into a work file of its own in the
// same directory, renamed over EXPORT.RD only once it is complete, so an
// interrupted or failed run leaves the old EXPORT.RD as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

struct Program;
class DosFile;

class BatchFile {
 public:
  // target: the file that Commit replaces ("EXPORT.RD").
  BatchFile(Program& program, std::string target);
  // Closes and deletes the work file unless Commit did its job.
  ~BatchFile();
  BatchFile(const BatchFile&) = delete;
  BatchFile& operator=(const BatchFile&) = delete;

  // Creates the work file: "EXPORT.$01" or the first of "EXPORT.$02" to
  // "EXPORT.$99" that no entry holds, created anew, never through a
  // symbolic link. Raises Failure (58 when every name is taken).
  void Create();
  // Appends bytes; they are written out in large pieces. Raises Failure.
  void Append(std::string_view bytes);
  // Bytes appended so far.
  uint64_t length() const { return written_ + pending_.size(); }
  // Drops what was appended after the first length bytes.
  void CutTo(uint64_t length);
  // Overwrites the last n bytes (at most length()) with blanks.
  void BlankLast(size_t n);
  // Writes everything out (without asking for a sync to disk), closes the
  // work file and renames it over the target. Raises Failure; the target
  // is then unchanged.
  void Commit();
  const std::string& work_name() const { return work_; }

 private:
  void WriteOut();

  Program& program_;
  std::string target_;
  std::string work_;
  int number_ = 0;
  DosFile* file_ = nullptr;
  uint64_t written_ = 0;  // bytes in the file
  std::string pending_;   // bytes after them, not yet written
  bool committed_ = false;
};

}  // namespace tarvo
