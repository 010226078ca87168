// Small helpers of the database tool's shell that several operations use.
#pragma once

#include <string_view>

namespace tarvo {

struct Program;
class Platform;

// Deletes path when a file of that name exists; nothing happens otherwise.
void DeleteIfPresent(Program& program, std::string_view path);
// The drive a path names: 1 for A (a lone letter, or a letter and a colon),
// 0 (the current drive) for every other path.
int DriveNumber(std::string_view path);
// Runs each ';'-separated piece of list, in order, through the shell.
void RunCommandList(Platform& platform, std::string_view list);
// True when value may be put into a shell command without changing what the
// command does: it holds none of the characters the shell treats specially
// (quotes, backquote, $ ; & | < > ( ) { } * ? [ ] ! # ~, a line end).
// Backslashes, colons, dots and blanks of DOS paths are allowed.
bool IsShellSafeValue(std::string_view value);

}  // namespace tarvo
