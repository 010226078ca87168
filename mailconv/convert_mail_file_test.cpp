#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "mailconv/convert_mail.h"
#include "mailconv/mail_test_support.h"

namespace tarvo {
namespace {

using mail_test::ArticleBytes;
using mail_test::BatchBytes;
using mail_test::MailFixture;
using mail_test::MailText;
using mail_test::ParseBatch;
using Articles = std::vector<std::vector<std::string>>;

const std::string kSep = "\x01\x01\x01\x01";

class ConvertMail : public ::testing::Test {
 protected:
  // Converts content (as C:\MAIL.TXT) for group into C:\BATCH.TXT.
  void Convert(const std::string& content, const std::string& group = "g", const std::string& flag = "") {
    f_.dir.Write("mail.txt", content);
    ConvertMailFile(f_.program, group, "C:\\MAIL.TXT", "C:\\BATCH.TXT", flag);
  }
  std::string Batch() const { return f_.dir.Read("BATCH.TXT"); }

  MailFixture f_;
};

TEST_F(ConvertMail, Layouts) {
  struct Case {
    const char* name;
    std::string mail;
    Articles articles;
  } cases[] = {
      {"two mailbox messages",
       MailText({"From alice@example.org Mon Jan  2 10:00:00 1995", "Received: from a by b", "Subject: one", "",
        "first body", "From bob@example.org Mon Jan  2 11:00:00 1995", "Received: from c by d", "Subject: two",
        "", "second body"}),
       {{"From alice@example.org Mon Jan  2 10:00:00 1995", "Received: from a by b", "Subject: one",
         "Newsgroups: g", "", "", "first body"},
        {"From bob@example.org Mon Jan  2 11:00:00 1995", "Received: from c by d", "Subject: two",
         "Newsgroups: g", "", "", "second body", ""}}},
      {"From in a body without Received stays; Path opens a message",
       MailText({"From a Tue", "Received: r", "", "Hi,", "From the desk of Bob:", "Regards", "Received: late",
                 "From b Wed", "Path: news!b", "", "two"}),
       {{"From a Tue", "Received: r", "Newsgroups: g", "", "", "Hi,", "From the desk of Bob:", "Regards",
         "Received: late"},
        {"From b Wed", "Path: news!b", "Newsgroups: g", "", "", "two", ""}}},
      {"Newsgroups merged with the group, or added",
       MailText({"From a", "Received: r", "Newsgroups: a.b", "Subject: s", "", "x", "From b", "Received: r", "Subject: t",
        "", "y"}),
       {{"From a", "Received: r", "Newsgroups: g,a.b", "Subject: s", "", "", "x"},
        {"From b", "Received: r", "Subject: t", "Newsgroups: g", "", "", "y", ""}}},
      {"a second Newsgroups line carries the text built by the first",
       MailText({"From a", "Received: r", "Newsgroups: a.b", "Newsgroups: c.d", "", "x"}),
       {{"From a", "Received: r", "Newsgroups: g,a.b", "Newsgroups: g,a.bg,c.d", "", "", "x", ""}}},
      {"separator layout, final separator",
       MailText({kSep, "From: a@x", "Subject: one", "", "body one", kSep, "From: b@x", "Subject: two", "", "body two", kSep,
        "From: c@x", "Subject: three", "", "body three", kSep}),
       {{"From CPPNEWS ", "Received: By Tarvo ", "From: a@x", "Subject: one", "Newsgroups: g", "", "",
         "body one"},
        {"From CPPNEWS ", "Received: By Tarvo ", "From: b@x", "Subject: two", "Newsgroups: g", "", "",
         "body two"},
        {"From CPPNEWS ", "Received: By Tarvo ", "From: c@x", "Subject: three", "Newsgroups: g", "", "",
         "body three", "", ""}}},
      {"no From line at all: one article, unchanged",
       MailText({"Just a note", "Newsgroups: x.y", "", "second"}),
       {{"Just a note", "Newsgroups: x.y", "", "second", "", "", ""}}},
      {"lines before the first From line belong to the first article",
       MailText({"junk", "", "From a", "Received: r", "", "b"}),
       {{"junk", "", "From a", "Received: r", "Newsgroups: g", "", "", "b", ""}}},
      {"header ended by the end of the file",
       "From a\nReceived: r\nSubject: s",
       {{"From a", "Received: r", "Subject: s", "Newsgroups: g", "", ""}}},
      {"a boundary inside a header block is no boundary",
       MailText({"From a", "From b", "Received: r", "", "x"}),
       {{"From a", "From b", "Received: r", "Newsgroups: g", "", "", "x", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f_.dir.Write("BATCH.TXT", "");
    Convert(c.mail);
    EXPECT_EQ(Batch(), BatchBytes(c.articles));
  }
}

TEST_F(ConvertMail, ManyNewsgroupsLinesStayBounded) {
  std::vector<std::string> lines = {"From a", "Received: r"};
  for (int i = 0; i < 5000; ++i) lines.push_back("Newsgroups: some.group.name");
  lines.push_back("");
  Convert(MailText(lines));
  const std::string batch = Batch();
  EXPECT_LT(batch.size(), 5000u * 1200u);
  EXPECT_NE(batch.find("\r\nNewsgroups: g,some.group.name\r\n"), std::string::npos);
}

TEST_F(ConvertMail, CountFillsAllTenDigitsAndProgressLine) {
  Convert("From a\nReceived: b\nSubject: counts!!!\n\nhi");
  EXPECT_EQ(Batch(),
            "#! rnews 0000000057\r\nFrom a\r\nReceived: b\r\nSubject: counts!!!\r\nNewsgroups: g\r\n\r\n\r\nhi\r\n");
  EXPECT_EQ(f_.platform.Transcript(), "C:\\MAIL.TXT to g  1 messages\n");
}

TEST_F(ConvertMail, LastLineFromAndLongLines) {
  std::string long_line(2500, 'L');
  Convert("From a\nReceived: b\n\n" + long_line + "\nFrom z");
  EXPECT_EQ(Batch(), ArticleBytes({"From a", "Received: b", "Newsgroups: g", "", "", long_line.substr(0, 1024),
                                   long_line.substr(1024, 1024), long_line.substr(2048), "From z"}));
}

TEST_F(ConvertMail, DeletionFlag) {
  struct Case {
    const char* flag;
    bool deletes;
  } cases[] = {{"-d", true},  {"-D", true},   {"  -D  ", true}, {" -d", true},
               {"", false},   {"-x", false},  {"d", false},     {"-dd", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Convert("From a\nReceived: b\n\nx\n", "g", c.flag);
    EXPECT_EQ(f_.dir.Exists("mail.txt"), !c.deletes);
  }
}

TEST_F(ConvertMail, EmptyMailFileIsLeftAlone) {
  Convert("", "g", "-d");
  EXPECT_TRUE(f_.dir.Exists("mail.txt"));
  EXPECT_FALSE(f_.dir.Exists("BATCH.TXT"));
  EXPECT_EQ(f_.platform.Transcript(), "");
}

// A batch whose last line lacks its line end but whose last article holds
// what its count promises (2 bytes) gets CR LF first.
TEST_F(ConvertMail, AppendsAfterATornLastLineOnALineOfItsOwn) {
  f_.dir.Write("BATCH.TXT", "#! rnews 2\nab");
  Convert("From a\nReceived: b\n\nx");
  EXPECT_EQ(Batch(), "#! rnews 2\nab\r\n" + ArticleBytes({"From a", "Received: b", "Newsgroups: g", "", "", "x"}));
}

// Before appending, a last article shorter than its count promises is cut
// off (only that one), and row 2 says so; counts of 0, counts that are no
// number and articles that hold their count are left alone.
TEST_F(ConvertMail, CutsOffOnlyATornLastArticle) {
  const std::string whole = ArticleBytes({"From a", "Received: b", "", "x"});
  const std::string added = ArticleBytes({"From a", "Received: b", "Newsgroups: g", "", "", "x"});
  struct Case {
    std::string batch;
    std::string kept;  // what stays before the new article
    bool cut;
  };
  const Case cases[] = {
      {whole + whole.substr(0, whole.size() - 3), whole, true},                         // torn inside its last line
      {whole + "#! rnews 000000003", whole, true},                                      // torn inside its count line
      {whole + "#! rnews 000", whole, true},                                            // there, reading 0
      {whole + "#! rnews 0000000037\r\n", whole, true},                                 // nothing after the count line
      {whole + "#! rnews 6\nabcd", whole, true},                                        // an LF batch cut inside a line
      {whole + "#! rnews 5\nabcd", whole + "#! rnews 5\nabcd\r\n", false},              // lacks just its line end
      {whole + whole.substr(0, whole.size() - 1), whole + whole, false},                // cut between CR and LF
      {whole + "#! rnews 60\nab\n", whole + "#! rnews 60\nab\n", false},                // a careless count
      {whole + "#! rnews 0000000060\r\nab\r\n", whole, true},                           // QUENTARO's counts are exact
      {whole + "#! rnews 4\r\na\r\nb\r\n", whole + "#! rnews 4\r\na\r\nb\r\n", false},  // CR LF counts one
      {whole + "#! rnews 0000000000\r\nshort\r\n", whole + "#! rnews 0000000000\r\nshort\r\n", false},
      {whole + "#! rnews 9x\nshort\n", whole + "#! rnews 9x\nshort\n", false},
      {whole + "#! rnews 3\nabc\n#! rnewsy 99\n", whole + "#! rnews 3\nabc\n#! rnewsy 99\n", false},
      {"#! rnews 400\nfirst line is the count line", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    MailFixture f;
    f.dir.Write("BATCH.TXT", c.batch);
    f.dir.Write("mail.txt", "From a\nReceived: b\n\nx");
    ConvertMailFile(f.program, "g", "C:\\MAIL.TXT", "C:\\BATCH.TXT", "");
    EXPECT_EQ(f.dir.Read("BATCH.TXT"), c.kept + added);
    const std::string shown = f.platform.Transcript();
    EXPECT_EQ(shown.find("\nCut off a torn last article of C:\\BATCH.TXT (") != std::string::npos, c.cut) << shown;
  }
}

TEST_F(ConvertMail, BatchIsNeverConvertedIntoItself) {
  const std::string old = ArticleBytes({"From a", "Received: b"});
  f_.dir.Write("batch.txt", old);
  ConvertMailFile(f_.program, "g", "C:\\batch.txt", "C:\\BATCH.TXT", "-d");
  EXPECT_EQ(f_.dir.Read("batch.txt"), old);
}

// No table limits the messages of one mail file; counts of articles larger
// than the write buffer are filled in behind it.
TEST_F(ConvertMail, HundredThousandMessages) {
  std::string mail;
  constexpr int kMessages = 100000;
  const std::string big_line(1000, 'b');
  for (int i = 0; i < kMessages; ++i) {
    mail += "From u" + std::to_string(i) + "@example.org Tue\nReceived: by x\nSubject: " + std::to_string(i) +
            "\n\nbody\n";
    if (i == 500) {
      for (int k = 0; k < 600; ++k) mail += big_line + "\n";
    }
  }
  Convert(mail);
  auto parsed = ParseBatch(Batch());
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.articles.size(), static_cast<size_t>(kMessages));
  for (int i : {0, 500, 501, kMessages - 1}) {
    ASSERT_GE(parsed.articles[i].size(), 3u);
    EXPECT_EQ(parsed.articles[i][2], "Subject: " + std::to_string(i));
  }
  EXPECT_EQ(parsed.articles[500].size(), 7u + 600u);
}

// Bytes of every value but blank, CR and LF that content holds.
std::array<uint64_t, 256> ByteCounts(const std::string& content) {
  std::array<uint64_t, 256> counts{};
  for (unsigned char c : content) counts[c]++;
  counts[' '] = counts['\r'] = counts['\n'] = 0;
  return counts;
}

TEST_F(ConvertMail, DamagedMailConvertsWithoutLoss) {
  std::mt19937 random(7);
  std::string noise(1 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random() % 256);
  std::string sparse_noise(1 << 20, '\0');
  static const char kPieces[] = "From \nReceived: Path: \r\x01\0x";
  for (char& c : sparse_noise) c = kPieces[random() % (sizeof kPieces - 1)];
  std::string only_separators;
  for (int i = 0; i < 1000; ++i) only_separators += kSep + "\n";
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"random bytes", noise},
      {"mail words, separators and NULs at random", sparse_noise},
      {"NUL bytes", "From a\nReceived: b\n\n" + std::string(1000, '\0') + "\nFrom \0x\n" + std::string(5, '\0')},
      {"a 10 MB line", std::string(10 << 20, 'x')},
      {"only separators", only_separators},
      {"CR without LF", "From a\rReceived: b\r\rbody\r"},
      {"lone From line", "From "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f_.dir.Write("BATCH.TXT", "");
    ASSERT_NO_THROW(Convert(c.content, "g", "-d"));
    const std::string batch = Batch();
    auto parsed = ParseBatch(batch);
    ASSERT_EQ(parsed.error, "");
    EXPECT_GE(parsed.articles.size(), 1u);
    EXPECT_FALSE(f_.dir.Exists("mail.txt"));
    if (c.content.find(kSep) != std::string::npos) continue;  // separator lines stand for their message
    std::array<uint64_t, 256> in = ByteCounts(c.content), out = ByteCounts(batch);
    for (int b = 0; b < 256; ++b) EXPECT_GE(out[b], in[b]) << "byte " << b;
  }
}

// A failure at any call of the platform, once or from then on: the mail
// file stays unless its articles are all in the batch, and the batch holds
// what it held before, or that plus all the articles.
void ExpectNoMailLost(const std::string& mail, size_t articles) {
  const std::string before = ArticleBytes({"old"});
  std::string converted;
  {
    MailFixture f;
    f.dir.Write("mail.txt", mail);
    f.dir.Write("BATCH.TXT", before);
    ConvertMailFile(f.program, "g", "C:\\MAIL.TXT", "C:\\BATCH.TXT", "-d");
    converted = f.dir.Read("BATCH.TXT");
    ASSERT_EQ(ParseBatch(converted).articles.size(), articles + 1);
  }
  for (bool persistent : {false, true}) {
    int failed_runs = 0;
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << "call " << n << (persistent ? " and on" : ""));
      MailFixture f;
      f.dir.Write("mail.txt", mail);
      f.dir.Write("BATCH.TXT", before);
      const uint64_t base = f.platform.CallCount();
      f.platform.FailCall(base + n, failure::kDiskFull, persistent);
      bool failed = false;
      try {
        ConvertMailFile(f.program, "g", "C:\\MAIL.TXT", "C:\\BATCH.TXT", "-d");
      } catch (const Failure& failure) {
        failed = true;
        ++failed_runs;
        EXPECT_EQ(failure.number(), failure::kDiskFull);
      }
      const uint64_t calls = f.platform.CallCount() - base;
      f.platform.ClearFaults();
      const std::string batch = f.dir.Read("BATCH.TXT");
      if (failed) {
        EXPECT_TRUE(f.dir.Exists("mail.txt"));
        EXPECT_TRUE(batch == before || batch == converted) << ParseBatch(batch).error;
      } else {
        EXPECT_EQ(batch, converted);
        EXPECT_FALSE(f.dir.Exists("mail.txt"));
      }
      if (calls < n) break;  // the failure was never reached
      ASSERT_LT(n, 1000u);
    }
    EXPECT_GE(failed_runs, 8);  // opens, writes, flush, closes and the delete
  }
}

TEST(ConvertMailFaults, NoMailIsLost) {
  std::string mail;
  for (int i = 0; i < 3; ++i) mail += "From u" + std::to_string(i) + "\nReceived: r\nSubject: s\n\nbody\n";
  for (int k = 0; k < 700; ++k) mail += std::string(1000, 'z') + "\n";  // past the write buffer
  ExpectNoMailLost(mail, 3);
}

// A mail file large enough for its space to be set aside, in many articles:
// writes that end inside articles, the space given back at the end.
TEST(ConvertMailFaults, NoMailIsLostFromALargeMailFile) {
  std::string mail;
  int messages = 0;
  for (; mail.size() < 1536 * 1024; ++messages) {
    mail += "From u" + std::to_string(messages) + "\nReceived: r\nSubject: s\n\n";
    for (int k = 0; k < 30; ++k) mail += std::string(90, static_cast<char>('a' + k % 26)) + "\n";
  }
  ExpectNoMailLost(mail, static_cast<size_t>(messages));
}

// An interrupt arriving before any call of the platform: the conversion is
// held against interrupts from before it opens the batch to after the mail
// file is gone; one that came ends it (ProgramExit 128 + the signal) with
// the batch as it was before and the mail kept, or, once the mail file is
// deleted, with the batch whole.
TEST(ConvertMailInterrupts, BatchCutBackOrWhole) {
  std::string mail;
  for (int i = 0; i < 3; ++i) mail += "From u" + std::to_string(i) + "\nReceived: r\nSubject: s\n\nbody\n";
  for (int k = 0; k < 3000; ++k) mail += std::string(1000, 'z') + "\n";  // several buffers' worth
  const std::string before = ArticleBytes({"old"});
  std::string converted;
  {
    MailFixture f;
    f.dir.Write("mail.txt", mail);
    f.dir.Write("BATCH.TXT", before);
    ConvertMailFile(f.program, "g", "C:\\MAIL.TXT", "C:\\BATCH.TXT", "-d");
    converted = f.dir.Read("BATCH.TXT");
  }
  int cut_back = 0;
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "interrupt at call " << n);
    MailFixture f;
    f.dir.Write("mail.txt", mail);
    f.dir.Write("BATCH.TXT", before);
    const uint64_t base = f.platform.CallCount();
    f.platform.InterruptAtCall(base + n, 15);
    int status = 0;
    try {
      ConvertMailFile(f.program, "g", "C:\\MAIL.TXT", "C:\\BATCH.TXT", "-d");
    } catch (const ProgramExit& exit) {
      status = exit.status;
    }
    const uint64_t calls = f.platform.CallCount() - base;
    EXPECT_FALSE(f.platform.interrupts_held());
    const std::string batch = f.dir.Read("BATCH.TXT");
    if (calls < n) {  // the interrupt never came
      EXPECT_EQ(status, 0);
      EXPECT_EQ(batch, converted);
      break;
    }
    // Only the opening of the mail file comes before the hold.
    EXPECT_EQ(f.platform.interrupted_unheld(), n == 1);
    if (n == 1) continue;
    EXPECT_EQ(status, 143);
    if (f.dir.Exists("mail.txt")) {
      EXPECT_EQ(batch, before);
      ++cut_back;
    } else {
      EXPECT_EQ(batch, converted);
    }
    ASSERT_LT(n, 1000u);
  }
  EXPECT_GE(cut_back, 3);
}

// Mail appended while the file was converted is not deleted with it.
class GrowingPlatform : public FakePlatform {
 public:
  using FakePlatform::FakePlatform;
  int ReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* got) override {
    int rc = FakePlatform::ReadAt(handle, offset, data, size, got);
    if (!grown_) {
      grown_ = true;
      std::ofstream(scratch() + "/mail.txt", std::ios::app) << "From late\nReceived: r\n\nlate\n";
    }
    return rc;
  }

 private:
  bool grown_ = false;
};

TEST(ConvertMailGrowing, MailThatArrivedMeanwhileIsKept) {
  ScratchDir dir;
  GrowingPlatform platform(dir.path(), "QUENTARO");
  Program program(platform);
  dir.Write("mail.txt", "From a\nReceived: b\n\nx\n");
  ConvertMailFile(program, "g", "C:\\MAIL.TXT", "C:\\BATCH.TXT", "-d");
  EXPECT_EQ(dir.Read("BATCH.TXT"), ArticleBytes({"From a", "Received: b", "Newsgroups: g", "", "", "x", ""}));
  EXPECT_TRUE(dir.Exists("mail.txt"));
}

TEST(ConvertMailFilesListing, MatchingFilesInOrderDirectoriesAndTheBatchSkipped) {
  MailFixture f;
  f.dir.Write("mail/b.txt", "From b\nReceived: r\n\nb\n");
  f.dir.Write("mail/a.txt", "From a\nReceived: r\n\na\n");
  f.dir.Write("mail/inbox", "From i\nReceived: r\n\ni\n");
  f.dir.Write("mail/dir.txt/inner.txt", "From x\nReceived: r\n\nx\n");
  const std::string old = ArticleBytes({"old"});
  f.dir.Write("mail/batch.txt", old);
  ConvertMailFiles(f.program, "g", "C:\\MAIL\\*.*", "C:\\MAIL\\BATCH.TXT", "-d");
  auto parsed = ParseBatch(f.dir.Read("mail/batch.txt"));
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.articles.size(), 4u);
  EXPECT_EQ(parsed.articles[1][0], "From a");
  EXPECT_EQ(parsed.articles[2][0], "From b");
  EXPECT_EQ(parsed.articles[3][0], "From i");
  EXPECT_FALSE(f.dir.Exists("mail/a.txt"));
  EXPECT_FALSE(f.dir.Exists("mail/inbox"));
  EXPECT_TRUE(f.dir.Exists("mail/dir.txt/inner.txt"));

  // A second pass lists afresh and finds nothing left to convert.
  ConvertMailFiles(f.program, "g", "C:\\MAIL\\*.*", "C:\\MAIL\\BATCH.TXT", "-d");
  EXPECT_EQ(ParseBatch(f.dir.Read("mail/batch.txt")).articles.size(), 4u);
  // No match at all, or a missing directory: the batch is not touched.
  ConvertMailFiles(f.program, "g", "C:\\NOWHERE\\*.TXT", "C:\\OTHER.TXT", "-d");
  ConvertMailFiles(f.program, "g", "C:\\MAIL\\*.MSG", "C:\\OTHER.TXT", "-d");
  EXPECT_FALSE(f.dir.Exists("OTHER.TXT"));
}

// A file without an extension is named with a trailing "." (directory,
// name, "." and the empty extension), and that is the name shown; it is
// converted and deleted all the same.
TEST(ConvertMailFilesListing, NameWithoutExtensionEndsInADot) {
  MailFixture f;
  f.dir.Write("mail/inbox", "From i\nReceived: r\n\ni\n");
  ConvertMailFiles(f.program, "g", "C:\\MAIL\\*.*", "C:\\BATCH.TXT", "-d");
  EXPECT_EQ(f.platform.Transcript(), "C:\\MAIL\\inbox. to g  1 messages\n");
  EXPECT_EQ(f.dir.Read("BATCH.TXT"), ArticleBytes({"From i", "Received: r", "Newsgroups: g", "", "", "i", ""}));
  EXPECT_FALSE(f.dir.Exists("mail/inbox"));
}

}  // namespace
}  // namespace tarvo
