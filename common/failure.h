// Run-time failures carry a DOS failure number; each program's main catches
// them and reports them its own way.
#pragma once

#include <exception>
#include <string>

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
// error handler.
class Failure : public std::exception {
 public:
  explicit Failure(int number);
  int number() const { return number_; }
  const char* what() const noexcept override;

 private:
  int number_;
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

}  // namespace tarvo
