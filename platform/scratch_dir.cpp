/*
 * Gives a test its own uniquely named directory and deletes the whole tree when the object goes
 * away. Each helper builds its path with operator/, so names are relative to path_, which the
 * constructor sets. Write, Read and Symlink throw when they fail, while Remove stays silent.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/fake_platform.h"

namespace tarvo {

ScratchDir::ScratchDir() {
  const char* tmp = getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::string templ = base + "/tarvo-test-XXXXXX";
  // mkdtemp replaces the six X in templ's own buffer, so templ holds the real name only after this
  // call.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory under " + base);
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  // Tests may leave directories without permissions: give them back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // is_directory follows links, so without the second test a link's target outside the tree
    // would have its permissions changed. The iterator opens a directory on the next increment,
    // after the permissions are added.
    if (it->is_directory(error) && !it->is_symlink(error))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   error);
  }
  std::filesystem::remove_all(path_, error);
}

// Joins plain text, unlike the operator of std::filesystem::path: an absolute name such as "/a"
// stays below path_ instead of replacing it.
std::string ScratchDir::operator/(std::string_view name) const {
  std::string out = path_;
  out += '/';
  out += name;
  return out;
}

void ScratchDir::Write(std::string_view name, std::string_view bytes) const {
  std::filesystem::path file = *this / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ScratchDir::Read(std::string_view name) const {
  std::ifstream in(*this / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + (*this / name));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool ScratchDir::Exists(std::string_view name) const {
  struct stat st;
  // lstat looks at the link itself, so a link whose target is missing still exists.
  return lstat((*this / name).c_str(), &st) == 0;
}

void ScratchDir::Symlink(std::string_view target, std::string_view name) const {
  std::error_code error;
  // The target gets the directory's path too and need not exist yet.
  std::filesystem::create_symlink(*this / target, *this / name, error);
  if (error) throw std::runtime_error("cannot link " + (*this / name) + ": " + error.message());
}

void ScratchDir::Remove(std::string_view name) const {
  std::error_code error;
  // A missing name is no error; a directory that still has entries stays.
  std::filesystem::remove(*this / name, error);
}

std::vector<std::string> ScratchDir::Names(std::string_view sub, bool recursive) const {
  std::vector<std::string> names;
  std::error_code error;
  const std::filesystem::path base(path_);
  auto add = [&](const std::filesystem::directory_entry& e) {
    // Names are relative to the scratch directory, not to sub: file b listed in sub "a" gives
    // "a/b".
    std::string name = std::filesystem::relative(e.path(), base, error).string();
    if (e.is_directory(error) && !e.is_symlink(error)) name += '/';
    names.push_back(name);
  };
  if (recursive) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(*this / sub, error)) add(e);
  } else {
    for (const auto& e : std::filesystem::directory_iterator(*this / sub, error)) add(e);
  }
  // Directory order is unspecified; sorting makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarvo
