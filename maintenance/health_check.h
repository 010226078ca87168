// HealthCheck (KESTA -c): checks TV<nn>.MSG against the folders of system
// nn and repairs what it can.
//
// Every chain of blocks that a folder entry starts is followed; an entry
// whose message is broken gets the status "Z" and dayNumber 0, written back
// in place. Each folder's counts are recounted, the blocks that nothing
// uses are counted as lost, and the free list is rebuilt from scratch in
// ascending block order out of every block that no healthy entry uses (the
// history byte of each freed block becomes a blank). Folders beyond the
// table's 250th record of TV<nn>.SYS are checked and reported as well;
// their counts stay as TV<nn>.SYS holds them.
//
// A message is broken when its position or a link of its chain is not a
// block position inside the file, when its chain runs into the free list,
// into one of its own blocks again, or into a block of a message already
// followed. Messages whose chain ends at the block their head's last field
// names are followed first, so that a stale entry naming a block inside
// such a message is the broken one, whatever the order of the folders. A
// message listed by several entries is followed once; its refCount is set
// to the number of healthy entries that list it. A partial
// last block of the file counts as lost and becomes a whole free block.
//
// Marks are kept in memory (BlockMap): no HEALTH.MAP is created. Failures
// of the file system raise Failure. The writes come in an order that keeps
// the database whole at every point: the "Z" marks first (each folder file
// flushed), then refCounts, then the free blocks (never a block a healthy
// entry uses), and the header last.
#pragma once

#include <string_view>

namespace tarvo {

struct Program;
struct Settings;

void HealthCheck(Program& program, const Settings& settings, std::string_view system_number);

}  // namespace tarvo
