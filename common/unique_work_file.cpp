#include "common/unique_work_file.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include "common/failure.h"
#include "common/file_table.h"

namespace tarvo {
namespace {

// Enough tries that only a directory full of taken names stops the run.
constexpr int kNameTries = 200;

uint32_t NextName() {
  // Seeded once per run from the system's entropy, so two runs (of this
  // program or another) draw different names.
  static std::mt19937 generator{std::random_device{}()};
  return static_cast<uint32_t>(generator());
}

}  // namespace

int OpenUniqueWorkFile(FileTable& files, std::string_view dir, std::string_view extension, int record_length,
                       std::string* path) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.", NextName());
    std::string candidate = std::string(dir) + name + std::string(extension);
    try {
      int number = files.Open(candidate, FileMode::kNew, record_length);
      *path = std::move(candidate);
      return number;
    } catch (const Failure& f) {
      if (f.number() != failure::kFileAlreadyExists) throw;
    }
  }
  throw Failure(failure::kFileAlreadyExists);
}

}  // namespace tarvo
