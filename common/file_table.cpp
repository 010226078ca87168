/*
 * Hands out small file numbers and maps each one to the DosFile that owns the platform handle. A
 * null slot in files_ means a free number, so opening fills the lowest gap and closing empties a
 * slot. Failed opens and bad numbers are raised as Failure, while the quiet closing paths swallow
 * errors for the destructor and for error handlers.
 */
#include "common/file_table.h"

#include <optional>

#include "common/dos_text.h"
#include "common/failure.h"

namespace tarvo {

FileTable::~FileTable() { CloseAllQuietly(); }

int FileTable::FreeNumber() const {
  // With 1 and 3 open this stops at 2; with 1 to 3 open it runs on to 4, and Open then grows the
  // vector.
  size_t number = 1;
  while (number < files_.size() && files_[number] != nullptr) ++number;
  return static_cast<int>(number);
}

int FileTable::Open(std::string_view path, FileMode mode, int record_length) {
  std::string name(TrimLeft(path));
  OpenMode open_mode = OpenMode::kReadWrite;
  switch (mode) {
    case FileMode::kInput: open_mode = OpenMode::kRead; break;
    case FileMode::kOutput: open_mode = OpenMode::kTruncate; break;
    case FileMode::kAppend:
    case FileMode::kBinary:
    case FileMode::kRandom: open_mode = OpenMode::kReadWrite; break;
    case FileMode::kWork: open_mode = OpenMode::kWorkFile; break;
    case FileMode::kNew: open_mode = OpenMode::kNewFile; break;
  }
  int handle = -1;
  int rc = platform_.Open(name, open_mode, &handle);
  if (rc != 0) throw Failure(rc, name);
  // DosFile owns the handle from here on (its constructor closes it when it fails).
  auto file = std::make_unique<DosFile>(platform_, handle, name, record_length);
  // Done before the file gets a number: if this raises, the unique_ptr destroys the file and the
  // table is unchanged.
  if (mode == FileMode::kAppend) file->Seek(file->Length());
  int number = FreeNumber();
  if (static_cast<size_t>(number) >= files_.size()) files_.resize(static_cast<size_t>(number) + 1);
  files_[static_cast<size_t>(number)] = std::move(file);
  return number;
}

DosFile& FileTable::operator[](int number) {
  if (!IsOpen(number)) throw Failure(failure::kBadFileNumber);
  return *files_[static_cast<size_t>(number)];
}

bool FileTable::IsOpen(int number) const {
  // The range tests come first because they guard the index: 0, negative numbers and numbers past
  // the vector give false.
  return number > 0 && static_cast<size_t>(number) < files_.size() && files_[static_cast<size_t>(number)] != nullptr;
}

std::vector<int> FileTable::OpenNumbers() const {
  std::vector<int> numbers;
  for (size_t number = 1; number < files_.size(); ++number) {
    if (files_[number] != nullptr) numbers.push_back(static_cast<int>(number));
  }
  return numbers;
}

void FileTable::Close(int number) {
  if (!IsOpen(number)) return;  // closing a number that is not open does nothing
  // The slot is emptied before Close can raise, so the number is free even after a failure. The
  // loops over FirstOpen depend on this to end.
  std::unique_ptr<DosFile> file = std::move(files_[static_cast<size_t>(number)]);
  file->Close();
}

int FileTable::FirstOpen() const {
  for (size_t number = 1; number < files_.size(); ++number) {
    if (files_[number] != nullptr) return static_cast<int>(number);
  }
  return 0;
}

void FileTable::CloseAll() {
  std::optional<Failure> first_failure;
  while (int number = FirstOpen()) {
    try {
      Close(number);
    } catch (const Failure& f) {
      if (!first_failure) first_failure = f;
    }
  }
  if (first_failure) throw *first_failure;
}

void FileTable::CloseQuietly(int number) noexcept {
  try {
    Close(number);
  } catch (...) {
    // The caller reports its own failure, or deletes the file anyway.
  }
}

void FileTable::CloseAllQuietly() noexcept {
  // Error handlers close everything and report their own failure.
  while (int number = FirstOpen()) CloseQuietly(number);
}

}  // namespace tarvo
