// Fuzz target: VORMA's article loop over a corrupt database.
//
// Input layout: three 16-bit little-endian lengths, then that many bytes of
// TV01.MSG, of TV01.SYS and of TV010001.FLD (each cut to what is left),
// then the newsgroup file, which the ACTIVE file lists twice (so the second
// pass meets the first one's IDs). A crash, a hang, an internal error, a
// changed spool, or any file left in the database directory but the
// system's own is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "migrate/vorma_program.h"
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
  const std::string group(input);
  const std::string active = "alt.test F 1 y\ncomp.test F 1 y\n";

  tarvo::ScratchDir dir;
  dir.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\TMP\r\nhistory=50\r\ncross-post=3\r\n");
  dir.Write("TMP/.keep", "");
  dir.Write("NEWS/TV01.MSG", msg);
  dir.Write("NEWS/TV01.SYS", sys);
  dir.Write("NEWS/TV010001.FLD", fld);
  dir.Write("SPOOL/ACTIVE", active);
  dir.Write("SPOOL/NEWS/F", group);

  tarvo::FakePlatform platform(dir.path(), "VORMA");
  platform.SetClock(43200.0, {1995, 3, 14});
  platform.SetFreeSpace(uint64_t{1} << 30);
  const int status = tarvo::VormaMain(platform, {"C:\\SPOOL\\ACTIVE", "C:\\SPOOL\\NEWS"});
  if (status != 0 && status != 1) __builtin_trap();
  if (platform.Transcript().find("internal error") != std::string::npos) __builtin_trap();
  if (dir.Read("SPOOL/ACTIVE") != active || dir.Read("SPOOL/NEWS/F") != group) __builtin_trap();
  std::vector<tarvo::DirEntry> news, spool;
  platform.List("C:\\NEWS\\*.*", tarvo::kAttrDirectory, &news);
  platform.List("C:\\SPOOL\\NEWS\\*.*", tarvo::kAttrDirectory, &spool);
  for (const auto& e : news) {
    if (e.name.rfind("TV01", 0) != 0 || (e.attributes & tarvo::kAttrDirectory)) __builtin_trap();
  }
  if (spool.size() != 1) __builtin_trap();
  return 0;
}
