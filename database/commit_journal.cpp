/*
 * Turns a run's start and commits into checksummed records, writes them one behind another to a
 * file, and folds such bytes back into a single state. The encoders build a body,
 * FrameJournalRecord puts the frame before it, and CommitJournal places the result at end_.
 * DecodeJournal goes the other way: it checks each frame and CRC, hands the body to
 * FoldJournalRecord and stops at the first that fails. Begin has to come before Append, which does
 * nothing without an open file. At most one record is on its way at a time.
 */
#include "database/commit_journal.h"

#include <array>

#include "common/failure.h"
#include "common/le_bytes.h"
#include "platform/platform.h"

namespace tarvo {
namespace {

// Its four bytes fix the offsets 4 (length) and 8 (CRC) that the frame readers below use.
constexpr std::string_view kMagic = "TVJ1";
constexpr char kStartKind = 'S';
constexpr char kCommitKind = 'C';
constexpr size_t kReadPiece = 1 << 20;

// Slicing by eight: table k gives the CRC of a byte followed by k zero
// bytes, so eight bytes are folded in with eight lookups at once.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 is the usual bytewise table of the reflected polynomial. Each further table pushes the
// entry before it through one more zero byte, so k has to rise from 1.
CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n) {
    for (size_t k = 1; k < 8; ++k) tables[k][n] = tables[0][tables[k - 1][n] & 0xff] ^ (tables[k - 1][n] >> 8);
  }
  return tables;
}

void PutU32(std::string* out, uint32_t v) {
  char b[4];
  PutLe32(b, v);
  out->append(b, 4);
}
void PutU64(std::string* out, uint64_t v) {
  PutU32(out, static_cast<uint32_t>(v));
  PutU32(out, static_cast<uint32_t>(v >> 32));
}
// A longer name is cut to the 255 its length byte can tell, so the reader stays in step.
void PutName(std::string* out, std::string_view name) {
  out->push_back(static_cast<char>(name.size() < 255 ? name.size() : 255));
  out->append(name.substr(0, 255));
}
void PutLengths(std::string* out, const FileLengths& lengths) {
  PutU32(out, static_cast<uint32_t>(lengths.size()));
  for (const auto& [name, length] : lengths) {
    PutName(out, name);
    PutU64(out, length);
  }
}
void PutMark(std::string* out, const FileMark& mark) {
  out->push_back(mark.present ? 1 : 0);
  PutU64(out, mark.length);
  PutU32(out, mark.crc);
}

// Reads the fields of a body; any read past its end marks it damaged.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == body_.size(); }
  // at_ never passes the body's end, so the subtraction cannot wrap. After one failed read each
  // later one comes back empty and the numbers read as 0, which lets callers check ok() once,
  // after several fields.
  std::string_view Take(size_t n) {
    if (!ok_ || body_.size() - at_ < n) {
      ok_ = false;
      return {};
    }
    std::string_view piece = body_.substr(at_, n);
    at_ += n;
    return piece;
  }
  uint8_t U8() {
    std::string_view p = Take(1);
    return p.empty() ? 0 : static_cast<uint8_t>(p[0]);
  }
  uint32_t U32() {
    std::string_view p = Take(4);
    return p.size() == 4 ? static_cast<uint32_t>(GetLe32(p.data())) : 0;
  }
  uint64_t U64() {
    // Read in a statement of its own: within one expression the order of the two U32 calls is
    // unspecified, and the halves could change places.
    uint64_t low = U32();
    return low | (static_cast<uint64_t>(U32()) << 32);
  }
  std::string_view Rest() { return Take(body_.size() - at_); }
  bool Lengths(FileLengths* lengths) {
    const uint32_t n = U32();
    // The count comes from the body itself; stopping at the first failed read keeps a wrong one
    // from looping on.
    for (uint32_t i = 0; i < n && ok_; ++i) {
      std::string name(Take(U8()));
      const uint64_t length = U64();
      if (ok_) (*lengths)[name] = length;
    }
    return ok_;
  }
  FileMark Mark() {
    FileMark mark;
    mark.present = U8() != 0;
    mark.length = U64();
    mark.crc = U32();
    return mark;
  }

 private:
  std::string_view body_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

// Takes the finished CRC of the bytes before, so pieces chain: Crc32(b, Crc32(a)) equals the CRC
// of a followed by b. Empty input gives crc back unchanged.
uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  static const CrcTables t = MakeCrcTables();
  crc = ~crc;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    // Put together by shifts, so the result depends on neither the host's byte order nor the
    // alignment of p. The first of the eight bytes has seven behind it and therefore goes through
    // table 7.
    const uint32_t low = crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    crc = t[7][low & 0xff] ^ t[6][(low >> 8) & 0xff] ^ t[5][(low >> 16) & 0xff] ^ t[4][low >> 24] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; --n, ++p) crc = t[0][(crc ^ *p) & 0xff] ^ (crc >> 8);
  return ~crc;
}

// The field order is the one FoldJournalRecord reads. With no folder files the body takes 1 + 1 +
// 13 + 13 + 4 = 32 bytes.
std::string EncodeJournalStart(const JournalStart& start) {
  std::string body(1, kStartKind);
  body.push_back(start.keeps_ids ? 1 : 0);
  PutMark(&body, start.table);
  PutMark(&body, start.ids);
  PutLengths(&body, start.lengths);
  return body;
}

std::string EncodeJournalCommit(const JournalCommit& commit) {
  std::string body(1, kCommitKind);
  body.push_back(commit.last ? 1 : 0);
  PutLengths(&body, commit.lengths);
  PutU32(&body, static_cast<uint32_t>(commit.counts.size()));
  for (const FolderCount& c : commit.counts) {
    PutU32(&body, static_cast<uint32_t>(c.index));
    PutU32(&body, static_cast<uint32_t>(c.messages));
    PutU32(&body, static_cast<uint32_t>(c.unread));
  }
  // Stored without a length, as the reader takes all that remains; a field added after it would be
  // read as part of the changes.
  body.append(commit.id_changes);
  return body;
}

std::string FrameJournalRecord(std::string_view body) {
  std::string record(kMagic);
  PutU32(&record, static_cast<uint32_t>(body.size()));
  PutU32(&record, Crc32(body));
  record.append(body);
  return record;
}

// Accepts one start record and after it only commits. A commit is parsed into locals first, so a
// damaged body leaves contents as the records before it made them.
bool FoldJournalRecord(std::string_view body, JournalContents* contents) {
  if (body.empty()) return false;
  BodyReader reader(body.substr(1));
  if (!contents->started) {
    if (body[0] != kStartKind) return false;
    JournalStart start;
    start.keeps_ids = reader.U8() != 0;
    start.table = reader.Mark();
    start.ids = reader.Mark();
    if (!reader.Lengths(&start.lengths) || !reader.at_end()) return false;
    contents->started = true;
    contents->lengths = start.lengths;
    contents->start = std::move(start);
    return true;
  }
  if (body[0] != kCommitKind) return false;
  const bool last = reader.U8() != 0;
  FileLengths lengths;
  // The result can be ignored here: a failed read sticks and is caught by the ok() check below.
  reader.Lengths(&lengths);
  const uint32_t n = reader.U32();
  std::vector<FolderCount> counts;
  for (uint32_t i = 0; i < n && reader.ok(); ++i) {
    FolderCount c;
    c.index = static_cast<int>(reader.U32());
    c.messages = static_cast<int32_t>(reader.U32());
    c.unread = static_cast<int32_t>(reader.U32());
    counts.push_back(c);
  }
  std::string_view changes = reader.Rest();
  if (!reader.ok()) return false;
  // Later commits win by name: a file at 790 at the start and 1580 in this commit ends at 1580,
  // while files the commit does not name keep their length.
  for (const auto& [name, length] : lengths) contents->lengths[name] = length;
  for (const FolderCount& c : counts) contents->counts[c.index] = c;
  contents->id_changes.append(changes);
  contents->last = last;
  ++contents->commits;
  return true;
}

size_t JournalBodyLength(std::string_view frame) {
  if (frame.size() < kJournalFrameSize || frame.substr(0, kMagic.size()) != kMagic) return SIZE_MAX;
  return static_cast<uint32_t>(GetLe32(frame.data() + 4));
}

bool JournalBodyMatches(std::string_view frame, std::string_view body) {
  return frame.size() >= kJournalFrameSize && static_cast<uint32_t>(GetLe32(frame.data() + 8)) == Crc32(body);
}

JournalContents DecodeJournal(std::string_view bytes) {
  JournalContents contents;
  size_t at = 0;
  while (bytes.size() - at >= kJournalFrameSize) {
    std::string_view frame = bytes.substr(at, kJournalFrameSize);
    const size_t length = JournalBodyLength(frame);
    // Compared with what is left rather than by adding to at, which could overflow. With 100 bytes
    // and a first body of 50, the next frame starts at 62 and leaves 26 bytes; a body length of 30
    // there ends the journal with the first record standing.
    if (length == SIZE_MAX || bytes.size() - at - kJournalFrameSize < length) break;
    std::string_view body = bytes.substr(at + kJournalFrameSize, length);
    if (!JournalBodyMatches(frame, body) || !FoldJournalRecord(body, &contents)) break;
    at += kJournalFrameSize + length;
  }
  return contents;
}

// A file that cannot be opened, whatever the reason, counts as absent. Without with_crc the mark's
// crc stays 0.
FileMark MarkFile(Platform& platform, std::string_view path, bool with_crc) {
  FileMark mark;
  int handle = -1;
  if (platform.Open(path, OpenMode::kRead, &handle) != 0) return mark;
  mark.present = true;
  platform.FileSize(handle, &mark.length);
  if (with_crc) {
    std::string piece(kReadPiece, '\0');
    for (uint64_t at = 0; at < mark.length;) {
      size_t got = 0;
      // An empty read has to end the loop too, since at would no longer advance.
      if (platform.ReadAt(handle, at, piece.data(), piece.size(), &got) != 0 || got == 0) break;
      mark.crc = Crc32(std::string_view(piece.data(), got), mark.crc);
      at += got;
    }
  }
  platform.Close(handle);
  return mark;
}

CommitJournal::CommitJournal(Platform& platform, std::string path) : platform_(platform), path_(std::move(path)) {}

// Closes but does not delete, so the records stay for a later program unless Remove or
// RemoveQuietly ran.
CommitJournal::~CommitJournal() { Close(); }

void CommitJournal::Close() noexcept {
  if (handle_ >= 0) {
    // The write under way uses pending_record_'s memory, so it is waited for before the handle
    // goes. Its result is dropped because Close may not raise.
    if (in_flight_) (void)platform_.FinishTransfer(handle_);
    platform_.Close(handle_);
  }
  in_flight_ = false;
  handle_ = -1;
}

void CommitJournal::Settle() {
  if (!in_flight_) return;
  // Cleared before the wait, so that after a failure Close does not wait for the same transfer
  // again.
  in_flight_ = false;
  if (int result = platform_.FinishTransfer(handle_); result != 0) throw Failure(result, path_);
}

void CommitJournal::Begin(const JournalStart& start) {
  Close();
  end_ = 0;
  if (int result = platform_.Open(path_, OpenMode::kWorkFile, &handle_); result != 0) {
    // Keeps active() false and Append idle after a failed open.
    handle_ = -1;
    throw Failure(result, path_);
  }
  Write(FrameJournalRecord(EncodeJournalStart(start)));
}

void CommitJournal::Append(const JournalCommit& commit) {
  if (handle_ < 0) return;
  // A commit's record goes to the file beside the run, which files on; the
  // next record, or the run's last, waits for it.
  Settle();
  // Only now may the buffer be replaced: until Settle returned, the previous write could still be
  // reading it.
  pending_record_ = FrameJournalRecord(EncodeJournalCommit(commit));
  if (int result = platform_.StartWriteAt(handle_, end_, pending_record_.data(), pending_record_.size()); result != 0) {
    throw Failure(result, path_);
  }
  in_flight_ = true;
  // Moves on when the write has started, not when it is done; the next Append settles this one
  // before using the offset.
  end_ += pending_record_.size();
  // No further Append would report a failure of this write, and Close would swallow it.
  if (commit.last) Settle();
}

void CommitJournal::Write(std::string_view record) {
  if (int result = platform_.WriteAt(handle_, end_, record.data(), record.size()); result != 0) throw Failure(result, path_);
  end_ += record.size();
}

void CommitJournal::Remove() {
  Close();
  if (int result = platform_.Delete(path_); result != 0 && result != failure::kFileNotFound) throw Failure(result);
}

// True means the file is gone or empty. On false the old records may still be there.
bool CommitJournal::RemoveQuietly() noexcept {
  Close();
  const int result = platform_.Delete(path_);
  if (result == 0 || result == failure::kFileNotFound) return true;
  int handle = -1;
  if (platform_.Open(path_, OpenMode::kReadWrite, &handle) != 0) return false;
  const bool emptied = platform_.Resize(handle, 0) == 0;
  platform_.Close(handle);
  return emptied;
}

}  // namespace tarvo
