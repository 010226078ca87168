// The health check's rebuild of the free list of TV<nn>.MSG.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

class BlockMap;
class DosFile;
class HistoryMap;

// The highest map index the free list may take: map.size() - 1, or lower
// where the file runs past the largest position the format can link to.
int64_t LastFreeIndex(const BlockMap& map);

// Every block of map index 1 to LastFreeIndex(map) whose mark is not "1"
// becomes free, from the highest down: each is written as the 256 bytes of
// the header image (header_image: the old header block, whose first 14
// bytes start as 0) carrying its link to the block freed before it (0 for
// the highest), freeTail (the highest) and freeBytes so far, and its
// history byte becomes a blank. The list thus runs upwards from the lowest
// free block. The header image with freeHead, freeTail and freeBytes goes
// to the header block last. Runs of neighbouring free blocks go out in one
// write each. Returns freeBytes.
int64_t RebuildFreeList(DosFile& file, const BlockMap& map, std::string header_image,
                        HistoryMap& history);

}  // namespace tarvo
