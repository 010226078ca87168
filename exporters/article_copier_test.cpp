#include "exporters/article_copier.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "exporters/article_split_reference.h"

namespace tarvo {
namespace {

const std::string H(kBatchHeader);
const std::string kOnes("\x01\x01\x01\x01", 4);

// The batch as it starts (a header), followed by the copy of file.
ReferenceCopy Copy(SpoolFormat format, const std::string& file) {
  ArticleCopier copier(format);
  ReferenceCopy copy = ChunkedArticleCopy(copier, file, ArticleCopier::kChunk);
  copy.out.insert(0, H);
  return copy;
}

TEST(ArticleCopierTest, CppnewsArticles) {
  struct Case {
    std::string file;
    std::string want;
    uint64_t articles;
  } cases[] = {
      {"A@@@@ENDB" + kOnes, H + "A" + H + "B" + H, 2},
      {"A\n@@@@END\nB\r\n" + kOnes + "\r\n", H + "A\n" + H + "B\r\n" + H, 2},
      // The unterminated last article is copied and gets its header.
      {"A@@@@ENDlast", H + "A" + H + "last" + H, 2},
      {"only", H + "only" + H, 1},
      {"", H, 0},
      // Only the first line end after a terminator belongs to it.
      {"A@@@@END\n\nB", H + "A" + H + "\nB" + H, 2},
      {"A@@@@END\rB", H + "A" + H + "\rB" + H, 2},
      // Five bytes of value 1: a terminator, then one byte of article.
      {"A\x01\x01\x01\x01\x01", H + "A" + H + "\x01" + H, 2},
      {"@@@@END@@@@END", H + H + H, 2},
      // A cut terminator at the end is article text.
      {"A@@@@EN", H + "A@@@@EN" + H, 1},
      {"A\x01\x01\x01", H + "A\x01\x01\x01" + H, 1},
      {"@@@@@END", H + "@" + H, 1},
  };
  for (const Case& c : cases) {
    ReferenceCopy got = Copy(SpoolFormat::kCppnews, c.file);
    EXPECT_EQ(got.out, c.want) << c.file;
    EXPECT_EQ(got.articles, c.articles) << c.file;
  }
}

TEST(ArticleCopierTest, SnewsArticles) {
  struct Case {
    std::string file;
    std::string want;
    uint64_t articles;
  } cases[] = {
      {"one\n@@@@END\ntwo\n@@@@END\n", H + "one\n" + H + "two\n" + H, 2},
      // MIRKEL copies an unterminated last article too.
      {"one\n@@@@END\ntail", H + "one\n" + H + "tail" + H, 2},
      {"x@@@@END" + kOnes + "\n", H + "x@@@@END" + kOnes + "\n" + H, 1},
      {"a@@@@END\r\nb", H + "a@@@@END\r\nb" + H, 1},
      {"@@@@END\n@@@@END\n", H + H + H, 2},
      {"a\n@@@@END", H + "a\n@@@@END" + H, 1},
  };
  for (const Case& c : cases) {
    ReferenceCopy got = Copy(SpoolFormat::kSnews, c.file);
    EXPECT_EQ(got.out, c.want) << c.file;
    EXPECT_EQ(got.articles, c.articles) << c.file;
  }
}

// Terminators at every offset around the old window edges, read in chunks
// of those sizes and in short reads: the same output as one piece.
TEST(ArticleCopierTest, ChunkEdgesNeverSplitOrMergeArticles) {
  for (SpoolFormat format : {SpoolFormat::kCppnews, SpoolFormat::kSnews}) {
    const std::string term = format == SpoolFormat::kSnews ? "@@@@END\n" : "@@@@END\r\n";
    for (size_t edge : {4088u, 4092u, 4096u, 8192u}) {
      for (size_t at = edge - 12; at <= edge + 12; ++at) {
        std::string file(at, 'x');
        file += term + std::string(50, 'y') + (format == SpoolFormat::kCppnews ? kOnes : term) + "z";
        ReferenceCopy want = ReferenceArticleCopy(format, file);
        for (size_t chunk : {size_t{4096}, size_t{4092}, edge, size_t{7}, size_t{1}}) {
          ArticleCopier copier(format, chunk);
          ReferenceCopy got = ChunkedArticleCopy(copier, file, chunk);
          ASSERT_EQ(got.out, want.out) << "offset " << at << " chunk " << chunk;
          ASSERT_EQ(got.articles, 3u);
        }
        // Reads shorter than the chunk asked for.
        ArticleCopier copier(format, 4096);
        ASSERT_EQ(ChunkedArticleCopy(copier, file, 3).out, want.out) << "offset " << at;
      }
    }
  }
}

TEST(ArticleCopierTest, OnlyTerminatorsAndRandomBytes) {
  std::string ends;
  for (int i = 0; i < 3000; ++i) ends += i % 3 == 0 ? kOnes : "@@@@END\n";
  std::mt19937 rng(7);
  std::string noise(300000, '\0');
  // Bytes drawn from the terminators' alphabet, so cut and whole ones abound.
  const char alphabet[] = {'@', 'E', 'N', 'D', '\n', '\r', '\x01', 'q'};
  for (char& c : noise) c = alphabet[rng() % sizeof alphabet];
  for (const std::string& file : {ends, noise}) {
    for (SpoolFormat format : {SpoolFormat::kCppnews, SpoolFormat::kSnews}) {
      ReferenceCopy want = ReferenceArticleCopy(format, file);
      for (size_t chunk : {size_t{1}, size_t{5}, size_t{4096}, size_t{1} << 20}) {
        ArticleCopier copier(format, chunk);
        ReferenceCopy got = ChunkedArticleCopy(copier, file, chunk);
        ASSERT_EQ(got.out, want.out) << "chunk " << chunk;
        ASSERT_EQ(got.articles, want.articles);
      }
    }
  }
}

}  // namespace
}  // namespace tarvo
