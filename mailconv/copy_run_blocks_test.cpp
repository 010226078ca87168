/*
 * One long pseudo-random text is built from short pieces, and each start in it is run first
 * through CopyRunBlocksSse2 and then through the forms the processor supports. The SSE2 result is
 * the yardstick, so a fault shared by all forms goes unnoticed here. Each call writes from the
 * front of its own buffer, and nothing carries over between calls except the generator's state.
 */
#include "mailconv/copy_run_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {
namespace {

#if defined(__SSE2__) && defined(__x86_64__)
// Text made of the bytes and lines the loop tests (line ends, blanks, CRs,
// stop bytes, control-A, long lines), run through every form the processor
// has from many starts, with ample and with little room: the same lines
// taken, the same reason to stop, the same bytes written.
TEST(CopyRunBlocks, EveryFormAgreesWithSse2) {
  using Form = copy_run::Result (*)(const char*, const char*, size_t, char, bool, char*, char*);
  std::vector<std::pair<const char*, Form>> forms;
  if (CopyRunHasAvx2()) forms.emplace_back("AVX2", CopyRunBlocksAvx2);
  if (CopyRunHasAvx512()) forms.emplace_back("AVX-512", CopyRunBlocksAvx512);
  if (forms.empty()) GTEST_SKIP() << "no other form on this processor";

  std::vector<std::string> pieces = {"\n",   "\n", "\n", " \n",      "\r\n",  "\r", " ",
                                     "\x01", "F",  "N",  "From x\n", "word ", "\t"};
  // With max 64 this line on its own ends the run, since 70 > 64, while with 100 it passes; the
  // line of 1030 is too long even for 1024.
  pieces.push_back(std::string(70, 'a') + "\n");
  pieces.push_back(std::string(300, 'b'));
  pieces.push_back(std::string(1030, 'c') + "\n");
  // A fixed seed repeats the same text and starts on each run; the shift drops the low bits, which
  // have short periods in such a generator.
  uint64_t state = 7;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>(state >> 33);
  };
  std::string text;
  while (text.size() < 200000) text += pieces[next() % pieces.size()];
  // The loop leaves the last 64 to 127 bytes untaken, so this padding lets blocks reach the end of
  // the mixed text.
  text += std::string(copy_run::kReadReach, '\n');
  const char* const end = text.data() + text.size();
  // A text of nothing but LFs would double in CR LF; the 1024 more covers kStoreReach.
  std::vector<char> want_out(2 * text.size() + 1024), got_out(want_out.size());
  for (size_t max : {size_t{1024}, size_t{100}, size_t{64}}) {
    for (char stop : {'F', 'N'}) {
      for (bool stop_empty : {false, true}) {
        // Room for 400 bytes ends the loop after at most four blocks: without LFs, 208 bytes
        // remain before the fourth and 144 after it, below kStoreReach.
        for (size_t room : {want_out.size(), size_t{400}}) {
          for (size_t start = 0; start + copy_run::kReadReach < text.size(); start += 1 + next() % 211) {
            const char* begin = text.data() + start;
            char* o = want_out.data();
            const copy_run::Result want = CopyRunBlocksSse2(begin, end, max, stop, stop_empty, o, o + room);
            for (const auto& [name, form] : forms) {
              char* g = got_out.data();
              const copy_run::Result got = form(begin, end, max, stop, stop_empty, g, g + room);
              const std::string where = std::string(name) + " max " + std::to_string(max) + " stop " + stop +
                                        " empty " + std::to_string(stop_empty) + " room " + std::to_string(room) +
                                        " start " + std::to_string(start);
              ASSERT_EQ(got.p - begin, want.p - begin) << where;
              ASSERT_EQ(got.ended, want.ended) << where;
              ASSERT_EQ(got.o_p - g, want.o_p - o) << where;
              // Only bytes up to o_p count; what the forms store beyond it may differ.
              ASSERT_EQ(std::string(g, got.o_p), std::string(o, want.o_p)) << where;
            }
          }
        }
      }
    }
  }
}
#endif

}  // namespace
}  // namespace tarvo
