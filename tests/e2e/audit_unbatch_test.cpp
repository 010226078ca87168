// kesta -u checked from the outside: the screen it leaves, and every byte
// of the database files it writes, on hand-made batches and on the real
// 20 Newsgroups corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/datum.h"
#include "common/le_bytes.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

int Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DayNumber(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

struct Folder {
  std::string name;
  int32_t count = 0;
  int32_t unread = 0;
  int16_t expire = 0;
  char mark = ' ';
};

std::string FolderTable(const std::vector<Folder>& folders) {
  std::string bytes;
  int number = 0;
  for (const Folder& f : folders) {
    FolderRecord r;
    r.filing_mark = f.mark;
    r.name = f.name;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", ++number);
    r.number = digits;
    r.message_count = f.count;
    r.unread_count = f.unread;
    r.expire_days = f.expire;
    bytes += r.Encode();
  }
  return bytes;
}

std::string Entry(int32_t pos, char status, const std::string& subject, int day = Today()) {
  FolderEntry e;
  e.message_pos = pos;
  e.day_number = day;
  e.status = status;
  e.subject = subject;
  return e.Encode();
}

// The first block of a message that fits in one block.
std::string OneBlockMessage(int32_t pos, int16_t ref, const std::string& text) {
  std::string block(256, ' ');
  PutLe32(&block[0], 0);
  PutLe32(&block[4], pos);
  PutLe32(&block[8], static_cast<int64_t>(text.size()));
  PutLe16(&block[12], ref);
  block.replace(14, text.size(), text);
  return block;
}

std::string Header(int32_t head, int32_t tail, int32_t bytes) {
  std::string block(256, '\0');
  PutLe32(&block[0], head);
  PutLe32(&block[4], tail);
  PutLe32(&block[8], bytes);
  return block;
}

std::string Padded(const std::string& name) { return name + std::string(50 - name.size(), ' '); }

// The transcript with the throughput figure, which depends on the clock,
// checked for its format and replaced by X.
std::string WithoutThroughputFigure(const std::string& out) {
  const std::string head = "Throughput: ", tail = " K/sec\n";
  std::string result = out;
  for (size_t at = result.find(head); at != std::string::npos; at = result.find(head, at + 1)) {
    const size_t figure = at + head.size();
    if (figure + 7 + tail.size() > result.size()) break;
    const std::string f = result.substr(figure, 7);
    bool ok = f[4] == '.' && result.compare(figure + 7, tail.size(), tail) == 0;
    for (size_t i = 0; i < 7 && ok; ++i) {
      if (i == 4) continue;
      const bool digit = f[i] >= '0' && f[i] <= '9';
      ok = i < 4 ? (digit || f[i] == ' ') : digit;
    }
    if (ok) result.replace(at, head.size() + 7 + tail.size(), "Throughput: X\n");
  }
  return result;
}

std::string CountsLine(int processed, int dup, int junk, int killed) {
  return " " + std::to_string(processed) + " Messages processed. " + std::to_string(dup) + " Duplicates. " +
         std::to_string(junk) + " Junked, " + std::to_string(killed) + " Killed  ==> " +
         std::to_string(processed - dup - junk - killed) + " NEW messages";
}

class AuditUnbatch : public ::testing::Test {
 protected:
  void SetUp() override {
    pkg.env["TARVO_DRIVE_C"] = pkg.dir();
    Configure("");
  }
  void Configure(const std::string& extra) {
    pkg.Write("TARVO.CFG", "home=C:\\NEWS\r\nhistory=10\r\nkillfile=C:\\KILL.TXT\r\n" + extra);
  }
  // Runs kesta -u on batch with a fresh database of the given folders.
  RunResult Unbatch(const std::string& batch, const std::vector<Folder>& folders) {
    for (const char* f : {"TV01.MSG", "TV01.HST", "TV01.IDS", "TV010001.FLD", "TV010002.FLD", "TV010003.FLD"}) {
      pkg.Remove(std::string("NEWS/") + f);
    }
    pkg.Write("NEWS/TV01.SYS", FolderTable(folders));
    pkg.Write("batch.txt", batch);
    return pkg.Run("kesta", {"-u", "batch.txt"});
  }
  std::vector<std::string> Subjects(const std::string& fld) {
    std::string bytes = pkg.Read("NEWS/" + fld);
    std::vector<std::string> out;
    for (size_t at = 0; at + 79 <= bytes.size(); at += 79) {
      std::string s = bytes.substr(at + 9, 70);
      s.erase(s.find_last_not_of(' ') + 1);
      out.push_back(std::string(1, bytes[at + 8]) + ":" + s);
    }
    return out;
  }
  Package pkg;
};

TEST_F(AuditUnbatch, EveryByteOfASmallRun) {
  pkg.Write("KILL.TXT", "FROM: BOB\r\n");
  const std::string a1 = "Newsgroups: a\nSubject: Re: one\nMessage-ID: <1@x>\nStatus: Rx\n\nbody\n";
  const std::string a2 = "Newsgroups: zz\nMessage-ID: <2@x>\n\n";         // junk
  const std::string a3 = "From: Bob\nNewsgroups: a\nMessage-ID: <3@x>\n\n";  // killed
  const std::string a4 = "Newsgroups: b,a\nMessage-ID: <1@x>\n\n";           // duplicate
  const std::string a5 = "Newsgroups: b , a\nSubject: two\nMessage-ID: <4@x>\n\nx\n";
  std::string batch;
  for (const std::string* a : {&a1, &a2, &a3, &a4, &a5}) batch += "#! rnews 1\n" + *a;
  RunResult r = Unbatch(batch, {{"a"}, {"b"}});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(WithoutThroughputFigure(r.out), " Unbatching from BATCH.TXT\n\nCompleted:   5\n" + CountsLine(5, 1, 1, 1) +
                                                "\n\n\nThroughput: X\n\nSorting " + Padded("b") + "  1\n");

  // The junk, killed and duplicate articles each took block 513 and gave it
  // back; the last article took it for good, so the free list is empty. The
  // batch ends with a line end: the last article has one more empty line.
  const std::string a5_stored = a5 + "\n";
  EXPECT_EQ(pkg.Read("NEWS/TV01.MSG"), Header(0, 0, 0) + OneBlockMessage(257, 1, a1) + OneBlockMessage(513, 2, a5_stored));
  EXPECT_EQ(pkg.Read("NEWS/TV01.HST"), "RU" + std::string(1022, ' '));
  EXPECT_EQ(pkg.Read("NEWS/TV010001.FLD"), Entry(257, 'R', "one") + Entry(513, 'U', "two"));
  EXPECT_EQ(pkg.Read("NEWS/TV010002.FLD"), Entry(513, 'U', "two"));
  // Unread counts grow whatever the status; the killed ID was never looked up.
  EXPECT_EQ(pkg.Read("NEWS/TV01.SYS"), FolderTable({{"a", 2, 2}, {"b", 1, 1}}));
  EXPECT_EQ(pkg.Read("NEWS/TV01.IDS"), " <1@x>\r\n <2@x>\r\n <4@x>\r\n");
  EXPECT_EQ(pkg.Read("batch.txt"), batch);
}

TEST_F(AuditUnbatch, BatchShapes) {
  struct Case {
    const char* what;
    std::string batch;
    int processed, junk;
    std::vector<std::string> subjects;  // of folder a, in thread order
  };
  const Case cases[] = {
      {"first line is not a count line", "Newsgroups: a\nSubject: lost\n\n#! rnews 9\nNewsgroups: a\nSubject: kept\n\n", 2, 1,
       {"U:kept"}},
      {"CR LF lines", "#! rnews 9\r\nNewsgroups: a\r\nSubject: crlf  \r\n\r\nbody\r\n", 1, 0, {"U:crlf"}},
      {"count line at the very end", "#! rnews 9\nNewsgroups: a\nSubject: s\n\n#! rnews 3", 2, 1, {"U:s"}},
      {"bare count line and no body", "#! rnews\nNewsgroups: a\nSubject: s1\n#! rnews\nNewsgroups: a\nSubject: s2", 2, 0,
       {"U:s1", "U:s2"}},
      {"body line that looks like a count line",
       "#! rnews 9\nNewsgroups: a\nSubject: s1\n\n#! rnews in a body\nNewsgroups: a\nSubject: s2\n\n", 2, 0,
       {"U:s1", "U:s2"}},
      {"a line of blanks ends the header",
       "#! rnews 9\nNewsgroups: a\n   \nSubject: body line\n\n", 1, 0, {"U:No Subject"}},
      {"two Newsgroups lines", "#! rnews 9\nNewsgroups: zz\nSubject: s\nNewsgroups: a\n\n", 1, 0, {"U:s"}},
      {"Newsgroups without a blank", "#! rnews 9\nNewsgroups:a\nSubject: s\n\n", 1, 1, {}},
      {"subject and status rules",
       "#! rnews 9\nNewsgroups: a\nSubject: Re: Re: two\nStatus: Kept\n\n"
       "#! rnews 9\nNewsgroups: a\nSubject: RE:close\nStatus: x\n\n"
       "#! rnews 9\nNewsgroups: a\nSubject:\nStatus: r\n\n"
       "#! rnews 9\nNewsgroups: a\nSubject: re:   \n\n"
       "#! rnews 9\nNewsgroups: a\nsubject: first\nSUBJECT: second\n\n",
       5, 0, {"K:Re: two", "U:close", "R:No Subject", "U:No Subject", "U:second"}},
  };
  for (const Case& c : cases) {
    RunResult r = Unbatch(c.batch, {{"a"}, {"b"}});
    ASSERT_EQ(r.status, 0) << c.what << r.out;
    EXPECT_NE(r.out.find(CountsLine(c.processed, 0, c.junk, 0) + "\n"), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(Subjects("TV010001.FLD"), c.subjects) << c.what;
  }
}

TEST_F(AuditUnbatch, CrLfAndLfBatchesStoreTheSameBytes) {
  const std::string lf = "#! rnews 9\nNewsgroups: a\nSubject: same\n\nline one\n\nline three\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_EQ(Unbatch(lf, {{"a"}}).status, 0);
  std::string from_lf = pkg.Read("NEWS/TV01.MSG");
  ASSERT_EQ(Unbatch(crlf, {{"a"}}).status, 0);
  EXPECT_EQ(pkg.Read("NEWS/TV01.MSG"), from_lf);
  // Only a CR that is the first of its line goes with the LF: a CR b CR LF
  // keeps both.
  ASSERT_EQ(Unbatch("#! rnews 9\nNewsgroups: a\n\na\rb\r\nc\r\n", {{"a"}}).status, 0);
  const std::string kept = "Newsgroups: a\n\na\rb\r\nc\n\n";
  EXPECT_EQ(pkg.Read("NEWS/TV01.MSG").substr(256 + 14, kept.size() + 1), kept + " ");
}

TEST_F(AuditUnbatch, LongLinesComeInPieces) {
  // A header line of 1500 characters is read as 1024 and 476; a body line of
  // 2000 as 1023 and 977. The text is stored in a chain of blocks.
  const std::string subject_line = "Subject: " + std::string(1491, 's');
  const std::string body_line = std::string(2000, 'b');
  const std::string batch = "#! rnews 9\nNewsgroups: a\n" + subject_line + "\n\n" + body_line + "\n";
  ASSERT_EQ(Unbatch(batch, {{"a"}}).status, 0);
  const std::string expected_text = "Newsgroups: a\n" + subject_line.substr(0, 1024) + "\n" + subject_line.substr(1024) +
                                    "\n\n" + body_line.substr(0, 1023) + "\n" + body_line.substr(1023) + "\n\n";
  std::string msg = pkg.Read("NEWS/TV01.MSG");
  ASSERT_GE(msg.size(), 512u);
  // Reassemble the chain of the message at 257.
  const int32_t size = GetLe32(&msg[256 + 8]);
  std::string text = msg.substr(256 + 14, 242);
  int32_t next = GetLe32(&msg[256]);
  for (int steps = 0; next != 0 && steps < 100; ++steps) {
    ASSERT_TRUE(next > 256 && (next - 1) % 256 == 0 && static_cast<size_t>(next) < msg.size());
    text += msg.substr(static_cast<size_t>(next - 1) + 4, 252);
    next = GetLe32(&msg[static_cast<size_t>(next - 1)]);
  }
  const size_t blocks = msg.size() / 256 - 1;
  EXPECT_EQ(size, static_cast<int32_t>(256 * (blocks - 1) + (expected_text.size() - 242 - 252 * (blocks - 2))));
  EXPECT_EQ(text.substr(0, expected_text.size()), expected_text);
  EXPECT_EQ(text.substr(expected_text.size()), std::string(text.size() - expected_text.size(), ' '));
  EXPECT_EQ(GetLe32(&msg[256 + 4]), static_cast<int32_t>(256 * blocks + 1));  // last
  EXPECT_EQ(Subjects("TV010001.FLD"), std::vector<std::string>{"U:" + std::string(70, 's')});
}

TEST_F(AuditUnbatch, CrossPostLimitAndClosedFolders) {
  const std::string batch = "#! rnews 9\nNewsgroups: a,b,c\nSubject: s\n\n";
  struct Case {
    const char* setting;
    size_t in_a, in_b, in_c;
  };
  for (const Case& c : {Case{"cross-post=0\r\n", 1, 0, 0}, Case{"cross-post=1\r\n", 1, 1, 0}, Case{"", 1, 1, 1}}) {
    Configure(c.setting);
    ASSERT_EQ(Unbatch(batch, {{"a"}, {"b"}, {"c"}}).status, 0);
    EXPECT_EQ(Subjects("TV010001.FLD").size(), c.in_a) << c.setting;
    EXPECT_EQ(Subjects("TV010002.FLD").size(), c.in_b) << c.setting;
    EXPECT_EQ(Subjects("TV010003.FLD").size(), c.in_c) << c.setting;
  }
  // A folder marked J takes nothing and gets no index file.
  Configure("");
  Folder closed{"a"};
  closed.mark = 'J';
  RunResult r = Unbatch("#! rnews 9\nNewsgroups: a\nSubject: s\n\n", {closed});
  EXPECT_NE(r.out.find(CountsLine(1, 0, 1, 0)), std::string::npos) << r.out;
  EXPECT_FALSE(pkg.Exists("NEWS/TV010001.FLD"));
}

TEST_F(AuditUnbatch, KillFilePatterns) {
  std::string batch;
  const char* articles[] = {
      "From: Bob Smith\nSubject: plain\n",        // 1 FROM: BOB
      "From: bobby\nSubject: plain\n",            // 2 FROM: BOB, continued name
      "From: alice\nSubject: about Bob\n",        // 3 kept: BOB later in another line
      "From: x\nSubject: make MONEY fast\n",      // 4 *MONEY*
      "From: x\nSubject: free stuff offer\n",     // 5 *FREE*OFFER
      "From: x\nSubject: offer free stuff\n",     // 6 kept: wrong order
      "From: x\nSubject: folded\n  continued\n",  // 7 kept here; the blank pattern below kills it
  };
  for (const char* a : articles) batch += std::string("#! rnews 9\nNewsgroups: a\n") + a + "\nbody\n";
  pkg.Write("KILL.TXT", "*MONEY*\r\nFROM: BOB\r\n\r\n*FREE*OFFER\r\n");
  RunResult r = Unbatch(batch, {{"a"}});
  EXPECT_NE(r.out.find(CountsLine(7, 0, 0, 4) + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(Subjects("TV010001.FLD"), (std::vector<std::string>{"U:about Bob", "U:offer free stuff", "U:folded"}));
  // A single blank kills every article with a line that begins with a blank.
  pkg.Write("KILL.TXT", " \r\n");
  r = Unbatch(batch, {{"a"}});
  EXPECT_NE(r.out.find(CountsLine(7, 0, 0, 1) + "\n"), std::string::npos) << r.out;
  // Only the first 50 non-empty lines count.
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "NOTHING" + std::to_string(i) + "\r\n\r\n";
  pkg.Write("KILL.TXT", fifty + "FROM: X\r\n");
  r = Unbatch(batch, {{"a"}});
  EXPECT_NE(r.out.find(CountsLine(7, 0, 0, 0) + "\n"), std::string::npos) << r.out;
}

TEST_F(AuditUnbatch, PendingMarksAndTheKeptRange) {
  // history=3: the three newest IDs are written back, with the pending ones
  // that fell out of that range first; a pending ID that arrives is filed and
  // loses its mark, a line with another mark is skipped.
  Configure("history=3\r\n");
  pkg.Write("NEWS/TV01.IDS", " <old1>\r\nG<pend>\r\n <old2>\r\nX<skip>\r\n\r\nG<pend2>\r\n <a>\r\n");
  std::string batch;
  for (const char* id : {"<pend>", "<skip>", "<a>", "<new>", "<pend>"}) {
    batch += std::string("#! rnews 9\nNewsgroups: a\nMessage-ID: ") + id + "\n\n";
  }
  pkg.Write("NEWS/TV01.SYS", FolderTable({{"a"}}));
  pkg.Write("batch.txt", batch);
  RunResult r = pkg.Run("kesta", {"-u", "batch.txt"});
  EXPECT_NE(r.out.find(CountsLine(5, 2, 0, 0) + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(pkg.Read("NEWS/TV01.IDS"), "G<pend2>\r\n <a>\r\n <skip>\r\n <new>\r\n");
}

TEST_F(AuditUnbatch, TraysAreAddedAndSaved) {
  // The tray folders join the table in name order with the next numbers and
  // no expiry; a tray of blanks adds nothing.
  Configure("in-tray=mail.in\r\nout-tray=   \r\n");
  RunResult r = Unbatch("#! rnews 9\nNewsgroups: mail.in\nSubject: s\n\n", {{"zzz"}});
  ASSERT_EQ(r.status, 0) << r.out;
  FolderRecord tray;
  tray.name = "mail.in";
  tray.number = "0002";
  tray.message_count = 1;
  tray.unread_count = 1;
  tray.expire_days = -1;
  EXPECT_EQ(pkg.Read("NEWS/TV01.SYS"), tray.Encode() + FolderTable({{"zzz"}}));
  EXPECT_EQ(Subjects("TV010002.FLD"), std::vector<std::string>{"U:s"});
}

TEST_F(AuditUnbatch, EmptyMissingAndDeletedBatches) {
  pkg.Write("NEWS/TV01.SYS", FolderTable({{"a"}}));
  for (const char* option : {"-u", "-ud"}) {
    pkg.Write("EMPTY.TXT", "");
    RunResult r = pkg.Run("kesta", {option, "empty.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " Unbatching from EMPTY.TXT\n");
    EXPECT_EQ(pkg.Exists("EMPTY.TXT"), std::string(option) == "-u");
    r = pkg.Run("kesta", {option, "none.txt"});
    EXPECT_EQ(r.out, " Unbatching from NONE.TXT\n");
    EXPECT_EQ(pkg.Exists("NONE.TXT"), std::string(option) == "-u");  // created empty, then deleted by -ud
    pkg.Remove("NONE.TXT");
  }
  EXPECT_FALSE(pkg.Exists("NEWS/TV01.MSG"));  // nothing to file: the database is not touched
}

// The article texts of a batch as the unbatcher reads them (lines cut at
// LF, a CR right before the LF dropped when it is the line's first CR,
// trailing blanks removed, header lines of at most 1024 and body lines of
// at most 1023 characters), keyed by Message-ID.
std::map<std::string, std::string> ArticleTexts(const std::string& batch, size_t* articles) {
  size_t at = 0;
  bool exhausted = false;
  auto next_line = [&](size_t limit, std::string* line) {
    if (exhausted) return false;
    size_t lf = batch.find('\n', at);
    size_t end = lf == std::string::npos ? batch.size() : lf;
    if (end - at > limit) {
      *line = batch.substr(at, limit);
      at += limit;
    } else if (lf != std::string::npos) {
      *line = batch.substr(at, lf - at);
      size_t cr = line->find('\r');
      if (cr != std::string::npos && cr + 1 == line->size()) line->pop_back();
      at = lf + 1;
    } else {
      *line = batch.substr(at);
      at = batch.size();
      exhausted = true;
    }
    line->erase(line->find_last_not_of(' ') + 1);
    return true;
  };
  auto count_line = [](const std::string& line) { return (line + std::string(12, ' ')).compare(0, 9, "#! rnews ") == 0; };
  std::map<std::string, std::string> texts;
  *articles = 0;
  std::string line;
  bool more = next_line(1024, &line);
  while (more) {
    ++*articles;
    std::string text, id;
    bool body = true;
    while ((more = next_line(1024, &line)) && !count_line(line)) {
      std::string upper = line;
      for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      if (upper.compare(0, 12, "MESSAGE-ID: ") == 0) id = line.substr(12);
      text += line + "\n";
      if (line.empty()) break;
    }
    if (!more || count_line(line)) body = false;
    if (body) {
      while ((more = next_line(1023, &line)) && !count_line(line)) text += line + "\n";
    }
    if (!id.empty()) texts[id] = text;
  }
  return texts;
}

std::string HeaderId(const std::string& text) {
  std::string id;
  for (size_t at = 0; at < text.size();) {
    size_t lf = text.find('\n', at);
    std::string line = text.substr(at, lf - at);
    if (line.empty()) break;
    std::string upper = line;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (upper.compare(0, 12, "MESSAGE-ID: ") == 0) id = line.substr(12);
    at = lf + 1;
  }
  return id;
}

TEST(AuditUnbatchCorpus, EveryEntryPointsAtItsArticle) {
  const std::string corpus = SharedData("usenet/20news-unique.rnews.xz");
  if (corpus.empty()) GTEST_SKIP() << "shared data absent";
  Package pkg;
  pkg.env["TARVO_DRIVE_C"] = pkg.dir();
  pkg.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\\r\nhistory=30000\r\n");
  const std::vector<std::string> groups = {
      "alt.atheism", "comp.graphics", "comp.os.ms-windows.misc", "comp.sys.ibm.pc.hardware", "comp.sys.mac.hardware",
      "comp.windows.x", "misc.forsale", "rec.autos", "rec.motorcycles", "rec.sport.baseball", "rec.sport.hockey",
      "sci.crypt", "sci.electronics", "sci.med", "sci.space", "soc.religion.christian", "talk.politics.guns",
      "talk.politics.mideast", "talk.politics.misc", "talk.religion.misc"};
  std::vector<Folder> folders;
  for (const auto& g : groups) folders.push_back({g});
  pkg.Write("NEWS/TV01.SYS", FolderTable(folders));
  ASSERT_EQ(std::system(("xz -dc '" + corpus + "' > '" + pkg.Path("batch.txt") + "'").c_str()), 0);
  RunResult r = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  size_t articles = 0;
  const std::map<std::string, std::string> texts = ArticleTexts(pkg.Read("batch.txt"), &articles);
  ASSERT_EQ(articles, 19466u);
  const std::string msg = pkg.Read("NEWS/TV01.MSG");
  const std::string hst = pkg.Read("NEWS/TV01.HST");
  ASSERT_EQ(msg.size() % 256, 0u);
  const size_t blocks = msg.size() / 256;
  std::vector<int> owner(blocks + 1, 0);  // 1 message, 2 free

  std::map<int32_t, int> references;
  std::map<int32_t, char> status;
  const std::string table = pkg.Read("NEWS/TV01.SYS");
  ASSERT_EQ(table.size(), 66 * groups.size());
  size_t entries = 0;
  for (size_t f = 0; f < groups.size(); ++f) {
    FolderRecord rec = FolderRecord::DecodeFrom(&table[66 * f]);
    const std::string fld = pkg.Read("NEWS/TV01" + rec.number + ".FLD");
    ASSERT_EQ(fld.size() % 79, 0u);
    EXPECT_EQ(rec.message_count, static_cast<int32_t>(fld.size() / 79)) << rec.name;
    EXPECT_EQ(rec.unread_count, rec.message_count) << rec.name;
    std::set<std::string> closed_subjects;  // thread order: a subject's entries stand together
    std::string previous;
    for (size_t at = 0; at < fld.size(); at += 79) {
      FolderEntry e = FolderEntry::DecodeFrom(&fld[at]);
      ++references[e.message_pos];
      status[e.message_pos] = e.status;
      if (e.subject != previous) {
        EXPECT_TRUE(closed_subjects.insert(previous).second || previous.empty()) << rec.name << ": " << previous;
        EXPECT_EQ(closed_subjects.count(e.subject), 0u) << rec.name << ": " << e.subject;
        previous = e.subject;
      }
      ++entries;
    }
  }
  size_t matched = 0;
  for (const auto& [pos, refs] : references) {
    ASSERT_TRUE(pos > 256 && (pos - 1) % 256 == 0 && static_cast<size_t>(pos) < msg.size()) << pos;
    const char* head = &msg[static_cast<size_t>(pos - 1)];
    EXPECT_EQ(GetLe16(head + 12), refs) << pos;
    const int32_t size = GetLe32(head + 8);
    std::string text(head + 14, 242);
    int32_t block = pos, next = GetLe32(head);
    owner[static_cast<size_t>(pos - 1) / 256 + 1] = 1;
    for (size_t steps = 0; next != 0; ++steps) {
      ASSERT_LT(steps, blocks);
      ASSERT_TRUE(next > 256 && (next - 1) % 256 == 0 && static_cast<size_t>(next) < msg.size()) << next;
      ASSERT_EQ(owner[static_cast<size_t>(next - 1) / 256 + 1], 0) << "block in two chains: " << next;
      owner[static_cast<size_t>(next - 1) / 256 + 1] = 1;
      text.append(&msg[static_cast<size_t>(next - 1) + 4], 252);
      block = next;
      next = GetLe32(&msg[static_cast<size_t>(next - 1)]);
    }
    EXPECT_EQ(GetLe32(head + 4), block) << pos;
    const size_t chain = (text.size() - 242) / 252 + 1;
    const size_t length = chain == 1 ? static_cast<size_t>(size)
                                     : 242 + 252 * (chain - 2) + static_cast<size_t>(size - 256 * static_cast<int32_t>(chain - 1));
    ASSERT_LE(length, text.size()) << pos;
    EXPECT_EQ(text.find_first_not_of(' ', length), std::string::npos) << "blank padding of " << pos;
    text.resize(length);
    const std::string id = HeaderId(text);
    auto it = texts.find(id);
    if (it != texts.end()) {
      EXPECT_EQ(text, it->second) << id;
      ++matched;
    }
    // The history byte of a message's first block is its status.
    const size_t index = static_cast<size_t>(pos) / 256 - 1;
    ASSERT_LT(index, hst.size());
    EXPECT_EQ(hst[index], status[pos]) << pos;
  }
  // 19466 articles: one is junk (none of its groups has a folder), two carry
  // no Message-ID line in their header.
  EXPECT_EQ(references.size(), 19465u);
  EXPECT_EQ(matched, 19463u);
  EXPECT_GT(entries, references.size());  // cross-posts share one text
  // Every other history byte is a blank.
  size_t marks = 0;
  for (char c : hst) marks += c != ' ';
  EXPECT_EQ(marks, references.size());
  EXPECT_EQ(hst.size() % 1024, 0u);
  // The free list: a chain of blocks no message holds, ending at freeTail.
  int32_t head = GetLe32(&msg[0]), tail = GetLe32(&msg[4]), last = 0;
  for (size_t steps = 0; head != 0; ++steps) {
    ASSERT_LT(steps, blocks);
    ASSERT_TRUE(head > 256 && (head - 1) % 256 == 0 && static_cast<size_t>(head) < msg.size()) << head;
    ASSERT_EQ(owner[static_cast<size_t>(head - 1) / 256 + 1], 0) << head;
    owner[static_cast<size_t>(head - 1) / 256 + 1] = 2;
    last = head;
    head = GetLe32(&msg[static_cast<size_t>(head - 1)]);
  }
  EXPECT_EQ(tail, last);
  for (size_t b = 2; b <= blocks; ++b) EXPECT_NE(owner[b], 0) << "block " << b << " neither used nor free";
  // Every ID, cut to 50 characters, is written back after a blank mark.
  const std::string ids = pkg.Read("NEWS/TV01.IDS");
  size_t lines = 0;
  for (size_t at = 0; (at = ids.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 19464u);
  for (const auto& [id, text] : texts) {
    std::string cut = id.substr(0, 50);
    cut.erase(cut.find_last_not_of(' ') + 1);
    EXPECT_NE(ids.find(" " + cut + "\r\n"), std::string::npos) << id;
  }
}

}  // namespace
}  // namespace tarvo::e2e
