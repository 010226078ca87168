// Helpers of the converter's tests: a fake platform with a program on it,
// article bytes built from their lines, and an independent batch parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/program.h"
#include "platform/fake_platform.h"

namespace tarvo::mail_test {

struct MailFixture {
  ScratchDir dir;
  FakePlatform platform{dir.path(), "QUENTARO"};
  Program program{platform};
};

// Lines joined with LF, each one ended.
inline std::string MailText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// An article as the converter writes it: the count line with the sum of
// (length + 1) over the lines in ten digits, then every line in CR LF.
inline std::string ArticleBytes(const std::vector<std::string>& lines) {
  uint64_t count = 0;
  std::string body;
  for (const std::string& line : lines) {
    count += line.size() + 1;
    body += line + "\r\n";
  }
  std::string digits = std::to_string(count);
  return "#! rnews " + std::string(10 - digits.size(), '0') + digits + "\r\n" + body;
}

inline std::string BatchBytes(const std::vector<std::vector<std::string>>& articles) {
  std::string bytes;
  for (const auto& article : articles) bytes += ArticleBytes(article);
  return bytes;
}

struct ParsedBatch {
  std::string error;  // empty when the batch is well formed
  std::vector<std::vector<std::string>> articles;
};

// Reads a batch by its counts: every line ends in CR LF, each article starts
// with "#! rnews " and ten digits, and its lines add up (length + 1 each)
// to exactly that count.
inline ParsedBatch ParseBatch(std::string_view bytes) {
  ParsedBatch parsed;
  size_t at = 0;
  auto next_line = [&](std::string* line) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) return false;
    line->assign(bytes.substr(at, end - at));
    at = end + 2;
    return true;
  };
  std::string line;
  while (at < bytes.size()) {
    if (!next_line(&line)) {
      parsed.error = "line without CR LF at " + std::to_string(at);
      return parsed;
    }
    if (line.size() != 19 || line.compare(0, 9, "#! rnews ") != 0 ||
        line.find_first_not_of("0123456789", 9) != std::string::npos) {
      parsed.error = "bad count line '" + line + "'";
      return parsed;
    }
    uint64_t count = std::stoull(line.substr(9));
    uint64_t got = 0;
    parsed.articles.emplace_back();
    while (got < count) {
      if (!next_line(&line)) {
        parsed.error = "article cut short";
        return parsed;
      }
      got += line.size() + 1;
      parsed.articles.back().push_back(line);
    }
    if (got != count) {
      parsed.error = "count " + std::to_string(count) + " but lines of " + std::to_string(got);
      return parsed;
    }
  }
  return parsed;
}

}  // namespace tarvo::mail_test
