// QUENTARO and the disk space of the batch: a large mail file's articles
// get their space set aside before they are written, and what is left over
// goes back, so the batch holds no space past its end after a run, whether
// it appended to an existing batch or started one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

uint64_t AllocatedBytes(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

TEST(QuentaroSpace, TheBatchHoldsNoSpacePastItsEnd) {
  Package package;
  package.Write("groups.txt", "local.mail\r\n");
  std::string mail;
  for (int i = 0; mail.size() < 3 * 1024 * 1024; ++i) {
    mail += "From u" + std::to_string(i) + "@example.org Tue\nReceived: by x\nSubject: " + std::to_string(i) + "\n\n";
    // Long lines: the batch is hardly longer than the mail.
    for (int k = 0; k < 40; ++k) mail += std::string(900, static_cast<char>('a' + k % 26)) + "\n";
  }
  for (const char* before : {"", "#! rnews 0000000004\r\nabc\r\n"}) {
    SCOPED_TRACE(before);
    package.Write("BATCH.TXT", before);
    package.Write("in.txt", mail);
    RunResult r = package.Run("quentaro", {"groups.txt", "in.txt", "batch.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const uint64_t length = package.Read("BATCH.TXT").size();
    ASSERT_GT(length, mail.size());
    // What the file system rounds up to (blocks, its own extent sizes).
    EXPECT_LE(AllocatedBytes(package.Path("BATCH.TXT")), length + 64 * 1024);
  }
}

}  // namespace
}  // namespace tarvo::e2e
