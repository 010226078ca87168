#include "import/article_fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/dos_text.h"

namespace tarvo {
namespace {

constexpr std::string_view kTestPadding = "            ";  // 12 blanks

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The text after the first n bytes (ValueAfter without the copy).
std::string_view After(std::string_view text, size_t n) {
  return text.size() <= n ? std::string_view() : text.substr(n);
}

// Subject value: leading blanks removed, then one reply prefix "RE:" (any
// case) with the blanks after it.
std::string_view SubjectValue(std::string_view line) {
  std::string_view subject = TrimLeft(After(line, 9));
  if (subject.size() >= 3 && (subject[0] == 'R' || subject[0] == 'r') && (subject[1] == 'E' || subject[1] == 'e') &&
      subject[2] == ':') {
    subject = TrimLeft(subject.substr(3));
  }
  return subject;
}

}  // namespace

void MakeHeaderTestLine(std::string_view line, size_t bytes, std::string* test) {
  // Written in place: the string keeps its storage from line to line.
  const size_t n = std::min(bytes, line.size());
  test->resize(n + kTestPadding.size());
  char* out = test->data();
  size_t i = 0;
  // Eight bytes at a time: a byte from a to z (and no other, bytes from
  // 128 on included) loses its 32 bit.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, line.data() + i, 8);
    const uint64_t low7 = word & (0x7f * kOnes);
    const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;      // top bit: low7 >= 'a'
    const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;  // top bit: low7 > 'z'
    const uint64_t lower = from_a & ~past_z & ~word & (0x80 * kOnes);
    word ^= lower >> 2;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < n; ++i) {
    const char c = line[i];
    out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  std::memcpy(out + n, kTestPadding.data(), kTestPadding.size());
}

void ScanHeaderLine(std::string_view line, std::string_view test, ArticleFields& fields) {
  // Most header lines are none of the four: their first letter tells.
  const char first = test.empty() ? ' ' : test[0];
  if (first != 'N' && first != 'S' && first != 'M') return;
  if (StartsWith(test, "NEWSGROUPS: ")) {
    std::string_view groups = After(line, 12);
    if (fields.newsgroups.empty()) {
      fields.newsgroups.assign(groups);
    } else {
      fields.newsgroups += ',';
      fields.newsgroups.append(groups);
    }
  } else if (StartsWith(test, "STATUS: ")) {
    char letter = test[8];
    fields.status = (letter == 'U' || letter == 'R' || letter == 'K') ? letter : 'U';
  } else if (StartsWith(test, "MESSAGE-ID: ")) {
    fields.message_id.assign(After(line, 12));
  } else if (StartsWith(test, "SUBJECT: ")) {
    fields.subject.assign(SubjectValue(line));
  }
}

}  // namespace tarvo
