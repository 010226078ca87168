#include "import/sort_on_disk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "common/dos_file.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/program.h"
#include "common/unique_work_file.h"
#include "import/merge_sort_index.h"
#include "import/sort_markers.h"

namespace tarvo {
namespace {

constexpr size_t kEntrySize = SortRecord::kEntrySize;
constexpr size_t kRecordSize = SortRecord::kSize;
constexpr uint64_t kStartDistance = uint64_t{1} << 32;
// Records read or written at once by a run file: about 64 KiB.
constexpr size_t kPieceRecords = 768;

// A work file of sort records, written once from its start and then read
// once from its start, a piece at a time. Deleted when it goes.
class RunFile {
 public:
  RunFile(Program& program, const std::string& dir) : program_(program) {
    number_ = OpenUniqueWorkFile(program_, dir, "SORT", ".RUN", static_cast<int>(kRecordSize), &path_);
    file_ = &program_.files[number_];
  }
  ~RunFile() {
    try {
      program_.files.Close(number_);
    } catch (const Failure&) {
      // the failure that ends the sort (if any) is the one reported
    }
    program_.platform.Delete(path_);
  }
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  void Append(const SortRecord& record) {
    out_.insert(out_.end(), record.bytes.begin(), record.bytes.end());
    if (out_.size() >= kPieceRecords * kRecordSize) WritePending();
  }
  // Ends the writing: the records are read from the start from now on.
  void FinishWriting() { WritePending(); }

  bool Read(SortRecord* record) {
    if (in_at_ == in_.size()) {
      if (read_ >= written_) return false;
      size_t size = static_cast<size_t>(std::min<uint64_t>(kPieceRecords * kRecordSize, written_ - read_));
      in_.resize(size);
      if (file_->ReadAt(read_, in_.data(), size) != size) throw Failure(failure::kInputPastEnd);
      read_ += size;
      in_at_ = 0;
    }
    std::memcpy(record->bytes.data(), in_.data() + in_at_, kRecordSize);
    in_at_ += kRecordSize;
    return true;
  }

 private:
  void WritePending() {
    if (out_.empty()) return;
    file_->WriteAt(written_, out_.data(), out_.size());
    written_ += out_.size();
    out_.clear();
  }

  Program& program_;
  std::string path_;
  int number_ = 0;
  DosFile* file_ = nullptr;  // owned by the program's file table
  uint64_t written_ = 0;     // bytes in the file
  uint64_t read_ = 0;        // bytes read from it
  std::vector<char> out_;
  std::vector<char> in_;
  size_t in_at_ = 0;
};

using Runs = std::vector<std::unique_ptr<RunFile>>;

// Sorts records in the order given and writes them to a new run file.
std::unique_ptr<RunFile> WriteRun(Program& program, const std::string& dir, const std::vector<SortRecord>& records,
                                  SortOrder order) {
  std::vector<uint32_t> sequence(records.size());
  std::iota(sequence.begin(), sequence.end(), 0u);
  std::sort(sequence.begin(), sequence.end(), [&](uint32_t a, uint32_t b) {
    return CompareSortRecords(records[a], records[b], order) < 0;
  });
  auto run = std::make_unique<RunFile>(program, dir);
  for (uint32_t number : sequence) run->Append(records[number]);
  run->FinishWriting();
  return run;
}

// Merges the runs into one sequence of records handed to emit, in order.
template <typename Emit>
void MergeRuns(const Runs& runs, SortOrder order, Emit&& emit) {
  std::vector<SortRecord> heads(runs.size());
  std::vector<size_t> heap;  // run numbers, the run with the lowest head first
  auto after = [&](size_t a, size_t b) { return CompareSortRecords(heads[a], heads[b], order) > 0; };
  for (size_t r = 0; r < runs.size(); ++r) {
    if (runs[r]->Read(&heads[r])) heap.push_back(r);
  }
  std::make_heap(heap.begin(), heap.end(), after);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), after);
    const size_t r = heap.back();
    emit(heads[r]);
    if (runs[r]->Read(&heads[r])) {
      std::push_heap(heap.begin(), heap.end(), after);
    } else {
      heap.pop_back();
    }
  }
}

// Merges runs merge_ways at a time into longer ones until at most
// merge_ways are left.
Runs Narrow(Program& program, const std::string& dir, Runs runs, SortOrder order, size_t merge_ways) {
  while (runs.size() > merge_ways) {
    Runs longer;
    for (size_t first = 0; first < runs.size(); first += merge_ways) {
      const size_t end = std::min(runs.size(), first + merge_ways);
      Runs part;
      for (size_t r = first; r < end; ++r) part.push_back(std::move(runs[r]));
      auto out = std::make_unique<RunFile>(program, dir);
      MergeRuns(part, order, [&](const SortRecord& record) { out->Append(record); });
      out->FinishWriting();
      longer.push_back(std::move(out));
    }
    runs.swap(longer);
  }
  return runs;
}

}  // namespace

void SortOnDisk(Program& program, const std::string& temp_dir, DosFile& folder, uint64_t count, DosFile& out,
                SortMarkers& markers, const DiskSortLimits& limits) {
  const size_t run_entries = std::max<size_t>(limits.run_entries, 1);
  const size_t merge_ways = std::max<size_t>(limits.merge_ways, 2);
  std::vector<SortRecord> records;
  records.reserve(static_cast<size_t>(std::min<uint64_t>(run_entries, count)));

  // Phase 1: runs by subject and key, read from the folder a piece at a time.
  Runs first_runs;
  std::vector<char> piece;
  for (uint64_t done = 0; done < count;) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(run_entries, count - done));
    records.resize(size);
    piece.resize(std::min<size_t>(size, kPieceRecords * 16) * kEntrySize);
    for (size_t i = 0; i < size;) {
      const size_t n = std::min(size - i, piece.size() / kEntrySize);
      if (folder.ReadAt((done + i) * kEntrySize, piece.data(), n * kEntrySize) != n * kEntrySize) {
        throw Failure(failure::kInputPastEnd);  // the file shrank under the sort
      }
      for (size_t j = 0; j < n; ++j) {
        std::memcpy(records[i + j].bytes.data(), piece.data() + j * kEntrySize, kEntrySize);
        records[i + j].set_key((done + i + j) * kStartDistance);
      }
      i += n;
      markers.FirstPhaseRead(done + i);
    }
    first_runs.push_back(WriteRun(program, temp_dir, records, SortOrder::kSubjectKey));
    done += size;
  }
  first_runs = Narrow(program, temp_dir, std::move(first_runs), SortOrder::kSubjectKey, merge_ways);
  markers.FirstPhaseDone();

  // Group keys as the merge by subject streams out, gathered into the runs
  // of phase 2.
  Runs second_runs;
  {
    records.clear();
    SortRecord previous;
    bool first = true;
    uint64_t gathered = 0;
    MergeRuns(first_runs, SortOrder::kSubjectKey, [&](const SortRecord& merged) {
      SortRecord record = merged;
      if (!first && record.subject() == previous.subject()) record.set_key(previous.key() + 1);
      first = false;
      previous = record;
      records.push_back(record);
      if (records.size() == run_entries) {
        second_runs.push_back(WriteRun(program, temp_dir, records, SortOrder::kKey));
        records.clear();
      }
      markers.SecondPhaseRead(++gathered);
    });
    if (!records.empty()) second_runs.push_back(WriteRun(program, temp_dir, records, SortOrder::kKey));
    if (gathered != count) throw Failure(failure::kInputPastEnd);
  }
  first_runs.clear();  // deletes their files before the space is needed again
  records = {};
  second_runs = Narrow(program, temp_dir, std::move(second_runs), SortOrder::kKey, merge_ways);
  markers.SecondPhaseDone();

  // The entries, without their keys, from the output's start.
  markers.Writing();
  constexpr size_t kOutBytes = kPieceRecords * 16 * kEntrySize;
  std::vector<char> bytes;
  bytes.reserve(kOutBytes);
  uint64_t at = 0;
  MergeRuns(second_runs, SortOrder::kKey, [&](const SortRecord& record) {
    bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.begin() + kEntrySize);
    if (bytes.size() >= kOutBytes) {
      out.WriteAt(at, bytes.data(), bytes.size());
      at += bytes.size();
      bytes.clear();
    }
  });
  if (!bytes.empty()) out.WriteAt(at, bytes.data(), bytes.size());
}

}  // namespace tarvo
