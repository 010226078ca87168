#include "history/failure_report.h"

#include <new>
#include <stdexcept>

#include "common/failure.h"
#include "common/number_format.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

// A text longer than a string can hold.
constexpr int kOutOfStringSpace = 14;

}  // namespace

int RunWithStandardReport(Screen& screen, const std::function<int()>& body,
                          const std::function<void()>& close) {
  int number = 0;
  try {
    return body();
  } catch (const Failure& failure) {
    number = failure.number();
  } catch (const std::bad_alloc&) {
    number = failure::kOutOfMemory;
  } catch (const std::length_error&) {
    number = kOutOfStringSpace;
  }
  close();
  screen.PrintLine("Error " + NumberItem(number));
  screen.PrintLine(FailureDescription(number));
  return kExitFailure;
}

}  // namespace tarvo
