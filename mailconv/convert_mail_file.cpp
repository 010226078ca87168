// ConvertMailFile: one mail file appended to a batch as articles.
//
//  1. Open the mail file; an empty one is left alone (no progress line, no
//     deletion). A mail file that is the batch itself is never converted
//     into itself.
//  2. Interrupts (SIGINT, SIGTERM, SIGHUP) are held from here to the end.
//  3. Open the batch. A last article shorter than its count line promises
//     (a tail torn by a kill or a power loss) is cut off, said on row 2.
//     Its length now is the length before this mail file. When its last
//     line lacks a line end (a torn write of some other program), CR LF
//     goes first, so the first count line stands on a line of its own.
//  4. Row 1 of the screen: 80 blanks, then the name, " to ", the group and
//     one blank.
//  5. Write the articles (mailconv/mail_articles.h), each whole with its
//     count; for a large mail file, disk space for them is set aside first
//     and what is left over given back after the last one.
//  6. Write out and close the batch (with deletion on, flushed to the disk
//     first). Any failure up to here, and an interrupt taken after an
//     article or a write, cuts the batch back to its length before this
//     mail file and keeps the mail file, so the batch reads as it did and
//     a rerun converts the mail whole; the failure goes on to the caller,
//     an interrupt as ProgramExit 128 + its signal number.
//  7. Row 1 goes on with the number of articles and " messages ".
//  8. With the flag "-d", delete the mail file, unless it has grown since
//     it was read (mail that arrived meanwhile stays for the next run).
//     An interrupt that came meanwhile ends the program now, everything
//     in its place.
#include <string>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/filexist.h"
#include "common/program.h"
#include "mailconv/batch_appender.h"
#include "mailconv/batch_tail.h"
#include "mailconv/convert_mail.h"
#include "mailconv/mail_articles.h"
#include "mailconv/next_mail_line.h"

namespace tarvo {
namespace {

constexpr int kScreenWidth = 80;
constexpr int kStatusExitBySignal = 128;
constexpr uint64_t kPreallocateFrom = 1024 * 1024;

// The name to open for path. DOS takes "NAME." for the file NAME without
// extension (the listing forms such names); the host does not, so when no
// entry is named so, the trailing dot goes.
std::string OpenName(Platform& platform, std::string_view path) {
  const size_t slash = path.find_last_of("\\:");
  const std::string_view last = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  if (last.size() < 2 || last.find('.') != last.size() - 1 || FileExists(platform, path)) return std::string(path);
  return std::string(path.substr(0, path.size() - 1));
}

bool SameHostFile(Platform& platform, std::string_view a, std::string_view b) {
  std::string host_a = platform.HostPath(a);
  return !host_a.empty() && host_a == platform.HostPath(b);
}

// Holds the interrupts for one conversion.
class InterruptHold {
 public:
  explicit InterruptHold(Platform& platform) : platform_(platform) { platform_.HoldInterrupts(true); }
  ~InterruptHold() { platform_.HoldInterrupts(false); }
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;

 private:
  Platform& platform_;
};

// Ends the program when an interrupt has come (the callers undo first).
void EndIfInterrupted(Platform& platform) {
  int signal_number = platform.TakeInterrupt();
  if (signal_number != 0) throw ProgramExit{kStatusExitBySignal + signal_number};
}

// Cuts the batch back to length after a failed or interrupted conversion.
// The batch may still be open (number) or already closed by a close that
// failed.
void RestoreBatch(Program& program, int number, std::string_view batch, uint64_t length) noexcept {
  if (program.files.IsOpen(number)) {
    DosFile& file = program.files[number];
    try {
      file.Truncate(length);
    } catch (...) {
      // The first try may fail writing out buffered bytes, which are
      // dropped then; the second cuts the file.
      try {
        file.Truncate(length);
      } catch (...) {
      }
    }
    try {
      program.files.Close(number);
    } catch (...) {
    }
    return;
  }
  Platform& platform = program.platform;
  int handle = -1;
  if (platform.Open(batch, OpenMode::kReadWrite, &handle) != 0) return;
  uint64_t size = 0;
  if (platform.FileSize(handle, &size) == 0 && size > length) platform.Resize(handle, length);
  platform.Close(handle);
}

uint64_t CurrentLength(Program& program, const std::string& path) {
  int number = program.files.Open(path, FileMode::kInput);
  uint64_t length = program.files[number].Length();
  program.files.Close(number);
  return length;
}

// Step 3's cut of a torn last article, said on row 2 (row 1 is the
// progress line); the cursor goes back where it was.
void CutTornTail(Program& program, DosFile& out, std::string_view batch) {
  TornTail tail = FindTornTail(out);
  if (!tail.torn) return;
  out.Truncate(tail.at);
  Screen& screen = program.screen;
  const int row = screen.Row(), column = screen.Column();
  screen.Locate(2, 1);
  screen.Print("Cut off a torn last article of " + std::string(batch) + " (" + std::to_string(tail.held) + " of " +
               std::to_string(tail.promised) + " bytes)");
  screen.Locate(row, column);
}

}  // namespace

void ConvertMailFile(Program& program, std::string_view group, std::string_view path,
                     std::string_view batch, std::string_view flag) {
  const std::string mail_path = OpenName(program.platform, path);
  const bool delete_after = LowerAscii(Trim(flag)) == "-d";
  Screen& screen = program.screen;
  Platform& platform = program.platform;

  int mail_no = program.files.Open(mail_path, FileMode::kInput);
  DosFile& mail = program.files[mail_no];
  if (mail.Length() == 0 || SameHostFile(platform, mail_path, batch)) {
    program.files.Close(mail_no);
    return;
  }

  InterruptHold hold(platform);
  int batch_no = 0;
  bool started = false;  // start holds the batch's length before this mail file
  uint64_t start = 0;
  uint64_t articles = 0;
  uint64_t converted_length = 0;
  try {
    batch_no = program.files.Open(batch, FileMode::kBinary);
    DosFile& out = program.files[batch_no];
    CutTornTail(program, out, batch);
    start = out.Length();
    started = true;
    // A large mail file's articles get their disk space at once (a little
    // more than the mail itself: CR LF line ends, count lines, the group):
    // the file system then takes the writes at less cost. Space left over
    // goes back before the batch is closed.
    const uint64_t mail_length = mail.Length();
    const bool preallocated = mail_length >= kPreallocateFrom && out.Preallocate(start, mail_length + mail_length / 16);
    BatchAppender appender(out, start, [&platform] { EndIfInterrupted(platform); });
    // The first count line starts a line of its own. A batch cut between
    // the CR and the LF of its last line end (a write cut short by a kill)
    // needs only the LF: CR LF would leave a stray CR in its last article.
    if (start > 0) {
      const std::string last = out.ReadAt(start - 1, 1);
      if (last == "\r") {
        appender.WriteLf();
      } else if (last != "\n") {
        appender.WriteLine("");
      }
    }

    screen.Locate(1, 1);
    screen.Print(std::string(kScreenWidth, ' '));
    screen.Locate(1, 1);
    screen.Print(std::string(path) + " to " + std::string(group) + " ");

    NextMailLine lines;
    lines.Init(mail);
    articles = WriteMailArticles(lines, group, appender, [&platform] { EndIfInterrupted(platform); });
    converted_length = lines.length();
    appender.Flush();
    if (preallocated) out.Truncate(out.Length());
    // Everything goes out while the batch can still be cut back: a failed
    // close leaves nothing unwritten behind it.
    if (delete_after) {
      out.Flush();
    } else {
      out.WriteOut();
    }
    EndIfInterrupted(platform);
    program.files.Close(batch_no);
  } catch (...) {
    if (batch_no != 0 && started) RestoreBatch(program, batch_no, batch, start);
    try {
      if (batch_no != 0 && program.files.IsOpen(batch_no)) program.files.Close(batch_no);
    } catch (...) {
    }
    try {
      program.files.Close(mail_no);
    } catch (...) {
    }
    throw;
  }
  program.files.Close(mail_no);

  screen.Print(" " + std::to_string(articles) + " messages ");

  if (delete_after && CurrentLength(program, mail_path) == converted_length) {
    int rc = platform.Delete(mail_path);
    if (rc != 0) throw Failure(rc, mail_path);
  }
  EndIfInterrupted(platform);
}

}  // namespace tarvo
