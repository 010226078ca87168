// ConvertMailFile: one mail file appended to a batch as articles.
//
//  1. Open the mail file; an empty one is left alone (no progress line, no
//     deletion). A mail file that is the batch itself is never converted
//     into itself.
//  2. Open the batch and note its length; when its last line lacks a line
//     end (a torn write of some other program), CR LF goes first, so the
//     first count line stands on a line of its own.
//  3. Row 1 of the screen: 80 blanks, then the name, " to ", the group and
//     one blank.
//  4. Write the articles (mailconv/mail_articles.h), every count filled in.
//  5. Write out and close the batch (with deletion on, flushed to the disk
//     first). Any failure up to here cuts the batch back to its length
//     before this mail file and keeps the mail file, so the batch reads as
//     it did and no mail is lost; the failure goes on to the caller.
//  6. Row 1 goes on with the number of articles and " messages ".
//  7. With the flag "-d", delete the mail file, unless it has grown since
//     it was read (mail that arrived meanwhile stays for the next run).
#include <string>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/program.h"
#include "mailconv/batch_appender.h"
#include "mailconv/convert_mail.h"
#include "mailconv/mail_articles.h"
#include "mailconv/next_mail_line.h"

namespace tarvo {
namespace {

constexpr int kScreenWidth = 80;

bool SameHostFile(Platform& platform, std::string_view a, std::string_view b) {
  std::string host_a = platform.HostPath(a);
  return !host_a.empty() && host_a == platform.HostPath(b);
}

// Cuts the batch back to length after a failed conversion. The batch may
// still be open (number) or already closed by a close that failed.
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

}  // namespace

void ConvertMailFile(Program& program, std::string_view group, std::string_view path,
                     std::string_view batch, std::string_view flag) {
  const std::string mail_path(path);
  const bool delete_after = LowerAscii(Trim(flag)) == "-d";
  Screen& screen = program.screen;

  int mail_no = program.files.Open(mail_path, FileMode::kInput);
  DosFile& mail = program.files[mail_no];
  if (mail.Length() == 0 || SameHostFile(program.platform, mail_path, batch)) {
    program.files.Close(mail_no);
    return;
  }

  int batch_no = 0;
  uint64_t start = 0;
  uint64_t articles = 0;
  uint64_t converted_length = 0;
  try {
    batch_no = program.files.Open(batch, FileMode::kBinary);
    DosFile& out = program.files[batch_no];
    start = out.Length();
    BatchAppender appender(out, start);
    if (start > 0 && out.ReadAt(start - 1, 1) != "\n") appender.WriteLine("");

    screen.Locate(1, 1);
    screen.Print(std::string(kScreenWidth, ' '));
    screen.Locate(1, 1);
    screen.Print(mail_path + " to " + std::string(group) + " ");

    NextMailLine lines;
    lines.Init(mail);
    articles = WriteMailArticles(lines, group, appender);
    converted_length = lines.length();
    appender.Flush();
    // Everything goes out while the batch can still be cut back: a failed
    // close leaves nothing unwritten behind it.
    if (delete_after) {
      out.Flush();
    } else {
      out.WriteOut();
    }
    program.files.Close(batch_no);
  } catch (...) {
    if (batch_no != 0) RestoreBatch(program, batch_no, batch, start);
    try {
      program.files.Close(mail_no);
    } catch (...) {
    }
    throw;
  }
  program.files.Close(mail_no);

  screen.Print(" " + std::to_string(articles) + " messages ");

  if (delete_after && CurrentLength(program, mail_path) == converted_length) {
    int rc = program.platform.Delete(mail_path);
    if (rc != 0) throw Failure(rc, mail_path);
  }
}

}  // namespace tarvo
