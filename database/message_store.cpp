#include "database/message_store.h"

#include <algorithm>
#include <cstring>

#include "common/dos_file.h"
#include "common/dos_text.h"
#include "common/failure.h"
#include "common/le_bytes.h"
#include "database/folder_table.h"
#include "database/history_map.h"
#include "database/id_index.h"
#include "database/message_file_format.h"
#include "package/settings.h"

namespace tarvo {
namespace {

// refCount is a 16-bit count of the entries that point at a message.
constexpr int kMaxReferences = 32767;
constexpr size_t kBlock = static_cast<size_t>(kBlockSize);

}  // namespace

MessageStore::MessageStore(Program& program, const Settings& settings, FolderTable& folders,
                           IdIndex& ids, HistoryMap& history, std::string_view nn,
                           MessageStoreOptions options)
    : program_(program),
      settings_(settings),
      folders_(folders),
      ids_(ids),
      history_(history),
      nn_(nn),
      options_(options) {
  article_blocks_ = 16;
  article_.reset(new char[article_blocks_ * kBlock]);
}

void MessageStore::Init(DosFile& file) {
  file_ = &file;
  allocator_.Init(file);
  Start();
}

void MessageStore::Start() {
  positions_.clear();
  base_ = 1;
  capacity_ = kFirstBlockText;
  size_ = 0;
  message_pos_ = 0;
  allocator_.ClearReserved();
  StartBlock();
}

// Makes room for the block after the full ones: the current block. Its
// text is blank-padded when the article ends; a full block needs none.
void MessageStore::StartBlock() {
  const size_t k = positions_.size();
  const size_t slots = k == 0 ? 1 : k - base_ + 2;  // held slots, the current one included
  if (slots > article_blocks_) {
    size_t blocks = 2 * article_blocks_;
    std::unique_ptr<char[]> bigger(new char[blocks * kBlock]);
    std::memcpy(bigger.get(), article_.get(), (slots - 1) * kBlock);
    article_ = std::move(bigger);
    article_blocks_ = blocks;
  }
  used_ = 0;
  text_ = Block(positions_.size()) + (positions_.empty() ? MessageHead::kSize : 4);
}

void MessageStore::AddToBlocks(std::string_view text) {
  while (!text.empty()) {
    if (used_ == capacity_) {
      // VORMA: a full block goes once more text follows it.
      FinishBlock();
    }
    size_t n = std::min(capacity_ - used_, text.size());
    std::memcpy(text_ + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
    if (used_ == capacity_ && !options_.write_only_when_more) FinishBlock();
  }
}

// The current block is full: it takes its place and the next block's
// position, as the writer that wrote each block at once did.
void MessageStore::FinishBlock() {
  if (file_ == nullptr) throw Failure(failure::kBadFileNumber);
  const int64_t b = allocator_.Take();
  const int64_t n = allocator_.NextBlock(b);
  // The article goes on after this block, so the next block must fit too;
  // a message file at its 2 GiB limit counts as a full disk.
  if (!BlockFitsFormat(b) || !BlockFitsFormat(n)) {
    WriteBlocks(positions_.size());
    throw Failure(failure::kDiskFull, file_->name());
  }
  char* block = Block(positions_.size());
  if (positions_.empty()) {
    message_pos_ = b;
    MessageHead head;
    head.next = static_cast<int32_t>(n);
    head.EncodeTo(block);
    capacity_ = kNextBlockText;
  } else {
    PutLe32(block, n);
  }
  positions_.push_back(b);
  allocator_.Reserve(b);
  size_ += kBlockSize;
  if (positions_.size() - base_ >= kMostHeldBlocks) SpillHeldBlocks();
  StartBlock();
}

// Writes the full blocks held after the first and frees their slots; the
// first block waits for End, which completes its head.
void MessageStore::SpillHeldBlocks() {
  size_t k = base_;
  while (k < positions_.size()) {
    size_t end = k + 1;
    while (end < positions_.size() && positions_[end] == positions_[end - 1] + kBlockSize) ++end;
    file_->WriteAt(static_cast<uint64_t>(positions_[k] - 1), Block(k), (end - k) * kBlock);
    k = end;
  }
  base_ = positions_.size();
}

// Writes the first count blocks, each run of adjacent blocks at once, and
// ends the reservation.
void MessageStore::WriteBlocks(size_t count) {
  if (file_ == nullptr) throw Failure(failure::kBadFileNumber);
  // The first block, then the blocks still held (from base_ on); blocks
  // before base_ were written when their slots were reused. A run is
  // written at once where both the file and the slots are adjacent.
  size_t k = 0;
  while (k < count) {
    size_t end = k + 1;
    // Block 0's slot is followed by block 1's only while nothing was spilled.
    while (end < count && (k > 0 || base_ == 1) && positions_[end] == positions_[end - 1] + kBlockSize) ++end;
    file_->WriteAt(static_cast<uint64_t>(positions_[k] - 1), Block(k), (end - k) * kBlock);
    k = (end == 1 && base_ > 1) ? base_ : end;
  }
  allocator_.ClearReserved();
}

int MessageStore::End(std::string_view subject, std::string_view newsgroups,
                      std::string_view message_id, char status) {
  if (file_ == nullptr) throw Failure(failure::kBadFileNumber);
  const size_t full = positions_.size();
  // The block for the rest of the text; checked before anything of the
  // article is filed, so no entry can point at a message left unwritten.
  const int64_t b = allocator_.Take();
  if (!BlockFitsFormat(b)) {
    WriteBlocks(full);
    throw Failure(failure::kDiskFull, file_->name());
  }
  const bool first_block = full == 0;
  if (first_block) message_pos_ = b;

  int duplicate = 0;
  int filed = 0;
  try {
    if (settings_.history > 0 && !message_id.empty()) duplicate = ids_.Lookup(message_id);

    if (duplicate != 0) {
      filed = -1;
    } else {
      std::string_view groups = newsgroups;
      bool more = true;  // the text after the last comma counts as a name too
      while (more && filed <= settings_.cross_post && filed < kMaxReferences) {
        size_t comma = groups.find(',');
        std::string_view name = groups.substr(0, comma);
        if (comma == std::string_view::npos) {
          more = false;
        } else {
          groups.remove_prefix(comma + 1);
        }
        filed += folders_.FileMessage(Trim(name), subject, status,
                                      static_cast<int32_t>(message_pos_), nn_);
      }
    }
  } catch (const Failure&) {
    // The full blocks were on their way to the file already. (A
    // ProgramExit passes untouched: OpenFile has reported a failed open
    // and closed every file, the message file among them.)
    WriteBlocks(full);
    throw;
  }

  char* last = Block(full);
  std::memset(text_ + used_, ' ', capacity_ - used_);
  if (first_block) {
    MessageHead head;
    head.next = 0;
    head.last = static_cast<int32_t>(b);
    head.size = static_cast<int32_t>(used_);
    head.ref_count = static_cast<int16_t>(filed);
    head.EncodeTo(last);
  } else {
    PutLe32(last, 0);
    size_ += static_cast<int64_t>(used_);
    char* tail = Block(0) + 4;
    PutLe32(tail, b);
    PutLe32(tail + 4, size_);
    PutLe16(tail + 8, filed);
  }
  const int64_t text_size = first_block ? static_cast<int64_t>(used_) : size_;
  positions_.push_back(b);
  WriteBlocks(positions_.size());
  positions_.clear();
  base_ = 1;
  StartBlock();

  int result = kFiled;
  if (filed <= 0) {
    // FreeMessage's work on a chain known whole: nothing is read back.
    history_.Put(message_pos_, ' ');
    allocator_.FreeChain(message_pos_, b, text_size);
    result = duplicate != 0 ? kDuplicate : kJunk;
  } else {
    history_.Put(message_pos_, options_.history_mark != 0 ? options_.history_mark : status);
  }
  allocator_.Dump();
  if (options_.space_ahead > 0) SetSpaceAside();
  return result;
}

void MessageStore::SetSpaceAside() {
  const uint64_t length = file_->Length();
  if (set_aside_refused_ || length + options_.space_ahead / 2 <= set_aside_end_) return;
  const uint64_t from = std::max(length, set_aside_end_);
  // A refusal (no room, or a file system that cannot) is not asked again;
  // what it may have set aside all the same goes at GiveBackSpaceAhead.
  if (file_->Preallocate(from, options_.space_ahead)) {
    set_aside_end_ = from + options_.space_ahead;
  } else {
    set_aside_refused_ = true;
  }
}

void MessageStore::GiveBackSpaceAhead() {
  // Also space a run that was stopped left set aside.
  if (file_ == nullptr || options_.space_ahead == 0) return;
  file_->Truncate(file_->Length());
  set_aside_end_ = 0;
}

}  // namespace tarvo
