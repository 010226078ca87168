// Run-time failures carry a DOS failure number; each program's main catches
// them and reports them its own way.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tarvo {

// Failure numbers used by name in the code.
namespace failure {
inline constexpr int kOutOfMemory = 7;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace failure

// A failed operation: raised by the file layer and caught by the program's
// error handler. It carries the DOS path of the failed call, as the program
// named the file, when there was one, so the report can say where.
class Failure : public std::exception {
 public:
  explicit Failure(int number, std::string path = {});
  int number() const { return number_; }
  // Empty when the call named no file.
  const std::string& path() const { return path_; }
  const char* what() const noexcept override;

 private:
  int number_;
  std::string path_;
  std::string text_;
};

// Raised to end the program once its closing message has been printed.
struct ProgramExit {
  int status;
};

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The description of a failure number ("Disk full"), or "Unprintable error"
// for a number outside the table.
const char* FailureDescription(int number);

class Platform;

// The description line of a failure report: FailureDescription, then, when
// the failure names a file, ": " and the file as the program has it and, in
// parentheses, the host path it stands for ("Permission denied:
// C:\NEWS\TV01.MSG (/home/me/dos-c/NEWS/TV01.MSG)"). A path on a drive
// that does not exist has no host path, and the parentheses are left out.
std::string FailureDescriptionLine(Platform& platform, int number, std::string_view path);

}  // namespace tarvo
