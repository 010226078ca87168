// Expire, the expiry of a system's database:
//  1. Clear the screen. Load the folder table, open TV<nn>.MSG and the
//     history map for its length, compute the two space limits (free space
//     minus 8192 bytes, halved when both directories are on one drive).
//  2. For each folder of the table, in table order, print its 50-character
//     name, then (ExpireFolder):
//     - a folder file at or above either limit is left alone:
//       "Insufficient Disk Space";
//     - an empty one gets counts of 0;
//     - otherwise the entries are read in order; D, d and Z go, and so do
//       entries older than the cutoff (today minus expireDays, when that is
//       above 0) unless kept (K); the rest are written to the .NEW file in
//       the temporary directory and to a work file beside the folder file;
//       when the kept entries are fewer than the file held, the work file
//       is flushed and renamed over the folder file, the .NEW deleted, and
//       then the messages of the removed entries freed (Z excepted);
//     - the counts become the entries kept and kept unread.
//     End the line with " <n>  deleted" when entries went; flush the
//     history map.
//     Before the first folder the free list is checked (BlockAllocator:
//     cut at a bad link or a loop, freeTail made the walk's last block).
//  3. Close TV<nn>.MSG and the history map, save the folder table.
// Freeing only after the rename means a run stopped at any point leaves
// no entry that points at a freed message; at worst some messages stay
// allocated with nothing listing them, which the health check reclaims.
#include "maintenance/expire.h"

#include <string>

#include "common/datum.h"
#include "common/dos_file.h"
#include "common/number_format.h"
#include "database/block_allocator.h"
#include "database/folder_record.h"
#include "common/open_file.h"
#include "common/program.h"
#include "database/database_files.h"
#include "database/folder_table.h"
#include "database/history_map.h"
#include "maintenance/expire_folder.h"
#include "maintenance/expire_space.h"
#include "package/settings.h"
#include "platform/screen.h"

namespace tarvo {

void Expire(Program& program, const Settings& settings, std::string_view system_number) {
  Screen& screen = program.screen;
  screen.Clear();
  screen.Locate(1, 1);
  FolderTable folders(program, settings);
  folders.LoadFolders(system_number);
  const int msg_number = OpenFile(program, DatabaseFilePath(settings, system_number, ".MSG"), "BINARY", 256);
  DosFile& msg = program.files[msg_number];
  HistoryMap history(program);
  history.Open(DatabaseFilePath(settings, system_number, ".HST"), static_cast<int64_t>(msg.Length()));
  if (msg.Length() > 0) {
    // FreeMessage links a freed chain to freeTail: the free list is walked
    // once first and cut where it goes wrong, so that freeTail is the last
    // block a walk from freeHead reaches and no link is ever written into
    // a block of a live message that a damaged header names.
    BlockAllocator free_list;
    free_list.Init(msg);
    free_list.Dump();
  }
  const ExpirySpaceLimits limits = ComputeExpirySpaceLimits(program.platform, settings);
  const int today = TodayNumber(program.platform);

  for (int i = 1; i <= folders.count(); ++i) {
    FolderRecord& record = folders.record(i);
    screen.Print(record.name);
    const int64_t cutoff = record.expire_days > 0 ? int64_t{today} - record.expire_days : 0;
    if (!IsFolderNumber(record.number)) {
      screen.Print("skipped: bad folder number\n");
      continue;
    }
    const FolderExpiry expiry =
        ExpireFolder(program, settings, system_number, record, cutoff, limits, msg, history);
    if (expiry.no_room) screen.Print("Insufficient Disk Space");
    if (expiry.deleted > 0) screen.Print(NumberItem(expiry.deleted) + " deleted");
    screen.Print("\n");
    history.Flush();
  }

  program.files.Close(msg_number);
  history.Close();
  folders.SaveFolders(system_number);
}

}  // namespace tarvo
