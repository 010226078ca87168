// What tells DORVANE and MIRKEL apart: name, spool, variable, terminators.
#pragma once

#include <string_view>

#include "exporters/article_copier.h"
#include "migrate/spool_locate.h"

namespace tarvo {

struct ExporterProfile {
  std::string_view name;      // "DORVANE": title, usage text
  std::string_view variable;  // the environment variable of detection
  std::string_view spool;     // "CPPNEWS": usage text
  SpoolFormat format;         // terminators of the newsgroup files
  SpoolReader reader;         // how LocateSpool finds this reader's spool
  bool blank_last_header;     // MIRKEL blanks the header after the last article
};

inline constexpr ExporterProfile kDorvane{"DORVANE", "CPPNEWS", "CPPNEWS", SpoolFormat::kCppnews, SpoolReader::kDorvane,
                                          false};
inline constexpr ExporterProfile kMirkel{"MIRKEL", "SNEWS", "SNEWS", SpoolFormat::kSnews, SpoolReader::kMirkel, true};

}  // namespace tarvo
