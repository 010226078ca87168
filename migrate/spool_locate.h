// LocateSpool: finding a SNEWS or CPPNEWS spool through the environment.
//
// CPPNEWS names a CPPNEWS installation, whose CPPNEWS.INI gives the news
// directory (NEWSBASE) and the directory of the ACTIVE file (BASEDIR);
// SNEWS names a SNEWS installation holding ACTIVE and the news directory
// NEWSBASE. The three readers differ as follows:
//
//   VORMA    called when an argument is missing; CPPNEWS, else SNEWS, used
//            unchanged; neither set: "Cannot idenitfy SNEWS or CPPNEWS";
//            starts at row 2, column 1 with the cursor hidden; the news
//            directory ends in '\' on return.
//   DORVANE  called with CPPNEWS set; trailing blanks removed; starts from
//            empty paths; prints "CPPNEWS.INI found, " (no line end) when
//            the file exists, and after success an empty line and
//            "Using <active> <news_dir>".
//   MIRKEL   called with SNEWS set; as DORVANE otherwise.
//
// Values enter in DOS form (ToDosPath). The paths found must name an
// existing file (ACTIVE) and an existing directory (the news directory);
// anything else fails detection.
#pragma once

#include <string>

namespace tarvo {

struct Program;

enum class SpoolReader { kVorma, kDorvane, kMirkel };

// Runs detection as the list above says for reader, printing its messages. True
// when located: *active names an existing ACTIVE file, *news_dir an
// existing directory (ending in '\' for VORMA; the exporters' caller adds
// it). False after the failure message (and its empty line): VORMA then
// closes all files and ends with status 1; the exporters print their usage
// text and end with status 2. An exporter whose variable is empty gets
// false with nothing printed (its caller prints the usage text).
bool LocateSpool(Program& program, SpoolReader reader, std::string* active, std::string* news_dir);

}  // namespace tarvo
