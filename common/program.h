// What one run of a program owns: the platform, the screen, the open files,
// the file listing in progress and the program-wide FileError.
#pragma once

#include <functional>

#include "common/file_table.h"
#include "common/getfile.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace tarvo {

struct Program {
  explicit Program(Platform& p) : platform(p), screen(p.screen()), files(p) {}

  Platform& platform;
  Screen& screen;
  FileTable files;
  GetFileListing listing;  // the one GETFILE listing of the program
  int file_error = 0;      // FileError
  // The error trap: numbers it stores in file_error so that OpenFile
  // reports them itself (VORMA's trap); empty: OpenFile passes every
  // failure on to the program's handler.
  std::function<bool(int)> trap_stores;
};

}  // namespace tarvo
