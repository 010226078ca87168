// The two settings SELVANTI takes from TARVO.CFG and from a system's own
// TV<nn>.CFG: history= and home=.
//
// Lines of the form key=value; the key is the text up to and including the
// first '=' and is compared exactly ("home=", not "Home=" or "home ="). Lines
// without '=' and all other keys are skipped; the last occurrence of a key
// wins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

struct Program;

struct SelvantiSettings {
  // history=: how many message-IDs the system keeps; 0 means it keeps no
  // message-ID file, so there is nothing to convert.
  int32_t history = 0;
  // home= with trailing blanks removed and '\' added; once a file has been
  // read, the database directory: the current drive and directory followed
  // by "\NEWS\" when home= was absent, the first doubled backslash undone.
  std::string home;
};

// Resets the settings (history 0, home empty) and reads the global settings
// file path. False, with nothing read, when the file does not exist.
bool ReadGlobalSettings(Program& program, std::string_view path, SelvantiSettings* settings);

// Reads the system's own settings file, home + "TV" + number + ".CFG", over
// the settings already read; nothing happens when it does not exist.
void ReadSystemSettings(Program& program, std::string_view number, SelvantiSettings* settings);

}  // namespace tarvo
