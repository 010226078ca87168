// The copy of a newsgroup file as if it were read in one piece, written
// plainly: the oracle that tests and the fuzz target hold ArticleCopier to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exporters/article_copier.h"

namespace tarvo {

struct ReferenceCopy {
  std::string out;
  uint64_t articles = 0;
};

inline ReferenceCopy ReferenceArticleCopy(SpoolFormat format, std::string_view file) {
  ReferenceCopy copy;
  size_t k = 0;
  for (;;) {
    size_t t = std::string_view::npos, length = 0;
    if (format == SpoolFormat::kSnews) {
      t = file.find("@@@@END\n", k);
      length = 8;
    } else {
      size_t a = file.find("@@@@END", k);
      size_t b = file.find(std::string_view("\x01\x01\x01\x01", 4), k);
      t = a < b ? a : b;
      length = a < b ? 7 : 4;
    }
    if (t == std::string_view::npos) break;
    copy.out.append(file.substr(k, t - k));
    copy.out.append(kBatchHeader);
    ++copy.articles;
    k = t + length;
    if (format == SpoolFormat::kCppnews) {
      if (file.substr(k, 1) == "\n") {
        k += 1;
      } else if (file.substr(k, 2) == "\r\n") {
        k += 2;
      }
    }
  }
  if (k < file.size()) {
    copy.out.append(file.substr(k));
    copy.out.append(kBatchHeader);
    ++copy.articles;
  }
  return copy;
}

// Runs copier over file read in pieces of at most piece bytes.
inline ReferenceCopy ChunkedArticleCopy(ArticleCopier& copier, std::string_view file, size_t piece) {
  ReferenceCopy copy;
  size_t at = 0;
  copy.articles = copier.Copy(
      [&](char* data, size_t size) {
        size_t n = std::min({size, piece, file.size() - at});
        file.copy(data, n, at);
        at += n;
        return n;
      },
      [&](std::string_view bytes) { copy.out.append(bytes); });
  return copy;
}

}  // namespace tarvo
