// Export: every live message of a system's database as rnews batches.
//
//  1. The screen is cleared, the folder table loaded, "EXPORT" shown at
//     row 1, column 30.
//  2. TV<nn>.MSG is opened for reading and its header read.
//  3. Space check, before any file is created: (length - freeBytes) x 1.1
//     against the free space of the output's directory; too little gives
//     the warning and a key wait, and the run ends with nothing written.
//  4. A work file is created beside each output; the history bytes of
//     TV<nn>.HST are read; the block map covers the message file.
//  5. Each folder of the table in table order, then the folders of
//     TV<nn>.SYS beyond the table's 250: each entry's effective status is
//     its own, or for U and R the history byte when that is not a blank.
//     The message is written when that status is not D, d, Z or z, its
//     mark is '0' and its position is a block of the file: the count line,
//     the status line and the text (MessageTextReader). A message of
//     several folders (refCount above 1) gets the mark '1', so the other
//     folders skip it. The folder's line reports read, unread and skipped.
//  6. The work files are flushed, closed and renamed over the outputs.
//
// The database is only read: TV<nn>.MSG, TV<nn>.HST and the folder index
// files are opened for reading, and a missing one reads as empty. A
// failure at any step leaves the old export files as they were (the work
// files are deleted); only with two outputs can a failure between the two
// renames leave a new first file beside an old second one.
#include "maintenance/export.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/diskfree.h"
#include "common/dos_file.h"
#include "common/dos_text.h"
#include "common/failure.h"
#include "common/number_format.h"
#include "common/open_file.h"
#include "common/program.h"
#include "database/database_files.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "database/folder_table.h"
#include "database/message_file_format.h"
#include "common/le_bytes.h"
#include "maintenance/block_map.h"
#include "maintenance/export_message_text.h"
#include "maintenance/export_output.h"
#include "package/settings.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

constexpr double kSpaceFactor = 1.1;
constexpr double kSpaceK = 1024.0;
constexpr size_t kNameShown = 40;
// Folder index entries read at once (about 316 KiB).
constexpr size_t kEntriesPerRead = 4096;
// A text up to this long is gathered before its count line is written;
// a longer one is walked twice, once for its length and once to write it.
constexpr size_t kGatherLimit = 1 << 20;

bool IsDeleted(char status) { return status == 'D' || status == 'd' || status == 'Z' || status == 'z'; }

std::string_view StatusLine(char status) {
  if (status == 'U') return "Status: Unread\n";
  if (status == 'K') return "Status: Kept\n";
  return "Status: Read\n";
}

// Opens name for reading; 0 when there is no such file.
int OpenForReading(Program& program, const std::string& name) { return OpenFile(program, name, "INPUT", 0); }

class ExportRun {
 public:
  ExportRun(Program& program, const Settings& settings, std::string nn)
      : program_(program), settings_(settings), nn_(std::move(nn)) {}

  // Steps 2 and 3; false when the space check refused.
  bool OpenAndCheck(std::string_view first_name) {
    msg_no_ = OpenForReading(program_, DatabaseFilePath(settings_, nn_, ".MSG"));
    const uint64_t file_length = msg_no_ != 0 ? program_.files[msg_no_].Length() : 0;
    // Positions are 32-bit: no entry can name a block beyond this, so the
    // maps need not cover more of an oversized file.
    length_ = std::min<uint64_t>(file_length, kMaxMessageFileLength + kBlockSize);
    int64_t free_bytes = 0;
    if (length_ >= MessageFileHeader::kSize) {
      char header[MessageFileHeader::kSize];
      program_.files[msg_no_].ReadAt(0, header, sizeof header);
      free_bytes = MessageFileHeader::DecodeFrom(header).free_bytes;
    }
    const int64_t estimate =
        RoundHalfEven(static_cast<double>(static_cast<int64_t>(file_length) - free_bytes) * kSpaceFactor);
    const int64_t disk_free = DiskFreeFor(program_.platform, OutputDirectory(first_name));
    if (estimate <= disk_free) return true;
    Screen& screen = program_.screen;
    auto k = [](int64_t bytes) { return NumberItem(RoundHalfEven(static_cast<double>(bytes) / kSpaceK)); };
    screen.PrintLine("");
    screen.PrintLine("WARNING: Insufficient disk space. Estimated " + k(estimate) + "K actual is" + k(disk_free) +
                     "K");
    screen.PrintLine("");
    screen.PrintLine("Press any Key....");
    program_.platform.WaitKey();
    return false;
  }

  // Step 4.
  void Prepare(std::string_view first_name, std::string_view second_name) {
    outputs_[0] = std::make_unique<ExportOutput>(program_, std::string(first_name));
    if (!second_name.empty()) outputs_[1] = std::make_unique<ExportOutput>(program_, std::string(second_name));
    map_.Init(RoundHalfEven(static_cast<double>(length_) / kBlockSize));
    LoadHistory();
    if (msg_no_ != 0) reader_ = std::make_unique<MessageTextReader>(program_.files[msg_no_], length_);
  }

  // Step 5 for one folder.
  void ExportFolder(const FolderRecord& folder) {
    Screen& screen = program_.screen;
    screen.Print(folder.name.substr(0, kNameShown) + " ");
    if (!IsFolderNumber(folder.number)) {
      // A damaged folder table must not make the export read some other file.
      screen.PrintLine("skipped: bad folder number");
      return;
    }
    int64_t written = 0, written_unread = 0, skipped = 0;
    const int fld_no = OpenForReading(program_, FolderFilePath(settings_, nn_, folder.number));
    if (fld_no != 0) {
      DosFile& fld = program_.files[fld_no];
      const uint64_t count = fld.Length() / FolderEntry::kSize;
      std::vector<char> entries(kEntriesPerRead * FolderEntry::kSize);
      for (uint64_t first = 0; first < count; first += kEntriesPerRead) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kEntriesPerRead, count - first));
        const size_t got = fld.ReadAt(first * FolderEntry::kSize, entries.data(), n * FolderEntry::kSize);
        for (size_t i = 0; i < got / FolderEntry::kSize; ++i) {
          const char* entry = entries.data() + i * FolderEntry::kSize;
          const int32_t pos = GetLe32(entry);
          const char status = EffectiveStatus(entry[8], pos);
          if (IsDeleted(status) || !IsBlockPosition(pos, length_) || map_.Get(BlockMap::IndexOf(pos)) != '0') {
            ++skipped;
            continue;
          }
          WriteMessage(pos, status);
          ++written;
          if (status == 'U') ++written_unread;
        }
      }
      program_.files.Close(fld_no);
    }
    screen.PrintLine(PrintUsing("Read=####, Unread=####, Skip=####",
                                {static_cast<double>(written - written_unread), static_cast<double>(written_unread),
                                 static_cast<double>(skipped)}));
  }

  // Step 6.
  void Finish() {
    for (auto& output : outputs_) {
      if (output) output->Finish();
    }
    for (auto& output : outputs_) {
      if (output) output->Replace();
    }
  }

 private:
  static std::string OutputDirectory(std::string_view name) {
    size_t cut = name.find_last_of("\\:");
    return cut == std::string_view::npos ? std::string() : std::string(name.substr(0, cut + 1));
  }

  // The history bytes of the blocks the message file holds (byte i belongs
  // to the block at 256 * (i + 1) + 1); missing bytes read as blanks.
  void LoadHistory() {
    const int hst_no = OpenForReading(program_, DatabaseFilePath(settings_, nn_, ".HST"));
    if (hst_no == 0) return;
    DosFile& hst = program_.files[hst_no];
    const uint64_t blocks = length_ / kBlockSize;
    const uint64_t wanted = std::min<uint64_t>(hst.Length(), blocks > 0 ? blocks - 1 : 0);
    history_.resize(static_cast<size_t>(wanted));
    history_.resize(hst.ReadAt(0, history_.data(), history_.size()));
    program_.files.Close(hst_no);
  }

  // The entry's own status; for U and R the history byte of its message
  // when that is not a blank (it holds what the reader last made of it).
  char EffectiveStatus(char status, int32_t pos) const {
    if (status != 'U' && status != 'R') return status;
    if (!IsBlockPosition(pos, length_)) return status;
    const size_t index = static_cast<size_t>((pos - 1) / kBlockSize - 1);
    const char byte = index < history_.size() ? history_[index] : ' ';
    return byte == ' ' ? status : byte;
  }

  void WriteMessage(int32_t pos, char status) {
    const MessageHead head = reader_->Head(pos);
    if (head.ref_count > 1) map_.Put(BlockMap::IndexOf(pos), '1');
    ExportOutput& out = (status == 'U' && outputs_[1]) ? *outputs_[1] : *outputs_[0];
    const std::string_view status_line = StatusLine(status);

    text_.clear();
    bool gathered = true;
    const int64_t length = reader_->Walk(pos, head, [&](const char* bytes, size_t size) {
      if (text_.size() + size > kGatherLimit) gathered = false;
      if (gathered) text_.append(bytes, size);
    });
    out.Append("#! rnews 0" + std::to_string(static_cast<int64_t>(status_line.size()) + length) + "\n");
    out.Append(status_line);
    if (gathered) {
      out.Append(text_);
    } else {
      reader_->Head(pos);
      reader_->Walk(pos, head, [&](const char* bytes, size_t size) { out.Append(bytes, size); });
    }
  }

  Program& program_;
  const Settings& settings_;
  std::string nn_;
  int msg_no_ = 0;
  uint64_t length_ = 0;  // of TV<nn>.MSG, cut to what 32-bit positions reach
  std::string history_;
  BlockMap map_;
  std::unique_ptr<MessageTextReader> reader_;
  std::unique_ptr<ExportOutput> outputs_[2];
  std::string text_;
};

}  // namespace

bool Export(Program& program, const Settings& settings, std::string_view system_number,
            std::string_view first_name, std::string_view second_name) {
  Screen& screen = program.screen;
  const std::string nn(system_number);

  // 1. The screen and the folder table.
  screen.Clear();
  FolderTable folders(program, settings);
  folders.LoadFolders(nn);
  screen.Locate(1, 30);
  screen.PrintLine("EXPORT");
  screen.PrintLine("");

  // 2, 3. The message file and the space check.
  ExportRun run(program, settings, nn);
  if (!run.OpenAndCheck(first_name)) {
    program.files.CloseAll();
    return false;
  }

  // 4, 5. Work files, then every folder.
  run.Prepare(first_name, second_name);
  for (int i = 1; i <= folders.count(); ++i) run.ExportFolder(folders.record(i));
  folders.ForEachKeptRecord(nn, [&](FolderRecord& folder) { run.ExportFolder(folder); });

  // 6. The outputs replace the old ones.
  run.Finish();
  program.files.CloseAll();
  return true;
}

}  // namespace tarvo
