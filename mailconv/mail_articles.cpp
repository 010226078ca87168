#include "mailconv/mail_articles.h"

#include <array>
#include <string>

namespace tarvo {
namespace {

constexpr std::string_view kFromPrefix{"From "};
constexpr std::string_view kNewsgroupsPrefix{"Newsgroups: "};
constexpr uint64_t kMaxCount = 9999999999ULL;

bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && line.compare(0, prefix.size(), prefix) == 0;
}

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
  std::array<std::string, 3> ring;  // body lines, written two lines late
  size_t index = 0;
  std::string line;
  bool at_end = false;
  auto read = [&]() {
    if (!at_end && !lines.Next(kMailLineLimit, &line)) at_end = true;
    return !at_end;
  };
  const std::string added_newsgroups = std::string(kNewsgroupsPrefix) + std::string(group);

  for (uint64_t articles = 1;; ++articles) {
    ArticleWriter article(out);
    if (articles > 1) {
      // The boundary lines that ended the previous body open this article.
      article.Line(ring[(index + 1) % 3]);
      article.Line(ring[(index + 2) % 3]);
    } else {
      while (read()) {
        article.Line(line);
        if (StartsWith(line, kFromPrefix)) break;
      }
    }
    if (!at_end) {
      bool newsgroups = false;
      while (read() && !line.empty()) {
        if (StartsWith(line, kNewsgroupsPrefix)) {
          newsgroups = true;
          article.Line(added_newsgroups + "," + line.substr(kNewsgroupsPrefix.size()));
        } else {
          article.Line(line);
        }
      }
      if (!newsgroups) article.Line(added_newsgroups);

      for (std::string& entry : ring) entry.clear();
      index = 0;
      bool previous_from = false;
      bool boundary = false;
      while (read()) {
        const bool from = StartsWith(line, kFromPrefix);
        boundary = previous_from && OpensMessage(line);
        ring[index].swap(line);
        article.Line(ring[(index + 1) % 3]);
        index = (index + 1) % 3;
        if (boundary) break;
        previous_from = from;
      }
      if (boundary) {
        article.Finish();
        continue;
      }
    }
    article.Line(ring[(index + 1) % 3]);
    article.Line(ring[(index + 2) % 3]);
    article.Finish();
    return articles;
  }
}

}  // namespace tarvo
