// KestaMain on the fake platform: start-up order, the dispatch, the
// deletion test and the error handler around the whole run.
#include "kesta/kesta_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "package/package_test_fixture.h"
#include "kesta/usage_text.h"

namespace tarvo {
namespace {

std::string UsageTranscript() {
  std::string out;
  for (std::string_view line : kKestaUsageLines) {
    std::string_view row = line;
    while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
    out += std::string(row) + "\n";
  }
  return out;
}

class KestaMainTest : public ::testing::Test, public PackageFixture {
 protected:
  void SetUp() override {
    dir.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\\r\nhistory=1000\r\n");
    dir.Write("NEWS/KEEP", "");
  }
  int Run(const std::vector<std::string>& args) { return KestaMain(platform, args); }
};

TEST_F(KestaMainTest, NoArgumentsGiveTheUsageText) {
  EXPECT_EQ(Run({}), kExitUsage);
  EXPECT_EQ(platform.Transcript(), UsageTranscript());
}

TEST_F(KestaMainTest, ConfigurationComesFirst) {
  PackageFixture bare;  // no TARVO.CFG at all
  EXPECT_EQ(KestaMain(bare.platform, {}), kExitFailure);
  EXPECT_EQ(bare.platform.Transcript(), "Unable to open C:\\TARVO.CFG\n");
  PackageFixture other;
  EXPECT_EQ(KestaMain(other.platform, {"-u", "b", "S=NOWHERE"}), kExitFailure);
  EXPECT_EQ(other.platform.Transcript(), "Unable to open C:\\TARVO.CFG\n");
  EXPECT_FALSE(other.dir.Exists("TARVO.SYS"));
}

TEST_F(KestaMainTest, UnknownOptionsGiveTheUsageText) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-sorted"}, {"sort"}, {"-u"}, {"-ud", "S=HOME"}, {"-eu"}, {"S=HOME"}, {"-"}, {"--sort"}}) {
    PackageFixture f;
    f.dir.Write("TARVO.CFG", "");
    EXPECT_EQ(KestaMain(f.platform, args), kExitUsage) << args[0];
    EXPECT_EQ(f.platform.Transcript(), UsageTranscript()) << args[0];
    // The systems file is not looked at before the usage text.
    EXPECT_FALSE(f.dir.Exists("TARVO.SYS")) << args[0];
  }
}

TEST_F(KestaMainTest, UnknownSystemIsRefused) {
  EXPECT_EQ(Run({"-sort", "S=nowhere"}), kExitFailure);
  EXPECT_EQ(platform.Transcript(), "TVE: NO systems are yet defined. Therefore NOWHERE is invalid.\n");
  EXPECT_EQ(dir.Read("TARVO.SYS"), "");
}

TEST_F(KestaMainTest, OperationsNotInThisVersionSaySo) {
  WriteSystems({{"03", "HOME", "Home"}});
  struct Case {
    std::vector<std::string> args;
    const char* transcript;
  };
  const Case cases[] = {
      // Every other option checks the name first.
      {{"-e", "S=NOWHERE"}, "TVE: NOWHERE is invalid.\n"},
  };
  for (const Case& c : cases) {
    PackageFixture f;
    f.dir.Write("TARVO.CFG", "");
    f.dir.Write("TARVO.SYS", SystemRecord{"03", "HOME", "Home"}.Encode());
    EXPECT_EQ(KestaMain(f.platform, c.args), kExitFailure) << c.args[0];
    EXPECT_EQ(f.platform.Transcript(), c.transcript) << c.args[0];
  }
}

// Export never looks up the system: system 01 is exported whatever S= says,
// to EXPORT.TXT for -x, EXPORT.RD and EXPORT.URD for -xo; a refused space
// check ends with status 1 and leaves the old export.
TEST_F(KestaMainTest, ExportWritesSystem01WhateverTheSystemName) {
  FolderRecord folder;
  folder.name = "alt.test";
  folder.number = "0001";
  dir.Write("NEWS/TV01.SYS", folder.Encode());
  std::string msg(256, '\0');
  std::string block(14, '\0');
  block[4] = 1, block[5] = 1;  // last = 257
  block[8] = 3;                // size = 3
  block[12] = 1;               // refCount = 1
  msg += block + "hi\n" + std::string(239, ' ');
  dir.Write("NEWS/TV01.MSG", msg);
  FolderEntry entry;
  entry.message_pos = 257;
  entry.status = 'U';
  entry.subject = "s";
  dir.Write("NEWS/TV010001.FLD", entry.Encode());

  EXPECT_EQ(Run({"-x", "S=NOWHERE"}), kExitOk);
  EXPECT_EQ(platform.Transcript().find("NOWHERE"), std::string::npos);
  EXPECT_FALSE(dir.Exists("TARVO.SYS"));
  EXPECT_EQ(dir.Read("EXPORT.TXT"), "#! rnews 018\nStatus: Unread\nhi\n");

  PackageFixture split;
  split.dir.Write("TARVO.CFG", "home=C:\\NEWS\r\n");
  for (const char* name : {"NEWS/TV01.SYS", "NEWS/TV01.MSG", "NEWS/TV010001.FLD"}) split.dir.Write(name, dir.Read(name));
  EXPECT_EQ(KestaMain(split.platform, {"S=NOWHERE", "-xo"}), kExitOk);
  EXPECT_EQ(split.dir.Read("EXPORT.URD"), "#! rnews 018\nStatus: Unread\nhi\n");
  EXPECT_EQ(split.dir.Read("EXPORT.RD"), "");

  platform.SetFreeSpace(0);
  EXPECT_EQ(Run({"-x"}), kExitFailure);
  EXPECT_EQ(dir.Read("EXPORT.TXT"), "#! rnews 018\nStatus: Unread\nhi\n");
}

TEST_F(KestaMainTest, SecondWriterWaitsThenGivesUp) {
  FakePlatform other(dir.path());
  Program holder(other);
  ASSERT_EQ(other.LockDirectory("C:\\NEWS\\", 0), 0);
  platform.SetLockWait(0.1);
  EXPECT_EQ(Run({"-sort"}), kExitFailure);
  EXPECT_EQ(platform.Transcript(),
            "Waiting for another program using C:\\NEWS\\\n"
            "The database C:\\NEWS\\ is in use by another program; try again later.\n");
  EXPECT_FALSE(dir.Exists("NEWS/TV01.SYS"));  // nothing touched
}

TEST_F(KestaMainTest, ErrorHandlerCoversTheStartUp) {
  // The first open is TARVO.CFG's.
  platform.FailCall(1, failure::kDiskFull, false, CallKind::kOpen);
  EXPECT_EQ(Run({"-sort"}), kExitFailure);
  EXPECT_EQ(platform.Transcript(),
            "Warning - disk is now full. Please run a -e to validate the database.\n");
  PackageFixture f;
  f.dir.Write("TARVO.CFG", "");
  f.platform.FailCall(1, failure::kFileNotFound, false, CallKind::kOpen);
  EXPECT_EQ(KestaMain(f.platform, {"-sort"}), kExitFailure);
  EXPECT_EQ(f.platform.Transcript(),
            "Error  53\nFile not found: C:\\TARVO.CFG (" + f.dir.path() + "/TARVO.CFG)\n");
}

// A folder table file of the given names, numbered 0001 on.
std::string FolderTableBytes(const std::vector<std::string>& names) {
  std::string bytes;
  int number = 0;
  for (const std::string& name : names) {
    FolderRecord record;
    record.name = name;
    record.number = "000" + std::to_string(++number);
    bytes += record.Encode();
  }
  return bytes;
}

std::string Entries(const std::vector<std::string>& subjects) {
  std::string bytes;
  int32_t pos = 1;
  for (const std::string& subject : subjects) {
    FolderEntry entry;
    entry.message_pos = pos;
    pos += 256;
    entry.day_number = 16000;
    entry.subject = subject;
    bytes += entry.Encode();
  }
  return bytes;
}

TEST_F(KestaMainTest, FailureReportNamesTheFileAndItsHostPath) {
  dir.Write("NEWS/TV01.SYS", FolderTableBytes({"misc.test"}));
  const std::string article = "Path: x\nNewsgroups: misc.test\nSubject: s\nMessage-ID: <1@x>\n\nbody\n";
  dir.Write("B.TXT", "#! rnews " + std::to_string(article.size()) + "\n" + article);
  // Every write refused, as on a database without write permission.
  platform.FailCall(1, failure::kPermissionDenied, true, CallKind::kWrite);
  EXPECT_EQ(Run({"-u", "b.txt"}), kExitFailure);
  // The report names the file of the refused write as the program has it,
  // then its host path.
  const std::string out = platform.Transcript();
  const size_t report = out.find("Error  70\nPermission denied: C:\\NEWS\\TV01.");
  ASSERT_NE(report, std::string::npos) << out;
  const size_t name = report + std::string("Error  70\nPermission denied: C:\\NEWS\\").size();
  const std::string file = out.substr(name, 8);  // TV01.xxx
  EXPECT_EQ(out.substr(name, out.find('\n', name) - name), file + " (" + dir.path() + "/NEWS/" + file + ")");
  EXPECT_EQ(platform.hints(), "");
}

TEST_F(KestaMainTest, SortSortsEveryFolder) {
  WriteSystems({{"02", "HOME", ""}});
  dir.Write("NEWS/TV02.SYS", FolderTableBytes({"alt.one", "alt.two"}));
  dir.Write("NEWS/TV020001.FLD", Entries({"b", "a", "b"}));
  dir.Write("NEWS/TV020002.FLD", Entries({"x"}));
  EXPECT_EQ(Run({"-Sort", "S=home"}), kExitOk);
  std::string sorted = Entries({"b", "a", "b"});
  // Groups in the order of their first entry: b, b, a.
  std::string expected = sorted.substr(0, 79) + sorted.substr(158, 79) + sorted.substr(79, 79);
  EXPECT_EQ(dir.Read("NEWS/TV020001.FLD"), expected);
  EXPECT_EQ(dir.Read("NEWS/TV020002.FLD"), Entries({"x"}));
  const std::string transcript = platform.Transcript();
  EXPECT_EQ(transcript.rfind("alt.one", 0), 0u) << transcript;  // cleared screen, row 1
  EXPECT_NE(transcript.find("\nalt.two"), std::string::npos) << transcript;
  // The folder table is not written back by the sort.
  EXPECT_EQ(dir.Read("NEWS/TV02.SYS"), FolderTableBytes({"alt.one", "alt.two"}));
}

TEST_F(KestaMainTest, SortSkipsDamagedFolderNumbers) {
  FolderRecord damaged;
  damaged.name = "alt.bad";
  damaged.number = "\\..\\";
  dir.Write("NEWS/TV01.SYS", damaged.Encode());
  dir.Write("NEWS/.FLD", Entries({"b", "a", "b"}));
  EXPECT_EQ(Run({"-sort"}), kExitOk);
  EXPECT_EQ(dir.Read("NEWS/.FLD"), Entries({"b", "a", "b"}));
  EXPECT_NE(platform.Transcript().find("alt.bad"), std::string::npos);
  EXPECT_NE(platform.Transcript().find("skipped: bad folder number"), std::string::npos);
}

std::string Batch(const std::string& group, const std::string& id) {
  const std::string text = "From: a@example.org\nNewsgroups: " + group + "\nSubject: hello\nMessage-ID: " +
                           id + "\n\nbody\n";
  return "#! rnews " + std::to_string(text.size()) + "\n" + text;
}

TEST_F(KestaMainTest, DeletionAfterUnbatching) {
  dir.Write("NEWS/TV01.SYS", FolderTableBytes({"alt.test"}));
  dir.Write("batch.txt", Batch("alt.test", "<1@x>"));
  EXPECT_EQ(Run({"-u", "batch.txt"}), kExitOk) << platform.Transcript();
  EXPECT_TRUE(dir.Exists("batch.txt"));
  EXPECT_EQ(dir.Read("NEWS/TV010001.FLD").size(), 79u);

  PackageFixture f;
  f.dir.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\\r\n");
  f.dir.Write("NEWS/TV01.SYS", FolderTableBytes({"alt.test"}));
  f.dir.Write("batch.txt", Batch("alt.test", "<2@x>"));
  // The file word typed the Linux way, in any case.
  EXPECT_EQ(KestaMain(f.platform, {"-ud", f.dir / "BATCH.txt"}), kExitOk) << f.platform.Transcript();
  EXPECT_FALSE(f.dir.Exists("batch.txt"));
  EXPECT_EQ(f.dir.Read("NEWS/TV010001.FLD").size(), 79u);
}

TEST_F(KestaMainTest, RefusedSpaceCheckKeepsTheBatch) {
  dir.Write("NEWS/TV01.SYS", FolderTableBytes({"alt.test"}));
  dir.Write("batch.txt", Batch("alt.test", "<1@x>"));
  platform.SetFreeSpace(0);
  EXPECT_EQ(Run({"-ud", "batch.txt"}), kExitFailure);
  EXPECT_TRUE(dir.Exists("batch.txt"));
}

// -C checks the selected system's database and ends with status 0; a
// message file that cannot be opened reaches the error handler.
TEST_F(KestaMainTest, HealthCheckRepairsTheSelectedSystem) {
  WriteSystems({{"03", "HOME", "Home"}});
  FolderRecord folder;
  folder.name = "alt.test";
  folder.number = "0001";
  dir.Write("NEWS/TV03.SYS", folder.Encode());
  FolderEntry entry;
  entry.message_pos = 513;  // beyond the file's only block
  entry.status = 'U';
  entry.day_number = 16000;
  entry.subject = "lost";
  dir.Write("NEWS/TV030001.FLD", entry.Encode());
  dir.Write("NEWS/TV03.MSG", std::string(256, '\0'));
  EXPECT_EQ(Run({"-c", "S=home"}), kExitOk);
  const std::string transcript = platform.Transcript();
  EXPECT_NE(transcript.find("alt.test" + std::string(33, ' ') + " 1  corrupt\n"), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("Tidying up internal free space of 0K, 0K in use.\n"), std::string::npos)
      << transcript;
  EXPECT_EQ(dir.Read("NEWS/TV030001.FLD")[8], 'Z');
  EXPECT_FALSE(dir.Exists("NEWS/TV01.MSG"));
}

// An entry marked deleted, pointing at nothing in the message file.
std::string DeletedEntry() {
  FolderEntry entry;
  entry.message_pos = 0;
  entry.day_number = 16000;
  entry.status = 'D';
  entry.subject = "gone";
  return entry.Encode();
}

// -E expires the selected system and ends with status 0, also when a
// folder is skipped for lack of space.
TEST_F(KestaMainTest, ExpireExpiresTheSelectedSystem) {
  WriteSystems({{"03", "HOME", "Home"}});
  dir.Write("NEWS/TV03.SYS", FolderTableBytes({"alt.test"}));
  dir.Write("NEWS/TV030001.FLD", DeletedEntry());
  EXPECT_EQ(Run({"-E", "S=home"}), kExitOk);
  EXPECT_EQ(platform.Transcript(), "alt.test" + std::string(42, ' ') + " 1  deleted\n");
  EXPECT_EQ(dir.Read("NEWS/TV030001.FLD"), "");
  EXPECT_FALSE(dir.Exists("NEWS/TV01.SYS"));

  dir.Write("NEWS/TV030001.FLD", DeletedEntry());
  platform.SetFreeSpace(0);
  EXPECT_EQ(Run({"-e", "S=home"}), kExitOk);
  EXPECT_EQ(dir.Read("NEWS/TV030001.FLD"), DeletedEntry());
}

// -EU and -EUD expire and then unbatch into the same system; the batch goes
// after -EUD only when the unbatching went through it.
TEST_F(KestaMainTest, ExpireThenUnbatch) {
  for (const char* option : {"-eu", "-EUD"}) {
    SCOPED_TRACE(option);
    PackageFixture f;
    f.dir.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\\r\n");
    f.dir.Write("TARVO.SYS", SystemRecord{"03", "HOME", "Home"}.Encode());
    f.dir.Write("NEWS/TV03.SYS", FolderTableBytes({"alt.test"}));
    f.dir.Write("NEWS/TV030001.FLD", DeletedEntry());
    f.dir.Write("batch.txt", Batch("alt.test", "<1@x>"));
    EXPECT_EQ(KestaMain(f.platform, {"S=HOME", option, "batch.txt"}), kExitOk) << f.platform.Transcript();
    const std::string fld = f.dir.Read("NEWS/TV030001.FLD");
    ASSERT_EQ(fld.size(), 79u);  // the deleted entry went, the article came
    EXPECT_EQ(fld[8], 'U');
    EXPECT_EQ(f.dir.Exists("batch.txt"), std::string(option) == "-eu");
  }
  // A refused space check: the folders are left, the batch stays.
  dir.Write("NEWS/TV01.SYS", FolderTableBytes({"alt.test"}));
  dir.Write("NEWS/TV010001.FLD", DeletedEntry());
  dir.Write("batch.txt", Batch("alt.test", "<1@x>"));
  platform.SetFreeSpace(0);
  EXPECT_EQ(Run({"-eud", "batch.txt"}), kExitFailure);
  EXPECT_TRUE(dir.Exists("batch.txt"));
  EXPECT_EQ(dir.Read("NEWS/TV010001.FLD"), DeletedEntry());
}

// -NNTP adds the folders of the nntp file to the selected system.
TEST_F(KestaMainTest, NntpAddsFoldersToTheSelectedSystem) {
  WriteSystems({{"03", "HOME", "Home"}});
  dir.Write("TARVO.CFG", "home=C:\\NEWS\r\nnntpfile=C:\\GROUPS.LST\r\nexpire=9\r\n");
  dir.Write("GROUPS.LST", "240601 120000\r\nx\r\nalt.new\r\n");
  EXPECT_EQ(Run({"-nntp", "S=home"}), kExitOk);
  EXPECT_NE(platform.Transcript().find("alt.new" + std::string(33, ' ') + " added (<9)\n"), std::string::npos)
      << platform.Transcript();
  const std::string sys = dir.Read("NEWS/TV03.SYS");
  ASSERT_EQ(sys.size(), FolderRecord::kSize);
  EXPECT_EQ(FolderRecord::DecodeFrom(sys.data()).expire_days, 9);
}

}  // namespace
}  // namespace tarvo
