// Counting and finding line ends (LF bytes) in a block of a text file, at
// the speed of a plain scan: the history trimmer touches every byte of a
// file that may hold millions of lines, and only the kept lines one by one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo {

// The number of LF bytes in data[0, size).
uint64_t CountLineEnds(const char* data, size_t size);
// The same without vector instructions (where SSE2 is missing, and for the
// last bytes of a block).
uint64_t CountLineEndsPortable(const char* data, size_t size);

// The offset in data of the n-th LF counted from the end of the block
// (n = 1: the last LF), or size when the block holds fewer than n.
size_t FindLineEndFromBack(const char* data, size_t size, uint64_t n);

}  // namespace tarvo
