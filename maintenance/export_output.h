// ExportOutput: one batch file of the export, written into a work file
// beside it and renamed over it only when complete.
//
// The work file lives in the target's directory (so the rename is atomic
// and the space check measured the right file system), under a name no
// entry holds yet ("XP" + six digits + ".$$$"), created anew and never
// through a symbolic link. Appends are gathered in a buffer of 1 MiB and
// written in one call each. An output that is not committed (a failure, a
// refusal) is closed and its work file deleted when the object goes, so
// the old target stays as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

struct Program;

class ExportOutput {
 public:
  // Creates the work file for target (a DOS path; raises Failure when it
  // cannot be created).
  ExportOutput(Program& program, std::string target);
  ~ExportOutput();
  ExportOutput(const ExportOutput&) = delete;
  ExportOutput& operator=(const ExportOutput&) = delete;

  void Append(std::string_view bytes);
  void Append(const char* bytes, size_t size) { Append(std::string_view(bytes, size)); }
  // Writes out the buffer, flushes and closes the work file. Raises
  // Failure; the target is untouched until Replace.
  void Finish();
  // Renames the finished work file over the target.
  void Replace();

  const std::string& work_path() const { return work_path_; }

 private:
  void WriteBuffer();

  Program& program_;
  std::string target_;
  std::string work_path_;
  int number_ = 0;  // the work file's number while open
  uint64_t offset_ = 0;
  std::string buffer_;
  bool replaced_ = false;
};

}  // namespace tarvo
