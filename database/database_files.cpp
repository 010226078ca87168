/*
 * Builds the names and paths of a system's database files by plain joining.
 */
#include "database/database_files.h"

#include "common/dos_text.h"
#include "package/settings.h"

namespace tarvo {

// Only the file name is upper-cased. No separator is added, so database_dir must end with its own:
// "C:\", "01" and ".msg" give "C:\TV01.MSG".
std::string DatabaseFilePath(const Settings& settings, std::string_view nn,
                             std::string_view extension) {
  return settings.database_dir + UpperAscii("TV" + std::string(nn) + std::string(extension));
}

std::string FolderFilePath(const Settings& settings, std::string_view nn,
                           std::string_view number) {
  return settings.database_dir + FolderFileName(nn, number);
}

std::string FolderFileName(std::string_view nn, std::string_view number) {
  return UpperAscii("TV" + std::string(nn) + std::string(number) + ".FLD");
}

}  // namespace tarvo
