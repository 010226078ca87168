#include "common/dos_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "common/test_fixture.h"

namespace tarvo {
namespace {

constexpr size_t kWindow = 256 * 1024;  // as in dos_file.cpp

TEST(DosFile, ReadsSeeBufferedWritesAndLengthCountsThem) {
  FakeFixture f;
  f.dir.Write("DATA.BIN", "0123456789");
  auto file = f.OpenDos("C:\\DATA.BIN", OpenMode::kReadWrite);
  EXPECT_EQ(file->Length(), 10u);
  file->WriteAt(4, "ab");
  file->WriteAt(10, "XYZ");  // at the end of the file
  EXPECT_EQ(file->Length(), 13u);
  EXPECT_EQ(file->ReadAt(0, 13), "0123ab6789XYZ");
  EXPECT_EQ(file->ReadAt(11, 100), "YZ");  // fewer bytes only at the end
  file->Close();
  EXPECT_EQ(f.dir.Read("DATA.BIN"), "0123ab6789XYZ");
}

TEST(DosFile, NearbyRewritesShareOneWrite) {
  FakeFixture f;
  f.dir.Write("REC.BIN", std::string(1000, '.'));
  auto file = f.OpenDos("C:\\REC.BIN", OpenMode::kReadWrite);
  file->WriteAt(100, "a");
  file->WriteAt(300, "b");  // past the window: the bytes between are read in
  file->WriteAt(200, "c");
  file->WriteAt(1200, "d");  // past the end: zeros between, as the file would get
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), 0u);
  file->Flush();
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), 1u);
  std::string expected(1000, '.');
  expected[100] = 'a', expected[200] = 'c', expected[300] = 'b';
  expected += std::string(200, '\0') + "d";
  EXPECT_EQ(f.dir.Read("REC.BIN"), expected);
}

TEST(DosFile, SequentialAppendCostsOneWritePerWindow) {
  FakeFixture f;
  auto file = f.OpenDos("C:\\OUT.TXT", OpenMode::kTruncate);
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    std::string line = "line " + std::to_string(i) + std::string(i % 50, '.');
    file->WriteLine(line);
    expected += line + "\r\n";
  }
  EXPECT_EQ(file->Length(), expected.size());
  file->Close();
  EXPECT_EQ(f.dir.Read("OUT.TXT"), expected);
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), (expected.size() + kWindow - 1) / kWindow);
}

TEST(DosFile, SequentialReadCostsOneReadPerWindowAndReadLineRules) {
  FakeFixture f;
  std::string text = "first\r\nsecond\nthird\r\rx\r\n\n";
  std::string spanning(kWindow - text.size() - 3, 'q');  // a line across the window's end
  text += spanning + "\r\nlast";
  f.dir.Write("IN.TXT", text);
  auto file = f.OpenDos("C:\\IN.TXT", OpenMode::kRead);
  std::vector<std::string> lines;
  std::string line;
  while (file->ReadLine(&line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third\r\rx", "", spanning, "last"}));
  EXPECT_FALSE(file->ReadLine(&line));
  EXPECT_EQ(file->position(), text.size());
  file->Seek(7);
  ASSERT_TRUE(file->ReadLine(&line));
  EXPECT_EQ(line, "second");
}

TEST(DosFile, FileEndingInLfHasNoExtraLine) {
  FakeFixture f;
  f.dir.Write("IN.TXT", "a\nb\n");
  auto file = f.OpenDos("C:\\IN.TXT", OpenMode::kRead);
  std::string line;
  ASSERT_TRUE(file->ReadLine(&line));
  ASSERT_TRUE(file->ReadLine(&line));
  EXPECT_EQ(line, "b");
  EXPECT_FALSE(file->ReadLine(&line));
}

// Random reads, writes (small, across windows, large, past the end) and
// lengths against a plain string; the file must hold the string at the end.
// With transfers deferred, a window's bytes reach the file only when the
// next call on it needs them: every read must still see them.
// And with the Linux platform's threads doing them, as in the programs.
TEST(DosFile, AgreesWithAModelUnderRandomAccess) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    FakeFixture f;
    f.platform.SetTransfers(seed > 6   ? FakePlatform::Transfers::kHost
                            : seed > 4 ? FakePlatform::Transfers::kDeferred
                                       : FakePlatform::Transfers::kAtOnce);
    std::mt19937 random(seed);
    std::string model(100000 + seed * 777, '\0');
    for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<char>('a' + i % 23);
    f.dir.Write("M.BIN", model);
    auto file = f.OpenDos("C:\\M.BIN", OpenMode::kReadWrite);
    for (int step = 0; step < 3000; ++step) {
      int kind = static_cast<int>(random() % 10);
      uint64_t offset = random() % (model.size() + 5000);
      size_t size = kind == 9 ? kWindow + random() % 100000 : random() % 700;
      if (kind < 4) {
        std::string got = file->ReadAt(offset, size);
        std::string want = offset < model.size() ? model.substr(offset, size) : "";
        ASSERT_EQ(got, want) << "read " << offset << " " << size;
      } else if (kind == 4) {
        ASSERT_EQ(file->Length(), model.size());
      } else {
        std::string bytes(size, static_cast<char>('A' + step % 26));
        file->WriteAt(offset, bytes);
        if (offset + size > model.size()) model.resize(offset + size, '\0');
        model.replace(offset, size, bytes);
      }
    }
    file->Close();
    EXPECT_EQ(f.dir.Read("M.BIN"), model);
  }
}

// A window that moves on sends its bytes behind: no call until the file's
// next call that is not a write inside the new window, which waits for
// them and raises their failure. The bytes that failed are lost, the file
// keeps its own, and what was written after them still goes out.
TEST(DosFile, WindowWrittenBehindRaisesItsFailureAtTheNextCall) {
  FakeFixture f;
  f.platform.SetTransfers(FakePlatform::Transfers::kDeferred);
  auto file = f.OpenDos("C:\\B.BIN", OpenMode::kTruncate);
  const std::string first(kWindow, 'a');
  file->WriteAt(0, first);  // a large write goes at once
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), 1u);
  const std::string second(kWindow - 10, 'b');
  for (size_t at = 0; at < second.size(); at += 1000) {
    file->WriteAt(kWindow + at, second.substr(at, 1000));
  }
  f.platform.FailCall(2, 61, false, CallKind::kWrite);
  file->WriteAt(2 * kWindow - 10, std::string(20, 'c'));  // moves the window on
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), 1u);
  EXPECT_EQ(file->Length(), 2 * kWindow + 10);  // the bytes on their way count
  file->WriteAt(2 * kWindow + 10, "dd");        // inside the new window: no wait
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), 1u);
  try {
    file->ReadAt(0, 4);
    FAIL() << "the failure of the window's bytes was not raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 61);
  }
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), 2u);
  EXPECT_EQ(file->ReadAt(0, 4), "aaaa");
  file->Close();
  std::string expected = first + std::string(kWindow, '\0') + std::string(10, 'c') + "dd";
  EXPECT_EQ(f.dir.Read("B.BIN"), expected);
}

// Files whose writing out was started go out at once side by side; each
// WriteOut waits for its own and raises its failure, which costs no other
// file its bytes, and writes after the start still reach the file. The
// window moves on: the bytes of a failed write are lost, as for a write at
// once. The failure raises at the next call that waits for the transfer.
TEST(DosFile, StartedWriteOutsAreWaitedForByWriteOut) {
  FakeFixture f;
  f.platform.SetTransfers(FakePlatform::Transfers::kDeferred);
  auto a = f.OpenDos("C:\\A.BIN", OpenMode::kTruncate);
  auto b = f.OpenDos("C:\\B.BIN", OpenMode::kTruncate);
  a->WriteAt(0, "first");
  b->WriteAt(0, "second");
  f.platform.FailCall(1, failure::kDiskFull, false, CallKind::kWrite);  // a's
  a->StartWriteOut();
  b->StartWriteOut();
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), 0u);  // both on their way
  EXPECT_EQ(b->Length(), 6u);
  a->WriteAt(5, "!");  // where the window that moved on starts: no wait
  b->WriteAt(6, " and");
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), 0u);
  try {
    a->WriteOut();
    ADD_FAILURE() << "the failure of the started write was not raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), failure::kDiskFull);
  }
  b->StartWriteOut();  // waits for the one before
  b->WriteOut();
  EXPECT_EQ(f.dir.Read("B.BIN"), "second and");
  b->WriteAt(10, " third");
  EXPECT_EQ(b->ReadAt(0, 16), "second and third");
  b->Close();
  EXPECT_EQ(f.dir.Read("B.BIN"), "second and third");
  a->Close();
  EXPECT_EQ(f.dir.Read("A.BIN"), std::string(5, '\0') + "!");
}

// StartRead reads the file's bytes, or at once those its buffers hold.
TEST(DosFile, StartedReadsGiveTheFilesBytes) {
  for (bool defer : {false, true}) {
    SCOPED_TRACE(defer);
    FakeFixture f;
    f.platform.SetTransfers(defer ? FakePlatform::Transfers::kDeferred : FakePlatform::Transfers::kAtOnce);
    f.dir.Write("R.BIN", "0123456789");
    auto file = f.OpenDos("C:\\R.BIN", OpenMode::kReadWrite);
    std::shared_ptr<char[]> buffer(new char[32]);
    file->StartRead(2, buffer, buffer.get() + 4, 8);
    EXPECT_EQ(file->FinishRead(), 8u);
    EXPECT_EQ(std::string(buffer.get() + 4, 8), "23456789");
    file->StartRead(7, buffer, buffer.get(), 20);
    EXPECT_EQ(file->FinishRead(), 3u);  // fewer only at the end
    EXPECT_EQ(std::string(buffer.get(), 3), "789");
    file->WriteAt(3, "xy");  // buffered, not yet in the file
    file->StartRead(0, buffer, buffer.get(), 6);
    EXPECT_EQ(file->FinishRead(), 6u);
    EXPECT_EQ(std::string(buffer.get(), 6), "012xy5");
    EXPECT_EQ(file->FinishRead(), 0u);  // nothing started
    file->Close();
    EXPECT_THROW(file->StartRead(0, buffer, buffer.get(), 1), Failure);
  }
}

TEST(DosFile, FailedWriteRaisesAndWritesNothing) {
  FakeFixture f;
  f.dir.Write("DB.MSG", "old contents");
  auto file = f.OpenDos("C:\\DB.MSG", OpenMode::kReadWrite);
  f.platform.FailCall(1, failure::kDiskFull, false, CallKind::kWrite);
  file->WriteAt(0, "NEW");
  try {
    file->Flush();
    FAIL() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 61);
  }
  // The failed bytes are gone: reads and the file agree on the old bytes.
  EXPECT_EQ(file->ReadAt(0, 12), "old contents");
  EXPECT_EQ(f.dir.Read("DB.MSG"), "old contents");
  file->WriteAt(0, "NEW");
  file->Close();  // the fault was once only
  EXPECT_EQ(f.dir.Read("DB.MSG"), "NEW contents");
}

TEST(DosFile, CloseRaisesOnAFailedWriteAndReleasesTheHandle) {
  FakeFixture f;
  auto file = f.OpenDos("C:\\OUT.TXT", OpenMode::kTruncate);
  file->WriteLine("text");
  f.platform.FailCall(1, failure::kDeviceIoError, false, CallKind::kWrite);
  try {
    file->Close();
    FAIL() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 57);
  }
  EXPECT_EQ(f.platform.CallCount(CallKind::kClose), 1u);
  EXPECT_EQ(f.dir.Read("OUT.TXT"), "");
  try {
    file->ReadAt(0, 1);
    FAIL() << "a closed file was read";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), failure::kBadFileNumber);
  }
  file->Close();  // a second close does nothing
  EXPECT_EQ(f.platform.CallCount(CallKind::kClose), 1u);
}

TEST(DosFile, FailedLargeWriteRaises) {
  FakeFixture f;
  auto file = f.OpenDos("C:\\OUT.BIN", OpenMode::kTruncate);
  f.platform.FailCall(1, failure::kDiskFull, true, CallKind::kWrite);
  EXPECT_THROW(file->WriteAt(0, std::string(kWindow * 2, 'x')), Failure);
  EXPECT_EQ(file->Length(), 0u);
}

TEST(DosFile, DestructorClosesQuietly) {
  FakeFixture f;
  {
    auto file = f.OpenDos("C:\\A.TXT", OpenMode::kTruncate);
    file->Write("kept");
  }
  EXPECT_EQ(f.dir.Read("A.TXT"), "kept");
  f.platform.FailCall(1, failure::kDiskFull, true, CallKind::kWrite);
  {
    auto file = f.OpenDos("C:\\B.TXT", OpenMode::kTruncate);
    file->Write("lost");
  }  // no exception leaves the destructor
  EXPECT_EQ(f.dir.Read("B.TXT"), "");
  EXPECT_EQ(f.platform.CallCount(CallKind::kClose), 2u);
}

TEST(DosFile, TruncateAndFlushReachTheFile) {
  FakeFixture f;
  f.dir.Write("T.BIN", "0123456789");
  auto file = f.OpenDos("C:\\T.BIN", OpenMode::kReadWrite);
  file->WriteAt(8, "abcd");
  file->Truncate(6);
  EXPECT_EQ(file->Length(), 6u);
  EXPECT_EQ(file->ReadAt(0, 100), "012345");
  file->WriteAt(6, "Z");
  file->Flush();
  EXPECT_EQ(f.platform.CallCount(CallKind::kFlush), 1u);
  EXPECT_EQ(f.dir.Read("T.BIN"), "012345Z");
}

// The model test again on a file several windows long, with the small
// scattered accesses of chain walks and freeing mixed with runs of
// sequential reads and appends, so that pages, the window and their hand
// over meet; the file and every read must agree with the model.
TEST(DosFile, PagesAndWindowAgreeWithAModelOnALargeFile) {
  for (unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
    SCOPED_TRACE(seed);
    FakeFixture f;
    // Windows written behind at the latest moment, or by the Linux
    // platform's threads.
    f.platform.SetTransfers(seed > 15   ? FakePlatform::Transfers::kHost
                            : seed > 13 ? FakePlatform::Transfers::kDeferred
                                        : FakePlatform::Transfers::kAtOnce);
    std::mt19937 random(seed);
    std::string model(3 * kWindow + seed * 1001, '\0');
    for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<char>('a' + i % 19);
    f.dir.Write("L.BIN", model);
    auto file = f.OpenDos("C:\\L.BIN", OpenMode::kReadWrite);
    uint64_t cursor = 0;
    for (int step = 0; step < 6000; ++step) {
      const int kind = static_cast<int>(random() % 12);
      uint64_t offset = random() % (model.size() + 9000);
      if (kind >= 9) offset = cursor;  // a run continues
      const size_t size = kind == 11 && step % 50 == 0 ? kWindow + random() % 5000 : 1 + random() % 300;
      if (kind % 3 == 0) {
        std::string got = file->ReadAt(offset, size);
        std::string want = offset < model.size() ? model.substr(offset, size) : "";
        ASSERT_EQ(got, want) << "read " << offset << " " << size << " step " << step;
      } else if (kind == 4) {
        ASSERT_EQ(file->Length(), model.size());
      } else {
        std::string bytes(size, static_cast<char>('A' + step % 26));
        file->WriteAt(offset, bytes);
        if (offset + size > model.size()) model.resize(offset + size, '\0');
        model.replace(offset, size, bytes);
      }
      cursor = offset + size;
      if (step % 1500 == 1499) file->WriteOut();
    }
    EXPECT_EQ(file->ReadAt(0, model.size()), model);
    file->Close();
    EXPECT_EQ(f.dir.Read("L.BIN"), model);
  }
}

// Freeing a message far from the header reads the header and the message's
// page, not a window each time; alternating between them reads nothing new
// and the writes go out once, at the flush.
TEST(DosFile, AlternatingHeaderAndFarBlocksReadsPagesOnce) {
  FakeFixture f;
  const std::string original(8 * kWindow, '.');
  f.dir.Write("MSG.BIN", original);
  auto file = f.OpenDos("C:\\MSG.BIN", OpenMode::kReadWrite);
  const uint64_t far[] = {3 * kWindow + 256, 5 * kWindow + 4096 + 512, 7 * kWindow + 100};
  for (int round = 0; round < 20; ++round) {
    file->ReadAt(0, 14);
    for (uint64_t at : far) {
      file->ReadAt(at, 14);
      file->WriteAt(at, "R");
    }
    file->WriteAt(0, "H");
  }
  // One window at the start (the header), one page per far block.
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), 0u);
  file->Flush();
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), 4u);
  file->Close();
  std::string expected = original;
  expected[0] = 'H';
  for (uint64_t at : far) expected[at] = 'R';
  EXPECT_EQ(f.dir.Read("MSG.BIN"), expected);
}

// More pages than the cache holds: the dirty bytes of evicted pages are
// kept, read back where they are needed, and go out together in a few
// large writes; every byte reaches the file.
TEST(DosFile, EvictedPagesAreWrittenOut) {
  FakeFixture f;
  f.dir.Write("MANY.BIN", std::string(2 * kWindow + 200 * 4096, '-'));
  auto file = f.OpenDos("C:\\MANY.BIN", OpenMode::kReadWrite);
  std::string expected = f.dir.Read("MANY.BIN");
  for (uint64_t k = 0; k < 200; ++k) {
    const uint64_t at = 2 * kWindow + ((k * 37) % 200) * 4096 + k % 7;
    file->WriteAt(at, "x");
    expected[at] = 'x';
    EXPECT_EQ(file->ReadAt(at, 1), "x");
  }
  EXPECT_EQ(f.platform.CallCount(CallKind::kWrite), 0u);
  file->Close();
  EXPECT_LT(f.platform.CallCount(CallKind::kWrite), 100u);  // not one per page: 200 were written
  EXPECT_EQ(f.dir.Read("MANY.BIN"), expected);
}

// A page whose write fails loses its bytes only: reads see the file's old
// bytes there, other pages still reach the file.
TEST(DosFile, FailedPageWriteDropsThatPageOnly) {
  FakeFixture f;
  f.dir.Write("P.BIN", std::string(4 * kWindow, '.'));
  auto file = f.OpenDos("C:\\P.BIN", OpenMode::kReadWrite);
  const uint64_t first = 2 * kWindow + 10, second = 3 * kWindow + 20;
  file->ReadAt(first, 1);  // not a continuation of anything: a page
  file->WriteAt(first, "A");
  file->WriteAt(second, "B");
  f.platform.FailCall(1, failure::kDiskFull, false, CallKind::kWrite);
  EXPECT_THROW(file->Flush(), Failure);
  EXPECT_EQ(file->ReadAt(first, 1), ".");
  file->Close();
  const std::string now = f.dir.Read("P.BIN");
  EXPECT_EQ(now[first], '.');
  EXPECT_EQ(now[second], 'B');
}

// Buffers go out in the order of their last writes: with writes failing
// from some point on, what reached the file is always a prefix of that
// order, so a header written after the blocks it points at never reaches
// the file without them.
TEST(DosFile, BuffersGoOutInTheOrderOfTheirLastWrites) {
  for (uint64_t failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    FakeFixture f;
    f.dir.Write("O.BIN", std::string(6 * kWindow, '.'));
    auto file = f.OpenDos("C:\\O.BIN", OpenMode::kReadWrite);
    file->ReadAt(0, 14);  // the header's window
    const uint64_t blocks[] = {2 * kWindow, 3 * kWindow + 4096, 5 * kWindow};
    file->WriteAt(0, "h");
    for (uint64_t at : blocks) file->WriteAt(at, "b");
    file->WriteAt(0, "H");  // the header is written last
    file->WriteAt(blocks[0], "B");  // ... but this block later still
    f.platform.FailCall(failing, failure::kDiskFull, true, CallKind::kWrite);
    EXPECT_THROW(file->Flush(), Failure);
    file.reset();
    const std::string now = f.dir.Read("O.BIN");
    // Order of last writes: blocks[1], blocks[2], header, blocks[0].
    const bool reached[] = {now[blocks[1]] == 'b', now[blocks[2]] == 'b', now[0] == 'H', now[blocks[0]] == 'B'};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(reached[k], k + 1 < failing) << k;
  }
}

// Evicted bytes go out before the buffers still held, the header (written
// last) last of all; a sweep write that fails loses its own bytes only.
TEST(DosFile, EvictedBytesGoOutFirstAndAFailedSweepLosesOnlyItsOwn) {
  FakeFixture f;
  f.dir.Write("E.BIN", std::string(4 * kWindow + 200 * 4096, '.'));
  auto file = f.OpenDos("C:\\E.BIN", OpenMode::kReadWrite);
  file->ReadAt(0, 14);
  std::string expected = f.dir.Read("E.BIN");
  // Two groups of evicted pages far apart: two sweep writes.
  for (uint64_t k = 0; k < 100; ++k) {
    const uint64_t at = (k < 50 ? kWindow : 3 * kWindow) + (k % 50) * 4096 + 8;
    file->ReadAt(at, 4);
    file->WriteAt(at, "L");
    if (k >= 50) expected[at] = 'L';
  }
  file->WriteAt(0, "H");
  expected[0] = 'H';
  f.platform.FailCall(1, failure::kDiskFull, false, CallKind::kWrite);
  EXPECT_THROW(file->Flush(), Failure);
  file->Close();
  // The first sweep write (the lower group) failed; the rest went out.
  const std::string now = f.dir.Read("E.BIN");
  for (uint64_t k = 0; k < 32; ++k) {
    // The last 32 pages were still held and went out after the sweep.
    const uint64_t at = 3 * kWindow + (18 + k) * 4096 + 8;
    EXPECT_EQ(now[at], 'L') << k;
  }
  EXPECT_EQ(now, expected);
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// Reads of message size far from the last access go straight to the file,
// and small writes far away get pages that are not read until needed:
// against a model, with both mixed among ordinary reads and writes, every
// read sees the latest bytes and the file ends up holding them all.
TEST(DosFile, DirectReadsAndUnreadPagesMatchAModel) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::string model(3 * kWindow + seed * 777, '\0');
    for (char& c : model) c = static_cast<char>('a' + random() % 26);
    FakeFixture f;
    f.dir.Write("M.BIN", model);
    auto file = f.OpenDos("C:\\M.BIN", OpenMode::kReadWrite);
    for (int step = 0; step < 3000; ++step) {
      const int kind = static_cast<int>(random() % 10);
      const uint64_t offset = random() % model.size();
      if (kind < 4) {
        const size_t size = kind < 2 ? 2048 + random() % 7000 : 1 + random() % 8;
        std::string got = file->ReadAt(offset, size);
        ASSERT_EQ(got, model.substr(offset, size)) << step;
      } else {
        const size_t size = kind < 9 ? 1 + random() % 4 : 5 + random() % 300;
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>('A' + random() % 26);
        if (offset + size > model.size()) model.resize(offset + size, '\0');
        model.replace(offset, size, bytes);
        file->WriteAt(offset, bytes);
      }
      if (step % 700 == 699) file->Flush();
    }
    EXPECT_EQ(file->Length(), model.size());
    file->Close();
    EXPECT_EQ(f.dir.Read("M.BIN"), model);
  }
}

// More small writes apart from each other than a page not read may hold:
// the page is read then, and every byte written is kept.
TEST(DosFile, ManyScatteredSmallWritesInOnePageAreAllKept) {
  FakeFixture f;
  f.dir.Write("S.BIN", std::string(4 * kWindow, '.'));
  auto file = f.OpenDos("C:\\S.BIN", OpenMode::kReadWrite);
  const uint64_t page = 2 * kWindow + 4 * 4096;
  std::string expected(4096, '.');
  for (size_t k = 0; k < 20; ++k) {
    file->WriteAt(page + k * 200, "z");
    expected[k * 200] = 'z';
  }
  EXPECT_EQ(file->ReadAt(page, 4096), expected);
  file->Close();
  EXPECT_EQ(f.dir.Read("S.BIN").substr(page, 4096), expected);
}

// A page that holds only small writes apart from each other, whose first
// write fails: all of its bytes go, the file and later reads keep the old
// ones.
TEST(DosFile, FailedWriteOfAnUnreadPageDropsAllItsRuns) {
  FakeFixture f;
  f.dir.Write("U.BIN", std::string(4 * kWindow, '.'));
  auto file = f.OpenDos("C:\\U.BIN", OpenMode::kReadWrite);
  const uint64_t page = 2 * kWindow + 8 * 4096;
  file->WriteAt(page + 10, "ab");
  file->WriteAt(page + 3000, "cd");
  f.platform.FailCall(1, failure::kDiskFull, false, CallKind::kWrite);
  EXPECT_THROW(file->Flush(), Failure);
  EXPECT_EQ(file->ReadAt(page, 4096), std::string(4096, '.'));
  file->Close();
  const std::string now = f.dir.Read("U.BIN");
  EXPECT_EQ(now.substr(page + 10, 2), "..");
  EXPECT_EQ(now.substr(page + 3000, 2), "..");  // not written after the failure
}

}  // namespace
}  // namespace tarvo
