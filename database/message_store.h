// MessageStore: the one way new articles enter a system's database.
//
// Per article: Start, Add for each piece of text (each line with its line
// end), then End with the article's subject, newsgroups, message-ID and
// status. Add writes every full block into TV<nn>.MSG (layout in
// message_file_format.h) through the BlockAllocator: the first block holds
// 242 text bytes after its MessageHead, every further block 252 after its
// next field. End writes the last block, asks the IdIndex whether the
// article is a duplicate (only when history= is above 0 and the message-ID
// is not empty), files a FolderEntry into the folder of each newsgroup
// through FolderTable::FileMessage (at most cross-post= + 1 folders, and at
// most 32767: refCount counts them), marks the history byte of a filed
// article with its status, and frees the article again (as FreeMessage would, from the blocks it knows) when it
// was a duplicate or no folder took it. The header block on disk is current
// after every End.
//
// Every block is checked before it is written: a block that would end past
// 2,147,483,647 bytes raises Failure(61) (the disk-full path) and nothing of
// it is written. Other failures of the file system raise Failure. Between
// an article's first block write and its End the message file holds blocks
// that nothing lists; a run stopped there leaves them for the health check.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/block_allocator.h"

namespace tarvo {

struct Program;
struct Settings;
class DosFile;
class FolderTable;
class HistoryMap;
class IdIndex;

// How VORMA's copy of the store differs from KESTA's.
struct MessageStoreOptions {
  // KESTA writes a block as soon as the pending text fills it; VORMA only
  // once more text is pending than the block holds.
  bool write_only_when_more = false;
  // 0: the history byte of a filed article is its status; else this mark
  // (VORMA: 'U').
  char history_mark = 0;
  // Above 0: disk space is set aside this far ahead of the message file's
  // end as it grows (a file system writes blocks that are the file's
  // already for less than it takes to find them one page at a time). The
  // owner gives back what is left with GiveBackSpaceAhead.
  uint64_t space_ahead = 0;
};

class MessageStore {
 public:
  static constexpr int kFiled = 0;
  static constexpr int kJunk = -1;
  static constexpr int kDuplicate = -2;

  // The references are kept: they must outlive the store.
  MessageStore(Program& program, const Settings& settings, FolderTable& folders, IdIndex& ids, HistoryMap& history,
               std::string_view nn, MessageStoreOptions options = MessageStoreOptions());
  MessageStore(const MessageStore&) = delete;
  MessageStore& operator=(const MessageStore&) = delete;

  // I: BlockAllocator Init on the open TV<nn>.MSG.
  void Init(DosFile& file);
  // S: starts an article (no text, no block yet).
  void Start();
  // Append: adds text and writes every block that is full.
  void Add(std::string_view text) {
    // Text that leaves the current block short of full goes in at once.
    if (text.size() < capacity_ - used_) {
      std::memcpy(text_ + used_, text.data(), text.size());
      used_ += text.size();
      return;
    }
    AddToBlocks(text);
  }
  // Add(line) followed by Add("\n").
  void AddLine(std::string_view line) {
    if (line.size() + 1 < capacity_ - used_) {
      std::memcpy(text_ + used_, line.data(), line.size());
      text_[used_ + line.size()] = '\n';
      used_ += line.size() + 1;
      return;
    }
    AddToBlocks(line);
    AddToBlocks("\n");
  }
  // E: finishes the article: kFiled when filed into at least one folder,
  // kJunk when into none, kDuplicate for a duplicate. A killed article is
  // ended with four empty values: it is filed nowhere and freed (kJunk).
  int End(std::string_view subject, std::string_view newsgroups, std::string_view message_id, char status);

  // Gives back the disk space set aside past the message file's end, by
  // this store or an earlier one that was stopped (its buffered writes go
  // out first). Nothing without space_ahead.
  void GiveBackSpaceAhead();

  // Position of the current (or last ended) article's first block, 0 before
  // its first block is taken.
  int64_t message_position() const { return message_pos_; }
  BlockAllocator& allocator() { return allocator_; }

 private:
  // The article's blocks are assembled in article_ (block k at k * 256)
  // and written together at End, so that the first block is written once,
  // complete, and the message file sees one write per article. Each block
  // is taken from the allocator at the moment the old block-by-block
  // writer wrote it (and reserved there), so positions and checks are
  // unchanged; a failure before the article's blocks are written writes
  // the full blocks first, as they stood when taken.
  // A long article does not stay whole in memory: once kMostHeldBlocks full
  // blocks after the first are held, they are written out and their slots
  // reused. The first block stays in slot 0 until End; block k >= base_ is
  // in slot k - base_ + 1.
  static constexpr size_t kMostHeldBlocks = 4096;
  char* Block(size_t k) { return article_.get() + (k == 0 ? 0 : k - base_ + 1) * kBlockSize; }
  void StartBlock();
  void SpillHeldBlocks();
  void SetSpaceAside();
  void AddToBlocks(std::string_view text);
  void FinishBlock();
  void WriteBlocks(size_t count);

  Program& program_;
  const Settings& settings_;
  FolderTable& folders_;
  IdIndex& ids_;
  HistoryMap& history_;
  std::string nn_;
  MessageStoreOptions options_;
  uint64_t set_aside_end_ = 0;  // where the space set aside ends (space_ahead)
  bool set_aside_refused_ = false;
  DosFile* file_ = nullptr;
  BlockAllocator allocator_;

  std::unique_ptr<char[]> article_;  // the blocks of the article so far
  size_t article_blocks_ = 0;        // blocks article_ has room for
  std::vector<int64_t> positions_;   // the full blocks' positions
  size_t base_ = 1;                  // first block held after slot 0
  size_t capacity_ = 242;            // text bytes of the current block
  size_t used_ = 0;                  // text bytes in it so far
  char* text_ = nullptr;             // the current block's text
  int64_t size_ = 0;
  int64_t message_pos_ = 0;
};

}  // namespace tarvo
