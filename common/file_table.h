// The program's open files by file number, as the DOS programs numbered
// them: numbers from 1, 0 meaning nothing was opened.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_file.h"
#include "platform/platform.h"

namespace tarvo {

enum class FileMode {
  kInput,   // an existing file, text reading
  kOutput,  // emptied or created, text writing
  kAppend,  // created when absent, positioned at its end
  kBinary,  // created when absent, bytes at any position
  kRandom,  // as kBinary, records of the record length
  kWork,    // a work file created anew, never through a symbolic link
  kNew,     // created anew; raises 58 when the name is taken
};

class FileTable {
 public:
  explicit FileTable(Platform& platform) : platform_(platform) {}
  ~FileTable();  // closes everything without raising

  // The lowest number not in use.
  int FreeNumber() const;
  // Opens path (leading blanks removed) and returns its number; raises
  // Failure with the failure number when the open fails.
  int Open(std::string_view path, FileMode mode, int record_length = 128);
  DosFile& operator[](int number);
  bool IsOpen(int number) const;
  // The numbers of the open files, ascending.
  std::vector<int> OpenNumbers() const;
  // Closes one file; raises when writing out its buffer fails.
  void Close(int number);
  // Closes every file; raises the first failure after all are closed.
  void CloseAll();
  // Closes one file and ignores a failure: for a work file about to be
  // deleted, or a run already ending on another failure. Nothing for a
  // number that is not open.
  void CloseQuietly(int number) noexcept;
  // Closes every file and ignores failures (for error handlers).
  void CloseAllQuietly() noexcept;

 private:
  int FirstOpen() const;  // 0 when none is open

  Platform& platform_;
  // By number; 0 is never used. Numbers are the lowest free, so the
  // vector is as long as the most files open at once.
  std::vector<std::unique_ptr<DosFile>> files_;
};

}  // namespace tarvo
