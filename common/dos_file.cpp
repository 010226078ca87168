#include "common/dos_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/failure.h"

namespace tarvo {
namespace {

constexpr size_t kWindow = 256 * 1024;
constexpr size_t kPage = 4096;
constexpr size_t kMostPages = 32;

void Check(int rc) {
  if (rc != 0) throw Failure(rc);
}

}  // namespace

DosFile::DosFile(Platform& platform, int handle, std::string name, int record_length)
    : platform_(platform), handle_(handle), name_(std::move(name)), record_length_(record_length) {
  uint64_t size = 0;
  int rc = platform_.FileSize(handle_, &size);
  if (rc != 0) {
    open_ = false;
    platform_.Close(handle_);
    throw Failure(rc);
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
  return length;
}

bool DosFile::InWindowReach(uint64_t begin, uint64_t end) const {
  return begin < window_offset_ + kWindow && end > window_offset_;
}

bool DosFile::Continues(uint64_t offset) const { return accessed_ ? offset == last_end_ : offset == 0; }

void DosFile::WriteWindowBytes() {
  if (!dirty_) return;
  dirty_ = false;
  int rc = platform_.WriteAt(handle_, window_offset_ + dirty_begin_, window_.data() + dirty_begin_,
                             dirty_end_ - dirty_begin_);
  if (rc != 0) {
    // A failed write wrote nothing: the window no longer stands for the
    // file, so it goes and later reads see what the file holds.
    window_.clear();
    throw Failure(rc);
  }
  disk_length_ = std::max(disk_length_, window_offset_ + dirty_end_);
}

void DosFile::WritePageBytes(size_t index) {
  Page& page = pages_[index];
  if (!page.dirty) return;
  page.dirty = false;
  int rc = platform_.WriteAt(handle_, page.offset + page.dirty_begin, page.data.data() + page.dirty_begin,
                             page.dirty_end - page.dirty_begin);
  if (rc != 0) {
    // As for the window: the page's bytes go, the file keeps its own.
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index));
    throw Failure(rc);
  }
  disk_length_ = std::max(disk_length_, page.offset + page.dirty_end);
}

void DosFile::WriteDirtyUpTo(uint64_t tick) {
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
      WriteWindowBytes();
    } else {
      WritePageBytes(index);
    }
  }
}

void DosFile::FlushWindow() {
  if (dirty_) WriteDirtyUpTo(window_dirtied_);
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
  if (pages_.size() >= kMostPages) {
    const size_t oldest = static_cast<size_t>(
        std::min_element(pages_.begin(), pages_.end(), [](const Page& a, const Page& b) { return a.used < b.used; }) -
        pages_.begin());
    WritePage(oldest);  // a failure drops it and raises
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(oldest));
  }
  Page page;
  page.offset = page_offset;
  if (page_offset < disk_length_) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kPage, disk_length_ - page_offset));
    page.data.resize(want);
    size_t got = 0;
    Check(platform_.ReadAt(handle_, page_offset, page.data.data(), want, &got));
    page.data.resize(got);
  }
  page.used = ++use_clock_;
  pages_.push_back(std::move(page));
  return &pages_.back();
}

void DosFile::StartWindow(uint64_t offset) {
  FlushWindow();
  window_.clear();
  window_offset_ = offset;
  SettlePages(offset, offset + kWindow, true);
}

void DosFile::Load(uint64_t offset) {
  StartWindow(offset);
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
      throw Failure(rc);
    }
    if (got < from_disk) {
      disk_length_ = offset + got;  // the file became shorter under us
      window_.resize(got);
    }
  }
}

size_t DosFile::ReadAt(uint64_t offset, void* data, size_t size) {
  if (!open_) throw Failure(failure::kBadFileNumber);
  char* out = static_cast<char*>(data);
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
    const uint64_t length = Length();
    if (at >= length) break;
    if (Page* page = FindPage(at)) {
      const size_t in_page = static_cast<size_t>(at - page->offset);
      if (in_page >= page->data.size()) {
        // Past the page's data but inside the file: a hole, zeros.
        page->data.resize(static_cast<size_t>(std::min<uint64_t>(kPage, length - page->offset)), '\0');
      }
      size_t n = std::min(size - done, page->data.size() - in_page);
      std::memcpy(out + done, page->data.data() + in_page, n);
      done += n;
      continue;
    }
    if (size - done >= kWindow) {
      // A large read goes straight to the file once buffered writes are out.
      FlushWindow();
      SettlePages(at, at + (size - done), false);
      size_t got = 0;
      Check(platform_.ReadAt(handle_, at, out + done, size - done, &got));
      done += got;
      break;  // fewer bytes only at the end of the file
    }
    const bool in_reach = at >= window_offset_ && at - window_offset_ < kWindow;
    if (in_reach || Continues(at) || PageFor(at) == nullptr) {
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
  if (!open_) throw Failure(failure::kBadFileNumber);
  const char* in = static_cast<const char*>(data);
  last_end_ = offset + size;
  accessed_ = true;
  if (size >= kWindow) {
    // A large write goes straight to the file, after everything buffered;
    // a window or a page it overlaps would hold old bytes, so they go.
    WriteDirtyUpTo(UINT64_MAX);
    if (offset < window_offset_ + window_.size() && offset + size > window_offset_) window_.clear();
    SettlePages(offset, offset + size, true);
    Check(platform_.WriteAt(handle_, offset, in, size));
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
          throw Failure(rc);
        }
      }
      inside = true;
    }
    if (!inside) {
      // A page takes random access inside the file; a write that continues
      // the last access or appends starts a window.
      Page* page = FindPage(at);
      if (page == nullptr && !continues && at < Length()) page = PageFor(at);
      if (page != nullptr) {
        // Random access: the bytes go into their page.
        const size_t begin = static_cast<size_t>(at - page->offset);
        const size_t n = std::min(size - done, kPage - begin);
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
      StartWindow(at);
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
  if (!open_) throw Failure(failure::kBadFileNumber);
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
  if (!open_) throw Failure(failure::kBadFileNumber);
  FlushWindow();
  SettlePages(0, UINT64_MAX, true);
  if (window_offset_ + window_.size() > size) {
    window_.resize(window_offset_ < size ? static_cast<size_t>(size - window_offset_) : 0);
  }
  Check(platform_.Resize(handle_, size));
  disk_length_ = size;
}

void DosFile::Flush() {
  if (!open_) throw Failure(failure::kBadFileNumber);
  FlushPages();
  Check(platform_.Flush(handle_));
}

void DosFile::WriteOut() {
  if (!open_) throw Failure(failure::kBadFileNumber);
  FlushPages();
}

void DosFile::Close() {
  if (!open_) return;
  open_ = false;
  // Every buffer is tried, whatever failed before it; each failure drops
  // the buffer that failed, so this ends.
  int failure = 0;
  for (;;) {
    try {
      WriteDirtyUpTo(UINT64_MAX);
      break;
    } catch (const Failure& f) {
      if (failure == 0) failure = f.number();
    }
  }
  pages_.clear();
  window_.clear();
  dirty_ = false;
  int rc = platform_.Close(handle_);
  if (failure == 0) failure = rc;
  if (failure != 0) throw Failure(failure);
}

}  // namespace tarvo
