#include "mailconv/mail_articles.h"

#include <cstring>
#include <string>

namespace tarvo {
namespace {

constexpr uint64_t kMaxCount = 9999999999ULL;

// Prefix tests on every line: sized at compile time, so they reduce to a
// few compares.
template <size_t N>
bool StartsWith(std::string_view line, const char (&prefix)[N]) {
  constexpr size_t n = N - 1;
  return line.size() >= n && std::memcmp(line.data(), prefix, n) == 0;
}

constexpr char kFromPrefix[] = "From ";
constexpr char kNewsgroupsPrefix[] = "Newsgroups: ";
constexpr size_t kNewsgroupsLength = sizeof kNewsgroupsPrefix - 1;
// The longest built Newsgroups text carried from one Newsgroups line to the
// next (KESTA's header line limit).
constexpr size_t kMostBuiltNewsgroups = 1024;

bool OpensMessage(std::string_view line) { return StartsWith(line, "Received: ") || StartsWith(line, "Path: "); }

// One article being written: its count line and the running byte count.
class ArticleWriter {
 public:
  ArticleWriter(BatchAppender& out) : out_(out), count_at_(out.end() + 9) {
    out_.WriteLine(kCountPlaceholder);
  }
  void Line(std::string_view text) {
    out_.WriteLine(text);
    count_ += text.size() + 1;
  }
  // Fills in the count over the placeholder zeros.
  void Finish() { out_.Overwrite(count_at_, CountDigits(count_)); }

 private:
  BatchAppender& out_;
  uint64_t count_at_;  // offset of the ten digits
  uint64_t count_ = 0;
};

}  // namespace

std::string CountDigits(uint64_t count) {
  if (count > kMaxCount) count = kMaxCount;
  std::string digits(10, '0');
  for (size_t i = 10; i-- > 0 && count > 0; count /= 10) digits[i] = static_cast<char>('0' + count % 10);
  return digits;
}

uint64_t WriteMailArticles(NextMailLine& lines, std::string_view group, BatchAppender& out) {
  std::string_view line;  // the line last read; valid until the next read
  bool at_end = false;
  auto read = [&]() {
    if (!at_end && !lines.Next(kMailLineLimit, &line)) at_end = true;
    return !at_end;
  };
  const std::string added_newsgroups = std::string(kNewsgroupsPrefix) + std::string(group);
  // The body ring writes each line two lines late, so that a "From " line
  // and the line after it are still unwritten when that second line shows
  // them to be a message boundary. Only a "From " line can begin a
  // boundary, so the ring is kept here in the equivalent form that writes
  // every other line at once and holds back a "From " line until the line
  // after it is known; its two empty entries at the start of each body are
  // written first.
  std::string held_from;

  for (uint64_t articles = 1;; ++articles) {
    ArticleWriter article(out);
    if (articles > 1) {
      // The boundary lines that ended the previous body open this article.
      article.Line(held_from);
      article.Line(line);
    } else {
      while (read()) {
        article.Line(line);
        if (StartsWith(line, kFromPrefix)) break;
      }
      if (at_end) {  // no "From " line: the whole file, then the empty ring
        article.Line("");
        article.Line("");
        article.Finish();
        return articles;
      }
    }

    bool newsgroups = false;
    // Each Newsgroups line is written as the text built so far for this
    // article, the group, a comma and the line's own groups; the result is
    // the built text for the next such line. A header of many Newsgroups
    // lines would make that text grow with every line, so once it would
    // pass kMostBuiltNewsgroups the line is written from "Newsgroups: "
    // afresh and the built text stays as it was.
    std::string built = kNewsgroupsPrefix;
    while (read() && !line.empty()) {
      if (StartsWith(line, kNewsgroupsPrefix)) {
        newsgroups = true;
        std::string merged = built + std::string(group) + "," + std::string(line.substr(kNewsgroupsLength));
        if (merged.size() <= kMostBuiltNewsgroups) {
          built = merged;
          article.Line(merged);
        } else {
          article.Line(added_newsgroups + "," + std::string(line.substr(kNewsgroupsLength)));
        }
      } else {
        article.Line(line);
      }
    }
    if (!newsgroups) article.Line(added_newsgroups);

    article.Line("");
    article.Line("");
    bool holding = false;
    bool boundary = false;
    while (read()) {
      if (holding) {
        if (OpensMessage(line)) {
          boundary = true;
          break;
        }
        article.Line(held_from);
        holding = false;
      }
      if (StartsWith(line, kFromPrefix)) {
        held_from.assign(line);
        holding = true;
      } else {
        article.Line(line);
      }
    }
    if (boundary) {
      article.Finish();
      continue;
    }
    if (holding) article.Line(held_from);
    article.Finish();
    return articles;
  }
}

}  // namespace tarvo
