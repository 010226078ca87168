// The DOS services the programs are written against, as one interface.
//
// Every path handed to the platform is a DOS path: an optional drive letter
// and colon, components separated by '\' (a '/' is taken as a separator as
// well), matched against host names ignoring case. Z: is the host root; any
// other drive X is the host directory named by TARVO_DRIVE_X, when that
// directory exists. A path without a drive is on the current drive; one
// without a leading separator is taken from the current directory.
//
// Results are 0 for success or a DOS failure number (53 file not found,
// 76 path not found, 70 permission denied, 61 disk full, 57 device I/O
// error, ...). No call throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class Screen;

// Attribute bits of a directory entry.
inline constexpr uint8_t kAttrReadOnly = 1;
inline constexpr uint8_t kAttrHidden = 2;
inline constexpr uint8_t kAttrSystem = 4;
inline constexpr uint8_t kAttrDirectory = 16;
inline constexpr uint8_t kAttrArchive = 32;

// One entry of a directory listing.
struct DirEntry {
  std::string name;        // the host's own spelling
  uint8_t attributes = 0;  // 0 plain file, 1 file without write permission, 16 directory
  uint16_t time = 0;       // DOS packed: hours * 2048 + minutes * 32 + seconds / 2
  uint16_t date = 0;       // DOS packed: (year - 1980) * 512 + month * 32 + day
  uint64_t size = 0;
};

struct LocalDate {
  int year = 1980;  // four digits
  int month = 1;
  int day = 1;
};

// No mode creates or empties a file through a symbolic link: a link found
// where a file is to be created or emptied fails with 70. An existing file
// reached through a link opens as it is.
enum class OpenMode {
  kRead,       // an existing file, for reading only
  kReadWrite,  // created when absent; a file without write permission opens
               // for reading only and its writes then fail with 70
  kTruncate,   // created when absent, emptied when present
  kWorkFile,   // a work file in a directory others may share: any old entry
               // of that name is removed first and the file is created anew,
               // never through a symbolic link
  kNewFile,    // created anew; 58 when any entry of that name exists already
};

// Kinds of platform calls, as the fault-injecting fake counts them.
enum class CallKind { kOpen, kWrite, kFlush, kClose, kRename, kDelete };

class Platform {
 public:
  virtual ~Platform() = default;

  // Files. A handle is a small non-negative number owned by the platform.
  virtual int Open(std::string_view path, OpenMode mode, int* handle) = 0;
  // Reads up to size bytes at offset (0-based); *got < size only at the end of the file.
  virtual int ReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* got) = 0;
  // Writes all size bytes at offset, extending the file as needed. A failed
  // write writes nothing.
  virtual int WriteAt(int handle, uint64_t offset, const void* data, size_t size) = 0;
  virtual int FileSize(int handle, uint64_t* size) = 0;
  virtual int Resize(int handle, uint64_t size) = 0;
  virtual int Flush(int handle) = 0;
  virtual int Close(int handle) = 0;
  // Sets disk space aside for the bytes [offset, offset + size) of the file
  // without changing its length, so that writing them later costs less.
  // Space past the end that is never written stays set aside until a
  // Resize gives it back. A failure number where the file system cannot
  // (writes then go on as they would have); the file's bytes never change.
  virtual int Preallocate(int handle, uint64_t offset, uint64_t size) = 0;
  // A read or write that may run on a thread of the platform while the
  // caller goes on: at most one per handle, its bytes untouched and the
  // handle otherwise unused until FinishTransfer. Start answers a failure
  // found at once; FinishTransfer waits and answers the transfer's own (0
  // when the handle has none), *got of a read being set by then. Here both
  // are done at once, as ReadAt and WriteAt, so a platform that counts or
  // fails calls (the fake) sees them in the same order as before.
  virtual int StartReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* got) {
    return ReadAt(handle, offset, data, size, got);
  }
  virtual int StartWriteAt(int handle, uint64_t offset, const void* data, size_t size) {
    return WriteAt(handle, offset, data, size);
  }
  virtual int FinishTransfer(int /*handle*/) { return 0; }

  // Names.
  virtual int Delete(std::string_view path) = 0;
  // Renames from onto to; an existing to is replaced atomically.
  virtual int Rename(std::string_view from, std::string_view to) = 0;
  // As Rename, for a from whose bytes need not reach the disk first: a
  // file system that writes a file out before it replaces another (ext4
  // does) is spared that. An existing to is still replaced in one step
  // (the two names are exchanged, then from's name, now the old file's,
  // removed); where names cannot be exchanged, this is Rename.
  virtual int ReplaceUnflushed(std::string_view from, std::string_view to) = 0;
  virtual int GetStamp(std::string_view path, uint16_t* date, uint16_t* time) = 0;
  virtual int SetStamp(std::string_view path, uint16_t date, uint16_t time) = 0;

  // The entries of the directory part of spec whose names match its last
  // component, a DOS pattern ('*' and '?', ignoring case, base name and
  // extension compared apart; "*.*" matches every name, "*." the names
  // without a dot), in byte order of the names. Regular files are always
  // listed; directories only when mask holds kAttrDirectory; "." and "..",
  // FIFOs, sockets and devices never. Results: 0 (the list may be empty),
  // 3 when the directory does not exist, 15 for a drive that does not exist,
  // 5 when the directory may not be read.
  virtual int List(std::string_view spec, uint8_t mask, std::vector<DirEntry>* entries) = 0;

  // Free bytes of the file system that holds path (a directory or a file);
  // 15 and 0 bytes for a drive that does not exist.
  virtual int FreeSpace(std::string_view path, uint64_t* bytes) = 0;

  // The current drive and directory in DOS form, host case kept:
  // "Z:\home\me\work", or "Z:\" for a root.
  virtual std::string CurrentDirectory() = 0;
  // The package directory in DOS form, a '\', and the program's own name in
  // upper case with ".EXE", all upper-cased: "Z:\OPT\TARVO\KESTA.EXE".
  virtual std::string ProgramPath() = 0;
  // The host path a DOS path resolves to, for handing to Linux programs
  // (empty for a drive that does not exist).
  virtual std::string HostPath(std::string_view path) = 0;

  virtual std::optional<std::string> GetEnv(std::string_view name) = 0;

  // The most files the process may hold open at once (its soft limit on
  // open files), for sizing caches of open files.
  virtual int OpenFileLimit() = 0;

  // A large table read at random places (bytes from data, not yet touched)
  // is better kept in large pages, which spare the processor most of its
  // address translations. Only a hint: nothing changes when it is not taken.
  virtual void PreferLargePages(void* data, size_t bytes) = 0;

  // One writer at a time: an exclusive lock (flock) on the directory path,
  // held until the platform goes (the process ends). Another holder is
  // waited for up to wait_seconds. 0 when held (also when this platform
  // holds it already); 70 when another process still holds it after the
  // wait; 76 when there is no such directory. Programs the shell starts do
  // not inherit the lock.
  virtual int LockDirectory(std::string_view path, double wait_seconds) = 0;
  // The same lock on an existing regular file (a symbolic link's target):
  // held until the platform goes or UnlockFile. When the holder waited for
  // replaced the file (renamed another over it), the file now under the
  // name is locked. 53 when there is no such file, 75 when the name is not
  // a regular file.
  virtual int LockFile(std::string_view path, double wait_seconds) = 0;
  virtual void UnlockFile(std::string_view path) = 0;

  // Interrupts (SIGINT, SIGTERM, SIGHUP). While held, one that arrives
  // does not end the process: it is noted for TakeInterrupt, so that the
  // program can undo what it was doing and end with 128 + its number.
  // Releasing the hold with one noted and not taken ends the process as
  // that interrupt would have. Holds do not nest.
  virtual void HoldInterrupts(bool hold) = 0;
  // The signal number noted during the hold (0 for none); forgotten once
  // taken.
  virtual int TakeInterrupt() = 0;

  // Local time of day in seconds since midnight, with fractions, and the date.
  virtual double SecondsSinceMidnight() = 0;
  virtual LocalDate Today() = 0;

  // Writes out the screen, then waits for one key (on a terminal) or one
  // byte of standard input (nothing when it is closed or at its end).
  virtual void WaitKey() = 0;
  // Writes out the screen, then runs command with /bin/sh -c and waits for
  // it. Returns the command's exit status (-1 when it could not be started).
  virtual int RunShell(std::string_view command) = 0;

  virtual Screen& screen() = 0;

  // A hint for the person at the Linux machine (how to set TARVO_DIR, a
  // drive mapping, the DOS rule for blanks): one line on standard error,
  // after the program's name, so the transcript on standard output keeps
  // its form.
  virtual void Hint(std::string_view text) = 0;
};

// Turns a path typed on Linux into DOS form at the point where it enters a
// program: a leading '/' becomes "Z:\", every other '/' a '\'.
std::string ToDosPath(std::string_view path);

}  // namespace tarvo
