// IdIndex: the message-IDs a system has taken in, for duplicate detection.
//
// TV<nn>.IDS (database directory) is a text file, one line per ID ending in
// CR LF: the mark (a blank, or G for pending) and the message-ID without
// trailing blanks. Lines are in the order the IDs were first taken in,
// oldest first, except that pending IDs that fell out of the kept range
// come first.
//
// An ID is its key: the text blank-padded or cut to 50 bytes, compared byte
// by byte (case-sensitive). Nodes are numbered in creation order; node 0 is
// the root with a blank key and mark, every real ID is in a node from 1 on.
// The results are those of the DOS programs' unbalanced search tree, whose
// links are never observable: the nodes are kept in creation order (mark,
// key without trailing blanks, in one arena) with a hash table from key to
// node, so sorted arrivals cost no more than any others. Memory: about 60
// bytes per ID plus the ID's length; Load sizes the hash table for history=
// IDs at once (8 bytes each, at most 16 MiB before any ID arrives). No TVTEMP.IDS is written (the tree's
// overflow file of the DOS programs; nothing else reads it).
//
// Commands: Load (I), Lookup (the empty or blank command), MarkPending (G),
// Save (D), End (E). Failures of the file system raise Failure.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct Program;
struct Settings;

class IdIndex {
 public:
  static constexpr size_t kKeySize = 50;
  // Bytes of a TV<nn>.IDS line that are looked at (mark and key); the rest
  // of a longer line is skipped unread into memory.
  static constexpr size_t kLineLimit = 1 + kKeySize;

  IdIndex(Program& program, const Settings& settings);
  IdIndex(const IdIndex&) = delete;
  IdIndex& operator=(const IdIndex&) = delete;

  // I: starts a fresh index (root only, next node 1) and loads TV<nn>.IDS
  // when it exists: each line whose first character (a blank for an empty
  // line) is a blank or G is looked up with that command, the ID being the
  // line after its first character; other lines are skipped.
  void Load(std::string_view nn);
  // Empty command: 1 when id is known and not pending; 0 when it was added
  // (unmarked), or when it was pending (the mark is then cleared). An empty
  // id does nothing and gives 0.
  int Lookup(std::string_view id);
  // Starts fetching the table slot where a Lookup of id begins, so that a
  // caller with other work to do before that Lookup does not wait for
  // memory then. Changes nothing.
  void Prefetch(std::string_view id) const;
  // G: 1 when id was present (it is now marked pending), 0 when it was
  // added marked pending.
  int MarkPending(std::string_view id);
  // D: rewrites TV<nn>.IDS (through TV<nn>.IDN and an atomic rename, so a
  // failure part way keeps the old list): with H = history= and first
  // = max(1, next node - H), the pending nodes below first, then every node
  // from first on, each in node order as mark + key without trailing blanks.
  void Save(std::string_view nn);
  // E: releases the nodes; the index is empty (next node 1) until Load.
  void End();

  // A commit point of a run that files articles: SaveCommitted writes the
  // list as it stood at the last Checkpoint (Load makes one at its end), so
  // a run that fails after it keeps exactly the IDs of the articles it
  // committed: the IDs added since are left out, and pending marks that
  // arrivals since have cleared are written as still pending.
  void Checkpoint();
  void SaveCommitted(std::string_view nn);
  // A checkpoint in two steps, for a commit point that counts only once its
  // writes are done: MarkCheckpoint notes the list as it stands, and
  // CheckpointAtMark later makes the list as it stood then the checkpoint.
  void MarkCheckpoint();
  void CheckpointAtMark();

  // The changes to the list, for a run's commit journal: from
  // StartChangeLog on, every lookup that adds an ID or changes a mark is
  // noted as its command (' ' or 'G') and key. TakeChanges hands over what
  // was noted since its last call; ApplyChanges repeats such commands on a
  // loaded list (false, having applied the whole ones, when they are cut
  // short). Repeating them a second time changes nothing more.
  void StartChangeLog();
  std::string TakeChanges();
  bool ApplyChanges(std::string_view changes);

  // Nodes created so far, the root included (the next node number).
  uint32_t next_node() const { return static_cast<uint32_t>(marks_.size()); }

 private:
  int Find(std::string_view id, char command);
  std::string_view KeyOf(uint32_t node) const;
  uint64_t* Slot(std::string_view key, uint64_t hash);
  void NewTable(size_t size);  // size empty slots
  void Grow();
  void Grow(size_t size);  // rehashes into size slots (a power of two)
  // slot: the empty slot Slot found for key, or nullptr.
  void AddNode(std::string_view key, char mark, uint64_t hash, uint64_t* slot);
  void NoteChange(char command, std::string_view key);
  void Reset();
  void WriteList(std::string_view nn, uint32_t node_end);

  Program& program_;
  const Settings& settings_;
  std::string marks_;              // mark of node k
  std::string arena_;              // keys without trailing blanks, in node order
  std::vector<uint32_t> offsets_;  // key of node k: arena_[offsets_[k], offsets_[k + 1])
  struct FreeTable {
    void operator()(uint64_t* slots) const { std::free(slots); }
  };
  std::unique_ptr<uint64_t[], FreeTable> table_;    // open addressing: hash's upper half, node + 1; 0 empty
  size_t table_size_ = 0;                           // slots, a power of two
  uint32_t checkpoint_next_ = 1;                    // next node at the last Checkpoint
  uint32_t marked_next_ = 1;                        // at the last MarkCheckpoint, or checkpoint_next_
  std::vector<uint32_t> cleared_since_checkpoint_;  // nodes below marked_next_ whose G was cleared
  size_t cleared_before_mark_ = 0;                  // of those, cleared before the mark
  bool logging_ = false;
  std::string changes_;  // command, key length, key; per change
};

}  // namespace tarvo
