#include "import/article_fields.h"

#include <algorithm>
#include <cstring>

#include "common/dos_text.h"

namespace tarvo {
namespace {

constexpr std::string_view kTestPadding = "            ";  // 12 blanks

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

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
  for (size_t i = 0; i < n; ++i) {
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
