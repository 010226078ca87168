// A Platform for tests: the Linux platform over a scratch directory, with
// fault injection, a settable free space, a fixed clock and a captured
// screen.
//
// The scratch directory is drive C: (TARVO_DRIVE_C) and the current
// directory is C:\; the package directory is the scratch directory too, so
// ProgramPath() is "C:\<NAME>.EXE". Every setting can be changed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarvo {

class FakePlatform : public Platform {
 public:
  FakePlatform(std::string scratch_dir, std::string program_name = "KESTA");
  ~FakePlatform() override;

  // Environment seen by the program (the process environment is not).
  void SetEnv(std::string name, std::string value);
  void SetWorkingDirectory(std::string host_dir);
  void SetPackageDirectory(std::string host_dir);
  // Free space answered for every path; unset: the real figure.
  void SetFreeSpace(std::optional<uint64_t> bytes);
  // Until set: 12:00:00 (43200.0) on 1 June 2024.
  void SetClock(double seconds_since_midnight, LocalDate date);
  // The limit on open files answered; unset: the process's own.
  void SetOpenFileLimit(std::optional<int> files);
  // Bytes that key waits read, one per wait; none left: no key.
  void SetKeys(std::string keys);
  // The longest a LockDirectory or LockFile waits, whatever the program asks for;
  // unset: what the program asks for.
  void SetLockWait(std::optional<double> seconds);

  // Calls of open, write, flush, close, rename and delete are counted from 1
  // across all files. Call n (of the given kind, or of any kind) fails with
  // number; once, or from then on when persistent. A failed write writes
  // nothing.
  void FailCall(uint64_t n, int number, bool persistent = false,
                std::optional<CallKind> kind = std::nullopt);
  void ClearFaults();
  // An interrupt (signal number) that arrives just before counted call n
  // (of any kind); TakeInterrupt answers it from then on until taken,
  // whether interrupts were held or not (see interrupted_unheld).
  void InterruptAtCall(uint64_t n, int signal_number);
  bool interrupts_held() const;
  // True when an interrupt arrived while interrupts were not held: the real
  // process would have ended there.
  bool interrupted_unheld() const;
  uint64_t CallCount() const;
  uint64_t CallCount(CallKind kind) const;
  // How transfers (StartReadAt, StartWriteAt) are carried out:
  // kAtOnce     at once, as ReadAt and WriteAt (the default);
  // kDeferred   when they are finished, the latest moment a thread of the
  //             real platform could, and counted (and failed) then;
  // kHost       by the Linux platform's own threads, neither counted nor
  //             failed: for tests of the code that uses them under real
  //             concurrency.
  enum class Transfers { kAtOnce, kDeferred, kHost };
  void SetTransfers(Transfers how);

  // What the screen has written out so far, followed by what it shows now.
  std::string Transcript();
  // The hint lines written so far, each ending in LF.
  const std::string& hints() const;
  // Commands handed to RunShell, in order (they are run as well).
  const std::vector<std::string>& commands() const;
  // Host path of the scratch directory.
  const std::string& scratch() const;

  int Open(std::string_view path, OpenMode mode, int* handle) override;
  int ReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* got) override;
  int WriteAt(int handle, uint64_t offset, const void* data, size_t size) override;
  int FileSize(int handle, uint64_t* size) override;
  int Resize(int handle, uint64_t size) override;
  int Flush(int handle) override;
  int Close(int handle) override;
  int Preallocate(int handle, uint64_t offset, uint64_t size) override;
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
  Screen& screen() override;
  void Hint(std::string_view text) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // Host path of name inside the directory.
  std::string operator/(std::string_view name) const;
  // Test helpers on host files inside the directory.
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // A symbolic link name -> target, both inside the directory.
  void Symlink(std::string_view target, std::string_view name) const;
  // Removes a file (nothing when there is none).
  void Remove(std::string_view name) const;
  // The entries under sub (the directory itself for ""), relative to the
  // directory, directories ending in '/', in byte order.
  std::vector<std::string> Names(std::string_view sub = "", bool recursive = false) const;

 private:
  std::string path_;
};

}  // namespace tarvo
