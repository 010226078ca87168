// gen_broken_entries: breaks a share of a database's folder entries for the
// health-check benchmark.
//
//   gen_broken_entries NEWS_DIR NN PERCENT
//
// In every TV<NN>????.FLD of NEWS_DIR, every (100 / PERCENT)-th entry,
// counted across all folders, gets a messagePos that is a block position
// far beyond the end of any message file, so the health check finds the
// entry broken and marks it "Z".
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/le_bytes.h"

namespace {

bool ReadFile(const std::string& path, std::string* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes->clear();
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
  return std::fclose(f) == 0;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A block position (1 modulo 256) near the top of the 32-bit range.
constexpr int32_t kBeyondAnyFile = 0x7fff0001;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_broken_entries NEWS_DIR NN PERCENT\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string prefix = std::string("TV") + argv[2];
  const int percent = std::atoi(argv[3]);
  if (percent <= 0 || percent > 100) return 2;
  const uint64_t every = static_cast<uint64_t>(100 / percent);

  std::vector<std::string> folders;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    std::perror(dir.c_str());
    return 1;
  }
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() == 12 && name.compare(0, 4, prefix) == 0 && name.compare(8, 4, ".FLD") == 0) folders.push_back(name);
  }
  closedir(d);
  if (folders.empty()) {
    std::fprintf(stderr, "no %s????.FLD in %s\n", prefix.c_str(), dir.c_str());
    return 1;
  }
  std::sort(folders.begin(), folders.end());

  uint64_t entries = 0, broken = 0;
  std::string bytes;
  for (const std::string& name : folders) {
    if (!ReadFile(dir + "/" + name, &bytes)) return 1;
    for (size_t at = 0; at + 79 <= bytes.size(); at += 79) {
      if (entries++ % every == every - 1) {
        tarvo::PutLe32(bytes.data() + at, kBeyondAnyFile);
        ++broken;
      }
    }
    if (!WriteFile(dir + "/" + name, bytes)) return 1;
  }
  std::printf("%llu of %llu entries broken\n", static_cast<unsigned long long>(broken),
              static_cast<unsigned long long>(entries));
  return 0;
}
