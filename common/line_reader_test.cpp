#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/test_fixture.h"
#include "common/verbatim_blocks.h"

namespace tarvo {
namespace {

const std::string kEnd(kEndMarker);

// Every line of content read with limit, up to and including the first end
// marker, and two more calls after it.
// ahead: how each next chunk is read (at once, only when it is taken, or
// by the Linux platform's threads).
using Ahead = FakePlatform::Transfers;

std::vector<std::string> ReadAll(FakeFixture& f, const std::string& content, size_t limit,
                                 Ahead ahead = Ahead::kAtOnce) {
  f.platform.SetTransfers(ahead);
  f.dir.Write("BATCH.TXT", content);
  auto file = f.OpenDos("C:\\BATCH.TXT", OpenMode::kRead);
  LineReader reader;
  reader.Init(*file);
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(limit, &line)) lines.push_back(line);
  EXPECT_EQ(line, kEnd);
  lines.push_back(line);
  // Once exhausted, the end marker comes back on every call.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(reader.Next(limit, &line));
    EXPECT_EQ(line, kEnd);
  }
  EXPECT_EQ(reader.offset(), content.size());
  return lines;
}

struct Case {
  const char* what;
  std::string content;
  size_t limit;
  std::vector<std::string> lines;  // before the end marker
};

TEST(LineReader, EdgeCases) {
  const std::string x1024(1024, 'x');
  const std::string x1500(1500, 'y');
  const std::string marker_line = std::string("THE END") + '\0';
  std::vector<Case> cases = {
      {"CR LF lines", "ab\r\ncd\r\n", 1024, {"ab", "cd", ""}},
      {"LF lines", "ab\ncd\n", 1024, {"ab", "cd", ""}},
      {"1500 characters in pieces", x1500 + "\n", 1024, {x1500.substr(0, 1024), x1500.substr(1024), ""}},
      {"1024 characters and CR LF", x1024 + "\r\n", 1024, {x1024, "", ""}},
      {"1024 characters and LF", x1024 + "\n", 1024, {x1024, ""}},
      {"only the first CR before LF goes", "a\rb\r\n", 1024, {"a\rb\r", ""}},
      {"CR alone before LF", "\r\nq\r\r\n", 1024, {"", "q\r\r", ""}},
      {"last line without LF", "one\nlast", 1024, {"one", "last"}},
      {"empty file", "", 1024, {""}},
      {"ending in LF", "x\n", 1024, {"x", ""}},
      {"trailing blanks", "ab   \r\n   \r\nc \r d  ", 1024, {"ab", "", "c \r d"}},
      {"blanks at a piece end", std::string(1020, 'p') + "     " + "qq\n", 1024, {std::string(1020, 'p'), " qq", ""}},
      {"end-marker bytes are a line", "a\n" + marker_line + "\nmore\n", 1024, {"a", marker_line, "more", ""}},
      {"end-marker bytes last", "a\n" + marker_line, 1024, {"a", marker_line}},
      {"mail line of 2500",
       std::string(2500, 'm') + "\r\n",
       1024,
       {std::string(1024, 'm'), std::string(1024, 'm'), std::string(452, 'm'), ""}},
      {"limit 1023", std::string(1023, 'b') + "\r\n", 1023, {std::string(1023, 'b'), "", ""}},
      {"long last line without LF", std::string(1030, 'z'), 1024, {std::string(1024, 'z'), "zzzzzz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFixture f;
    std::vector<std::string> expected = c.lines;
    expected.push_back(kEnd);
    EXPECT_EQ(ReadAll(f, c.content, c.limit), expected);
  }
}

// The rules applied to the whole text at once, for comparison with the
// chunked reader.
std::vector<std::string> Reference(const std::string& text, size_t limit) {
  std::vector<std::string> lines;
  size_t pos = 0;
  auto trim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  for (;;) {
    size_t lf = text.find('\n', pos);
    size_t length = (lf == std::string::npos ? text.size() : lf) - pos;
    if (length > limit) {
      lines.push_back(trim(text.substr(pos, limit)));
      pos += limit;
    } else if (lf != std::string::npos) {
      std::string line = text.substr(pos, length);
      if (!line.empty() && line.back() == '\r' && line.find('\r') == line.size() - 1) line.pop_back();
      lines.push_back(trim(line));
      pos = lf + 1;
    } else {
      lines.push_back(trim(text.substr(pos)));
      break;
    }
  }
  lines.push_back(kEnd);
  return lines;
}

TEST(LineReader, LinesAcrossChunkBoundaries) {
  constexpr size_t kChunk = LineReader::kChunk;
  // Lines of every length around the limit, CR LF and LF, long lines and
  // blanks, over about 3.3 chunks: many lines straddle the chunk ends.
  std::string text;
  unsigned seed = 7;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  while (text.size() < kChunk * 33 / 10) {
    size_t length = next() % 9 == 0 ? 1000 + next() % 2000 : next() % 120;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(next() % 7 == 0 ? ' ' : 'a' + next() % 26);
    if (next() % 11 == 0) text += '\r';
    text += next() % 2 ? "\r\n" : "\n";
  }
  // One line that spans the first chunk end exactly, and a last line
  // without LF.
  text.insert(kChunk - 3, "\nSPANNING-LINE\r");
  text += "tail line";
  // A line longer than a chunk, read whole with a limit above it: the
  // bytes kept from one chunk outgrow the room before the next.
  std::string long_lines = text.substr(0, kChunk / 2) + std::string(kChunk + 5000, 'L') + "\n" + text;
  for (Ahead ahead : {Ahead::kAtOnce, Ahead::kDeferred, Ahead::kHost}) {
    SCOPED_TRACE(static_cast<int>(ahead));
    FakeFixture f;
    EXPECT_EQ(ReadAll(f, text, 1024, ahead), Reference(text, 1024));
    FakeFixture g;
    EXPECT_EQ(ReadAll(g, text, 1023, ahead), Reference(text, 1023));
    FakeFixture h;
    EXPECT_EQ(ReadAll(h, long_lines, 3 * kChunk, ahead), Reference(long_lines, 3 * kChunk));
  }
}

TEST(LineReader, LfRightAtAChunkEnd) {
  for (size_t shift : {0, 1, 2}) {
    std::string text(LineReader::kChunk - shift, 'k');
    for (size_t i = 1000; i < text.size(); i += 1000) text[i] = '\n';
    text[text.size() - 1] = '\n';
    text += "after\r\n";
    for (Ahead ahead : {Ahead::kAtOnce, Ahead::kDeferred, Ahead::kHost}) {
      FakeFixture f;
      EXPECT_EQ(ReadAll(f, text, 1024, ahead), Reference(text, 1024));
    }
  }
}

// Lines taken with NextVerbatimLines (split at their LFs) and NextView in
// turn must be the lines NextView alone gives, in the same order.
TEST(LineReader, VerbatimLinesAreTheLinesNextViewGives) {
  std::string text;
  uint32_t state = 7;
  auto next = [&state]() { return state = state * 1103515245u + 12345u, (state >> 8) & 0xffff; };
  const char* const kinds[] = {"plain text", "",           "#! rnews 12", "# hash", "blank at end ",
                               "cr\r",       "two\rcrs\r", "  ",          "x"};
  for (int i = 0; i < 30000; ++i) {
    text += kinds[next() % 9];
    if (next() % 13 == 0) text += std::string(1000 + next() % 60, 'L');  // around the limit
    text += '\n';
  }
  text += "last line without LF ";
  for (size_t limit : {1023, 1024, 64, 63, 5}) {
    FakeFixture f;
    std::vector<std::string> expected = ReadAll(f, text, limit);
    FakeFixture g;
    g.dir.Write("BATCH.TXT", text);
    auto file = g.OpenDos("C:\\BATCH.TXT", OpenMode::kRead);
    LineReader reader;
    reader.Init(*file);
    std::vector<std::string> got;
    std::string_view view;
    for (;;) {
      std::string_view lines = reader.NextVerbatimLines(limit, '#');
      for (size_t start = 0; start < lines.size();) {
        size_t lf = lines.find('\n', start);
        ASSERT_NE(lf, std::string_view::npos);
        got.emplace_back(lines.substr(start, lf - start));
        EXPECT_NE(got.back().substr(0, 1), "#");
        start = lf + 1;
      }
      if (!reader.NextView(limit, &view)) break;
      got.emplace_back(view);
    }
    got.emplace_back(view);
    EXPECT_EQ(got, expected) << "limit " << limit;
  }
}

// Every vector width of the block loop takes the same lines: each form the
// processor has is run from every start over mixed text.
TEST(LineReader, BlockLoopFormsAgree) {
#if defined(__SSE2__)
  std::string text;
  uint32_t state = 11;
  auto next = [&state]() { return state = state * 1103515245u + 12345u, (state >> 8) & 0xffff; };
  const char* const kinds[] = {"plain text here",
                               "",
                               "#! rnews 12",
                               "# hash",
                               "blank at end ",
                               "cr\r",
                               "a longer line of text that runs past one block of sixty-four bytes",
                               "x"};
  for (int i = 0; i < 3000; ++i) text += std::string(kinds[next() % 8]) + "\n";
  using Form = verbatim::Result (*)(const char*, const char*, size_t, char);
  std::vector<std::pair<const char*, Form>> forms;
#if defined(TARVO_WIDE_SCANS)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) forms.emplace_back("AVX2", verbatim::BlocksAvx2);
  if (__builtin_cpu_supports("avx512bw")) forms.emplace_back("AVX-512", verbatim::BlocksAvx512);
#endif
  if (forms.empty()) GTEST_SKIP() << "only the SSE2 form on this processor";
  const char* const end = text.data() + text.size();
  for (size_t limit : {size_t{1023}, size_t{64}, size_t{40}, size_t{5}}) {
    for (size_t start = 0; start < text.size(); start += 1 + next() % 97) {
      const verbatim::Result want = verbatim::BlocksSse2(text.data() + start, end, limit, '#');
      for (const auto& [name, form] : forms) {
        const verbatim::Result got = form(text.data() + start, end, limit, '#');
        ASSERT_EQ(got.p - text.data(), want.p - text.data()) << name << " limit " << limit << " start " << start;
        ASSERT_EQ(got.stopped, want.stopped) << name << " limit " << limit << " start " << start;
      }
    }
  }
#else
  GTEST_SKIP() << "no vector forms on this processor";
#endif
}

// A reader that goes, or starts again, while its next chunk is still being
// read leaves the buffer to the file until the read is over.
TEST(LineReader, ChunkReadUnderWayOutlivesTheReader) {
  FakeFixture f;
  f.platform.SetTransfers(FakePlatform::Transfers::kDeferred);
  const std::string text(3 * LineReader::kChunk, 'r');
  f.dir.Write("BATCH.TXT", "first\n" + text);
  auto file = f.OpenDos("C:\\BATCH.TXT", OpenMode::kRead);
  std::string line;
  {
    LineReader reader;
    reader.Init(*file);
    ASSERT_TRUE(reader.Next(1024, &line));
    reader.Init(*file);  // again from the start, the first read still pending
    ASSERT_TRUE(reader.Next(1024, &line));
    EXPECT_EQ(line, "first");
  }
  EXPECT_EQ(file->ReadAt(6, 4), "rrrr");  // carries out the read left behind
  file->Close();
}

TEST(LineReader, ZeroLimitStillMoves) {
  FakeFixture f;
  EXPECT_EQ(ReadAll(f, "ab\n", 0), (std::vector<std::string>{"a", "b", "", kEnd}));
}

TEST(LineReader, SeesBufferedWritesAndUnreadOffset) {
  FakeFixture f;
  auto file = f.OpenDos("C:\\NEW.TXT", OpenMode::kTruncate);
  file->WriteLine("first");
  file->Write("second");
  LineReader reader;
  reader.Init(*file);
  EXPECT_EQ(reader.length(), 13u);
  std::string line;
  ASSERT_TRUE(reader.Next(1024, &line));
  EXPECT_EQ(line, "first");
  EXPECT_EQ(reader.offset(), 7u);
  ASSERT_TRUE(reader.Next(1024, &line));
  EXPECT_EQ(line, "second");
  EXPECT_TRUE(reader.exhausted());
  EXPECT_FALSE(reader.Next(1024, &line));
}

}  // namespace
}  // namespace tarvo
