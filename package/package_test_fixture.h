// A program on a fake platform over a fresh scratch directory (drive C:,
// current directory C:\, the package directory being the scratch
// directory, so TARVO.CFG is C:\TARVO.CFG), for the tests of the package
// files and of the programs that read them.
#pragma once

#include <string>
#include <string_view>

#include "common/program.h"
#include "package/system_record.h"
#include "platform/fake_platform.h"

namespace tarvo {

struct PackageFixture {
  ScratchDir dir;
  FakePlatform platform{dir.path()};
  Program program{platform};

  // TARVO.SYS of the given records, encoded field by field.
  void WriteSystems(std::initializer_list<SystemRecord> records, std::string_view tail = "") {
    std::string bytes;
    for (const SystemRecord& record : records) bytes += record.Encode();
    bytes += tail;
    dir.Write("TARVO.SYS", bytes);
  }
};

}  // namespace tarvo
