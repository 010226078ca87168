#include "migrate/vorma_notices.h"

#include <algorithm>

namespace tarvo {

void Notices::Enter() {
  // A line end on the last row would scroll the progress lines up into
  // the notices' place: a full screen is written out (cleared) instead, and
  // the notices go on from their first row.
  if (next_row_ >= screen_.Height()) {
    screen_.Clear();
    next_row_ = kFirstRow;
  }
  screen_.Locate(next_row_, 1);
}

void Notices::Leave(int row, int column) {
  // A line that ended at the last row scrolled: the next one goes there too.
  next_row_ = screen_.Column() == 1 ? screen_.Row() : screen_.Row() + 1;
  screen_.Locate(row, column);
}

void Notices::Print(std::string_view line) {
  Around([&] { screen_.PrintLine(line); });
}

void Notices::MoveBelow() {
  if (next_row_ > screen_.Row()) screen_.Locate(std::min(next_row_, screen_.Height()), 1);
}

}  // namespace tarvo
