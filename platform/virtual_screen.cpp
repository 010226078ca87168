/*
 * Moves text in three stages: Print puts it into rows_, rows that leave the screen are appended to
 * out_, and Deliver passes out_ to the sink. Clear, Flush and SetHeight all write the screen
 * before Blank, which discards the rows. rows_ holds height_ strings, and row_ and column_ are
 * 1-based.
 */
#include "platform/virtual_screen.h"

#include <algorithm>

namespace tarvo {
namespace {
constexpr size_t kDeliverAt = 64 * 1024;
}

VirtualScreen::VirtualScreen(Sink sink) : sink_(std::move(sink)) { Blank(); }

VirtualScreen::~VirtualScreen() {
  WriteScreen(&out_);
  Deliver();
}

void VirtualScreen::Blank() {
  rows_.assign(static_cast<size_t>(height_), std::string(kColumns, ' '));
  row_ = 1;
  column_ = 1;
}

void VirtualScreen::EmitRow(const std::string& row, std::string* out) const {
  size_t end = row.find_last_not_of(' ');
  if (end != std::string::npos) out->append(row, 0, end + 1);
  *out += '\n';
}

void VirtualScreen::WriteScreen(std::string* out) const {
  size_t last = rows_.size();
  while (last > 0 && rows_[last - 1].find_first_not_of(' ') == std::string::npos) --last;
  // Empty rows above the last used one are kept, each as a bare LF.
  for (size_t i = 0; i < last; ++i) EmitRow(rows_[i], out);
}

std::string VirtualScreen::Snapshot() const {
  std::string out;
  WriteScreen(&out);
  return out;
}

void VirtualScreen::Deliver() {
  if (out_.empty()) return;
  std::string pending;
  // out_ is emptied before the sink runs, so a sink that throws or calls back cannot get the same
  // bytes twice.
  pending.swap(out_);
  if (sink_) sink_(pending);
}

void VirtualScreen::Clear() {
  WriteScreen(&out_);
  Blank();
  if (out_.size() >= kDeliverAt) Deliver();
}

void VirtualScreen::Flush() {
  WriteScreen(&out_);
  Blank();
  Deliver();
}

void VirtualScreen::SetHeight(int lines) {
  WriteScreen(&out_);
  // Set before Blank, which sizes rows_ by it.
  height_ = (lines == 43 || lines == 50) ? lines : 25;
  Blank();
  if (out_.size() >= kDeliverAt) Deliver();
}

void VirtualScreen::Locate(int row, int column) {
  row_ = std::clamp(row, 1, height_);
  column_ = std::clamp(column, 1, kMostColumns);
}

int VirtualScreen::Row() const { return row_; }

int VirtualScreen::Column() const { return column_; }

void VirtualScreen::LineEnd() {
  column_ = 1;
  if (row_ < height_) {
    ++row_;
    return;
  }
  // The top row leaves the screen and is written out.
  EmitRow(rows_.front(), &out_);
  // The old top row becomes the bottom one and is reset to 80 blanks, however long it had grown;
  // row_ stays on the last row.
  std::rotate(rows_.begin(), rows_.begin() + 1, rows_.end());
  rows_.back().assign(kColumns, ' ');
  if (out_.size() >= kDeliverAt) Deliver();
}

void VirtualScreen::Print(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      LineEnd();
      continue;
    }
    // A row holds all the text printed on it: past column 80 it grows,
    // and a column beyond its text is reached through blanks.
    std::string& row = rows_[static_cast<size_t>(row_ - 1)];
    // Keeps the index below in range: column 90 on an 80-cell row grows it to 90 cells, blanks up
    // to 89 and then c.
    if (static_cast<size_t>(column_) > row.size()) row.resize(static_cast<size_t>(column_), ' ');
    row[static_cast<size_t>(column_ - 1)] = c;
    if (column_ < kMostColumns) ++column_;
  }
}

}  // namespace tarvo
