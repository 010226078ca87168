/*
 * Turns QUENTARO's command line and newsgroup-file lines into plain structs that start out marked
 * usage or skip, a mark cleared only once the text proves usable.
 */
#include "mailconv/quentaro_command.h"

#include "common/dos_text.h"
#include "platform/platform.h"

namespace tarvo {
namespace {

// One more than a valid command can have, so surplus words still show as a wrong count: six words
// yield five, which ParseQuentaroCommand rejects.
constexpr size_t kMaxWords = 5;

}  // namespace

std::vector<std::string> QuentaroWords(std::string_view line) {
  // The added blanks give even the last word a blank after it; a blank line becomes just "  ", so
  // the loop takes no word.
  std::string text = std::string(Trim(line)) + "  ";
  std::string_view rest = text;
  std::vector<std::string> words;
  while (!rest.empty() && rest[0] != ' ' && words.size() < kMaxWords) {
    size_t blank = rest.find(' ');  // there is one: the text ends in blanks
    words.emplace_back(rest.substr(0, blank));
    rest = TrimLeft(rest.substr(blank + 1));
  }
  return words;
}

QuentaroCommand ParseQuentaroCommand(std::string_view line) {
  QuentaroCommand command;
  std::vector<std::string> words = QuentaroWords(line);
  if (words.size() != 3 && words.size() != 4) return command;
  command.usage = false;
  command.newsgroup_file = ToDosPath(words[0]);
  command.infile = ToDosPath(words[1]);
  command.outfile = ToDosPath(words[2]);
  if (words.size() == 4) command.flag = words[3];
  return command;
}

NewsgroupLine ParseNewsgroupLine(std::string_view line, std::string_view infile) {
  NewsgroupLine result;
  if (Trim(line).empty()) return result;
  result.skip = false;
  // "a=b=c" gives group "a" and spec "b=c"; "=b" gives an empty group.
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    result.group = std::string(line);
    result.spec = std::string(infile);
  } else {
    result.group = std::string(line.substr(0, equals));
    result.spec = ToDosPath(line.substr(equals + 1));
  }
  return result;
}

}  // namespace tarvo
