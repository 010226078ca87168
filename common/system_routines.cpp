/*
 * Gives DOS-style answers about directories, files, drives and text, asking the platform where
 * needed. A file search keeps its state in the caller's SearchRecord: operation 1 reads all
 * matching entries into it and gives the first, and operation 2 gives the next from that stored
 * list without asking the platform again.
 */
#include "common/system_routines.h"

#include <algorithm>

#include "common/dos_text.h"
#include "common/failure.h"

namespace tarvo {
namespace {

constexpr int kNoMoreFiles = 18;
constexpr int kInvalidFunction = 1;

void FillRecord(const DirEntry& entry, SearchRecord* record) {
  record->attribute = entry.attributes;
  record->time = entry.time;
  record->date = entry.date;
  // The record's size has 32 bits; a larger file shows as 4294967295 instead of wrapping round to
  // a small number.
  record->size = static_cast<uint32_t>(std::min<uint64_t>(entry.size, 0xFFFFFFFFu));
  record->name = entry.name;
}

// What DOS find first returns for a mask: plain, read-only and archived
// files always, hidden and system files and directories only when asked.
bool MaskFinds(uint8_t mask, uint8_t attributes) {
  // With a mask of kAttrHidden a hidden file passes, but a hidden directory keeps its directory
  // bit outside the mask and is left out.
  uint8_t special = attributes & (kAttrHidden | kAttrSystem | kAttrDirectory);
  return (special & ~mask) == 0;
}

}  // namespace

// "C:\" is three characters long, which is where the loop stops; "C:\TMP\" loses its last
// character.
std::string CurrentDir(Platform& platform) {
  std::string dir = platform.CurrentDirectory();
  // A root keeps its '\'; every other directory has none at its end.
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

std::string ProgramPath(Platform& platform) { return UpperAscii(platform.ProgramPath()); }

// The -1 marks a number without a system code; FindEntry answers 3 in its place.
int SystemErrorCode(int failure_number) {
  switch (failure_number) {
    case 0: return 0;
    case failure::kFileNotFound: return 2;
    case failure::kPathNotFound:
    case failure::kBadFileName: return 3;
    case failure::kTooManyFiles: return 4;
    case failure::kPermissionDenied:
    case failure::kPathFileAccess: return 5;
    case 68: return 15;
    default: return -1;
  }
}

int FindEntry(Platform& platform, int operation, std::string_view name, uint8_t mask, SearchRecord* record) {
  if (operation == 1) {
    // Emptied before the platform is asked, so after a failed start operation 2 answers 18 and not
    // entries of an earlier search.
    record->pending.clear();
    record->next = 0;
    std::vector<DirEntry> entries;
    int rc = platform.List(name, mask, &entries);
    if (rc > 0 && rc < 20) return rc;  // the platform answers 3, 5 and 15 as system codes
    if (rc != 0) {
      int code = SystemErrorCode(rc);
      return code > 0 ? code : 3;
    }
    for (DirEntry& entry : entries) {
      if (MaskFinds(mask, entry.attributes)) record->pending.push_back(std::move(entry));
    }
    // A search that finds nothing answers 2, while running past the last entry answers 18.
    if (record->pending.empty()) return 2;
  } else if (operation != 2) {
    return kInvalidFunction;
  }
  if (record->next >= record->pending.size()) return kNoMoreFiles;
  FillRecord(record->pending[record->next++], record);
  return 0;
}

// Positions count from 1, and 0 means not found. The match must end at or before start: "ABC" in
// "ABCABC" gives 1 from start 5, but 4 from start 0, which takes in the whole text.
size_t SearchLast(size_t start, std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  size_t limit = (start == 0 || start > text.size()) ? text.size() : start;
  // Sizes are unsigned, so without this test the subtraction below would wrap and the search would
  // ignore start.
  if (part.size() > limit) return 0;
  size_t found = text.rfind(part, limit - part.size());
  return found == std::string_view::npos ? 0 : found + 1;
}

DriveSpaceInfo DriveSpace(Platform& platform, int drive) {
  DriveSpaceInfo info;
  std::string path;
  if (drive == 0) {
    path = CurrentDir(platform);
  } else if (drive >= 1 && drive <= 26) {
    path = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\";
  } else {
    return info;  // no such drive
  }
  uint64_t bytes = 0;
  int rc = platform.FreeSpace(path, &bytes);
  if (rc == 15) return info;
  if (rc != 0) {
    info.error = rc;
    return info;
  }
  // With clusters of one byte the cluster count is the byte count, so multiplying the three gives
  // the exact free space.
  info.sectors_per_cluster = 1;
  info.bytes_per_sector = 1;
  info.free_clusters = bytes;
  return info;
}

}  // namespace tarvo
