// The expiry of one folder: its index file read once, the kept entries
// written to TV<nn><ffff>.NEW in the temporary directory and to a work file
// beside the index file, which replaces it by an atomic rename when it is
// shorter; then the removed entries' messages are freed.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvo {

struct Program;
struct Settings;
struct FolderRecord;
struct ExpirySpaceLimits;
class DosFile;
class HistoryMap;

struct FolderExpiry {
  bool no_room = false;  // the index file did not fit a space limit: nothing changed
  int64_t deleted = 0;   // entries removed
};

// Expires the folder of record (whose number field is four digits) and sets
// its messageCount and unreadCount to the entries kept and kept unread
// (unless there was no room). An entry goes when its status is D, d or Z,
// or when expire_days is above 0, its status is not K and its dayNumber is
// at or below cutoff. The message of a removed entry is freed unless the
// entry is Z (the health check has freed it already) or its messagePos is
// no block position of msg. Prints nothing.
FolderExpiry ExpireFolder(Program& program, const Settings& settings, std::string_view system_number,
                          FolderRecord& record, int64_t cutoff, const ExpirySpaceLimits& limits,
                          DosFile& msg, HistoryMap& history);

}  // namespace tarvo
