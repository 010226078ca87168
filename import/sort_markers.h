// The progress markers of sorting a folder of more than kMemorySortLimit
// entries, printed at one place of the screen, each over the last. However
// the folder is sorted, the same markers appear in the same order: the
// run markers of the first phase ("S## ", one per run of PlanDiskSort),
// the merge passes ("P## "), "U00 ", the runs of the second phase
// ("2S##"), its passes ("P##"), "W00 " and four blanks at the end.
#pragma once

#include <cstdint>
#include <string_view>

#include "import/sort_folder.h"

namespace tarvo {

class Screen;

class SortMarkers {
 public:
  // The markers go where the cursor is now.
  SortMarkers(Screen& screen, uint64_t count);

  // The first phase has read this many entries: the marker of each run
  // begun.
  void FirstPhaseRead(uint64_t entries);
  // The first phase is done: every run, its passes and "U00 ".
  void FirstPhaseDone();
  // The second phase has gathered this many entries into its runs.
  void SecondPhaseRead(uint64_t entries);
  // Every run of the second phase and its passes.
  void SecondPhaseDone();
  void Writing();  // "W00 "
  void Done();     // four blanks

 private:
  void Show(std::string_view text);
  void Runs(const char* format, uint64_t upto);
  void Passes(const char* format);

  Screen& screen_;
  int row_, column_;
  DiskSortPlan plan_;
  uint64_t shown_runs_ = 0;
  int step_ = 0;  // 0 first phase, 1 second phase, 2 writing, 3 done
};

}  // namespace tarvo
