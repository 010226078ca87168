// Fuzz target of the mail reader and the converter: any bytes as a mail
// file, converted into a batch that must read back by its counts, with every
// byte of the mail (but blanks and line ends) found in it, and the mail file
// deleted only after its conversion.
//
// The first input byte picks the group and whether the batch already holds
// an article; the rest is the mail file.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "common/program.h"
#include "mailconv/convert_mail.h"
#include "mailconv/mail_test_support.h"
#include "mailconv/next_mail_line.h"
#include "platform/fake_platform.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "convert_mail_fuzz: %s\n", what);
    std::abort();
  }
}

std::array<uint64_t, 256> ByteCounts(std::string_view bytes) {
  std::array<uint64_t, 256> counts{};
  for (unsigned char c : bytes) counts[c]++;
  counts[' '] = counts['\r'] = counts['\n'] = 0;
  return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarvo;
  static ScratchDir* dir = new ScratchDir;
  static FakePlatform* platform = new FakePlatform(dir->path(), "QUENTARO");
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::string mail(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const char* const kGroups[] = {"mail.in", "", "  padded", "a,b"};
  const std::string group = kGroups[choice % 4];
  const std::string old = (choice & 4) ? mail_test::ArticleBytes({"old", ""}) : "";

  dir->Write("mail.txt", mail);
  dir->Write("BATCH.TXT", old);
  Program program(*platform);

  // The reader alone: no line longer than the limit, and the end told once.
  {
    int number = program.files.Open("C:\\MAIL.TXT", FileMode::kInput);
    NextMailLine lines;
    lines.Init(program.files[number]);
    std::string_view line;
    uint64_t count = 0;
    while (lines.Next(kMailLineLimit, &line)) {
      Check(line.size() <= kMailLineLimit, "line longer than the limit");
      Check(++count <= 2 * mail.size() + 2, "reader does not end");
    }
    Check(!lines.Next(kMailLineLimit, &line), "reader goes on after its end");
    program.files.Close(number);
  }

  ConvertMailFile(program, group, "C:\\MAIL.TXT", "C:\\BATCH.TXT", "-d");
  const std::string batch = dir->Read("BATCH.TXT");
  Check(dir->Exists("mail.txt") == mail.empty(), "mail file deleted wrongly");
  Check(batch.compare(0, old.size(), old) == 0, "old articles changed");
  mail_test::ParsedBatch parsed = mail_test::ParseBatch(batch);
  Check(parsed.error.empty(), "batch does not read back by its counts");
  Check(mail.empty() ? batch == old : parsed.articles.size() > (old.empty() ? 0u : 1u), "articles missing");
  if (mail.find("\x01\x01\x01\x01") == std::string::npos) {
    std::array<uint64_t, 256> in = ByteCounts(mail), out = ByteCounts(batch);
    for (int b = 0; b < 256; ++b) Check(out[b] >= in[b], "mail bytes lost");
  }
  return 0;
}
