// Test support: a small healthy database of system 01, built with the
// record encoders, and a corpus of damaged copies of it, as a user's disk
// may hold them after crashes, bad sectors or other programs.
//
// A database is a set of files by name (TV01.SYS, TV01.MSG, TV01.HST,
// TV01<ffff>.FLD, ...), to be written into a database directory. Each
// corrupt case names the messages its damage may cost; every other message
// must come through a repair with its text unchanged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "database/message_file_format.h"

namespace tarvo::corrupt {

using Files = std::map<std::string, std::string>;

// Pairs a message's text with the place it was put, so a damage case can aim at a certain block
// and a test can look for the text afterwards. Positions count bytes from 1, as in the message
// file itself: the block at byte offset 256 has position 257.
struct StoredMessage {
  std::string text;
  std::vector<int32_t> blocks;  // positions of its chain, first block first
};

// The files of a database being built: messages go one after another as
// contiguous chains, as MessageStore lays them.
class DatabaseBuilder {
 public:
  // The header takes the whole first block and starts as zeros, which means an empty free list;
  // the first message stored therefore gets position 257.
  DatabaseBuilder() { msg_.assign(static_cast<size_t>(kBlockSize), '\0'); }

  // Stores text with refCount refs; returns the message's index.
  int Store(const std::string& text, int16_t refs, char history_mark) {
    // Store does not look at the folders: refs has to equal the number of File calls that will
    // name this message, or the database is not healthy.
    StoredMessage m;
    m.text = text;
    const size_t rest = text.size() > kFirstBlockText ? text.size() - kFirstBlockText : 0;
    // Rounds up to whole blocks. For 600 bytes, 242 fit beside the head, 358 remain, and two more
    // blocks of 252 hold them. Text that fits the first block, empty text included, gives 0.
    const size_t further = (rest + kNextBlockText - 1) / kNextBlockText;
    // Taken before anything is appended: the chain starts just past the present end, and since its
    // blocks follow without a gap, every position in it is known before a block is written.
    const int32_t first = static_cast<int32_t>(msg_.size()) + 1;
    for (size_t b = 0; b <= further; ++b) m.blocks.push_back(first + static_cast<int32_t>(b * 256));
    // Text bytes in the last block: 358 - 252 = 106 for the 600-byte message. A one-block message
    // has its whole text there.
    const size_t in_last = further == 0 ? text.size() : rest - (further - 1) * kNextBlockText;
    MessageHead head;
    head.next = further == 0 ? 0 : m.blocks[1];
    head.last = m.blocks.back();
    // Counts the earlier blocks as full 256 bytes, links and head included, and the last one by
    // its text alone: 2 * 256 + 106 = 618 for 600 bytes of text.
    head.size = static_cast<int32_t>(256 * further + in_last);
    head.ref_count = refs;
    std::string block = head.Encode() + text.substr(0, kFirstBlockText);
    block.resize(static_cast<size_t>(kBlockSize), ' ');
    msg_ += block;
    for (size_t b = 1; b <= further; ++b) {
      std::string next(4, '\0');
      // The link comes first in a further block, and 0 ends the chain. The test for the last block
      // also keeps blocks[b + 1] from reading past the vector.
      PutLe32(next.data(), b == further ? 0 : m.blocks[b + 1]);
      size_t at = kFirstBlockText + (b - 1) * kNextBlockText;
      next += text.substr(at, kNextBlockText);
      next.resize(static_cast<size_t>(kBlockSize), ' ');
      msg_ += next;
    }
    SetHistory(first, history_mark);
    messages_.push_back(m);
    return static_cast<int>(messages_.size()) - 1;
  }

  // Appends a chain of blank blocks and puts it on the free list.
  void StoreFree(int blocks) {
    // Needs at least one block: with 0, nothing is appended, yet the header would be given a tail
    // 256 below the new start.
    int32_t first = static_cast<int32_t>(msg_.size()) + 1;
    for (int b = 0; b < blocks; ++b) {
      std::string block(static_cast<size_t>(kBlockSize), ' ');
      PutLe32(block.data(), b + 1 == blocks ? 0 : first + 256 * (b + 1));
      msg_ += block;
    }
    const int32_t last = first + 256 * (blocks - 1);
    // Decoded after the blocks are appended, because msg_ may have moved in memory while it grew.
    MessageFileHeader h = MessageFileHeader::DecodeFrom(msg_.data());
    if (h.free_tail != 0) {
      // An earlier free chain is kept: its last block gets a link to the new chain, and the head
      // stays where it was. The - 1 turns a position into a byte offset.
      PutLe32(msg_.data() + h.free_tail - 1, first);
    } else {
      h.free_head = first;
    }
    h.free_tail = last;
    h.free_bytes += 256 * blocks;
    h.EncodeTo(msg_.data());
  }

  void AddFolder(const std::string& name, const std::string& number) {
    FolderRecord r;
    r.name = name;
    r.number = number;
    folders_.push_back(r);
    // Creates an empty entry, so that Build writes a folder file even for a folder into which
    // nothing is filed.
    fld_[number];
  }
  // Files message m into the folder of that number.
  void File(const std::string& number, int m, char status, const std::string& subject) {
    // The folder has to be added first. For an unknown number the entry bytes would still be
    // stored, but no record would count them.
    FolderEntry e;
    // An entry names its message by the first block of the chain; m is the index that Store
    // returned.
    e.message_pos = messages_[static_cast<size_t>(m)].blocks[0];
    e.day_number = 16000;
    e.status = status;
    e.subject = subject;
    fld_[number] += e.Encode();
    for (FolderRecord& r : folders_) {
      if (r.number != number) continue;
      ++r.message_count;
      // Only status U counts as unread, so the record's two counts agree with the entries of its
      // file.
      if (status == 'U') ++r.unread_count;
    }
  }

  // Records go into TV01.SYS in the order of the AddFolder calls. The damage cases depend on that
  // order when they address a record by its offset.
  Files Build() const {
    Files files;
    std::string sys;
    for (const FolderRecord& r : folders_) sys += r.Encode();
    files["TV01.SYS"] = sys;
    files["TV01.MSG"] = msg_;
    files["TV01.HST"] = hst_;
    for (const auto& [number, bytes] : fld_) files["TV01" + number + ".FLD"] = bytes;
    return files;
  }
  const std::vector<StoredMessage>& messages() const { return messages_; }

 private:
  void SetHistory(int32_t position, char mark) {
    // The map has one byte per block after the header, and a message's mark sits at its first
    // block: position 257 gives index 0, position 513 gives index 1.
    const size_t index = static_cast<size_t>((position - 1) / 256 - 1);
    // Grows in steps of 1024 blanks, so blocks without a mark of their own, such as further and
    // free blocks, read as spaces.
    if (hst_.size() <= index) hst_.resize((index / 1024 + 1) * 1024, ' ');
    hst_[index] = mark;
  }

  std::string msg_;
  std::string hst_;
  std::vector<FolderRecord> folders_;
  std::map<std::string, std::string> fld_;
  std::vector<StoredMessage> messages_;
};

// Text of n bytes in LF-ended lines, told apart by tag.
inline std::string TextOf(size_t n, int tag) {
  // The tag is in every full line, which keeps the texts of different messages distinct when
  // exported texts are compared.
  std::string text;
  for (int line = 1; text.size() < n; ++line) {
    text += "Message " + std::to_string(tag) + " line " + std::to_string(line) + "\n";
  }
  text.resize(n);
  // The cut may fall inside a line, so the last byte is overwritten to end it. With n = 100 and
  // tag 0, six lines of 17 bytes are cut to 100, and the sixth becomes "Message 0 line" and a line
  // feed.
  if (n > 0) text.back() = '\n';
  return text;
}

// The healthy database: folders alt.a 0001, alt.b 0002, alt.c 0003;
//   m0 one block      alt.a U
//   m1 three blocks   alt.a R, alt.b U (refCount 2)
//   a free chain of two blocks
//   m2 two blocks     alt.b K
//   m3 one block      alt.c U
//   m4 four blocks    alt.c R
struct SmallDatabase {
  Files files;
  std::vector<StoredMessage> messages;
};

// The order of the Store and StoreFree calls fixes the layout: m0 at 257, m1 at 513, 769 and 1025,
// the free blocks at 1281 and 1537, m2 at 1793 and 2049, m3 at 2305, m4 from 2561 to 3329. The
// file is 3584 bytes, 14 blocks.
inline SmallDatabase HealthyDatabase() {
  DatabaseBuilder b;
  b.AddFolder("alt.a", "0001");
  b.AddFolder("alt.b", "0002");
  b.AddFolder("alt.c", "0003");
  const int m0 = b.Store(TextOf(100, 0), 1, 'U');
  const int m1 = b.Store(TextOf(600, 1), 2, 'U');
  b.StoreFree(2);
  const int m2 = b.Store(TextOf(300, 2), 1, 'K');
  // 242 bytes fill the first block exactly, the longest text that needs no second block.
  const int m3 = b.Store(TextOf(242, 3), 1, 'U');
  const int m4 = b.Store(TextOf(800, 4), 1, 'R');
  b.File("0001", m0, 'U', "first");
  b.File("0001", m1, 'R', "second");
  b.File("0002", m1, 'U', "second again");
  b.File("0002", m2, 'K', "third");
  b.File("0003", m3, 'U', "fourth");
  b.File("0003", m4, 'R', "fifth");
  return {b.Build(), b.messages()};
}

// may_lose holds indexes into the messages of HealthyDatabase. An empty set demands that every
// message survive the repair.
struct CorruptCase {
  std::string name;
  Files files;
  std::set<int> may_lose;  // messages the damage may cost
};

// Block positions of the healthy database, by message and block.
inline int32_t BlockOf(const SmallDatabase& db, int m, int b) {
  // The result is a position counted from 1; callers subtract 1 to get the byte offset.
  return db.messages[static_cast<size_t>(m)].blocks[static_cast<size_t>(b)];
}
inline void SetLe32(std::string& bytes, int64_t offset, int64_t value) {
  // A write that does not fit wholly inside the file is dropped, so damage cannot change a file's
  // length by this way. The sign is tested before the cast, which would turn a negative offset
  // into a huge one.
  if (offset >= 0 && static_cast<size_t>(offset) + 4 <= bytes.size()) PutLe32(bytes.data() + offset, value);
}
inline void SetLe16(std::string& bytes, int64_t offset, int32_t value) {
  if (offset >= 0 && static_cast<size_t>(offset) + 2 <= bytes.size()) PutLe16(bytes.data() + offset, value);
}

// At least 50 damaged copies of HealthyDatabase().
inline std::vector<CorruptCase> CorruptCorpus() {
  const SmallDatabase db = HealthyDatabase();
  const std::set<int> all = {0, 1, 2, 3, 4};
  std::vector<CorruptCase> corpus;
  auto add = [&](std::string name, std::set<int> may_lose, auto damage) {
    // Each case starts from its own copy of the healthy files, so damage does not carry over from
    // one case to the next.
    CorruptCase c{std::move(name), db.files, std::move(may_lose)};
    damage(c.files);
    corpus.push_back(std::move(c));
  };
  // A link of message m's block b set to value.
  auto link = [&](int m, int b, int64_t value) {
    // The link is the first field both of a message head and of a further block, so the same write
    // serves b = 0 and later blocks. Holding db by reference is fine because add runs the damage
    // at once.
    return [=, &db](Files& f) { SetLe32(f["TV01.MSG"], BlockOf(db, m, b) - 1, value); };
  };
  // The messagePos of entry e of folder number.
  auto entry_pos = [](std::string number, int e, int64_t value) {
    // Entries are 79 bytes long and begin with the message position.
    return [=](Files& f) { SetLe32(f["TV01" + number + ".FLD"], e * 79, value); };
  };
  auto header = [](int64_t head, int64_t tail, int64_t bytes) {
    return [=](Files& f) {
      SetLe32(f["TV01.MSG"], 0, head);
      SetLe32(f["TV01.MSG"], 4, tail);
      SetLe32(f["TV01.MSG"], 8, bytes);
    };
  };
  // Relies on the free chain being stored right after m1: 1025 + 256 = 1281, then 1537.
  const int32_t free1 = BlockOf(db, 1, 2) + 256, free2 = free1 + 256;

  // Chains.
  add("chain loops on its own block", {4}, link(4, 1, BlockOf(db, 4, 1)));
  add("chain loops back to its start", {4}, link(4, 3, BlockOf(db, 4, 0)));
  // Both messages may be lost, since m2 and m4 now claim the same blocks.
  add("chain runs into another chain", {2, 4}, link(2, 1, BlockOf(db, 4, 2)));
  add("chain runs into another message's start", {0, 1}, link(1, 1, BlockOf(db, 0, 0)));
  add("chain link beyond the file", {1}, link(1, 1, 1000000));
  add("chain link into the header", {1}, link(1, 1, 1));
  add("chain link off a block boundary", {1}, link(1, 1, BlockOf(db, 1, 2) + 1));
  add("chain link negative", {1}, link(1, 1, -257));
  add("chain link to the partial last block", {4}, [&](Files& f) {
    f["TV01.MSG"] += std::string(100, 'x');
    // The file grows from 3584 to 3684 bytes, and 3684 - 99 = 3585 is the position of the 100-byte
    // block: on a boundary, but not complete.
    SetLe32(f["TV01.MSG"], BlockOf(db, 4, 3) - 1, static_cast<int64_t>(f["TV01.MSG"].size()) - 99);
  });
  add("chain into the free list", {2}, link(2, 1, free1));
  add("first block links to itself", {3}, link(3, 0, BlockOf(db, 3, 0)));
  add("every link of the file zero", {1, 2, 4}, [&](Files& f) {
    // Starts at 256 to leave the header alone. m0 and m3 have one block and a zero link already,
    // so they must survive.
    for (size_t at = 256; at + 256 <= f["TV01.MSG"].size(); at += 256) SetLe32(f["TV01.MSG"], static_cast<int64_t>(at), 0);
  });
  // Entries.
  add("entry beyond the file", {0}, entry_pos("0001", 0, 1 << 20));
  add("entry at the header", {0}, entry_pos("0001", 0, 1));
  add("entry off a block boundary", {0}, entry_pos("0001", 0, 258));
  add("entry at zero", {0}, entry_pos("0001", 0, 0));
  add("entry negative", {0}, entry_pos("0001", 0, -1));
  add("entry in the middle of a chain", {4}, entry_pos("0003", 1, BlockOf(db, 4, 2)));
  add("entry on a free block", {3}, entry_pos("0003", 0, free2));
  // Only the position is stale; the rest is a valid entry. alt.a comes before alt.c in the table,
  // so the false claim on m4's third block precedes m4's own entry, and still m4 may not be lost.
  add("stale entry inside a message of a later folder", {}, [&](Files& f) {
    std::string stale = f["TV01"
                          "0001"
                          ".FLD"]
                            .substr(0, 79);
    SetLe32(stale, 0, BlockOf(db, 4, 2));
    f["TV01"
      "0001"
      ".FLD"] += stale;
  });
  add("entries already marked Z and z", {3, 4}, [](Files& f) {
    // The status byte is at offset 8 of an entry; the second entry's is at 79 + 8.
    f["TV01" "0003" ".FLD"][8] = 'Z';
    f["TV01" "0003" ".FLD"][79 + 8] = 'z';
  });
  add("the same entry twice in a folder", {}, [](Files& f) {
    // m3 then has two entries but a refCount of 1.
    f["TV01" "0003" ".FLD"] += f["TV01" "0003" ".FLD"].substr(0, 79);
  });
  add("entry status outside the letters", {}, [](Files& f) { f["TV01" "0002" ".FLD"][8] = '\0'; });
  // The free list.
  add("free list loops", {}, [&](Files& f) { SetLe32(f["TV01.MSG"], free2 - 1, free1); });
  add("free list loops with the tail elsewhere", {}, [&](Files& f) {
    SetLe32(f["TV01.MSG"], free2 - 1, free1);
    // With the tail at m0's block, a walk that waits to meet the tail would go round the loop
    // without end.
    SetLe32(f["TV01.MSG"], 4, BlockOf(db, 0, 0));
  });
  add("free head beyond the file", {}, header(1 << 24, free2, 512));
  add("free head in the header", {}, header(1, free2, 512));
  add("free head off a block boundary", {}, header(free1 + 3, free2, 512));
  add("free bytes without a free head", {}, header(0, 0, 512));
  add("free bytes negative", {}, header(free1, free2, -512));
  add("free bytes huge", {}, header(free1, free2, 0x7fffffff));
  add("free tail at a live message", {}, header(free1, BlockOf(db, 0, 0), 512));
  // Head, tail and byte count agree with each other here; only the entry for m3 shows that the
  // block is in use. The real free chain is left with nothing pointing at it.
  add("free list covers a live message", {3}, header(BlockOf(db, 3, 0), BlockOf(db, 3, 0), 256));
  add("free list runs on into a live chain", {2}, [&](Files& f) {
    SetLe32(f["TV01.MSG"], free2 - 1, BlockOf(db, 2, 0));
    SetLe32(f["TV01.MSG"], 4, BlockOf(db, 2, 1));
    // 1024 bytes are four blocks, the two free ones and m2's two, so the header fits the longer
    // list and gives no hint of the damage.
    SetLe32(f["TV01.MSG"], 8, 1024);
  });
  add("free list starts inside a live chain", {1}, header(BlockOf(db, 1, 1), BlockOf(db, 1, 2), 512));
  add("free list links into the header", {}, [&](Files& f) { SetLe32(f["TV01.MSG"], free1 - 1, 1); });
  // Message file lengths.
  for (size_t length : {0, 1, 255, 256, 257}) {
    add("message file of " + std::to_string(length) + " bytes", all, [=](Files& f) { f["TV01.MSG"].resize(length); });
  }
  // Cuts at byte 2661, inside m4's first block; m0 to m3 end before it.
  add("message file cut inside a message", {4}, [&](Files& f) { f["TV01.MSG"].resize(static_cast<size_t>(BlockOf(db, 4, 0)) + 100); });
  add("message file with a partial block at its end", {}, [](Files& f) { f["TV01.MSG"] += std::string(100, 'q'); });
  add("message file of zeros", all, [](Files& f) { f["TV01.MSG"].assign(f["TV01.MSG"].size(), '\0'); });
  add("message file of 0xff bytes", all, [](Files& f) { f["TV01.MSG"].assign(f["TV01.MSG"].size(), '\xff'); });
  add("message file missing", all, [](Files& f) { f.erase("TV01.MSG"); });
  // Folder table and folder files.
  add("folder table with a partial record", {}, [](Files& f) { f["TV01.SYS"] += std::string(30, 'p'); });
  // Records are 66 bytes: two stay whole, and alt.c's is cut to 40 bytes, before its number at
  // offset 52.
  add("folder table cut inside its last record", {3, 4}, [](Files& f) { f["TV01.SYS"].resize(2 * 66 + 40); });
  add("folder table missing", all, [](Files& f) { f.erase("TV01.SYS"); });
  // Costs only m0, although alt.a lists m1 too: alt.b also lists m1. The replacement has four
  // characters like the number it replaces, so later records do not shift.
  add("folder number not four digits", {0}, [](Files& f) { f["TV01.SYS"].replace(52, 4, "0 1a"); });
  add("folder number that climbs out of the directory", {0}, [](Files& f) { f["TV01.SYS"].replace(52, 4, "..\\A"); });
  // alt.c now points at alt.a's file, and no record names the 0003 file that lists m3 and m4.
  add("two folders share a number", {3, 4}, [](Files& f) { f["TV01.SYS"].replace(2 * 66 + 52, 4, "0001"); });
  add("folder file with a partial record", {}, [](Files& f) { f["TV01" "0001" ".FLD"] += std::string(40, 'r'); });
  // Leaves the entry for m1 whole and cuts the one for m2 to 50 bytes.
  add("folder file cut inside its last entry", {2}, [](Files& f) { f["TV01" "0002" ".FLD"].resize(79 + 50); });
  add("folder file missing", {2}, [](Files& f) { f.erase("TV01" "0002" ".FLD"); });
  add("folders beyond the 250th record", {}, [](Files& f) {
    // 255 empty folders sort before alt.c, which becomes the 258th record.
    std::string sys = f["TV01.SYS"];
    std::string padding;
    for (int i = 0; i < 255; ++i) {
      FolderRecord r;
      char name[32];
      std::snprintf(name, sizeof name, "alt.b%03d", i);
      r.name = name;
      char number[8];
      // Numbers 0100 to 0354 do not meet 0001 to 0003, and no folder file exists for them.
      std::snprintf(number, sizeof number, "%04d", 100 + i);
      r.number = number;
      padding += r.Encode();
    }
    f["TV01.SYS"] = sys.substr(0, 2 * 66) + padding + sys.substr(2 * 66);
  });
  // Message heads.
  add("refCount 0", {}, [&](Files& f) { SetLe16(f["TV01.MSG"], BlockOf(db, 0, 0) - 1 + 12, 0); });
  add("refCount 1 for a message in two folders", {}, [&](Files& f) { SetLe16(f["TV01.MSG"], BlockOf(db, 1, 0) - 1 + 12, 1); });
  add("refCount 30000", {}, [&](Files& f) { SetLe16(f["TV01.MSG"], BlockOf(db, 3, 0) - 1 + 12, 30000); });
  add("refCount negative", {}, [&](Files& f) { SetLe16(f["TV01.MSG"], BlockOf(db, 4, 0) - 1 + 12, -5); });
  add("size and last fields garbage", {2}, [&](Files& f) {
    // last is at offset 4 of the head and size at offset 8. The chain's links stay intact.
    SetLe32(f["TV01.MSG"], BlockOf(db, 2, 0) - 1 + 4, -77);
    SetLe32(f["TV01.MSG"], BlockOf(db, 2, 0) - 1 + 8, 0x7fffffff);
  });
  // The history file and other files of the package.
  add("history file shorter than the message file", {}, [](Files& f) { f["TV01.HST"].resize(3); });
  add("history file missing", {}, [](Files& f) { f.erase("TV01.HST"); });
  add("nntp file of random bytes", {}, [](Files& f) {
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string bytes(5000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    f["NNTP.TXT"] = bytes;
  });
  add("nntp file of 100,000 lines", {}, [](Files& f) {
    std::string lines = "header one\r\nheader two\r\n";
    for (int i = 0; i < 100000; ++i) lines += "alt.group" + std::to_string(i) + " 1 2 y\r\n";
    f["NNTP.TXT"] = lines;
  });
  // Random damage: bytes of the message file and of a folder file changed.
  for (unsigned seed = 1; seed <= 8; ++seed) {
    // Any message may be hit, so all may be lost; what these cases still demand is that a repair
    // leaves nothing for the next check to find. The seed in the name tells which damage to
    // reproduce.
    add("random bytes changed, seed " + std::to_string(seed), all, [seed](Files& f) {
      std::mt19937 random(seed);
      std::string& msg = f["TV01.MSG"];
      for (int i = 0; i < 12; ++i) msg[random() % msg.size()] = static_cast<char>(random());
      std::string& fld = f["TV01" "0003" ".FLD"];
      fld[random() % fld.size()] = static_cast<char>(random());
    });
  }
  return corpus;
}

}  // namespace tarvo::corrupt
