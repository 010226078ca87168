/*
 * Turns failure numbers into text for exceptions and for report lines. Both the Failure
 * constructor and FailureDescriptionLine take their wording from the one table in
 * FailureDescription, so a changed entry shows in both. Only the report line asks the platform for
 * a host path.
 */
#include "common/failure.h"

#include <string>
#include <utility>

#include "platform/platform.h"

namespace tarvo {

// text_ is built from path_, since path has been moved from by then; this relies on path_ being
// declared before text_. Failure(61) gives "Error 61: Disk full".
Failure::Failure(int number, std::string path)
    : number_(number),
      path_(std::move(path)),
      text_("Error " + std::to_string(number) + ": " + FailureDescription(number) +
            (path_.empty() ? "" : ": " + path_)) {}

// The text was built in the constructor, so nothing here can throw; the pointer is good only as
// long as the exception object.
const char* Failure::what() const noexcept { return text_.c_str(); }

// Returns string literals, so callers may keep the pointer and must not free it.
const char* FailureDescription(int number) {
  switch (number) {
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 14: return "Out of string space";
    case 24: return "Device timeout";
    case 25: return "Device fault";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 59: return "Bad record length";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 63: return "Bad record number";
    case 64: return "Bad file name";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 72: return "Disk-media error";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Unprintable error";
  }
}

std::string FailureDescriptionLine(Platform& platform, int number, std::string_view path) {
  std::string line = FailureDescription(number);
  if (path.empty()) return line;
  line += ": ";
  line += path;
  const std::string host = platform.HostPath(path);
  if (!host.empty()) line += " (" + host + ")";
  return line;
}

}  // namespace tarvo
