// The Linux platform class behind MakeLinuxPlatform, for the platform
// folder itself (the fake wraps it and changes its directories).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ansi_screen.h"
#include "platform/background_transfers.h"
#include "platform/dos_path_resolver.h"
#include "platform/linux_platform.h"
#include "platform/virtual_screen.h"

namespace tarvo {

class LinuxPlatform : public Platform {
 public:
  explicit LinuxPlatform(LinuxOptions options);
  ~LinuxPlatform() override;
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  int Open(std::string_view path, OpenMode mode, int* handle) override;
  int ReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* got) override;
  int WriteAt(int handle, uint64_t offset, const void* data, size_t size) override;
  int FileSize(int handle, uint64_t* size) override;
  int Resize(int handle, uint64_t size) override;
  // Writes the file's data through to the disk (fdatasync).
  int Flush(int handle) override;
  int Close(int handle) override;
  int Preallocate(int handle, uint64_t offset, uint64_t size) override;
  // Carried out by BackgroundTransfers threads.
  int StartReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* got) override;
  int StartWriteAt(int handle, uint64_t offset, const void* data, size_t size) override;
  int FinishTransfer(int handle) override;
  int Delete(std::string_view path) override;
  int Rename(std::string_view from, std::string_view to) override;
  int ReplaceUnflushed(std::string_view from, std::string_view to) override;
  int GetStamp(std::string_view path, uint16_t* date, uint16_t* time) override;
  int SetStamp(std::string_view path, uint16_t date, uint16_t time) override;
  int List(std::string_view spec, uint8_t mask, std::vector<DirEntry>* entries) override;
  int FreeSpace(std::string_view path, uint64_t* bytes) override;
  std::string CurrentDirectory() override;
  std::string ProgramPath() override;
  std::string HostPath(std::string_view path) override;
  std::optional<std::string> GetEnv(std::string_view name) override;
  int OpenFileLimit() override;
  void PreferLargePages(void* data, size_t bytes) override;
  int LockDirectory(std::string_view path, double wait_seconds) override;
  void HoldInterrupts(bool hold) override;
  int TakeInterrupt() override;
  int LockFile(std::string_view path, double wait_seconds) override;
  void UnlockFile(std::string_view path) override;
  double SecondsSinceMidnight() override;
  LocalDate Today() override;
  void WaitKey() override;
  int RunShell(std::string_view command) override;
  Screen& screen() override { return *screen_; }
  void Hint(std::string_view text) override;

  void SetWorkingDirectory(std::string host_dir);
  void SetPackageDirectory(std::string host_dir);
  // The in-memory screen, or null when the screen is a terminal.
  VirtualScreen* virtual_screen() { return virtual_screen_; }
  // Writes out what the screen holds and restores the terminal (exit path).
  void WriteOutScreen();
  // The errno of the first failed write of the transcript to standard
  // output, or 0.
  int output_error() const { return output_error_; }

  // Failures that a stale entry of the resolver's cache can cause: 53 file
  // not found, 76 path not found, 3 (a listing's) directory not found.
  static bool IsMissingFailure(int result) { return result == 53 || result == 76 || result == 3; }

 private:
  struct HostFile {
    int fd = -1;
    bool read_only = false;  // kReadWrite fell back to reading
  };
  HostFile* Find(int handle);
  // *fd of handle when it is open for writing; else a failure number.
  int WritableFd(int handle, int* fd);
  int OpenOnce(std::string_view path, OpenMode mode, int* handle);
  int DeleteOnce(std::string_view path);
  int RenameOnce(std::string_view from, std::string_view to, bool exchange);
  int SetStampOnce(std::string_view path, uint16_t date, uint16_t time);
  int ListOnce(std::string_view spec, uint8_t mask, std::vector<DirEntry>* entries);
  int AddFile(int fd, bool read_only);
  std::string PackageDirectory();
  // resolver_.Resolve, with the hint that names TARVO_DRIVE_<X> the first
  // time a path meets drive X unmapped.
  ResolvedPath Resolve(std::string_view path);
  void WriteTranscript(std::string_view bytes);

  LinuxOptions options_;
  DosPathResolver resolver_;
  std::vector<HostFile> files_;
  // Made with the first transfer where it is worthwhile (else transfers
  // are done at once); destroyed before files_ is closed.
  bool UseTransfers();
  // Closes fd on a transfer thread where there are any, at once elsewhere.
  void CloseAside(int fd);
  std::unique_ptr<BackgroundTransfers> transfers_;
  bool transfers_checked_ = false;
  struct HeldLock {
    std::string host_path;
    int fd = -1;
  };
  std::vector<HeldLock> locks_;
  std::unique_ptr<Screen> screen_;
  VirtualScreen* virtual_screen_ = nullptr;
  AnsiScreen* ansi_screen_ = nullptr;  // the screen on a terminal
  // Lets the terminal screen write out what waits (AnsiScreen::Poll): file
  // calls are where a long step spends its time.
  void PollScreen() {
    if (ansi_screen_ != nullptr) ansi_screen_->Poll();
  }
  bool terminal_ = false;
  int output_error_ = 0;
  std::string drives_hinted_;  // letters whose missing mapping was told
};

}  // namespace tarvo
