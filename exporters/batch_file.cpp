#include "exporters/batch_file.h"

#include <algorithm>
#include <cstdio>

#include "common/failure.h"
#include "common/filexist.h"
#include "common/program.h"

namespace tarvo {
namespace {

// Writes of at least 256 KiB go to the file directly (DosFile's window).
constexpr size_t kWritePiece = 1 << 20;

}  // namespace

BatchFile::BatchFile(Program& program, std::string target) : program_(program), target_(std::move(target)) {}

BatchFile::~BatchFile() {
  if (committed_ || work_.empty()) return;
  if (number_ != 0) {
    try {
      program_.files.Close(number_);
    } catch (const Failure&) {
      // the file is deleted below; the failure that ended the run is reported
    }
  }
  program_.platform.Delete(work_);
}

void BatchFile::Create() {
  for (int i = 1; i <= 99; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "EXPORT.$%02d", i);
    if (FileExists(program_.platform, name)) continue;
    number_ = program_.files.Open(name, FileMode::kWork);
    work_ = name;
    file_ = &program_.files[number_];
    pending_.reserve(kWritePiece);
    return;
  }
  throw Failure(failure::kFileAlreadyExists);
}

void BatchFile::WriteOut() {
  if (pending_.empty()) return;
  file_->Write(pending_);
  written_ += pending_.size();
  pending_.clear();
}

void BatchFile::Append(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kWritePiece) WriteOut();
}

void BatchFile::CutTo(uint64_t length) {
  if (length >= written_) {
    pending_.resize(static_cast<size_t>(std::min<uint64_t>(length - written_, pending_.size())));
    return;
  }
  pending_.clear();
  file_->Truncate(length);
  file_->Seek(length);
  written_ = length;
}

void BatchFile::BlankLast(size_t n) {
  uint64_t total = length();
  n = static_cast<size_t>(std::min<uint64_t>(n, total));
  // The blanks replace bytes still pending or already in the file.
  size_t in_pending = std::min(n, pending_.size());
  std::fill(pending_.end() - static_cast<std::ptrdiff_t>(in_pending), pending_.end(), ' ');
  size_t in_file = n - in_pending;
  if (in_file > 0) file_->WriteAt(written_ - in_file, std::string(in_file, ' '));
}

void BatchFile::Commit() {
  WriteOut();
  // Written out, not synced: the batch is made from a spool that stays as
  // it was, so it can always be made again, and a sync of the whole batch
  // would cost a third more time than the copy itself.
  file_->WriteOut();
  file_ = nullptr;
  int number = number_;
  number_ = 0;
  program_.files.Close(number);
  if (int rc = program_.platform.Rename(work_, target_); rc != 0) throw Failure(rc, target_);
  committed_ = true;
}

}  // namespace tarvo
