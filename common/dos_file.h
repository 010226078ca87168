// An open file with buffered positional and text access, raising Failure on
// every failed operation. Offsets are 0-based byte offsets.
//
// Three paths stand between the caller and the file:
// - the window (256 KiB) serves sequential work: reads and writes inside it
//   or at its end touch no system call, so sequential reading, appending and
//   small rewrites near the last write cost one system call per window;
// - small pages (4 KiB, aligned, up to 32, least recently used goes first)
//   serve random access (chain walks, freeing, the header block): an access
//   that neither falls in the window's reach nor continues the last access
//   loads one page instead of moving the window, so alternating between the
//   header and a message far away reloads nothing;
// - a read of 2 KiB or more that neither the window's reach nor a page
//   covers goes straight from the file to the caller, evicted bytes laid
//   over it (one system call, no copy, nothing cached), unless it is the
//   third or later in a row to continue the access before it: such a run
//   streams through the window.
// No page overlaps the window's reach (its offset plus 256 KiB), so every
// byte has one cached copy at most. Writes are kept until the window moves,
// Flush, WriteOut or Close; the dirty bytes of an evicted page are kept
// too (up to 16 MiB) and go out first, in file order, nearby ones in one
// write; the buffers still held then go in the order of their last writes,
// so the buffer written last (a header that commits what was written
// before it) reaches the file last. A write of at most 4 bytes (a link, a
// count) that no buffer holds gets its page without reading it; the page
// is read only when other bytes of it are wanted. A write of 256 KiB or
// more goes to the file at once, after everything buffered. Every failed platform call
// raises Failure with its number; a failed write of buffered bytes drops
// them (the file then holds what it held before at those bytes), and
// operations on a closed file raise 52.
//
// When the window moves on from bytes written at its end, those bytes go
// to the file through the platform's StartWriteAt (on a thread of its own
// on Linux) while the next window fills; a read started by StartRead runs
// the same way. At most one such transfer is under way; every operation
// other than Length and a write inside the window waits for it first, so
// the platform sees each file's calls in the order it saw them before, and
// a failure of the transfer raises there.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tarvo {

class DosFile {
 public:
  DosFile(Platform& platform, int handle, std::string name, int record_length);
  ~DosFile();  // closes without raising
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  const std::string& name() const { return name_; }
  // A number no other DosFile of the process has had, to tell a file apart
  // from one opened later at the same place.
  uint64_t serial() const { return serial_; }
  int record_length() const { return record_length_; }

  // Length including buffered writes.
  uint64_t Length();
  // Reads up to size bytes at offset; fewer only at the end of the file.
  size_t ReadAt(uint64_t offset, void* data, size_t size);
  std::string ReadAt(uint64_t offset, size_t size);
  void WriteAt(uint64_t offset, const void* data, size_t size);
  void WriteAt(uint64_t offset, std::string_view bytes);

  // Starts reading up to size bytes at offset into data, which lies inside
  // buffer (kept alive until the read is over, whoever lets go of it
  // first), while the caller goes on; FinishRead waits for it and answers
  // the bytes read, fewer only at the end of the file. A read of bytes the
  // file holds in its buffers is done at once.
  void StartRead(uint64_t offset, std::shared_ptr<char[]> buffer, char* data, size_t size);
  size_t FinishRead();

  // Sequential access from the current position (0 after opening; the end
  // for append).
  uint64_t position() const { return position_; }
  void Seek(uint64_t offset) { position_ = offset; }
  // Reads the next text line: bytes up to LF, a CR before the LF dropped.
  // False at the end of the file. The last line may lack its LF.
  bool ReadLine(std::string* line);
  // Writes bytes at the current position and moves past them.
  void Write(std::string_view bytes);
  // Writes text followed by CR LF.
  void WriteLine(std::string_view text);

  // Asks the file system to set disk space aside for the bytes [offset,
  // offset + size) before they are written (the length stays); true when
  // it did. A hint only: nothing raises. Space past the end that goes
  // unwritten is given back by a Truncate.
  bool Preallocate(uint64_t offset, uint64_t size);

  // Sets the file's length to size bytes (buffered writes go out first).
  void Truncate(uint64_t size);

  // Writes out buffered data and asks the platform to flush the file.
  void Flush();
  // Writes buffered data out to the file without asking the platform to
  // sync it (Flush does both): for callers that order their writes across
  // files. Raises on failure.
  void WriteOut();
  // Starts writing buffered data out beside the caller where the platform
  // can (the window's bytes as a transfer, the window moving on as at the
  // file's end); WriteOut then waits for it and raises its failure.
  // Several files so started are written at once.
  void StartWriteOut();
  // Writes out buffered data and closes; raises on failure (the handle is
  // released in every case).
  void Close();

 private:
  struct Page {
    uint64_t offset = 0;     // a multiple of the page size
    std::vector<char> data;  // the file's bytes from offset; shorter at its end
    // False while data holds only the dirty bytes, in runs apart from each
    // other (zeros between them); dirty_begin and dirty_end bound them.
    bool loaded = true;
    std::vector<std::pair<size_t, size_t>> runs;
    bool dirty = false;
    size_t dirty_begin = 0, dirty_end = 0;
    uint64_t used = 0;     // last use, for the eviction
    uint64_t dirtied = 0;  // last write, for the order of writing out
  };

  // Dirty buffers reach the file in the order of their last writes, so a
  // buffer written last (a header that commits the blocks written before
  // it) goes out last, and one that has to go out early (an eviction, a
  // window that moves) takes every buffer written before it along first.
  // behind: the window's bytes, which go last, are written by a transfer.
  void WriteDirtyUpTo(uint64_t tick, bool behind = false);
  void WriteWindowBytes(bool behind);
  // Waits for the transfer under way, if any; a failed write raises.
  void Settle();
  void WritePageBytes(size_t index);
  void FlushWindow(bool behind = false);
  void WritePage(size_t index);
  void Load(uint64_t offset);
  // The window moves to offset: pages in its new reach are written out and
  // dropped first.
  void StartWindow(uint64_t offset, bool loads);
  bool InWindowReach(uint64_t begin, uint64_t end) const;
  // Access at offset that continues the last one (or starts the file).
  bool Continues(uint64_t offset) const;
  Page* FindPage(uint64_t offset);
  // True when neither the window's reach nor a page covers any byte of
  // [begin, end) and the file on disk holds all of them.
  bool Uncached(uint64_t begin, uint64_t end) const;
  // Copies the evicted bytes inside [begin, begin + size) over data, the
  // file's bytes from begin.
  void OverlayEvicted(uint64_t begin, char* data, size_t size) const;
  // The page holding offset, loaded (evicting the least recently used) when
  // absent; nullptr when that page would overlap the window's reach.
  Page* PageFor(uint64_t offset);
  // Writes out (and, when drop, removes) the pages overlapping [begin, end).
  void SettlePages(uint64_t begin, uint64_t end, bool drop);
  // Writes out every dirty buffer, the window included; the first failure
  // raises after its buffer has been dropped.
  void FlushPages();
  // A dirty page that is evicted keeps only its dirty bytes, here, until a
  // sweep writes all of them in file order, those close together in one
  // write with the file's bytes between them: random small writes (links
  // of a free list) cost a few large writes instead of one each.
  void Evict(size_t index);
  void EvictOldest();
  // A page for a small write inside one page that no buffer holds, not
  // loaded: it holds the dirty bytes alone. nullptr when the page lies in
  // the window's reach or evicted bytes of it are held.
  Page* BlindPage(uint64_t offset, size_t size);
  // Loads the file's bytes of a page that holds only its dirty bytes.
  void Complete(Page& page);
  // Adds [begin, end) to the runs of a page not loaded, merged with the
  // runs it touches; false when the page has as many runs as it may hold.
  bool AddRun(Page& page, size_t begin, size_t end);
  void WriteEvicted();
  // Moves the evicted bytes inside [begin, end) into a buffer of the file's
  // bytes from begin, as dirty bytes.
  void TakeEvicted(uint64_t begin, uint64_t end, std::vector<char>& data, bool* dirty, size_t* dirty_begin,
                   size_t* dirty_end, uint64_t* dirtied);
  // True when the window or a page holds dirty bytes of [begin, end).
  bool DirtyIn(uint64_t begin, uint64_t end) const;

  Platform& platform_;
  int handle_;
  bool open_ = true;
  std::string name_;
  uint64_t serial_;
  int record_length_;
  uint64_t position_ = 0;
  uint64_t disk_length_ = 0;
  // The cached window: bytes [window_offset_, window_offset_ + window_.size()).
  std::vector<char> window_;
  uint64_t window_offset_ = 0;
  bool dirty_ = false;
  size_t dirty_begin_ = 0, dirty_end_ = 0;
  std::vector<Page> pages_;
  uint64_t use_clock_ = 0;
  uint64_t write_clock_ = 0;
  uint64_t window_dirtied_ = 0;
  std::map<uint64_t, std::string> evicted_;  // offset -> bytes, never overlapping a buffer
  size_t evicted_bytes_ = 0;
  uint64_t last_end_ = 0;  // end of the last read or write
  bool accessed_ = false;
  int continued_reads_ = 0;  // reads in a row that continued the access before

  enum class Transfer { kNone, kRead, kWrite };
  Transfer transfer_ = Transfer::kNone;
  std::vector<char> behind_;  // a window's bytes on their way to the file
  uint64_t behind_end_ = 0;   // where they end
  // StartRead's read: the buffer it fills, and its answer once settled.
  std::shared_ptr<char[]> read_buffer_;
  uint64_t read_offset_ = 0;
  size_t read_size_ = 0;
  size_t read_got_ = 0;
  int read_result_ = 0;
  bool read_started_ = false;  // FinishRead has an answer to give
};

}  // namespace tarvo
