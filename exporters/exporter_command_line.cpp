/*
 * Cuts an exporter's joined argument line once, at its first blank, into two DOS paths.
 */
#include "exporters/exporter_command_line.h"

#include "common/dos_text.h"
#include "platform/platform.h"

namespace tarvo {

ExporterCommand SplitExporterCommand(std::string_view line) {
  ExporterCommand command;
  command.empty = line.empty();
  size_t blank = line.find(' ');
  // SPOOL\ACTIVE alone leaves both paths empty, so Run prints the usage text without a "not found"
  // line.
  if (blank == std::string_view::npos) return command;
  command.had_blank = true;
  command.active = ToDosPath(line.substr(0, blank));
  command.news_dir = ToDosPath(Trim(line.substr(blank + 1)));
  if (!command.news_dir.empty() && command.news_dir.back() == '\\') command.news_dir.pop_back();
  return command;
}

}  // namespace tarvo
