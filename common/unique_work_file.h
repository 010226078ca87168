// Work files in a directory other users may share (the temporary
// directory): each is created under a name of its own, chosen at random for
// the run, so nobody can take its place or redirect it by planting a file,
// a directory or a symbolic link under a name given in advance.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

class FileTable;

// Creates a new file in directory dir (a DOS directory path ending in '\',
// or empty for the current directory) named with 8 random hexadecimal
// digits, a dot and extension, another name tried whenever one is taken.
// Returns its file number and sets *path. Raises Failure when the file
// cannot be created (58 after many names were all taken).
int OpenUniqueWorkFile(FileTable& files, std::string_view dir, std::string_view extension, int record_length,
                       std::string* path);

}  // namespace tarvo
