// The settings of TARVO.CFG, read once at start-up and handed to the
// operations and the database routines.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

struct Settings {
  int cross_post = 32000;       // cross-post=: filing limit per article
  int32_t history = 0;          // history=: message-IDs kept; 0 switches the duplicate check off
  std::string home;             // home= with trailing blanks removed and '\' added; empty when absent
  std::string tempdir;          // tempdir= as given
  int expire = 0;               // expire=: expiry days of folders made from the nntp file
  std::string nntpfile;         // nntpfile=, empty when the named file does not exist
  std::string in_tray;          // in-tray=
  std::string out_tray;         // out-tray=
  std::string in_tray_filespec; // in-tray-filespec=
  std::string mailin;           // mailin=
  std::string mailserver;       // mailserver=
  std::string killfile;         // killfile=

  // Derived once the file has been read; both end in '\'.
  std::string database_dir;     // where every file of a system's database lives
  std::string temp_dir;         // where work files go
};

}  // namespace tarvo
