// Fuzz target: Unbatch of the input as a batch into a scratch database that
// is itself made corrupt from the input.
//
// Input layout: three 16-bit little-endian lengths, then that many bytes of
// TV01.MSG, of TV01.SYS and of TV010001.FLD (each cut to what is left), then
// the batch. A failure raised as Failure or ProgramExit is a clean end; any
// other escape, a crash, a hang, or any file left but the batch and the
// database files is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/program.h"
#include "import/unbatch.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace {

std::string_view Take(std::string_view& input, size_t n) {
  n = n < input.size() ? n : input.size();
  std::string_view part = input.substr(0, n);
  input.remove_prefix(n);
  return part;
}

size_t Length16(std::string_view& input) {
  std::string_view b = Take(input, 2);
  size_t n = 0;
  for (size_t i = 0; i < b.size(); ++i) n |= static_cast<size_t>(static_cast<uint8_t>(b[i])) << (8 * i);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t msg_len = Length16(input), sys_len = Length16(input), fld_len = Length16(input);
  std::string_view msg = Take(input, msg_len);
  std::string_view sys = Take(input, sys_len);
  std::string_view fld = Take(input, fld_len);

  tarvo::ScratchDir dir;
  dir.Write("NEWS/TV01.MSG", msg);
  dir.Write("NEWS/TV01.SYS", sys);
  dir.Write("NEWS/TV010001.FLD", fld);
  dir.Write("BATCH.TXT", input);

  tarvo::FakePlatform platform(dir.path());
  platform.SetClock(43200.0, {1995, 3, 14});
  platform.SetFreeSpace(uint64_t{1} << 30);
  tarvo::Program program(platform);
  tarvo::Settings settings;
  settings.history = 50;
  settings.cross_post = 3;
  settings.database_dir = "C:\\NEWS\\";
  settings.temp_dir = "C:\\";
  try {
    tarvo::Unbatch(program, settings, "01", "C:\\BATCH.TXT");
  } catch (const tarvo::Failure&) {
  } catch (const tarvo::ProgramExit&) {
  }
  program.files.CloseAllQuietly();
  // Nothing but the batch and the database files may exist afterwards.
  std::vector<tarvo::DirEntry> top, news;
  platform.List("C:\\*.*", tarvo::kAttrDirectory, &top);
  platform.List("C:\\NEWS\\*.*", tarvo::kAttrDirectory, &news);
  for (const auto& e : top) {
    if (e.name != "BATCH.TXT" && e.name != "NEWS") __builtin_trap();
  }
  for (const auto& e : news) {
    if (e.name.rfind("TV01", 0) != 0 || (e.attributes & tarvo::kAttrDirectory)) __builtin_trap();
  }
  return 0;
}
