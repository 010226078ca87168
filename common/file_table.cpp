#include "common/file_table.h"

#include <optional>

#include "common/dos_text.h"
#include "common/failure.h"

namespace tarvo {

FileTable::~FileTable() { CloseAllQuietly(); }

int FileTable::FreeNumber() const {
  int number = 1;
  for (const auto& [used, file] : files_) {
    if (used != number) break;
    ++number;
  }
  return number;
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
  if (mode == FileMode::kAppend) file->Seek(file->Length());
  int number = FreeNumber();
  files_[number] = std::move(file);
  return number;
}

DosFile& FileTable::operator[](int number) {
  auto it = files_.find(number);
  if (it == files_.end()) throw Failure(failure::kBadFileNumber);
  return *it->second;
}

bool FileTable::IsOpen(int number) const { return files_.count(number) != 0; }

void FileTable::Close(int number) {
  auto it = files_.find(number);
  if (it == files_.end()) return;  // closing a number that is not open does nothing
  std::unique_ptr<DosFile> file = std::move(it->second);
  files_.erase(it);
  file->Close();
}

void FileTable::CloseAll() {
  std::optional<Failure> first_failure;
  while (!files_.empty()) {
    try {
      Close(files_.begin()->first);
    } catch (const Failure& f) {
      if (!first_failure) first_failure = f;
    }
  }
  if (first_failure) throw *first_failure;
}

void FileTable::CloseAllQuietly() noexcept {
  while (!files_.empty()) {
    try {
      Close(files_.begin()->first);
    } catch (...) {
      // Error handlers close everything and report their own failure.
    }
  }
}

}  // namespace tarvo
