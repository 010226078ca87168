#include "mailconv/mail_articles.h"

#include <cstring>
#include <string>

namespace tarvo {
namespace {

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

}  // namespace

uint64_t WriteMailArticles(NextMailLine& lines, std::string_view group, BatchAppender& out,
                           const std::function<void()>& after_article) {
  std::string_view line;  // the line last read; valid until the next read
  bool at_end = false;
  auto read = [&]() {
    if (!at_end && !lines.Next(kMailLineLimit, &line)) at_end = true;
    return !at_end;
  };
  auto finish = [&]() {
    out.FinishArticle();
    if (after_article) after_article();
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
    out.StartArticle();
    if (articles > 1) {
      // The boundary lines that ended the previous body open this article.
      out.Line(held_from);
      out.Line(line);
    } else {
      while (read()) {
        out.Line(line);
        if (StartsWith(line, kFromPrefix)) break;
      }
      if (at_end) {  // no "From " line: the whole file, then the empty ring
        out.Line("");
        out.Line("");
        finish();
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
    for (;;) {
      // Header lines that are not empty and do not start with 'N' (as
      // "Newsgroups: " does) are copied as they stand.
      lines.CopyRun(kMailLineLimit, 'N', true, out);
      if (!read() || line.empty()) break;
      if (StartsWith(line, kNewsgroupsPrefix)) {
        newsgroups = true;
        std::string merged = built + std::string(group) + "," + std::string(line.substr(kNewsgroupsLength));
        if (merged.size() <= kMostBuiltNewsgroups) {
          built = merged;
          out.Line(merged);
        } else {
          out.Line(added_newsgroups + "," + std::string(line.substr(kNewsgroupsLength)));
        }
      } else {
        out.Line(line);
      }
    }
    if (!newsgroups) out.Line(added_newsgroups);

    out.Line("");
    out.Line("");
    bool holding = false;
    bool boundary = false;
    for (;;) {
      // Body lines that do not start with 'F' (as "From " does) are
      // copied as they stand.
      if (!holding) lines.CopyRun(kMailLineLimit, 'F', false, out);
      if (!read()) break;
      if (holding) {
        if (OpensMessage(line)) {
          boundary = true;
          break;
        }
        out.Line(held_from);
        holding = false;
      }
      if (StartsWith(line, kFromPrefix)) {
        held_from.assign(line);
        holding = true;
      } else {
        out.Line(line);
      }
    }
    if (boundary) {
      finish();
      continue;
    }
    if (holding) out.Line(held_from);
    finish();
    return articles;
  }
}

}  // namespace tarvo
