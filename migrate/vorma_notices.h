// Lines VORMA adds to its progress screen: ACTIVE lines it skips, folders
// the folder table cannot take, newsgroup files it cannot read.
//
// The progress screen keeps rewriting rows 1 to 3 and puts the counts on
// row 4; these lines go below, from row 5 down, one after another, so that
// none is overwritten and the transcript keeps them all. When they reach
// the last row the screen is cleared (so written out) rather than
// scrolled, which would move the progress lines into the notices' rows.
#pragma once

#include <string_view>

#include "platform/screen.h"

namespace tarvo {

class Notices {
 public:
  static constexpr int kFirstRow = 5;

  explicit Notices(Screen& screen) : screen_(screen) {}

  // Prints line as the next notice; the cursor goes back where it was.
  void Print(std::string_view line);
  // Runs f, which may print lines at the cursor (AddFolder's refusals),
  // with the cursor at the next notice row; the cursor goes back where it
  // was.
  template <typename F>
  void Around(F&& f) {
    const int row = screen_.Row(), column = screen_.Column();
    Enter();
    f();
    Leave(row, column);
  }
  // At the end of the run: the cursor below the last notice, so that
  // nothing printed after the program overwrites one.
  void MoveBelow();

 private:
  void Enter();
  void Leave(int row, int column);

  Screen& screen_;
  int next_row_ = kFirstRow;
};

}  // namespace tarvo
