#include "maintenance/export_output.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/dos_file.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/program.h"

namespace tarvo {
namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr int kNameAttempts = 1000;

// The directory part of a DOS path, with its '\' (or the drive's ':');
// empty for a bare name (the current directory).
std::string DirectoryOf(std::string_view path) {
  size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

bool NameTaken(Platform& platform, const std::string& path) {
  std::vector<DirEntry> entries;
  return platform.List(path, kAttrDirectory, &entries) == 0 && !entries.empty();
}

// A work file name in directory that no entry holds now. The clock picks
// where to start, so two runs in one directory seldom try the same names.
std::string FreeWorkName(Platform& platform, const std::string& directory) {
  long start = static_cast<long>(std::fmod(platform.SecondsSinceMidnight() * 100.0, 1000000.0));
  char name[16];
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::snprintf(name, sizeof name, "XP%06ld.$$$", (start + attempt) % 1000000);
    std::string path = directory + name;
    if (!NameTaken(platform, path)) return path;
  }
  throw Failure(failure::kFileAlreadyExists);
}

}  // namespace

ExportOutput::ExportOutput(Program& program, std::string target)
    : program_(program), target_(std::move(target)) {
  work_path_ = FreeWorkName(program_.platform, DirectoryOf(target_));
  number_ = program_.files.Open(work_path_, FileMode::kWork, 0);
  buffer_.reserve(kBufferSize);
}

ExportOutput::~ExportOutput() {
  if (replaced_) return;
  if (number_ != 0) {
    try {
      program_.files.Close(number_);
    } catch (const Failure&) {
      // the failure that ended the export is the one reported
    }
  }
  program_.platform.Delete(work_path_);
}

void ExportOutput::WriteBuffer() {
  if (buffer_.empty()) return;
  program_.files[number_].WriteAt(offset_, buffer_);
  offset_ += buffer_.size();
  buffer_.clear();
}

void ExportOutput::Append(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) WriteBuffer();
  if (bytes.size() >= kBufferSize) {
    program_.files[number_].WriteAt(offset_, bytes);
    offset_ += bytes.size();
    return;
  }
  buffer_.append(bytes);
}

void ExportOutput::Finish() {
  WriteBuffer();
  program_.files[number_].Flush();
  const int number = number_;
  number_ = 0;
  program_.files.Close(number);
}

void ExportOutput::Replace() {
  if (int rc = program_.platform.Rename(work_path_, target_); rc != 0) throw Failure(rc, target_);
  replaced_ = true;
}

}  // namespace tarvo
