#include "history/history_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/dos_file.h"
#include "common/failure.h"
#include "history/history_lines.h"
#include "platform/fake_platform.h"

namespace tarvo {
namespace {

class HistoryScanTest : public ::testing::Test {
 protected:
  std::unique_ptr<DosFile> Open(const std::string& bytes) {
    dir.Write("H", bytes);
    int handle = -1;
    if (int rc = platform.Open("C:\\H", OpenMode::kRead, &handle); rc != 0) throw Failure(rc);
    return std::make_unique<DosFile>(platform, handle, "C:\\H", 128);
  }

  ScratchDir dir;
  FakePlatform platform{dir.path(), "ZANTO"};
};

// Line lengths chosen so that line ends, and CRs before them, fall on both
// sides of the 64 KiB block edges.
std::string BlockEdgeFile(std::vector<size_t>* starts) {
  std::mt19937 random(5);
  std::string text;
  while (text.size() < 9 * kScanBlock) {
    starts->push_back(text.size());
    size_t to_edge = kScanBlock - text.size() % kScanBlock;
    size_t length = random() % 120;
    // Near each edge one line is made to end on it: its CR or LF is the
    // last byte of the block, or the first of the next.
    size_t block = text.size() / kScanBlock;
    if (to_edge < 130) length = to_edge - std::min<size_t>(to_edge, block % 3);
    if (random() % 50 == 0) length = kScanBlock + random() % 1000;
    text += std::string(length, static_cast<char>('a' + random() % 26));
    text += (to_edge < 130 ? block % 2 == 0 : random() % 2 == 0) ? "\r\n" : "\n";
  }
  return text;
}

TEST_F(HistoryScanTest, CountsLinesWithAndWithoutFinalLineEnd) {
  struct Case {
    std::string bytes;
    int64_t lines;
  };
  for (const Case& c : {Case{"", 0}, Case{"\n", 1}, Case{"a", 1}, Case{"a\n", 1}, Case{"a\nb", 2},
                        Case{"\n\n\r\n", 3}, Case{std::string(3 * kScanBlock, 'x'), 1}}) {
    auto file = Open(c.bytes);
    HistoryShape shape = ScanHistory(*file);
    EXPECT_EQ(shape.lines, c.lines) << testing::PrintToString(c.bytes.substr(0, 10));
    EXPECT_EQ(shape.length, c.bytes.size());
  }
}

TEST_F(HistoryScanTest, LineStartFindsEveryLineAcrossBlockEdges) {
  std::vector<size_t> all_starts;
  const std::string whole = BlockEdgeFile(&all_starts);
  // The backward scan's blocks end at the end of the file: cut to a whole
  // number of blocks, its block edges are those the lines were made for.
  for (size_t size : {whole.size(), 9 * kScanBlock}) {
    SCOPED_TRACE(size);
    std::string text = whole.substr(0, size);
    std::vector<size_t> starts;
    for (size_t start : all_starts) {
      if (start < size) starts.push_back(start);
    }
    auto file = Open(text);
    HistoryShape shape = ScanHistory(*file);
    ASSERT_EQ(shape.lines, static_cast<int64_t>(starts.size()));
    for (size_t i = 0; i < starts.size(); i += (i < 50 || starts.size() - i < 50) ? 1 : 7) {
      ASSERT_EQ(LineStart(*file, shape, static_cast<int64_t>(i)), starts[i]) << "line " << i;
    }
    // Every line that starts right after a block edge.
    for (size_t i = 1; i < starts.size(); ++i) {
      if ((size - starts[i]) % kScanBlock < 3) {
        ASSERT_EQ(LineStart(*file, shape, static_cast<int64_t>(i)), starts[i]) << "line " << i;
      }
    }
    EXPECT_EQ(LineStart(*file, shape, shape.lines), text.size());
  }
}

// The single read keeps exactly the bytes from the first kept line on,
// across block edges, or says it did not when they were too many.
TEST_F(HistoryScanTest, TailKeptOnTheWayHoldsTheLastLines) {
  std::vector<size_t> starts;
  const std::string text = BlockEdgeFile(&starts);
  auto file = Open(text);
  const int64_t lines = static_cast<int64_t>(starts.size());
  for (int64_t keep : {int64_t{1}, int64_t{2}, int64_t{7}, int64_t{500}, lines - 1, lines, lines + 10}) {
    for (size_t max_bytes : {size_t{1} << 30, 3 * kScanBlock}) {
      SCOPED_TRACE(std::to_string(keep) + " kept, at most " + std::to_string(max_bytes));
      HistoryTail tail = ScanHistoryTail(*file, keep, max_bytes);
      EXPECT_EQ(tail.shape.lines, lines);
      EXPECT_EQ(tail.shape.length, text.size());
      const size_t start = keep >= lines ? 0 : starts[static_cast<size_t>(lines - keep)];
      // Bytes are kept a block at a time: within a block of the limit they
      // are all there.
      if (text.size() - start + kScanBlock <= max_bytes) {
        EXPECT_TRUE(tail.whole);
      }
      if (!tail.whole) continue;
      EXPECT_EQ(tail.start, start);
      EXPECT_EQ(std::string(tail.bytes.begin(), tail.bytes.end()), text.substr(start));
    }
  }
}

TEST_F(HistoryScanTest, FileChangedSinceTheScanIsAFailure) {
  auto file = Open("a\nb\nc\n");
  HistoryShape shape = ScanHistory(*file);
  HistoryShape more_lines = shape;
  more_lines.line_ends += 5;
  more_lines.lines += 5;
  HistoryShape longer = shape;
  longer.length += 100;
  for (const HistoryShape& stale : {more_lines, longer}) {
    try {
      LineStart(*file, stale, 1);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), 62);
    }
  }
  EXPECT_EQ(LineStart(*file, shape, 1), 2u);
}

TEST_F(HistoryScanTest, LineReaderGivesTheFirstFiftyBytesOfEachLine) {
  std::vector<size_t> starts;
  std::string text = BlockEdgeFile(&starts);
  auto file = Open(text);
  HistoryLineReader reader(*file, 0, text.size());
  std::string_view head;
  for (size_t i = 0; i < starts.size(); ++i) {
    ASSERT_TRUE(reader.Next(&head)) << "line " << i;
    size_t end = text.find('\n', starts[i]);
    std::string line = text.substr(starts[i], end - starts[i]);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ASSERT_EQ(head, line.substr(0, kHistoryWidth)) << "line " << i;
  }
  EXPECT_FALSE(reader.Next(&head));
  EXPECT_FALSE(reader.Next(&head));
}

}  // namespace
}  // namespace tarvo
