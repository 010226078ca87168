#include "platform/dos_path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace tarvo {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : path;
}

}  // namespace

std::string ResolvedPath::host_path() const {
  return name.empty() ? directory : JoinHostPath(directory, name);
}

std::vector<std::string> SplitHostPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

std::string JoinHostPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

DosPathResolver::DosPathResolver(EnvLookup env, std::string working_directory) : env_(std::move(env)) {
  SetWorkingDirectory(std::move(working_directory));
}

void DosPathResolver::SetWorkingDirectory(std::string host_dir) {
  if (host_dir.empty()) {
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    host_dir = cwd ? std::string(cwd.get()) : std::string("/");
  }
  working_directory_ = Canonical(host_dir);
}

std::optional<std::string> DosPathResolver::DriveRoot(char letter) const {
  letter = Upper(letter);
  if (letter == 'Z') return std::string("/");
  if (letter < 'A' || letter > 'Y') return std::nullopt;
  std::string variable = "TARVO_DRIVE_";
  variable += letter;
  std::optional<std::string> value = env_ ? env_(variable) : std::nullopt;
  if (!value || value->empty()) return std::nullopt;
  auto it = roots_.find(letter);
  if (it != roots_.end() && it->second.first == *value && it->second.second && IsDirectory(*it->second.second))
    return it->second.second;
  std::string dir = *value;
  if (dir[0] != '/') dir = JoinHostPath(working_directory_, dir);
  std::optional<std::string> root;
  if (IsDirectory(dir)) root = Canonical(dir);
  roots_[letter] = {*value, root};
  return root;
}

DosPathResolver::DrivePlace DosPathResolver::PlaceOf(const std::string& host_dir) const {
  std::vector<std::string> parts = SplitHostPath(host_dir);
  DrivePlace best{'Z', parts};
  long best_depth = -1;
  // Z: (the host root) is the last letter, so any mapping that holds the
  // directory as closely wins over it.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::optional<std::string> root = DriveRoot(letter);
    if (!root) continue;
    std::vector<std::string> root_parts = SplitHostPath(*root);
    long depth = static_cast<long>(root_parts.size());
    if (depth <= best_depth || root_parts.size() > parts.size()) continue;
    bool holds = true;
    for (size_t i = 0; i < root_parts.size() && holds; ++i) holds = root_parts[i] == parts[i];
    if (!holds) continue;
    best_depth = depth;
    best = {letter, std::vector<std::string>(parts.begin() + depth, parts.end())};
  }
  return best;
}

std::string DosPathResolver::DosForm(const std::string& host_dir) const {
  DrivePlace place = PlaceOf(host_dir);
  std::string out;
  out += place.letter;
  out += ":\\";
  for (size_t i = 0; i < place.components.size(); ++i) {
    if (i > 0) out += '\\';
    out += place.components[i];
  }
  return out;
}

std::string DosPathResolver::CurrentDirectory() const { return DosForm(working_directory_); }

std::optional<std::string> DosPathResolver::LookupEntry(const std::string& dir, const std::string& name) {
  if (name.empty()) return std::nullopt;
  struct stat st;
  if (lstat(JoinHostPath(dir, name).c_str(), &st) == 0) return name;
  const int error = errno;
  // A name without letters matches only itself: when it is absent, no
  // scan can find it under another spelling.
  bool letters = false;
  for (char c : name) letters = letters || Upper(c) != c || (c >= 'A' && c <= 'Z');
  if (!letters && error == ENOENT) return std::nullopt;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (EqualIgnoringCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  closedir(d);
  return best;
}

ResolvedPath DosPathResolver::Resolve(std::string_view path) const {
  ResolvedPath out;
  if (path.find('\0') != std::string_view::npos) {
    out.status = ResolvedPath::kBadName;
    return out;
  }
  DrivePlace current = PlaceOf(working_directory_);
  char drive = current.letter;
  std::string_view rest = path;
  bool absolute = false;
  if (!rest.empty() && rest[0] == '/') {
    drive = 'Z';
    absolute = true;
  } else if (rest.size() >= 2 && rest[1] == ':' && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    drive = Upper(rest[0]);
    rest.remove_prefix(2);
  }
  if (!rest.empty() && IsSeparator(rest[0])) absolute = true;
  out.drive = drive;

  std::optional<std::string> root = DriveRoot(drive);
  if (!root) {
    out.status = ResolvedPath::kNoDrive;
    return out;
  }

  std::vector<std::string> parts;
  if (!absolute && drive == current.letter) parts = current.components;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    std::string_view part = rest.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    i = j + 1;
  }

  std::string dir = *root;
  out.existing = dir;
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    std::optional<std::string> found = out.status == ResolvedPath::kOk ? LookupEntry(dir, parts[k]) : std::nullopt;
    if (out.status == ResolvedPath::kOk && found && IsDirectory(JoinHostPath(dir, *found))) {
      dir = JoinHostPath(dir, *found);
      out.existing = dir;
    } else {
      out.status = ResolvedPath::kNoDirectory;
      dir = JoinHostPath(dir, found ? *found : parts[k]);
    }
  }
  out.directory = dir;
  if (!parts.empty()) {
    std::optional<std::string> found = out.status == ResolvedPath::kOk ? LookupEntry(dir, parts.back()) : std::nullopt;
    out.found = found.has_value();
    out.name = found ? *found : parts.back();
  } else {
    out.found = true;  // the root itself
  }
  return out;
}

}  // namespace tarvo
