#include "database/message_store.h"

#include <algorithm>

#include "common/dos_file.h"
#include "common/dos_text.h"
#include "common/failure.h"
#include "common/le_bytes.h"
#include "database/folder_table.h"
#include "database/free_message.h"
#include "database/history_map.h"
#include "database/id_index.h"
#include "database/message_file_format.h"
#include "kesta/settings.h"

namespace tarvo {
namespace {

// refCount is a 16-bit count of the entries that point at a message.
constexpr int kMaxReferences = 32767;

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
  block_.reserve(kBlockSize);
}

void MessageStore::Init(DosFile& file) {
  file_ = &file;
  allocator_.Init(file);
  Start();
}

void MessageStore::Start() {
  pending_.clear();
  pending_start_ = 0;
  capacity_ = kFirstBlockText;
  size_ = 0;
  message_pos_ = 0;
}

void MessageStore::Add(std::string_view text) {
  pending_.append(text);
  for (;;) {
    size_t pending = pending_.size() - pending_start_;
    bool full = options_.write_only_when_more ? pending > capacity_ : pending >= capacity_;
    if (!full) break;
    WriteFullBlock();
  }
  // Written text is dropped from the front once it is the larger part.
  if (pending_start_ > 0 && pending_start_ >= pending_.size() / 2) {
    pending_.erase(0, pending_start_);
    pending_start_ = 0;
  }
}

void MessageStore::WriteBlock(int64_t position, std::string_view block) {
  if (file_ == nullptr) throw Failure(failure::kBadFileNumber);
  file_->WriteAt(static_cast<uint64_t>(position - 1), block);
}

void MessageStore::WriteFullBlock() {
  if (file_ == nullptr) throw Failure(failure::kBadFileNumber);
  const int64_t b = allocator_.Take();
  const int64_t n = allocator_.NextBlock(b);
  // The article goes on after this block, so the next block must fit too;
  // a message file at its 2 GiB limit counts as a full disk.
  if (!BlockFitsFormat(b) || !BlockFitsFormat(n)) throw Failure(failure::kDiskFull);
  const std::string_view text = std::string_view(pending_).substr(pending_start_, capacity_);
  block_.assign(kBlockSize, ' ');
  if (capacity_ == kFirstBlockText) {
    message_pos_ = b;
    MessageHead head;
    head.next = static_cast<int32_t>(n);
    head.EncodeTo(block_.data());
    text.copy(block_.data() + MessageHead::kSize, text.size());
    capacity_ = kNextBlockText;
    pending_start_ += kFirstBlockText;
  } else {
    PutLe32(block_.data(), n);
    text.copy(block_.data() + 4, text.size());
    pending_start_ += kNextBlockText;
  }
  WriteBlock(b, block_);
  size_ += kBlockSize;
}

int MessageStore::End(std::string_view subject, std::string_view newsgroups,
                      std::string_view message_id, char status) {
  if (file_ == nullptr) throw Failure(failure::kBadFileNumber);
  // The block for the rest of the text; checked before anything of the
  // article is filed, so no entry can point at a message left unwritten.
  const int64_t b = allocator_.Take();
  if (!BlockFitsFormat(b)) throw Failure(failure::kDiskFull);
  const bool first_block = capacity_ == kFirstBlockText;
  if (first_block) message_pos_ = b;

  int duplicate = 0;
  if (settings_.history > 0 && !message_id.empty()) duplicate = ids_.Lookup(message_id);

  int filed = 0;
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

  const std::string_view text = std::string_view(pending_).substr(pending_start_);
  block_.assign(kBlockSize, ' ');
  if (first_block) {
    MessageHead head;
    head.next = 0;
    head.last = static_cast<int32_t>(b);
    head.size = static_cast<int32_t>(text.size());
    head.ref_count = static_cast<int16_t>(filed);
    head.EncodeTo(block_.data());
    text.substr(0, kFirstBlockText).copy(block_.data() + MessageHead::kSize, kFirstBlockText);
    WriteBlock(b, block_);
  } else {
    PutLe32(block_.data(), 0);
    text.substr(0, kNextBlockText).copy(block_.data() + 4, kNextBlockText);
    WriteBlock(b, block_);
    size_ += static_cast<int64_t>(std::min(text.size(), kNextBlockText));
    char tail[10];
    PutLe32(tail, b);
    PutLe32(tail + 4, size_);
    PutLe16(tail + 8, filed);
    file_->WriteAt(static_cast<uint64_t>(message_pos_ - 1 + 4), tail, sizeof tail);
  }
  pending_.clear();
  pending_start_ = 0;

  int result = kFiled;
  if (filed <= 0) {
    allocator_.Dump();
    FreeMessage(*file_, message_pos_, history_);
    allocator_.Reinit();
    result = duplicate != 0 ? kDuplicate : kJunk;
  } else {
    history_.Put(message_pos_, options_.history_mark != 0 ? options_.history_mark : status);
  }
  allocator_.Dump();
  return result;
}

}  // namespace tarvo
