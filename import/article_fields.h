// The fields an importer takes from an article's header lines: Newsgroups,
// Status, Message-ID and Subject. KESTA's unbatching and VORMA's migration
// read header lines by the same rules.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// One set serves a whole run (Reset per article), so its strings keep
// their storage.
struct ArticleFields {
  std::string subject;
  std::string newsgroups;  // the values of every Newsgroups line, joined by commas
  std::string message_id;
  char status = 'U';       // U, R or K
  bool keep = true;        // cleared when the kill file matches a header line

  void Reset() {
    subject.clear();
    newsgroups.clear();
    message_id.clear();
    status = 'U';
    keep = true;
  }
};

// *test = the first bytes bytes of line upper-cased (a to z), then twelve
// blanks: the line the prefix tests (and the kill file) look at. The prefix
// tests need bytes >= 12.
void MakeHeaderTestLine(std::string_view line, size_t bytes, std::string* test);

// Applies one header line to the fields. test is MakeHeaderTestLine's
// result for line; values come from the line itself, in its own case:
//   "NEWSGROUPS: "  the text after 12 bytes, added to the list
//   "STATUS: "      the ninth character of test; other than U, R, K gives U
//   "MESSAGE-ID: "  the text after 12 bytes
//   "SUBJECT: "     the text after 9 bytes, leading blanks removed, then one
//                   "RE:" (any case) and the blanks after it
// A later Status, Message-ID or Subject line replaces an earlier one.
void ScanHeaderLine(std::string_view line, std::string_view test, ArticleFields& fields);

// False for a line that none of the four prefixes can start (its first
// letter, in either case, tells): ScanHeaderLine leaves the fields as they
// are for it, so a run without a kill file need not make its test line.
inline bool MayBeFieldLine(std::string_view line) {
  if (line.empty()) return false;
  const char first = static_cast<char>(line[0] | 0x20);
  return first == 'n' || first == 's' || first == 'm';
}

}  // namespace tarvo
