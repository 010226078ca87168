// A fake platform over a fresh scratch directory (drive C:, current
// directory C:\) for the common library's tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/dos_file.h"
#include "common/failure.h"
#include "platform/fake_platform.h"

namespace tarvo {

struct FakeFixture {
  ScratchDir dir;
  FakePlatform platform{dir.path()};

  // Opens a DOS path as a DosFile; the test fails when the open does.
  std::unique_ptr<DosFile> OpenDos(std::string_view path, OpenMode mode) {
    int handle = -1;
    int rc = platform.Open(path, mode, &handle);
    if (rc != 0) throw Failure(rc);
    return std::make_unique<DosFile>(platform, handle, std::string(path), 128);
  }
};

}  // namespace tarvo
