// The mail-to-news converter.
#pragma once

#include <string_view>

namespace tarvo {

struct Program;

// Converts every plain or read-only file matching spec (one directory, in
// listing order) with ConvertMailFile.
void ConvertMailFiles(Program& program, std::string_view group, std::string_view spec,
                      std::string_view batch, std::string_view flag);
// Appends the messages of the mail file path to batch as articles for
// group; flag "-d" (any case, blanks around) deletes the mail file once its
// articles are safely in the batch.
void ConvertMailFile(Program& program, std::string_view group, std::string_view path,
                     std::string_view batch, std::string_view flag);

}  // namespace tarvo
