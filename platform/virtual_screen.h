// The 80-column screen kept in memory when standard output is no terminal.
//
// What leaves the screen is written out as text rows: a row that scrolls off
// the top, the whole screen when it is cleared, flushed (after which it
// counts as cleared) or destroyed. A written row has its trailing blanks
// removed and ends in LF; a whole-screen write leaves out the trailing empty
// rows, so an empty screen writes nothing. Every byte but '\n' fills one
// cell as it is. Output is collected and handed to the sink in pieces of at
// least 64 KiB, on Flush, on Deliver and at destruction.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace tarvo {

class VirtualScreen : public Screen {
 public:
  using Sink = std::function<void(std::string_view)>;
  static constexpr int kColumns = 80;

  explicit VirtualScreen(Sink sink);
  ~VirtualScreen() override;
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  void Clear() override;
  // Row and column are clamped to the screen.
  void Locate(int row, int column) override;
  // Right after column 80 was filled (and before the wrap takes place) the
  // cursor reads as the start of the next row, or of the last row when it
  // is the last row that was filled.
  int Row() const override;
  int Column() const override;
  void Print(std::string_view text) override;
  void ShowCursor(bool) override {}
  // 43 and 50 are taken as they are, any other value as 25. Acts as a clear.
  void SetHeight(int lines) override;
  int Height() const override { return height_; }
  void Flush() override;

  // The rows the screen shows now, as a whole-screen write would give them.
  std::string Snapshot() const;
  // Hands the collected output to the sink.
  void Deliver();

 private:
  void WriteScreen(std::string* out) const;
  void EmitRow(const std::string& row, std::string* out) const;
  void LineEnd();
  void Blank();

  Sink sink_;
  int height_ = 25;
  std::vector<std::string> rows_;
  int row_ = 1;
  int column_ = 1;
  bool wrap_pending_ = false;  // column 80 was just filled
  std::string out_;
};

}  // namespace tarvo
