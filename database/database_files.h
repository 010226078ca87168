// Names of a system's database files, as DOS paths: the database directory
// (or the temporary directory) as the settings give it, then the file name
// in upper case.
//
//   TV<nn>.SYS  folder table            TV<nn>.NSY  folder table being saved
//   TV<nn><ffff>.FLD  folder index      TV<nn>.MSG  message texts
//   TV<nn>.IDS  message-IDs             TV<nn>.HST  history, a byte per block
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

struct Settings;

// database_dir + "TV" + nn + extension (extension with its dot: ".MSG").
std::string DatabaseFilePath(const Settings& settings, std::string_view nn,
                             std::string_view extension);
// database_dir + "TV" + nn + number + ".FLD".
std::string FolderFilePath(const Settings& settings, std::string_view nn,
                           std::string_view number);
// The same file's name alone: "TV" + nn + number + ".FLD".
std::string FolderFileName(std::string_view nn, std::string_view number);

}  // namespace tarvo
