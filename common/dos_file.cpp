#include "common/dos_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "common/failure.h"

namespace tarvo {
namespace {

constexpr size_t kWindow = 256 * 1024;
constexpr size_t kPage = 4096;
constexpr size_t kMostPages = 32;
// Evicted bytes held back for a sweep: at most this much memory (bytes
// and bookkeeping) before they go out.
constexpr size_t kEvictedBudget = 16 << 20;
constexpr size_t kEvictedOverhead = 64;  // a map node, roughly
// A sweep writes evicted bytes that lie closer than this together, the
// file's bytes between them read in, in one write of at most kMostSpan.
constexpr uint64_t kSpanGap = 64 * 1024;
constexpr uint64_t kMostSpan = 1 << 20;
// A read of at least this much that no buffer holds any byte of goes
// straight from the file into the caller's memory: loading pages for it
// would cost more reads and a copy (a message read whole, far from the
// last access).
constexpr size_t kDirectRead = 2048;
// A write of at most this much (a link, a count) that no buffer holds gets
// a page that holds only its bytes until a read or a write apart from them
// needs the rest: changing a link costs no read.
constexpr size_t kBlindWrite = 4;
constexpr size_t kMostRuns = 8;

// Raises the failure of a platform call on the file named name.
void Check(int rc, const std::string& name) {
  if (rc != 0) throw Failure(rc, name);
}

}  // namespace

namespace {
uint64_t NextSerial() {
  static uint64_t next = 0;
  return ++next;
}
}  // namespace

DosFile::DosFile(Platform& platform, int handle, std::string name, int record_length)
    : platform_(platform),
      handle_(handle),
      name_(std::move(name)),
      serial_(NextSerial()),
      record_length_(record_length) {
  uint64_t size = 0;
  int rc = platform_.FileSize(handle_, &size);
  if (rc != 0) {
    open_ = false;
    platform_.Close(handle_);
    throw Failure(rc, name_);
  }
  disk_length_ = size;
}

DosFile::~DosFile() {
  try {
    Close();
  } catch (...) {
    // A destructor reports nothing; callers that care call Close.
  }
}

uint64_t DosFile::Length() {
  uint64_t length = disk_length_;
  if (!window_.empty()) length = std::max(length, window_offset_ + window_.size());
  for (const Page& page : pages_) length = std::max(length, page.offset + page.data.size());
  if (!evicted_.empty()) {
    const auto& last = *evicted_.rbegin();
    length = std::max(length, last.first + last.second.size());
  }
  if (transfer_ == Transfer::kWrite) length = std::max(length, behind_end_);
  return length;
}

void DosFile::Settle() {
  if (transfer_ == Transfer::kNone) return;
  const Transfer done = transfer_;
  transfer_ = Transfer::kNone;
  const int rc = platform_.FinishTransfer(handle_);
  if (done == Transfer::kRead) {
    if (read_result_ == 0) read_result_ = rc;
    read_buffer_.reset();
    return;
  }
  // A failed write wrote nothing, as for a window written at once.
  if (rc != 0) throw Failure(rc, name_);
  disk_length_ = std::max(disk_length_, behind_end_);
}

bool DosFile::InWindowReach(uint64_t begin, uint64_t end) const {
  return begin < window_offset_ + kWindow && end > window_offset_;
}

bool DosFile::Continues(uint64_t offset) const { return accessed_ ? offset == last_end_ : offset == 0; }

void DosFile::WriteWindowBytes(bool behind) {
  if (!dirty_) return;
  Settle();
  dirty_ = false;
  if (behind) {
    // The window's storage travels with its bytes and the window takes the
    // storage of the transfer before; the caller starts it anew.
    behind_.swap(window_);
    window_.clear();
    const int rc = platform_.StartWriteAt(handle_, window_offset_ + dirty_begin_, behind_.data() + dirty_begin_,
                                          dirty_end_ - dirty_begin_);
    if (rc != 0) throw Failure(rc, name_);
    transfer_ = Transfer::kWrite;
    behind_end_ = window_offset_ + dirty_end_;
    return;
  }
  int rc = platform_.WriteAt(handle_, window_offset_ + dirty_begin_, window_.data() + dirty_begin_,
                             dirty_end_ - dirty_begin_);
  if (rc != 0) {
    // A failed write wrote nothing: the window no longer stands for the
    // file, so it goes and later reads see what the file holds.
    window_.clear();
    throw Failure(rc, name_);
  }
  disk_length_ = std::max(disk_length_, window_offset_ + dirty_end_);
}

void DosFile::WritePageBytes(size_t index) {
  Page& page = pages_[index];
  if (!page.dirty) return;
  Settle();
  page.dirty = false;
  int rc = 0;
  if (page.loaded) {
    rc = platform_.WriteAt(handle_, page.offset + page.dirty_begin, page.data.data() + page.dirty_begin,
                           page.dirty_end - page.dirty_begin);
  } else {
    for (const auto& [begin, end] : page.runs) {
      rc = platform_.WriteAt(handle_, page.offset + begin, page.data.data() + begin, end - begin);
      if (rc != 0) break;
    }
    page.runs.clear();
  }
  if (rc != 0) {
    // As for the window: the page's bytes go, the file keeps its own.
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index));
    throw Failure(rc, name_);
  }
  disk_length_ = std::max(disk_length_, page.offset + page.dirty_end);
}

bool DosFile::DirtyIn(uint64_t begin, uint64_t end) const {
  if (begin >= end) return false;
  if (dirty_ && begin < window_offset_ + dirty_end_ && end > window_offset_ + dirty_begin_) return true;
  for (const Page& page : pages_) {
    if (page.dirty && begin < page.offset + page.dirty_end && end > page.offset + page.dirty_begin) return true;
  }
  return false;
}

void DosFile::WriteEvicted() {
  if (!evicted_.empty()) Settle();
  while (!evicted_.empty()) {
    // One span: evicted bytes close together, and between them no dirty
    // bytes of a buffer (the file's are older; they go out in their turn).
    auto first = evicted_.begin();
    auto last = first;
    const uint64_t begin = first->first;
    uint64_t end = begin + first->second.size();
    for (auto next = std::next(first); next != evicted_.end(); ++next) {
      const uint64_t next_end = next->first + next->second.size();
      if (next->first - end > kSpanGap || next_end - begin > kMostSpan || DirtyIn(end, next->first)) break;
      end = next_end;
      last = next;
    }
    const auto after = std::next(last);
    std::vector<char> span(static_cast<size_t>(end - begin), '\0');
    int rc = 0;
    if (begin < disk_length_) {
      size_t got = 0;
      rc = platform_.ReadAt(handle_, begin, span.data(),
                            static_cast<size_t>(std::min<uint64_t>(end, disk_length_) - begin), &got);
    }
    if (rc == 0) {
      for (auto it = first; it != after; ++it) {
        std::memcpy(span.data() + (it->first - begin), it->second.data(), it->second.size());
      }
      rc = platform_.WriteAt(handle_, begin, span.data(), span.size());
    }
    for (auto it = first; it != after; ++it) evicted_bytes_ -= it->second.size() + kEvictedOverhead;
    evicted_.erase(first, after);  // written, or lost with the failed write
    if (rc != 0) throw Failure(rc, name_);
    disk_length_ = std::max(disk_length_, end);
  }
}

void DosFile::EvictOldest() {
  const auto oldest =
      std::min_element(pages_.begin(), pages_.end(), [](const Page& a, const Page& b) { return a.used < b.used; });
  Evict(static_cast<size_t>(oldest - pages_.begin()));
}

void DosFile::Evict(size_t index) {
  Page& page = pages_[index];
  if (page.dirty && page.loaded) {
    const size_t n = page.dirty_end - page.dirty_begin;
    evicted_[page.offset + page.dirty_begin].assign(page.data.data() + page.dirty_begin, n);
    evicted_bytes_ += n + kEvictedOverhead;
  } else if (page.dirty) {
    for (const auto& [begin, end] : page.runs) {
      evicted_[page.offset + begin].assign(page.data.data() + begin, end - begin);
      evicted_bytes_ += end - begin + kEvictedOverhead;
    }
  }
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index));
  if (evicted_bytes_ > kEvictedBudget) WriteEvicted();
}

void DosFile::TakeEvicted(uint64_t begin, uint64_t end, std::vector<char>& data, bool* dirty,
                          size_t* dirty_begin, size_t* dirty_end, uint64_t* dirtied) {
  auto it = evicted_.lower_bound(begin);
  while (it != evicted_.end() && it->first < end) {
    const size_t at = static_cast<size_t>(it->first - begin);
    const size_t n = it->second.size();
    if (data.size() < at + n) data.resize(at + n, '\0');
    std::memcpy(data.data() + at, it->second.data(), n);
    if (*dirty) {
      *dirty_begin = std::min(*dirty_begin, at);
      *dirty_end = std::max(*dirty_end, at + n);
    } else {
      *dirty = true;
      *dirty_begin = at;
      *dirty_end = at + n;
    }
    *dirtied = ++write_clock_;
    evicted_bytes_ -= n + kEvictedOverhead;
    it = evicted_.erase(it);
  }
}

void DosFile::WriteDirtyUpTo(uint64_t tick, bool behind) {
  // Evicted bytes are the oldest: they go first, in file order.
  WriteEvicted();
  // (last write, page index; the window as kWindowIndex), oldest first.
  constexpr size_t kWindowIndex = SIZE_MAX;
  std::vector<std::pair<uint64_t, size_t>> order;
  if (dirty_ && window_dirtied_ <= tick) order.emplace_back(window_dirtied_, kWindowIndex);
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].dirty && pages_[i].dirtied <= tick) order.emplace_back(pages_[i].dirtied, i);
  }
  std::sort(order.begin(), order.end());
  // A failed write raises at once, so the indexes stay valid while used.
  for (const auto& [when, index] : order) {
    if (index == kWindowIndex) {
      WriteWindowBytes(behind);
    } else {
      WritePageBytes(index);
    }
  }
}

void DosFile::FlushWindow(bool behind) {
  if (dirty_) WriteDirtyUpTo(window_dirtied_, behind);
}

void DosFile::WritePage(size_t index) {
  if (pages_[index].dirty) WriteDirtyUpTo(pages_[index].dirtied);
}

void DosFile::SettlePages(uint64_t begin, uint64_t end, bool drop) {
  auto overlaps = [&](const Page& page) { return page.offset < end && page.offset + kPage > begin; };
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (overlaps(pages_[i]) && pages_[i].dirty) WritePage(i);  // leaves the pages where they are
  }
  if (drop) pages_.erase(std::remove_if(pages_.begin(), pages_.end(), overlaps), pages_.end());
}

void DosFile::FlushPages() { WriteDirtyUpTo(UINT64_MAX); }  // the window too

DosFile::Page* DosFile::FindPage(uint64_t offset) {
  const uint64_t page_offset = offset - offset % kPage;
  for (Page& page : pages_) {
    if (page.offset == page_offset) {
      page.used = ++use_clock_;
      return &page;
    }
  }
  return nullptr;
}

DosFile::Page* DosFile::PageFor(uint64_t offset) {
  if (Page* page = FindPage(offset)) return page;
  const uint64_t page_offset = offset - offset % kPage;
  if (InWindowReach(page_offset, page_offset + kPage)) return nullptr;
  if (pages_.size() >= kMostPages) EvictOldest();
  Settle();
  Page page;
  page.offset = page_offset;
  if (page_offset < disk_length_) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kPage, disk_length_ - page_offset));
    page.data.resize(want);
    size_t got = 0;
    Check(platform_.ReadAt(handle_, page_offset, page.data.data(), want, &got), name_);
    page.data.resize(got);
  }
  TakeEvicted(page_offset, page_offset + kPage, page.data, &page.dirty, &page.dirty_begin, &page.dirty_end,
              &page.dirtied);
  page.used = ++use_clock_;
  pages_.push_back(std::move(page));
  return &pages_.back();
}

DosFile::Page* DosFile::BlindPage(uint64_t offset, size_t size) {
  const uint64_t page_offset = offset - offset % kPage;
  if (offset + size > page_offset + kPage || InWindowReach(page_offset, page_offset + kPage)) return nullptr;
  // Evicted bytes of the page would leave unknown bytes between dirty ones.
  auto held = evicted_.lower_bound(page_offset > kPage ? page_offset - kPage : 0);
  for (; held != evicted_.end() && held->first < page_offset + kPage; ++held) {
    if (held->first + held->second.size() > page_offset) return nullptr;
  }
  if (pages_.size() >= kMostPages) EvictOldest();
  Page page;
  page.offset = page_offset;
  page.loaded = false;
  page.used = ++use_clock_;
  pages_.push_back(std::move(page));
  return &pages_.back();
}

void DosFile::Complete(Page& page) {
  Settle();
  std::vector<char> data;
  if (page.offset < disk_length_) {
    data.resize(static_cast<size_t>(std::min<uint64_t>(kPage, disk_length_ - page.offset)));
    size_t got = 0;
    Check(platform_.ReadAt(handle_, page.offset, data.data(), data.size(), &got), name_);
    data.resize(got);
  }
  for (const auto& [begin, end] : page.runs) {
    if (data.size() < end) data.resize(end, '\0');
    std::memcpy(data.data() + begin, page.data.data() + begin, end - begin);
  }
  page.runs.clear();
  page.data = std::move(data);
  page.loaded = true;
}

bool DosFile::AddRun(Page& page, size_t begin, size_t end) {
  for (auto it = page.runs.begin(); it != page.runs.end();) {
    if (begin <= it->second && end >= it->first) {
      begin = std::min(begin, it->first);
      end = std::max(end, it->second);
      it = page.runs.erase(it);
    } else {
      ++it;
    }
  }
  if (page.runs.size() >= kMostRuns) return false;
  page.runs.emplace_back(begin, end);
  return true;
}

void DosFile::StartWindow(uint64_t offset, bool loads) {
  // Bytes written at the window go behind, while the next window fills.
  FlushWindow(!loads);
  window_.clear();
  window_offset_ = offset;
  SettlePages(offset, offset + kWindow, true);
  if (evicted_.empty()) return;
  // A window that will not read the file cannot take evicted bytes in, nor
  // any window evicted bytes that cross its bounds: those go out first.
  const uint64_t end = offset + kWindow;
  auto it = evicted_.lower_bound(offset > kPage ? offset - kPage : 0);
  for (; it != evicted_.end() && it->first < end; ++it) {
    const uint64_t it_end = it->first + it->second.size();
    if (it_end <= offset) continue;
    if (!loads || it->first < offset || it_end > end) {
      WriteEvicted();
      return;
    }
  }
}

void DosFile::Load(uint64_t offset) {
  Settle();
  StartWindow(offset, true);
  // Bytes that lie between the file's end on disk and data held further on
  // (a page written past the end) read as zeros, as the file will hold them.
  const uint64_t limit = std::min<uint64_t>(offset + kWindow, Length());
  if (offset >= limit) return;
  size_t want = static_cast<size_t>(limit - offset);
  window_.resize(want, '\0');
  if (offset < disk_length_) {
    size_t from_disk = static_cast<size_t>(std::min<uint64_t>(want, disk_length_ - offset));
    size_t got = 0;
    int rc = platform_.ReadAt(handle_, offset, window_.data(), from_disk, &got);
    if (rc != 0) {
      window_.clear();
      throw Failure(rc, name_);
    }
    if (got < from_disk) {
      disk_length_ = offset + got;  // the file became shorter under us
      window_.resize(got);
    }
  }
  TakeEvicted(offset, offset + kWindow, window_, &dirty_, &dirty_begin_, &dirty_end_, &window_dirtied_);
}

bool DosFile::Uncached(uint64_t begin, uint64_t end) const {
  if (end > disk_length_ || InWindowReach(begin, end)) return false;
  for (const Page& page : pages_) {
    if (page.offset < end && page.offset + kPage > begin) return false;
  }
  return true;
}

void DosFile::OverlayEvicted(uint64_t begin, char* data, size_t size) const {
  const uint64_t end = begin + size;
  auto it = evicted_.lower_bound(begin);
  if (it != evicted_.begin() && std::prev(it)->first + std::prev(it)->second.size() > begin) --it;
  for (; it != evicted_.end() && it->first < end; ++it) {
    const uint64_t from = std::max(begin, it->first);
    const uint64_t to = std::min<uint64_t>(end, it->first + it->second.size());
    std::memcpy(data + (from - begin), it->second.data() + (from - it->first), static_cast<size_t>(to - from));
  }
}

bool DosFile::Preallocate(uint64_t offset, uint64_t size) {
  if (!open_) return false;
  Settle();
  return platform_.Preallocate(handle_, offset, size) == 0;
}

void DosFile::StartRead(uint64_t offset, std::shared_ptr<char[]> buffer, char* data, size_t size) {
  if (!open_) throw Failure(failure::kBadFileNumber, name_);
  Settle();
  read_started_ = true;
  read_offset_ = offset;
  read_size_ = size;
  read_got_ = 0;
  read_result_ = 0;
  if (size == 0 || !evicted_.empty() || !Uncached(offset, offset + size)) {
    try {
      read_got_ = ReadAt(offset, data, size);
    } catch (const Failure& f) {
      read_result_ = f.number();
    }
    return;
  }
  continued_reads_ = Continues(offset) ? continued_reads_ + 1 : 0;
  last_end_ = offset + size;
  accessed_ = true;
  read_buffer_ = std::move(buffer);
  const int rc = platform_.StartReadAt(handle_, offset, data, size, &read_got_);
  if (rc != 0) {
    read_buffer_.reset();
    read_result_ = rc;
    return;
  }
  transfer_ = Transfer::kRead;
}

size_t DosFile::FinishRead() {
  if (!open_) throw Failure(failure::kBadFileNumber, name_);
  Settle();
  if (!read_started_) return 0;
  read_started_ = false;
  if (read_result_ != 0) throw Failure(read_result_, name_);
  // Fewer bytes: the file became shorter under us.
  if (read_got_ < read_size_) disk_length_ = std::min(disk_length_, read_offset_ + read_got_);
  last_end_ = read_offset_ + read_got_;
  return read_got_;
}

size_t DosFile::ReadAt(uint64_t offset, void* data, size_t size) {
  if (!open_) throw Failure(failure::kBadFileNumber, name_);
  Settle();
  char* out = static_cast<char*>(data);
  // Whether the read streams is a property of the whole call, not of each
  // page it crosses. A small read that continues the last access streams;
  // a large one only in a run of three such reads, as messages that merely
  // lie one after the other are no stream worth a window.
  const bool continues = Continues(offset);
  const bool streams = continues && (size < kDirectRead || continued_reads_ >= 2);
  continued_reads_ = continues ? continued_reads_ + 1 : 0;
  size_t done = 0;
  while (done < size) {
    const uint64_t at = offset + done;
    const uint64_t window_end = window_offset_ + window_.size();
    if (at >= window_offset_ && at < window_end) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, window_end - at));
      std::memcpy(out + done, window_.data() + (at - window_offset_), n);
      done += n;
      continue;
    }
    if (Page* page = FindPage(at)) {
      if (!page->loaded) Complete(*page);
      const size_t in_page = static_cast<size_t>(at - page->offset);
      if (in_page >= page->data.size()) {
        const uint64_t length = Length();
        if (at >= length) break;
        // Past the page's data but inside the file: a hole, zeros.
        page->data.resize(static_cast<size_t>(std::min<uint64_t>(kPage, length - page->offset)), '\0');
      }
      size_t n = std::min(size - done, page->data.size() - in_page);
      std::memcpy(out + done, page->data.data() + in_page, n);
      done += n;
      continue;
    }
    if (at >= Length()) break;
    if (!streams && size - done >= kDirectRead && Uncached(at, at + (size - done))) {
      const size_t want = size - done;
      size_t got = 0;
      Check(platform_.ReadAt(handle_, at, out + done, want, &got), name_);
      if (got < want) disk_length_ = at + got;  // the file became shorter under us
      OverlayEvicted(at, out + done, got);
      done += got;
      break;
    }
    if (size - done >= kWindow) {
      // A large read goes straight to the file once buffered writes are out.
      FlushWindow();
      SettlePages(at, at + (size - done), false);
      WriteEvicted();
      size_t got = 0;
      Check(platform_.ReadAt(handle_, at, out + done, size - done, &got), name_);
      done += got;
      break;  // fewer bytes only at the end of the file
    }
    const bool in_reach = at >= window_offset_ && at - window_offset_ < kWindow;
    if (in_reach || streams || PageFor(at) == nullptr) {
      Load(at);
      if (window_.empty()) break;
    }
  }
  last_end_ = offset + done;
  accessed_ = true;
  return done;
}

std::string DosFile::ReadAt(uint64_t offset, size_t size) {
  std::string bytes(size, '\0');
  bytes.resize(ReadAt(offset, bytes.data(), size));
  return bytes;
}

void DosFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (!open_) throw Failure(failure::kBadFileNumber, name_);
  const char* in = static_cast<const char*>(data);
  // A write inside the window touches no file: anything else waits for the
  // transfer under way.
  if (offset < window_offset_ || offset > window_offset_ + window_.size() || size >= kWindow ||
      offset + size > window_offset_ + kWindow) {
    Settle();
  }
  last_end_ = offset + size;
  accessed_ = true;
  if (size >= kWindow) {
    // A large write goes straight to the file, after everything buffered;
    // a window or a page it overlaps would hold old bytes, so they go.
    WriteDirtyUpTo(UINT64_MAX);
    if (offset < window_offset_ + window_.size() && offset + size > window_offset_) window_.clear();
    SettlePages(offset, offset + size, true);
    Check(platform_.WriteAt(handle_, offset, in, size), name_);
    disk_length_ = std::max(disk_length_, offset + size);
    return;
  }
  const bool continues = Continues(offset);
  size_t done = 0;
  while (done < size) {
    const uint64_t at = offset + done;
    const uint64_t window_end = window_offset_ + window_.size();
    bool inside = at >= window_offset_ && at <= window_end && at - window_offset_ < kWindow;
    if (!inside && at > window_end && at - window_offset_ < kWindow && !window_.empty()) {
      // A write a little past the window: the bytes between come from the
      // file (zeros past its end), so nearby rewrites share one window.
      size_t old_size = window_.size();
      size_t gap = static_cast<size_t>(at - window_end);
      window_.resize(old_size + gap, '\0');
      if (window_end < disk_length_) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(gap, disk_length_ - window_end));
        size_t got = 0;
        int rc = platform_.ReadAt(handle_, window_end, window_.data() + old_size, want, &got);
        if (rc != 0) {
          window_.resize(old_size);
          throw Failure(rc, name_);
        }
      }
      inside = true;
    }
    if (!inside) {
      // A page takes random access inside the file; a write that continues
      // the last access or appends starts a window.
      Page* page = FindPage(at);
      if (page == nullptr && !continues && size <= kBlindWrite && at + size <= Length()) page = BlindPage(at, size);
      if (page == nullptr && !continues && at < Length()) page = PageFor(at);
      if (page != nullptr) {
        // Random access: the bytes go into their page.
        const size_t begin = static_cast<size_t>(at - page->offset);
        const size_t n = std::min(size - done, kPage - begin);
        // A page that holds only its dirty bytes takes a few runs of them;
        // beyond that it needs its file's bytes first.
        if (!page->loaded && !AddRun(*page, begin, begin + n)) Complete(*page);
        if (begin + n > page->data.size()) page->data.resize(begin + n, '\0');
        std::memcpy(page->data.data() + begin, in + done, n);
        page->dirtied = ++write_clock_;
        if (page->dirty) {
          page->dirty_begin = std::min(page->dirty_begin, begin);
          page->dirty_end = std::max(page->dirty_end, begin + n);
        } else {
          page->dirty = true;
          page->dirty_begin = begin;
          page->dirty_end = begin + n;
        }
        done += n;
        continue;
      }
      // A new window starts at the write; it holds only what is written
      // until a read loads it.
      StartWindow(at, false);
    }
    size_t begin = static_cast<size_t>(at - window_offset_);
    size_t n = std::min(size - done, kWindow - begin);
    if (begin == window_.size()) {
      window_.insert(window_.end(), in + done, in + done + n);  // appending: no zero fill first
    } else {
      if (begin + n > window_.size()) window_.resize(begin + n);
      std::memcpy(window_.data() + begin, in + done, n);
    }
    window_dirtied_ = ++write_clock_;
    if (dirty_) {
      dirty_begin_ = std::min(dirty_begin_, begin);
      dirty_end_ = std::max(dirty_end_, begin + n);
    } else {
      dirty_ = true;
      dirty_begin_ = begin;
      dirty_end_ = begin + n;
    }
    done += n;
  }
}

void DosFile::WriteAt(uint64_t offset, std::string_view bytes) { WriteAt(offset, bytes.data(), bytes.size()); }

bool DosFile::ReadLine(std::string* line) {
  line->clear();
  if (!open_) throw Failure(failure::kBadFileNumber, name_);
  Settle();
  if (position_ >= Length()) return false;
  for (;;) {
    uint64_t window_end = window_offset_ + window_.size();
    if (position_ < window_offset_ || position_ >= window_end) {
      if (position_ >= Length()) return true;  // the last line, without LF
      Load(position_);
      if (window_.empty()) return true;
      continue;
    }
    const char* start = window_.data() + (position_ - window_offset_);
    size_t available = static_cast<size_t>(window_end - position_);
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', available));
    if (lf != nullptr) {
      line->append(start, static_cast<size_t>(lf - start));
      position_ += static_cast<uint64_t>(lf - start) + 1;
      if (!line->empty() && line->back() == '\r') line->pop_back();
      last_end_ = position_;
      accessed_ = true;
      return true;
    }
    line->append(start, available);
    position_ += available;
  }
}

void DosFile::Write(std::string_view bytes) {
  WriteAt(position_, bytes.data(), bytes.size());
  position_ += bytes.size();
}

void DosFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void DosFile::Truncate(uint64_t size) {
  if (!open_) throw Failure(failure::kBadFileNumber, name_);
  Settle();
  FlushPages();
  SettlePages(0, UINT64_MAX, true);
  if (window_offset_ + window_.size() > size) {
    window_.resize(window_offset_ < size ? static_cast<size_t>(size - window_offset_) : 0);
  }
  Check(platform_.Resize(handle_, size), name_);
  disk_length_ = size;
}

void DosFile::Flush() {
  if (!open_) throw Failure(failure::kBadFileNumber, name_);
  Settle();
  FlushPages();
  Check(platform_.Flush(handle_), name_);
}

void DosFile::WriteOut() {
  if (!open_) throw Failure(failure::kBadFileNumber, name_);
  Settle();
  FlushPages();
}

void DosFile::StartWriteOut() {
  if (!open_) throw Failure(failure::kBadFileNumber, name_);
  Settle();
  const bool window_goes = dirty_;
  const uint64_t window_end = window_offset_ + window_.size();
  WriteDirtyUpTo(UINT64_MAX, true);
  // The window moves on to where it ended, as at the file's end: writes
  // that continue there go on while its bytes are on their way.
  if (window_goes) StartWindow(window_end, false);
}

void DosFile::Close() {
  if (!open_) return;
  open_ = false;
  // Every buffer is tried, whatever failed before it; each failure drops
  // the buffer that failed, so this ends.
  int failure = 0;
  try {
    Settle();
  } catch (const Failure& f) {
    failure = f.number();
  }
  for (;;) {
    try {
      WriteDirtyUpTo(UINT64_MAX);
      break;
    } catch (const Failure& f) {
      if (failure == 0) failure = f.number();
    }
  }
  pages_.clear();
  evicted_.clear();
  evicted_bytes_ = 0;
  window_.clear();
  dirty_ = false;
  int rc = platform_.Close(handle_);
  if (failure == 0) failure = rc;
  if (failure != 0) throw Failure(failure, name_);
}

}  // namespace tarvo
