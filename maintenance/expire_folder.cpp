#include "maintenance/expire_folder.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/dos_file.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/le_bytes.h"
#include "common/open_file.h"
#include "common/program.h"
#include "common/unique_work_file.h"
#include "database/database_files.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "database/free_message.h"
#include "database/history_map.h"
#include "database/message_file_format.h"
#include "maintenance/expire_space.h"
#include "package/settings.h"

namespace tarvo {
namespace {

constexpr size_t kEntry = FolderEntry::kSize;
constexpr uint64_t kEntriesPerPiece = 4096;  // about 320 KiB read at a time
constexpr size_t kWritePiece = 256 * 1024;

// A work file the expiry creates; closed quietly and deleted unless it was
// handed on (its name given to the folder file by the rename).
class WorkFile {
 public:
  WorkFile(Program& program, std::string path, int number) : program_(program), path_(std::move(path)), number_(number) {}
  ~WorkFile() { Discard(); }
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  DosFile& file() { return program_.files[number_]; }
  const std::string& path() const { return path_; }
  void Close() {
    const int number = number_;
    number_ = 0;
    program_.files.Close(number);
  }
  // Closes (ignoring failures: the one that ends the run is reported) and
  // deletes the file.
  void Discard() {
    if (path_.empty()) return;
    if (number_ != 0) program_.files.CloseQuietly(number_);  // the file goes anyway
    number_ = 0;
    program_.platform.Delete(path_);
    path_.clear();
  }
  // After the rename: the file is the folder's now.
  void Released() { path_.clear(); }

 private:
  Program& program_;
  std::string path_;
  int number_;
};

// TV<nn><ffff>.NEW in the temporary directory, created anew. A name that is
// taken by what this run may not remove (another user's file or directory,
// in a shared directory) gives way to a name unique to the run,
// TV<nn><hhhh>.NEW.
int OpenTemporaryNew(Program& program, const std::string& temp_dir, const std::string& nn, const std::string& name,
                     std::string* path) {
  *path = temp_dir + name + ".NEW";
  try {
    return program.files.Open(*path, FileMode::kWork, static_cast<int>(kEntry));
  } catch (const Failure& f) {
    if (f.number() != failure::kFileAlreadyExists && f.number() != failure::kPermissionDenied &&
        f.number() != failure::kPathFileAccess)
      throw;
  }
  return OpenUniqueWorkFile(program, temp_dir, "TV" + nn, ".NEW", static_cast<int>(kEntry), path);
}

bool Removed(char status, int32_t day, int64_t cutoff, bool ages) {
  if (status == 'D' || status == 'd' || status == 'Z') return true;
  return ages && status != 'K' && day <= cutoff;
}

int32_t Count32(int64_t value) { return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX)); }

}  // namespace

FolderExpiry ExpireFolder(Program& program, const Settings& settings, std::string_view system_number,
                          FolderRecord& record, int64_t cutoff, const ExpirySpaceLimits& limits,
                          DosFile& msg, HistoryMap& history) {
  FolderExpiry result;
  const std::string path = FolderFilePath(settings, system_number, record.number);
  const int folder_number = OpenFile(program, path, "RANDOM", static_cast<int>(kEntry));
  DosFile& folder = program.files[folder_number];
  const uint64_t length = folder.Length();
  const int64_t signed_length = static_cast<int64_t>(std::min<uint64_t>(length, INT64_MAX));
  if (signed_length >= limits.temporary || signed_length >= limits.database) {
    result.no_room = true;
    program.files.Close(folder_number);
    return result;
  }
  if (length == 0) {
    record.message_count = 0;
    record.unread_count = 0;
    program.files.Close(folder_number);
    return result;
  }

  const std::string name = "TV" + std::string(system_number) + record.number;
  std::string new_path;
  const int new_number = OpenTemporaryNew(program, settings.temp_dir, std::string(system_number), name, &new_path);
  WorkFile temporary(program, new_path, new_number);
  const std::string work_path = settings.database_dir + name + ".FLN";
  WorkFile work(program, work_path, program.files.Open(work_path, FileMode::kWork, static_cast<int>(kEntry)));

  const bool ages = record.expire_days > 0;
  const uint64_t entries = length / kEntry;
  const uint64_t msg_length = msg.Length();
  std::vector<int32_t> to_free;
  int64_t kept = 0, kept_unread = 0;
  std::string piece, out;
  out.reserve(kWritePiece + kEntry);
  auto write_out = [&] {
    temporary.file().Write(out);
    work.file().Write(out);
    out.clear();
  };
  for (uint64_t first = 0; first < entries; first += kEntriesPerPiece) {
    const uint64_t n = std::min(kEntriesPerPiece, entries - first);
    piece = folder.ReadAt(first * kEntry, static_cast<size_t>(n * kEntry));
    const size_t whole = piece.size() / kEntry;
    for (size_t k = 0; k < whole; ++k) {
      const char* entry = piece.data() + k * kEntry;
      const int32_t position = GetLe32(entry);
      const int32_t day = GetLe32(entry + 4);
      const char status = entry[8];
      if (Removed(status, day, cutoff, ages)) {
        ++result.deleted;
        if (status != 'Z' && IsBlockPosition(position, msg_length)) to_free.push_back(position);
        continue;
      }
      out.append(entry, kEntry);
      ++kept;
      if (status == 'U') ++kept_unread;
      if (out.size() >= kWritePiece) write_out();
    }
    if (whole < n) break;  // the file became shorter under us
  }
  write_out();

  if (static_cast<uint64_t>(kept) * kEntry < length) {
    // The kept entries replace the folder file whole: flushed, then renamed
    // over it, so a failure leaves the old file or the new one.
    work.file().Flush();
    work.Close();
    program.files.Close(folder_number);
    if (int rc = program.platform.Rename(work_path, path); rc != 0) throw Failure(rc, std::string(path));
    work.Released();
    temporary.Discard();
    // Only now, with no entry left to list them, may the messages go.
    for (int32_t position : to_free) FreeMessage(msg, position, history);
  } else {
    program.files.Close(folder_number);
    temporary.Discard();
    work.Discard();
  }
  record.message_count = Count32(kept);
  record.unread_count = Count32(kept_unread);
  return result;
}

}  // namespace tarvo
