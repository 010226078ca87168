#include "import/sort_markers.h"

#include "common/number_format.h"
#include "platform/screen.h"

namespace tarvo {

SortMarkers::SortMarkers(Screen& screen, uint64_t count)
    : screen_(screen), row_(screen.Row()), column_(screen.Column()), plan_(PlanDiskSort(count)) {}

void SortMarkers::Show(std::string_view text) {
  screen_.Locate(row_, column_);
  screen_.Print(text);
}

// Markers of the runs up to run number upto (at most the plan's runs).
void SortMarkers::Runs(const char* format, uint64_t upto) {
  if (upto > plan_.runs) upto = plan_.runs;
  for (; shown_runs_ < upto; ++shown_runs_) Show(PrintUsing(format, {static_cast<double>(shown_runs_ + 1)}));
}

// One marker per pairwise pass that halves the plan's runs down to one.
void SortMarkers::Passes(const char* format) {
  int pass = 0;
  for (uint64_t files = plan_.runs; files > 1; files = (files + 1) / 2) {
    Show(PrintUsing(format, {static_cast<double>(++pass)}));
  }
}

// Run r (from 1) begins at entry (r - 1) * run_size: it is begun once more
// entries than that have been read.
void SortMarkers::FirstPhaseRead(uint64_t entries) {
  if (step_ != 0 || entries == 0) return;
  Runs("S## ", (entries - 1) / plan_.run_size + 1);
}

void SortMarkers::FirstPhaseDone() {
  if (step_ != 0) return;
  Runs("S## ", plan_.runs);
  Passes("P## ");
  Show("U00 ");
  step_ = 1;
  shown_runs_ = 0;
}

void SortMarkers::SecondPhaseRead(uint64_t entries) {
  FirstPhaseDone();
  if (step_ != 1 || entries == 0) return;
  Runs("2S##", (entries - 1) / plan_.run_size + 1);
}

void SortMarkers::SecondPhaseDone() {
  FirstPhaseDone();
  if (step_ != 1) return;
  Runs("2S##", plan_.runs);
  Passes("P##");
  step_ = 2;
}

void SortMarkers::Writing() {
  SecondPhaseDone();
  if (step_ != 2) return;
  Show("W00 ");
  step_ = 3;
}

void SortMarkers::Done() {
  Writing();
  Show("    ");
}

}  // namespace tarvo
