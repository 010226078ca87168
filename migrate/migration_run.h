// What one VORMA migration carries from newsgroup file to newsgroup file.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

struct Program;
struct Settings;
class FolderTable;
class HistoryMap;
class IdIndex;
class Notices;

struct MigrationCounts {
  int64_t articles = 0;    // processed
  int64_t duplicates = 0;
  int64_t junked = 0;
};

struct MigrationRun {
  Program& program;
  const Settings& settings;
  std::string nn;          // system number
  FolderTable& folders;    // loaded, with VORMA's cache of 4 folder files
  IdIndex& ids;            // loaded when history= is above 0
  HistoryMap& history;     // opened per newsgroup file
  Notices& notices;
  MigrationCounts counts;
  bool failure_stored = false;  // a newsgroup file could not be read: status 1
};

}  // namespace tarvo
