/*
 * Wraps a LinuxPlatform that has a scratch directory as drive C and puts test controls in front of
 * it: a set clock, keys, environment, free space, lock waits, interrupts and failures. Many calls
 * go straight to the host. Open, WriteAt, Flush, Close, Delete and the two renames first pass
 * through Count, which numbers them and may answer an injected failure. All of it lives in one
 * State, which the host's callbacks share through a raw pointer, so keys and variables can be
 * changed after construction.
 */
#include "platform/fake_platform.h"

#include "platform/linux_platform_impl.h"

namespace tarvo {

struct FakePlatform::State {
  // One planned failure. Without a kind, n is compared with the total of counted calls, otherwise
  // with the calls of that kind alone. Counting starts at 1.
  struct Fault {
    uint64_t n;
    int number;
    bool persistent;
    std::optional<CallKind> kind;
    bool spent = false;
  };

  std::string scratch;
  std::map<std::string, std::string, std::less<>> env;
  std::optional<uint64_t> free_space;
  double seconds = 12 * 3600.0;
  LocalDate date{2024, 6, 1};
  std::string keys;
  size_t next_key = 0;
  std::optional<double> lock_wait;
  std::vector<Fault> faults;
  uint64_t interrupt_at = 0;  // 0: none planned
  int interrupt_signal = 0;
  int noted = 0;
  bool held = false;
  // Set once a planned interrupt arrives while held is false, and not cleared again.
  bool unheld = false;
  uint64_t calls = 0;
  // Indexed by the value of CallKind, so a kind with a value of 6 or more needs a larger array.
  uint64_t calls_of[6] = {};
  std::vector<std::string> commands;
  std::string transcript;
  std::string hints;
  // Declared after the strings and the map that its callbacks use, so it is destroyed before them.
  std::unique_ptr<LinuxPlatform> host;  // the Linux platform that does the work
  FakePlatform::Transfers transfers_done = FakePlatform::Transfers::kAtOnce;
  // Holds the caller's pointers, not the bytes: the buffers must stay valid, and those of a write
  // unchanged, until the transfer is finished.
  struct Transfer {
    bool write = false;
    uint64_t offset = 0;
    const void* from = nullptr;
    void* to = nullptr;
    size_t size = 0;
    size_t* got = nullptr;
  };
  std::map<int, Transfer> transfers;  // deferred, by handle
  std::optional<int> open_file_limit;

  // Counts a call and answers the failure injected for it, or 0.
  int Count(CallKind kind) {
    // The counters move for calls that go on to fail as well, and the interrupt is noted before a
    // failure is picked, so one call can bring both.
    uint64_t total = ++calls;
    if (interrupt_at != 0 && total == interrupt_at) {
      noted = interrupt_signal;
      if (!held) unheld = true;
    }
    uint64_t of_kind = ++calls_of[static_cast<int>(kind)];
    for (Fault& fault : faults) {
      if (fault.kind && *fault.kind != kind) continue;
      uint64_t count = fault.kind ? of_kind : total;
      // The first fault in the order added wins. With n = 3, a one-shot fault fails the third call
      // only, a persistent one the third and each later call.
      if (fault.persistent ? count >= fault.n : (count == fault.n && !fault.spent)) {
        fault.spent = true;
        return fault.number;
      }
    }
    return 0;
  }
};

FakePlatform::FakePlatform(std::string scratch_dir, std::string program_name) : state_(std::make_unique<State>()) {
  // The callbacks below capture this pointer instead of the FakePlatform; the State stays at its
  // heap address for as long as the host it owns.
  State* state = state_.get();
  state->scratch = std::move(scratch_dir);
  state->env["TARVO_DRIVE_C"] = state->scratch;
  LinuxOptions options;
  options.program_name = std::move(program_name);
  // Answers from the map alone, not from the environment of the test process. A variable set to ""
  // is still found, as an empty string.
  options.env = [state](std::string_view name) -> std::optional<std::string> {
    auto it = state->env.find(name);
    if (it == state->env.end()) return std::nullopt;
    return it->second;
  };
  options.working_directory = state->scratch;
  options.package_directory = state->scratch;
  options.output = [state](std::string_view bytes) { state->transcript.append(bytes); };
  options.use_terminal = false;
  options.hints = [state](std::string_view line) { state->hints.append(line); };
  // -1 says the keys have run out. The cast keeps bytes above 127 positive, so a key of 0xFF comes
  // out as 255 and not as -1.
  options.read_key = [state]() -> int {
    if (state->next_key >= state->keys.size()) return -1;
    return static_cast<unsigned char>(state->keys[state->next_key++]);
  };
  state->host = std::make_unique<LinuxPlatform>(std::move(options));
}

FakePlatform::~FakePlatform() = default;

void FakePlatform::SetEnv(std::string name, std::string value) { state_->env[std::move(name)] = std::move(value); }
void FakePlatform::SetWorkingDirectory(std::string host_dir) { state_->host->SetWorkingDirectory(std::move(host_dir)); }
void FakePlatform::SetPackageDirectory(std::string host_dir) { state_->host->SetPackageDirectory(std::move(host_dir)); }
void FakePlatform::SetFreeSpace(std::optional<uint64_t> bytes) { state_->free_space = bytes; }
void FakePlatform::SetClock(double seconds_since_midnight, LocalDate date) {
  state_->seconds = seconds_since_midnight;
  state_->date = date;
}
void FakePlatform::SetLockWait(std::optional<double> seconds) { state_->lock_wait = seconds; }

// Holds a single plan: a second call replaces the first, and n = 0 cancels it. n is compared with
// the total of counted calls since construction.
void FakePlatform::InterruptAtCall(uint64_t n, int signal_number) {
  state_->interrupt_at = n;
  state_->interrupt_signal = signal_number;
}
bool FakePlatform::interrupts_held() const { return state_->held; }
bool FakePlatform::interrupted_unheld() const { return state_->unheld; }
void FakePlatform::HoldInterrupts(bool hold) { state_->held = hold; }
// Reading clears the note, so one interrupt is reported once; 0 means none. The answer does not
// depend on whether interrupts are held.
int FakePlatform::TakeInterrupt() {
  int noted = state_->noted;
  state_->noted = 0;
  return noted;
}

int FakePlatform::LockDirectory(std::string_view path, double wait_seconds) {
  // The set limit can only shorten a wait: with 0.5 set, a wait of 10 becomes 0.5 and one of 0.1
  // stays.
  if (state_->lock_wait && *state_->lock_wait < wait_seconds) wait_seconds = *state_->lock_wait;
  return state_->host->LockDirectory(path, wait_seconds);
}

int FakePlatform::LockFile(std::string_view path, double wait_seconds) {
  if (state_->lock_wait && *state_->lock_wait < wait_seconds) wait_seconds = *state_->lock_wait;
  return state_->host->LockFile(path, wait_seconds);
}

void FakePlatform::UnlockFile(std::string_view path) { state_->host->UnlockFile(path); }

void FakePlatform::SetKeys(std::string keys) {
  state_->keys = std::move(keys);
  state_->next_key = 0;
}

// n counts from construction, not from this call, and ClearFaults leaves the counters running. To
// fail the next call of any counted kind, pass CallCount() + 1.
void FakePlatform::FailCall(uint64_t n, int number, bool persistent, std::optional<CallKind> kind) {
  state_->faults.push_back({n, number, persistent, kind});
}
void FakePlatform::ClearFaults() { state_->faults.clear(); }
uint64_t FakePlatform::CallCount() const { return state_->calls; }
uint64_t FakePlatform::CallCount(CallKind kind) const { return state_->calls_of[static_cast<int>(kind)]; }

std::string FakePlatform::Transcript() {
  VirtualScreen* screen = state_->host->virtual_screen();
  // Comes before the transcript is read, so that whatever it sends through the output callback is
  // part of the answer.
  screen->Deliver();
  return state_->transcript + screen->Snapshot();
}

const std::string& FakePlatform::hints() const { return state_->hints; }
const std::vector<std::string>& FakePlatform::commands() const { return state_->commands; }
const std::string& FakePlatform::scratch() const { return state_->scratch; }

// The handle is set to -1 before the failure check, so an injected failure does not leave the
// caller with an old value.
int FakePlatform::Open(std::string_view path, OpenMode mode, int* handle) {
  *handle = -1;
  if (int failure = state_->Count(CallKind::kOpen)) return failure;
  return state_->host->Open(path, mode, handle);
}

int FakePlatform::ReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* got) {
  return state_->host->ReadAt(handle, offset, data, size, got);
}

int FakePlatform::WriteAt(int handle, uint64_t offset, const void* data, size_t size) {
  if (int failure = state_->Count(CallKind::kWrite)) return failure;  // nothing written
  return state_->host->WriteAt(handle, offset, data, size);
}

void FakePlatform::SetTransfers(Transfers how) { state_->transfers_done = how; }

// kHost leaves the read to the host and kAtOnce does it here and now. Otherwise it is only noted:
// got stays 0 and data untouched until FinishTransfer or Close. A handle has one slot, so an
// earlier transfer is carried out first.
int FakePlatform::StartReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* got) {
  if (state_->transfers_done == Transfers::kHost) return state_->host->StartReadAt(handle, offset, data, size, got);
  if (state_->transfers_done == Transfers::kAtOnce) return ReadAt(handle, offset, data, size, got);
  FinishTransfer(handle);
  *got = 0;
  state_->transfers[handle] = State::Transfer{false, offset, nullptr, data, size, got};
  return 0;
}

// A deferred write is counted when it is carried out, not here, so its injected failure comes from
// FinishTransfer. With kHost the write goes to the host without being counted.
int FakePlatform::StartWriteAt(int handle, uint64_t offset, const void* data, size_t size) {
  if (state_->transfers_done == Transfers::kHost) return state_->host->StartWriteAt(handle, offset, data, size);
  if (state_->transfers_done == Transfers::kAtOnce) return WriteAt(handle, offset, data, size);
  FinishTransfer(handle);
  state_->transfers[handle] = State::Transfer{true, offset, data, nullptr, size, nullptr};
  return 0;
}

int FakePlatform::FinishTransfer(int handle) {
  auto it = state_->transfers.find(handle);
  if (it == state_->transfers.end()) return state_->host->FinishTransfer(handle);
  // Copied and erased before it runs, so a transfer is carried out once; a second call finds no
  // entry and asks the host.
  const State::Transfer t = it->second;
  state_->transfers.erase(it);
  return t.write ? WriteAt(handle, t.offset, t.from, t.size) : ReadAt(handle, t.offset, t.to, t.size, t.got);
}

int FakePlatform::FileSize(int handle, uint64_t* size) { return state_->host->FileSize(handle, size); }
int FakePlatform::Resize(int handle, uint64_t size) { return state_->host->Resize(handle, size); }

int FakePlatform::Flush(int handle) {
  if (int failure = state_->Count(CallKind::kFlush)) return failure;
  return state_->host->Flush(handle);
}

int FakePlatform::Close(int handle) {
  FinishTransfer(handle);  // as the Linux platform waits for it
  // Counted after the pending transfer: if a deferred write takes number 7, this close is number
  // 8.
  int failure = state_->Count(CallKind::kClose);
  // A failed close still releases the handle, as close(2) does.
  int result = state_->host->Close(handle);
  return failure != 0 ? failure : result;
}

int FakePlatform::Preallocate(int handle, uint64_t offset, uint64_t size) {
  return state_->host->Preallocate(handle, offset, size);
}

int FakePlatform::Delete(std::string_view path) {
  if (int failure = state_->Count(CallKind::kDelete)) return failure;
  return state_->host->Delete(path);
}

int FakePlatform::Rename(std::string_view from, std::string_view to) {
  if (int failure = state_->Count(CallKind::kRename)) return failure;
  return state_->host->Rename(from, to);
}

// Shares the kRename count with Rename, so a fault on the second rename also fires when either of
// the two was a ReplaceUnflushed.
int FakePlatform::ReplaceUnflushed(std::string_view from, std::string_view to) {
  if (int failure = state_->Count(CallKind::kRename)) return failure;
  return state_->host->ReplaceUnflushed(from, to);
}

int FakePlatform::GetStamp(std::string_view path, uint16_t* date, uint16_t* time) {
  return state_->host->GetStamp(path, date, time);
}
int FakePlatform::SetStamp(std::string_view path, uint16_t date, uint16_t time) {
  return state_->host->SetStamp(path, date, time);
}
int FakePlatform::List(std::string_view spec, uint8_t mask, std::vector<DirEntry>* entries) {
  return state_->host->List(spec, mask, entries);
}

int FakePlatform::FreeSpace(std::string_view path, uint64_t* bytes) {
  // A set figure answers for whatever path is given, without asking the host whether it exists.
  if (state_->free_space) {
    *bytes = *state_->free_space;
    return 0;
  }
  return state_->host->FreeSpace(path, bytes);
}

std::string FakePlatform::CurrentDirectory() { return state_->host->CurrentDirectory(); }
std::string FakePlatform::ProgramPath() { return state_->host->ProgramPath(); }
std::string FakePlatform::HostPath(std::string_view path) { return state_->host->HostPath(path); }
std::optional<std::string> FakePlatform::GetEnv(std::string_view name) { return state_->host->GetEnv(name); }
int FakePlatform::OpenFileLimit() {
  return state_->open_file_limit ? *state_->open_file_limit : state_->host->OpenFileLimit();
}
void FakePlatform::PreferLargePages(void* data, size_t bytes) { state_->host->PreferLargePages(data, bytes); }
void FakePlatform::SetOpenFileLimit(std::optional<int> files) { state_->open_file_limit = files; }
// The clock stands still between calls of SetClock, starting at noon on 1 June 2024.
double FakePlatform::SecondsSinceMidnight() { return state_->seconds; }
LocalDate FakePlatform::Today() { return state_->date; }
void FakePlatform::WaitKey() { state_->host->WaitKey(); }

int FakePlatform::RunShell(std::string_view command) {
  // Recorded before it runs, so commands() also lists those that fail. The host is still asked to
  // run it.
  state_->commands.emplace_back(command);
  return state_->host->RunShell(command);
}

Screen& FakePlatform::screen() { return state_->host->screen(); }
void FakePlatform::Hint(std::string_view text) { state_->host->Hint(text); }

}  // namespace tarvo
