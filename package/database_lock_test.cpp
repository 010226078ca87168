#include "package/database_lock.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "common/program.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace tarvo {
namespace {

// Two programs on the same scratch directory, as two processes would be:
// flock locks belong to the open directory, so they conflict in one
// process as well.
struct TwoPrograms {
  ScratchDir dir;
  FakePlatform first{dir.path()};
  FakePlatform second{dir.path()};
  Program one{first};
  Program two{second};
  Settings settings;
  TwoPrograms() {
    dir.Write("NEWS/KEEP", "");
    settings.database_dir = "C:\\NEWS\\";
    second.SetLockWait(0.2);
  }
};

TEST(DatabaseLockTest, SecondWriterGivesUpWithExitOne) {
  TwoPrograms t;
  LockDatabase(t.one, t.settings);
  LockDatabase(t.one, t.settings);  // the holder may ask again
  try {
    LockDatabase(t.two, t.settings);
    FAIL() << "the second writer got the lock";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, kExitFailure);
  }
  EXPECT_EQ(t.second.Transcript(),
            "Waiting for another program using C:\\NEWS\\\n"
            "The database C:\\NEWS\\ is in use by another program; try again later.\n");
}

TEST(DatabaseLockTest, LockIsFreeAgainWhenTheHolderEnds) {
  TwoPrograms t;
  {
    FakePlatform gone(t.dir.path());
    Program holder(gone);
    LockDatabase(holder, t.settings);
  }
  EXPECT_NO_THROW(LockDatabase(t.two, t.settings));
}

TEST(DatabaseLockTest, MissingDirectoryIsLeftToTheOperation) {
  TwoPrograms t;
  t.settings.database_dir = "C:\\ELSEWHERE\\";
  EXPECT_NO_THROW(LockDatabase(t.one, t.settings));
  EXPECT_NO_THROW(LockDatabase(t.two, t.settings));
  EXPECT_EQ(t.second.Transcript(), "");
}

}  // namespace
}  // namespace tarvo
