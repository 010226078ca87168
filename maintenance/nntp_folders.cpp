// NewFoldersFromNntp:
//  1. Nothing to do without an nntpfile= setting.
//  2. Open the nntp file; when it has gone, print its name and stop.
//  3. A file of at most one byte holds no list: stop.
//  4. Pass over the first line (the list's date and time) and the second.
//  5. Load the folder table, clear the screen and print the heading.
//  6. For each further line that names a group: add its folder (expiry
//     from expire=) and report the line with " OK" or " added (<n>)".
//  7. Close the file; save the table when a folder was added.
#include "maintenance/nntp_folders.h"

#include <string>

#include "common/dos_file.h"
#include "common/dos_text.h"
#include "common/open_file.h"
#include "common/program.h"
#include "database/folder_record.h"
#include "database/folder_table.h"
#include "package/settings.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

constexpr size_t kShown = 40;

// True when entries 1 to count of the table hold a folder of that name
// (compared as the table compares: without leading blanks, as a 50-byte key).
bool HasFolder(const FolderTable& folders, std::string_view name) {
  const std::string key = PadRight(TrimLeft(name).substr(0, FolderRecord::kNameSize), FolderRecord::kNameSize);
  for (int i = 1; i <= folders.count(); ++i) {
    if (folders.record(i).name == key) return true;
  }
  return false;
}

}  // namespace

void NewFoldersFromNntp(Program& program, const Settings& settings, std::string_view system_number) {
  if (settings.nntpfile.empty()) return;
  const int number = OpenFile(program, settings.nntpfile, "INPUT", 128);
  Screen& screen = program.screen;
  if (number == 0) {
    screen.PrintLine(settings.nntpfile);
    return;
  }
  DosFile& list = program.files[number];
  if (list.Length() <= 1) {
    program.files.Close(number);
    return;
  }
  std::string line;
  list.ReadLine(&line);
  list.ReadLine(&line);

  FolderTable folders(program, settings);
  folders.LoadFolders(system_number);
  screen.Clear();
  screen.PrintLine("");
  screen.PrintLine("Creating folder set from " + settings.nntpfile);
  screen.PrintLine("");

  bool changed = false;
  while (list.ReadLine(&line)) {
    if (TrimLeft(line).empty()) continue;  // names no group
    const std::string shown = PadRight(std::string_view(line).substr(0, kShown), kShown);
    if (HasFolder(folders, line)) {
      screen.PrintLine(shown + " OK");
      continue;
    }
    const int before = folders.count();
    if (folders.AddFolder(line, settings.expire, system_number, before) == before) continue;  // refused, and said so
    changed = true;
    screen.PrintLine(shown + " added (<" + std::to_string(settings.expire) + ")");
  }
  program.files.Close(number);
  if (changed) folders.SaveFolders(system_number);
}

}  // namespace tarvo
