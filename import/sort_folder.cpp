// SortFolder puts a folder index file into thread order.
//
// Every entry gets a sort key that first stands for its place in the file;
// sorting by subject and key brings each subject's entries together in
// file order, each entry after the first of a group takes its
// predecessor's key plus 1, and sorting by key then orders the groups by
// their first entry. Start keys lie 2^32 apart, so groups of any size keep
// apart (see merge_sort_index.h for the record layout).
//
// In memory (up to 1000 entries):
//  1. Print the count and ten blanks; read the entries, entry i with key
//     i * 2^32.
//  2. Sort by subject and key; walk the result giving each entry of a run
//     of equal subjects its predecessor's key plus 1.
//  3. Sort by key and write the entries back from the first one that moved.
// On disk (more than 1000 entries):
//  1. Print the count; markers follow at the cursor, each over the last.
//  2. Refuse, with "Insufficient Disk space", when three times the file's
//     length exceeds the free space of the temporary directory.
//  3. Phase 1: R = 2^k runs ("S##", see PlanDiskSort), each sorted by
//     subject and key into run file r.000 of the temporary directory; merge
//     passes ("P##") pair the files up until one is left.
//  4. "U00": that file becomes 00000001.TMP; a walk through it gives each
//     entry its group's key.
//  5. Phase 2: runs of 00000001.TMP sorted by key ("2S##"), merged as
//     before ("P##").
//  6. "W00": the result goes to TV<nn><ffff>.SRT beside the folder file
//     (created anew), followed by a partial last record as it stands, and
//     is renamed over the folder file once flushed; the other work files
//     are deleted, and four blanks clear the marker.
// The entry count is the file's length / 79 rounded down: a partial last
// record stays as it is, where it is. Work files are created anew and kept
// open until they are deleted (never reopened by name); a failure deletes
// the ones made so far and leaves the folder as it was.
#include "import/sort_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/diskfree.h"
#include "common/dos_file.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/number_format.h"
#include "common/open_file.h"
#include "common/program.h"
#include "import/merge_sort_index.h"
#include "package/settings.h"

namespace tarvo {
namespace {

constexpr size_t kEntrySize = SortRecord::kEntrySize;
constexpr size_t kRecordSize = SortRecord::kSize;
constexpr uint64_t kStartDistance = uint64_t{1} << 32;

// Reads count entries from the folder's file, starting with entry number
// first_entry (0-based), into sort records with their start keys.
void ReadEntries(DosFile& folder, uint64_t first_entry, size_t count, std::vector<SortRecord>* records) {
  records->resize(count);
  for (size_t i = 0; i < count; ++i) {
    SortRecord& record = (*records)[i];
    uint64_t entry = first_entry + i;
    if (folder.ReadAt(entry * kEntrySize, record.bytes.data(), kEntrySize) != kEntrySize) {
      throw Failure(failure::kInputPastEnd);  // the file shrank under the sort
    }
    record.set_key(entry * kStartDistance);
  }
}

// Sorts records (numbers 0 to size - 1) and returns their order.
std::vector<uint32_t> SortedOrder(const std::vector<SortRecord>& records, SortOrder order) {
  IndexColumns index;
  index.column[0].resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) index.column[0][i] = static_cast<uint32_t>(i);
  if (records.empty()) return {};
  int column = MergeSortIndex(records, index, 0, records.size() - 1, order);
  return std::move(index.column[column]);
}

// Gives each record whose subject equals its predecessor's (all 70 bytes)
// the predecessor's key plus 1; previous is the record before the first.
void GiveGroupKeys(std::vector<SortRecord>& records, const std::vector<uint32_t>& order,
                   const SortRecord* previous) {
  for (uint32_t number : order) {
    SortRecord& record = records[number];
    if (previous != nullptr && record.subject() == previous->subject()) record.set_key(previous->key() + 1);
    previous = &record;
  }
}

void SortInMemory(Program& program, DosFile& folder, size_t count) {
  program.screen.Print(NumberItem(static_cast<long long>(count)) + std::string(10, ' '));
  std::vector<SortRecord> records;
  ReadEntries(folder, 0, count, &records);
  GiveGroupKeys(records, SortedOrder(records, SortOrder::kSubjectKey), nullptr);
  std::vector<uint32_t> order = SortedOrder(records, SortOrder::kKey);
  // Entries before the first one that moves are already in place.
  size_t i = 0;
  while (i < count && order[i] == i) ++i;
  for (; i < count; ++i) folder.WriteAt(i * kEntrySize, records[order[i]].bytes.data(), kEntrySize);
}

// A work file of sort records, created anew in the temporary directory and
// read or written one record at a time through the file's window. It stays
// open from its creation until it is deleted, so no other file can take
// its place under its name in between.
class RunFile {
 public:
  RunFile(Program& program, std::string path) : program_(program), path_(std::move(path)) {
    number_ = program_.files.Open(path_, FileMode::kWork, kRecordSize);
    file_ = &program_.files[number_];
  }
  // Closes and deletes the file when that has not been done (after a
  // failure), reporting nothing: the program's handler reports the failure.
  ~RunFile() {
    if (number_ == 0) return;
    try {
      program_.files.Close(number_);
    } catch (const Failure&) {
      // the failure that ends the sort is the one reported
    }
    program_.platform.Delete(path_);
  }
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  const std::string& path() const { return path_; }

  bool Read(SortRecord* record) {
    if (read_ >= count_) return false;
    if (read_ >= in_first_ + in_count_ || read_ < in_first_) {
      // The next piece of records, read at once (buffered appends go out
      // first, so the file holds every record).
      WritePending();
      in_first_ = read_;
      in_count_ = static_cast<size_t>(std::min<uint64_t>(kPieceRecords, count_ - read_));
      in_.resize(in_count_ * kRecordSize);
      if (file_->ReadAt(read_ * kRecordSize, in_.data(), in_.size()) != in_.size()) {
        in_count_ = 0;
        throw Failure(failure::kInputPastEnd);
      }
    }
    std::memcpy(record->bytes.data(), in_.data() + (read_ - in_first_) * kRecordSize, kRecordSize);
    ++read_;
    return true;
  }
  void Append(const SortRecord& record) {
    out_.append(record.bytes.data(), kRecordSize);
    ++count_;
    if (out_.size() >= kPieceRecords * kRecordSize) WritePending();
  }
  // Overwrites the record read last.
  void RewriteLast(const SortRecord& record) {
    WritePending();
    file_->WriteAt((read_ - 1) * kRecordSize, record.bytes.data(), kRecordSize);
    std::memcpy(in_.data() + (read_ - 1 - in_first_) * kRecordSize, record.bytes.data(), kRecordSize);
  }
  void Rewind() {
    WritePending();
    read_ = 0;
    in_count_ = 0;
  }
  // The file keeps its handle under its new name.
  void Rename(std::string path) {
    int rc = program_.platform.Rename(path_, path);
    if (rc != 0) throw Failure(rc, path);
    path_ = std::move(path);
  }
  void CloseAndDelete() {
    int failure = 0;
    try {
      WritePending();
    } catch (const Failure& f) {
      failure = f.number();
    }
    int number = number_;
    number_ = 0;
    file_ = nullptr;
    try {
      program_.files.Close(number);
    } catch (const Failure& f) {
      failure = f.number();
    }
    int rc = program_.platform.Delete(path_);
    if (failure == 0) failure = rc;
    if (failure != 0) throw Failure(failure, path_);
  }

 private:
  // Appended records not yet handed to the file: they go in pieces.
  void WritePending() {
    if (out_.empty()) return;
    const uint64_t first = count_ - out_.size() / kRecordSize;
    // A failed write drops the bytes, as the file's own buffer does.
    std::string bytes;
    bytes.swap(out_);
    file_->WriteAt(first * kRecordSize, bytes.data(), bytes.size());
    bytes.clear();
    out_.swap(bytes);  // the storage is used again
  }

  // Records per piece read or written at once: about 64 KiB.
  static constexpr size_t kPieceRecords = 768;

  Program& program_;
  std::string path_;
  int number_ = 0;
  DosFile* file_ = nullptr;  // owned by the program's file table
  uint64_t count_ = 0;
  uint64_t read_ = 0;
  std::string out_;          // records count_ - out_.size() / kRecordSize on
  std::string in_;           // records in_first_ to in_first_ + in_count_ - 1
  uint64_t in_first_ = 0;
  size_t in_count_ = 0;
};

using Runs = std::vector<std::unique_ptr<RunFile>>;

class DiskSort {
 public:
  // The sorted entries go to sorted, a work file beside the folder's.
  DiskSort(Program& program, const Settings& settings, DosFile& folder, uint64_t count, DosFile& sorted)
      : program_(program), temp_dir_(settings.temp_dir), folder_(folder), sorted_(sorted), count_(count),
        plan_(PlanDiskSort(count)) {}

  // False when the space check refused the sort (nothing was written).
  bool Run() {
    Screen& screen = program_.screen;
    screen.Print(NumberItem(static_cast<long long>(count_)));
    row_ = screen.Row();
    column_ = screen.Column();
    // The work files take the entries twice over, with their keys.
    int64_t free = DiskFreeFor(program_.platform, temp_dir_);
    if (static_cast<int64_t>(3 * folder_.Length()) > free) {
      screen.Print("Insufficient Disk space");
      return false;
    }

    // Phase 1: runs by subject and key, read from the folder.
    Runs runs;
    for (uint64_t r = 1; r <= plan_.runs; ++r) {
      Marker(PrintUsing("S## ", {static_cast<double>(r)}));
      uint64_t first = (r - 1) * plan_.run_size;
      std::vector<SortRecord> records;
      ReadEntries(folder_, first, RunLength(first), &records);
      runs.push_back(WriteRun(r, records, SortOrder::kSubjectKey));
    }
    std::unique_ptr<RunFile> merged = MergePasses(std::move(runs), SortOrder::kSubjectKey, "P## ");

    // Group keys, in place in 00000001.TMP. The first record starts a
    // group of its own, whatever its subject.
    Marker("U00 ");
    merged->Rename(temp_dir_ + "00000001.TMP");
    {
      SortRecord record, previous;
      for (bool first = true; merged->Read(&record); first = false) {
        if (!first && record.subject() == previous.subject()) {
          record.set_key(previous.key() + 1);
          merged->RewriteLast(record);
        }
        previous = record;
      }
      merged->Rewind();
    }

    // Phase 2: runs by key, read from 00000001.TMP, which goes as soon as
    // its records are in the runs (the work files then never need more
    // than the space checked for).
    for (uint64_t r = 1; r <= plan_.runs; ++r) {
      Marker(PrintUsing("2S##", {static_cast<double>(r)}));
      std::vector<SortRecord> records(RunLength((r - 1) * plan_.run_size));
      for (SortRecord& record : records) {
        if (!merged->Read(&record)) throw Failure(failure::kInputPastEnd);
      }
      runs.push_back(WriteRun(r, records, SortOrder::kKey));
    }
    merged->CloseAndDelete();
    merged = MergePasses(std::move(runs), SortOrder::kKey, "P##");

    // The sorted entries, then a partial record after them as it stands.
    Marker("W00 ");
    SortRecord record;
    for (uint64_t at = 0; merged->Read(&record); ++at) {
      sorted_.WriteAt(at * kEntrySize, record.bytes.data(), kEntrySize);
    }
    merged->CloseAndDelete();
    const uint64_t entries = count_ * kEntrySize;
    if (folder_.Length() > entries) {
      sorted_.WriteAt(entries, folder_.ReadAt(entries, static_cast<size_t>(folder_.Length() - entries)));
    }
    Marker("    ");
    return true;
  }

 private:
  // Entries in the run that starts at entry first.
  size_t RunLength(uint64_t first) const {
    if (first >= count_) return 0;
    return static_cast<size_t>(std::min<uint64_t>(plan_.run_size, count_ - first));
  }

  // File run of pass: the run number in 8 digits, the pass in 3.
  std::string RunName(uint64_t run, uint64_t pass) const {
    char name[32];
    std::snprintf(name, sizeof name, "%08llu.%03llu", static_cast<unsigned long long>(run),
                  static_cast<unsigned long long>(pass));
    return temp_dir_ + name;
  }

  void Marker(std::string_view text) {
    program_.screen.Locate(row_, column_);
    program_.screen.Print(text);
  }

  std::unique_ptr<RunFile> WriteRun(uint64_t run, const std::vector<SortRecord>& records, SortOrder order) {
    auto out = std::make_unique<RunFile>(program_, RunName(run, 0));
    for (uint32_t number : SortedOrder(records, order)) out->Append(records[number]);
    out->Rewind();
    return out;
  }

  // Merges the files of pass 0 pairwise, files 1 and 2 of pass p into file
  // 1 of pass p + 1 and so on, until one file is left; returns it.
  std::unique_ptr<RunFile> MergePasses(Runs runs, SortOrder order, std::string_view format) {
    for (uint64_t pass = 0; runs.size() > 1; ++pass) {
      Marker(PrintUsing(format, {static_cast<double>(pass + 1)}));
      Runs next;
      for (size_t f = 0; f + 1 < runs.size(); f += 2) {
        auto out = std::make_unique<RunFile>(program_, RunName(f / 2 + 1, pass + 1));
        Merge(*runs[f], *runs[f + 1], *out, order);
        runs[f]->CloseAndDelete();
        runs[f + 1]->CloseAndDelete();
        runs[f].reset();
        runs[f + 1].reset();
        out->Rewind();
        next.push_back(std::move(out));
      }
      runs = std::move(next);
    }
    return std::move(runs.front());
  }

  // The record of a goes first when the two compare equal.
  static void Merge(RunFile& a, RunFile& b, RunFile& out, SortOrder order) {
    SortRecord ra, rb;
    bool have_a = a.Read(&ra), have_b = b.Read(&rb);
    while (have_a && have_b) {
      if (CompareSortRecords(rb, ra, order) < 0) {
        out.Append(rb);
        have_b = b.Read(&rb);
      } else {
        out.Append(ra);
        have_a = a.Read(&ra);
      }
    }
    for (; have_a; have_a = a.Read(&ra)) out.Append(ra);
    for (; have_b; have_b = b.Read(&rb)) out.Append(rb);
  }

  Program& program_;
  std::string temp_dir_;
  DosFile& folder_;
  DosFile& sorted_;
  uint64_t count_;
  DiskSortPlan plan_;
  int row_ = 1, column_ = 1;
};

}  // namespace

DiskSortPlan PlanDiskSort(uint64_t count) {
  // Runs of at most 1000 entries: the smallest power of two above
  // count / 1000 (k = the whole part of log2(count / 1000), plus 1).
  uint64_t runs = 2;
  while (runs * kMemorySortLimit <= count) runs *= 2;
  if (runs > kMostSmallRuns) {
    // A large folder: fewer, larger runs, so that each entry goes through
    // far fewer merge passes and work files.
    runs = 2;
    while (count / runs + 1 > kLargeRunEntries) runs *= 2;
  }
  return {runs, count / runs + 1};
}

void SortFolder(Program& program, const Settings& settings, std::string_view system_number,
                std::string_view folder_number) {
  std::string path = settings.database_dir + "TV" + std::string(system_number) + std::string(folder_number) + ".FLD";
  int number = OpenFile(program, path, "BINARY", static_cast<int>(kEntrySize));
  DosFile& folder = program.files[number];
  uint64_t count = folder.Length() / kEntrySize;
  if (count == 0) {
    // nothing to sort, nothing printed
  } else if (count <= kMemorySortLimit) {
    SortInMemory(program, folder, static_cast<size_t>(count));
  } else {
    // A long write back over the entries could be cut short by a full
    // disk and leave some entries twice and others not at all: the sorted
    // file is written beside the folder's and renamed over it when whole.
    const std::string work = path.substr(0, path.size() - 4) + ".SRT";
    int sorted_number = program.files.Open(work, FileMode::kWork, static_cast<int>(kEntrySize));
    bool sorted = false;
    try {
      sorted = DiskSort(program, settings, folder, count, program.files[sorted_number]).Run();
      program.files[sorted_number].Flush();
      program.files.Close(sorted_number);
    } catch (...) {
      try {
        if (program.files.IsOpen(sorted_number)) program.files.Close(sorted_number);
      } catch (...) {
        // the work file goes anyway
      }
      program.platform.Delete(work);
      throw;
    }
    program.files.Close(number);
    if (!sorted) {
      program.platform.Delete(work);
      return;
    }
    if (int rc = program.platform.Rename(work, path); rc != 0) {
      program.platform.Delete(work);
      throw Failure(rc, path);
    }
    return;
  }
  program.files.Close(number);
}

}  // namespace tarvo
