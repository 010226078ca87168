// ReadConfiguration: the settings of the package's TARVO.CFG.
//
// TARVO.CFG is a text file of lines ending in CR LF (LF alone is taken too).
// A line holding '=' is a setting: the key is the text up to and including
// the first '=' and is compared exactly, case included ("home=", never
// "Home=" or "home ="); the value is the rest of the line. Other lines and
// unknown keys are ignored; the last occurrence of a key wins. The keys:
//
//   screen=            applied at once with SetScreenLines
//   cross-post=        number, 16-bit                 (default 32000)
//   history=           number, 32-bit                 (default 0)
//   home=              trailing blanks removed, "\" added
//   tempdir=           as given
//   expire=            number, 16-bit                 (default 0)
//   nntpfile=          as given; emptied again when no such file exists
//   in-tray=, out-tray=, in-tray-filespec=, mailin=, mailserver=, killfile=
//                      as given
//
// and the keys read past without use (anon-to=, anon-news=, anon-server=,
// anon-news-server=, anon-password=, anon-news-password=, time-zone=, name=,
// get-file=, mailqueue=, signature=, userid=, newsserver=, nodename=,
// domain=, editor=, quotemark=, organization=, replyto=, extract=,
// out-tray-file=, mailer=, sequence=); the passwords are never stored.
//
// Numbers are the decimal number at the start of the value (0 when there is
// none) rounded half to even; values outside the range of the setting are
// clamped to it (cross-post=99999 gives 32767). Path values (home=,
// tempdir=, nntpfile=, killfile=, in-tray-filespec=) enter in DOS form: a
// leading '/' becomes "Z:\", every other '/' a '\'. mailin= (a command) and
// the folder names are kept as typed.
//
// Once the file is read, database_dir and temp_dir are formed (see
// DatabaseDirectory and TemporaryDirectory).
#pragma once

#include <string_view>

#include "package/settings.h"

namespace tarvo {

struct Program;

// Fills *settings from PackageFilePath(program_name, "CFG"). When that file
// does not exist, prints "Unable to open " + its path and raises
// ProgramExit{1}; file system failures raise Failure.
void ReadConfiguration(Program& program, std::string_view program_name, Settings* settings);

// The settings of one line of TARVO.CFG applied to *settings (screen=
// included); used by ReadConfiguration for every line.
void ApplySettingLine(Program& program, std::string_view line, Settings* settings);

}  // namespace tarvo
