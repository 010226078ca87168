// ReadBatchLine: the line reader of rnews batches.
#pragma once

#include <string>
#include <string_view>

#include "common/dos_file.h"
#include "common/line_reader.h"
#include "mailconv/batch_tail.h"

namespace tarvo {

inline constexpr size_t kHeaderLineLimit = 1024;
inline constexpr size_t kBodyLineLimit = 1023;

// True for a count line: its first nine bytes, with twelve blanks appended,
// are "#! rnews ".
bool IsCountLine(std::string_view line);

class ReadBatchLine {
 public:
  // Mode "I": takes the batch, opened for binary access, from its start.
  void Init(DosFile& batch) {
    batch_ = &batch;
    reader_.Init(batch);
  }
  // Any other mode: the next line of at most limit bytes; false, with line
  // set to kEndMarker, once the batch is exhausted.
  bool Next(size_t limit, std::string* line) { return reader_.Next(limit, line); }
  // As Next, without copying: line views the reader's buffer and stays
  // valid until the next call.
  bool NextView(size_t limit, std::string_view* line) { return reader_.NextView(limit, line); }
  // LineReader::NextVerbatimLines.
  std::string_view NextVerbatimLines(size_t limit, char stop) { return reader_.NextVerbatimLines(limit, stop); }
  uint64_t length() const { return reader_.length(); }
  // 0-based offset of the next unread byte.
  uint64_t offset() const { return reader_.offset(); }
  // For the last article: true when the batch ends before the count of its
  // count line (count, ReadCount of the line as read) is reached by the
  // bytes from text_at (the offset after the count line) on, as
  // CheckLastArticle (mailconv/batch_tail.h) decides; *promised and *held
  // then say the count and what there is.
  bool EndsShort(BatchCount count, uint64_t text_at, uint64_t* promised, uint64_t* held);

 private:
  DosFile* batch_ = nullptr;
  LineReader reader_;
};

}  // namespace tarvo
