// One newsgroup file copied into the batch.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvo {

struct Program;
class ArticleCopier;
class BatchFile;

struct GroupCopyResult {
  uint64_t articles = 0;
  // 0, or the failure number of an open (other than a missing file) or a
  // read; the batch then holds nothing of this file.
  int error = 0;
};

// Opens path for reading only (a missing file gives no articles and is
// not created) and copies its articles into batch. A failed write of the
// batch raises Failure.
GroupCopyResult CopyGroupFile(Program& program, ArticleCopier& copier, std::string_view path, BatchFile& batch);

}  // namespace tarvo
