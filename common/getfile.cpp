/*
 * Lists matching directory entries one per call, keeping its place in a queue of directories and
 * in the matches of the current one. Next resumes when spec and attribute equal the stored ones;
 * otherwise Start parses the spec and seeds the queue with a single directory. A walk appends
 * subdirectories to the end of the queue being read, which makes it breadth first. When the queue
 * runs out, End clears the state, so the same request then starts over.
 */
#include "common/getfile.h"

#include "common/datum.h"
#include "common/dos_text.h"
#include "common/system_routines.h"

namespace tarvo {
namespace {

constexpr size_t kMaxDirectories = 100;  // the start directory and 99 met in a walk

// "\A\.\B\..\C\" -> "\A\C\": '.' and '..' resolved by their names, '..'
// stopping at the root, so reported directories read as plain paths.
std::string NormalisePath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('\\', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string out = "\\";
  for (std::string_view part : parts) {
    out += part;
    out += '\\';
  }
  return out;
}

}  // namespace

void GetFileListing::End() {
  active_ = false;
  spec_.clear();
  attribute_ = 0;
  directories_.clear();
  directory_index_ = 0;
  next_directory_ = true;
  pattern_.clear();
  entries_.clear();
  entry_index_ = 0;
}

// Takes the drive, the directory and the pattern from spec. A spec whose
// directory part begins with '\' is taken from the root of its drive; any
// other directory part from the drive's current directory (the current
// directory for the current drive, the root for any other drive).
bool GetFileListing::Start(Platform& platform, const std::string& spec) {
  std::string current = CurrentDir(platform);
  std::string drive = current.substr(0, 2);
  // "C:\WORK" splits into "C:" and "\WORK"; a bare drive counts as its root.
  std::string current_path = current.size() > 2 ? current.substr(2) : "\\";
  std::string text = ToDosPath(spec);
  std::string_view rest = text;
  if (rest.size() >= 2 && rest[1] == ':') {
    std::string spec_drive = UpperAscii(rest.substr(0, 2));
    if (spec_drive != UpperAscii(drive)) current_path = "\\";
    drive = spec_drive;
    rest.remove_prefix(2);
  }
  size_t last = rest.find_last_of('\\');
  std::string path;
  if (last == std::string_view::npos) {
    path = current_path;
    pattern_ = std::string(rest);
  } else {
    std::string directories = UpperAscii(rest.substr(0, last + 1));
    // When the current directory is the root this doubles the backslash, which is harmless because
    // NormalisePath drops empty parts.
    path = directories[0] == '\\' ? directories : current_path + "\\" + directories;
    pattern_ = std::string(rest.substr(last + 1));
  }
  // "C:" and "\NEWS\" both end here; Next then clears the half-set state and reports done.
  if (pattern_.empty()) return false;
  directories_.assign(1, drive + NormalisePath(path));
  directory_index_ = 0;
  next_directory_ = true;
  entries_.clear();
  entry_index_ = 0;
  return true;
}

void GetFileListing::AddSubdirectories(Platform& platform, const std::string& directory) {
  std::vector<DirEntry> found;
  if (platform.List(directory + "*.", kAttrDirectory, &found) != 0) return;
  for (const DirEntry& entry : found) {
    // The attribute must be exactly the directory bit, so a directory with further bits set is not
    // walked. Skipping names that begin with '.' keeps "." and ".." from making the walk loop.
    if (entry.attributes != kAttrDirectory || entry.name.empty() || entry.name[0] == '.') continue;
    // Past 99 subdirectories the walk lists what fits and leaves the rest.
    if (directories_.size() >= kMaxDirectories) return;
    directories_.push_back(directory + entry.name + "\\");
  }
}

GetFileResult GetFileListing::Next(Platform& platform, const std::string& spec, int attribute, int walk) {
  GetFileResult result;
  // A change of walk alone does not restart the listing; it applies from the next directory taken.
  if (!active_ || spec != spec_ || attribute != attribute_) {
    End();
    if (!Start(platform, spec)) {
      End();
      result.done = true;
      return result;
    }
    active_ = true;
    spec_ = spec;
    attribute_ = attribute;
  }
  int magnitude = attribute < 0 ? -attribute : attribute;
  uint8_t mask = static_cast<uint8_t>(magnitude & 0xFF);
  for (;;) {
    if (next_directory_) {
      next_directory_ = false;
      if (directory_index_ >= directories_.size()) {
        End();
        result.done = true;
        return result;
      }
      // This must be a copy: AddSubdirectories appends to directories_, which may reallocate and
      // leave a reference dangling.
      std::string directory = directories_[directory_index_++];
      if (walk == -1) AddSubdirectories(platform, directory);
      entries_.clear();
      entry_index_ = 0;
      // A directory that can't be listed counts as empty, so the rest of the queue is still
      // visited.
      if (platform.List(directory + pattern_, mask, &entries_) != 0) entries_.clear();
      continue;
    }
    if (entry_index_ >= entries_.size()) {
      next_directory_ = true;
      continue;
    }
    const DirEntry& entry = entries_[entry_index_++];
    if (entry.name.empty() || entry.name == "." || entry.name == "..") continue;
    if ((entry.attributes & kAttrDirectory) != 0 && (mask & kAttrDirectory) == 0) continue;
    // Attribute 16 returns files and directories alike, -16 only entries whose attribute is
    // exactly 16, and 0 only those with no bits set.
    if (attribute <= 0 && entry.attributes != magnitude) continue;
    // The index moved on when this directory was taken, hence the step back.
    result.directory = directories_[directory_index_ - 1];
    // The first dot splits the name, so "A.B.C" gives "A" and "B.C". Without a dot, npos makes
    // substr take the whole name.
    size_t dot = entry.name.find('.');
    result.base = entry.name.substr(0, dot);
    result.extension = dot == std::string::npos ? "" : entry.name.substr(dot + 1);
    result.attribute = entry.attributes;
    // A DOS date holds the years since 1980 above bit 8, the month in bits 5 to 8 and the day
    // below. For 1995 the field is 15, passed on as 95.
    int year_field = entry.date >> 9;
    int month = (entry.date >> 5) & 15;
    int day = entry.date & 31;
    result.day_number = DayNumber(day, month, year_field + 80);
    // Hours lie above bit 10 and minutes in bits 5 to 10; the seconds are dropped. 13:45 gives
    // 825.
    result.minutes = (entry.time >> 11) * 60 + ((entry.time >> 5) & 63);
    result.size = entry.size;
    return result;
  }
}

}  // namespace tarvo
