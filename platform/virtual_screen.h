// The 80-column screen kept in memory when standard output is no terminal.
//
// A row is never cut at column 80: it holds all the text printed on it, so
// a line of the transcript stays whole for grep; printing goes on to the
// right and a column past a row's text is reached through blanks. Only a
// line end moves to the next row.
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
  // The rightmost column a row reaches; further text overwrites its last
  // cell, so a runaway line cannot take all memory.
  static constexpr int kMostColumns = 1 << 20;

  explicit VirtualScreen(Sink sink);
  ~VirtualScreen() override;
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  void Clear() override;
  // The row is clamped to the screen, the column to 1 to kMostColumns.
  void Locate(int row, int column) override;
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
  std::string out_;
};

}  // namespace tarvo
