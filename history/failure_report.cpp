/*
 * Runs a program's body and turns a Failure, exhausted memory or an overlong string into an error
 * number, printed with its description. Other exceptions pass through, and close is then not
 * called.
 */
#include "history/failure_report.h"

#include <new>
#include <stdexcept>
#include <string>

#include "common/failure.h"
#include "common/number_format.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

// A text longer than a string can hold.
constexpr int kOutOfStringSpace = 14;

}  // namespace

int RunWithStandardReport(Platform& platform, const std::function<int()>& body,
                          const std::function<void()>& close) {
  int number = 0;
  std::string path;
  try {
    return body();
  } catch (const Failure& failure) {
    number = failure.number();
    path = failure.path();
  } catch (const std::bad_alloc&) {
    number = failure::kOutOfMemory;
  } catch (const std::length_error&) {
    number = kOutOfStringSpace;
  }
  // Outside the try block, so close must not throw: its exception would leave this function before
  // the report is printed.
  close();
  Screen& screen = platform.screen();
  screen.PrintLine("Error " + NumberItem(number));
  screen.PrintLine(FailureDescriptionLine(platform, number, path));
  return kExitFailure;
}

}  // namespace tarvo
