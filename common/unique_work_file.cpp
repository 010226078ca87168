/*
 * Claims a work file name by creating it, so the test for a free name and the claim are one step;
 * a taken name moves on to the next number.
 */
#include "common/unique_work_file.h"

#include <cstdio>

#include "common/failure.h"
#include "common/file_table.h"
#include "common/program.h"
#include "platform/platform.h"

namespace tarvo {

int OpenUniqueWorkFile(Program& program, std::string_view dir, std::string_view stem, std::string_view ext,
                       int record_length, std::string* path) {
  const double now = program.platform.SecondsSinceMidnight();
  // The product wraps at 32 bits. A clock value one millisecond later shifts the four digits by
  // 31153, far beyond the 4096 names tried.
  unsigned seed = static_cast<unsigned>(now * 1000.0) * 2654435761u;
  for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", (seed + static_cast<unsigned>(attempt)) & 0xFFFFu);
    *path = std::string(dir) + std::string(stem) + digits + std::string(ext);
    try {
      return program.files.Open(*path, FileMode::kNew, record_length);
    } catch (const Failure& failure) {
      // 58: the name is taken, by a file, a directory or a link.
      if (failure.number() != failure::kFileAlreadyExists) throw;
    }
  }
  throw Failure(failure::kFileAlreadyExists);
}

}  // namespace tarvo
