// For the tests of this folder: a FakePlatform whose screen also keeps every
// byte printed, so that a test sees the exact text, trailing blanks included
// (the transcript leaves them out, as a person reading the screen would),
// and that keeps the paths of the files created under new names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fake_platform.h"
#include "platform/screen.h"

namespace tarvo {

class RecordingScreen : public Screen {
 public:
  explicit RecordingScreen(Screen& inner) : inner_(inner) {}
  void Clear() override { inner_.Clear(); }
  void Locate(int row, int column) override { inner_.Locate(row, column); }
  int Row() const override { return inner_.Row(); }
  int Column() const override { return inner_.Column(); }
  void Print(std::string_view text) override {
    printed_.append(text);
    inner_.Print(text);
  }
  void ShowCursor(bool visible) override { inner_.ShowCursor(visible); }
  void SetHeight(int lines) override { inner_.SetHeight(lines); }
  int Height() const override { return inner_.Height(); }
  void Flush() override { inner_.Flush(); }
  const std::string& printed() const { return printed_; }

 private:
  Screen& inner_;
  std::string printed_;
};

class RecordingPlatform : public FakePlatform {
 public:
  RecordingPlatform(std::string scratch_dir, std::string program_name)
      : FakePlatform(std::move(scratch_dir), std::move(program_name)), recording_(FakePlatform::screen()) {}
  Screen& screen() override { return recording_; }
  // Every byte printed so far.
  const std::string& printed() const { return recording_.printed(); }
  int Open(std::string_view path, OpenMode mode, int* handle) override {
    int rc = FakePlatform::Open(path, mode, handle);
    if (rc == 0 && mode == OpenMode::kNewFile) new_files.emplace_back(path);
    return rc;
  }
  // Paths opened with OpenMode::kNewFile, in order.
  std::vector<std::string> new_files;

 private:
  RecordingScreen recording_;
};

}  // namespace tarvo
