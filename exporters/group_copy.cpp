#include "exporters/group_copy.h"

#include "common/failure.h"
#include "common/program.h"
#include "exporters/article_copier.h"
#include "exporters/batch_file.h"

namespace tarvo {
namespace {

// A read failure, told apart from a failed write of the batch.
struct ReadFailure {
  int number;
};

}  // namespace

GroupCopyResult CopyGroupFile(Program& program, ArticleCopier& copier, std::string_view path, BatchFile& batch) {
  GroupCopyResult result;
  int number = 0;
  try {
    number = program.files.Open(path, FileMode::kInput);
  } catch (const Failure& failure) {
    if (failure.number() != failure::kFileNotFound && failure.number() != failure::kPathNotFound) {
      result.error = failure.number();
    }
    return result;
  }
  DosFile& file = program.files[number];
  const uint64_t start = batch.length();
  uint64_t offset = 0;
  auto read = [&](char* data, size_t size) -> size_t {
    try {
      size_t got = file.ReadAt(offset, data, size);
      offset += got;
      return got;
    } catch (const Failure& failure) {
      throw ReadFailure{failure.number()};
    }
  };
  auto write = [&](std::string_view bytes) { batch.Append(bytes); };
  try {
    result.articles = copier.Copy(read, write);
  } catch (const ReadFailure& failure) {
    // Nothing of a file read in part: no article may be cut short.
    batch.CutTo(start);
    result.articles = 0;
    result.error = failure.number;
  }
  try {
    program.files.Close(number);
  } catch (const Failure&) {
    // closing a file that was only read loses nothing
  }
  return result;
}

}  // namespace tarvo
