// Work files in a directory that other users may share (the temporary
// directory): each run takes a name that nobody holds yet, created with
// O_EXCL and never through a symbolic link. When a name is taken, by a file,
// a directory or a link of anyone's, the next is tried, so nobody can block
// a run or redirect its writes by taking a name first.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

struct Program;

// How many names a run tries before it gives up.
inline constexpr int kUniqueNameAttempts = 4096;

// Opens dir + stem + four hex digits + ext (dir ends in '\'; stem of at
// most four characters, so the name keeps the 8.3 form) as a new work file
// and returns its file number, its path in *path. The digits start from
// the clock, so runs at the same time start apart. Raises Failure: the
// failure of the open, or 58 when every name tried was taken.
int OpenUniqueWorkFile(Program& program, std::string_view dir, std::string_view stem, std::string_view ext,
                       int record_length, std::string* path);

}  // namespace tarvo
