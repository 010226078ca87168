// Fuzzes the group-file copy of both exporters: whatever the file holds and
// however its reads are cut, the batch written is the one-piece copy, each
// article the exact bytes between two terminators.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exporters/article_copier.h"
#include "exporters/article_split_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: the format; second: the chunk size; the rest: the file.
  const tarvo::SpoolFormat format = data[0] & 1 ? tarvo::SpoolFormat::kSnews : tarvo::SpoolFormat::kCppnews;
  const size_t chunk = 1 + data[1] % 64;
  std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);
  tarvo::ReferenceCopy want = tarvo::ReferenceArticleCopy(format, file);
  for (size_t piece : {chunk, size_t{1}, size_t{4096}}) {
    tarvo::ArticleCopier copier(format, piece == 4096 ? 4096 : chunk);
    tarvo::ReferenceCopy got = tarvo::ChunkedArticleCopy(copier, file, piece);
    if (got.out != want.out || got.articles != want.articles) std::abort();
  }
  return 0;
}
