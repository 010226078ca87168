// gen_expiry_days: dates a database's folder entries for the expiry
// benchmark, so that an expiry removes about half of them.
//
//   gen_expiry_days NEWS_DIR NN DAYS
//
// Every TV<NN>????.FLD in NEWS_DIR gets its entries' dayNumber fields
// rewritten: entries alternate between today's day number and 2 x DAYS
// days ago (every other day, across all folders). Every record of
// TV<NN>.SYS gets expireDays = DAYS. Statuses are left as they are.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// Days since 31 December 1979 (1 January 1980 is day 1), as the database
// counts them.
int32_t TodayNumber() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int year = local.tm_year + 1900;
  int32_t days = 0;
  for (int y = 1980; y < year; ++y) days += (y % 4 == 0) ? 366 : 365;
  return days + local.tm_yday + 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_expiry_days NEWS_DIR NN DAYS\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string prefix = std::string("TV") + argv[2];
  const int days = std::atoi(argv[3]);
  const int32_t today = TodayNumber();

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

  uint64_t entries = 0;
  std::string bytes;
  for (const std::string& name : folders) {
    if (!ReadFile(dir + "/" + name, &bytes)) return 1;
    for (size_t at = 0; at + 79 <= bytes.size(); at += 79) {
      tarvo::PutLe32(bytes.data() + at + 4, (entries++ % 2) ? today : today - 2 * days);
    }
    if (!WriteFile(dir + "/" + name, bytes)) return 1;
  }
  if (!ReadFile(dir + "/" + prefix + ".SYS", &bytes)) return 1;
  for (size_t at = 0; at + 66 <= bytes.size(); at += 66) tarvo::PutLe16(bytes.data() + at + 64, days);
  if (!WriteFile(dir + "/" + prefix + ".SYS", bytes)) return 1;
  std::printf("%llu entries dated in %zu folders\n", static_cast<unsigned long long>(entries), folders.size());
  return 0;
}
