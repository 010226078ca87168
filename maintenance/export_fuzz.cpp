// Fuzz target: Export of a scratch database built from the input.
//
// Input layout: one byte (bit 0: two outputs, as -xo), four 16-bit
// little-endian lengths, then that many bytes of TV01.SYS, TV010001.FLD,
// TV010002.FLD and TV01.HST (each cut to what is left), then TV01.MSG. A
// crash, a hang, an escape other than Failure, a changed database file, a
// file left beside the outputs, or an output whose count lines do not
// measure its articles is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/program.h"
#include "maintenance/export.h"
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

// Every article is "#! rnews 0<count>" LF and count bytes.
bool CountsMeasureArticles(const std::string& batch) {
  size_t at = 0;
  while (at < batch.size()) {
    if (batch.compare(at, 10, "#! rnews 0") != 0) return false;
    size_t lf = batch.find('\n', at);
    if (lf == std::string::npos) return false;
    const size_t count = std::strtoull(batch.c_str() + at + 10, nullptr, 10);
    at = lf + 1 + count;
  }
  return at == batch.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool two = !Take(input, 1).empty() && (data[0] & 1);
  const size_t lengths[4] = {Length16(input), Length16(input), Length16(input), Length16(input)};
  const char* names[5] = {"NEWS/TV01.SYS", "NEWS/TV010001.FLD", "NEWS/TV010002.FLD", "NEWS/TV01.HST",
                          "NEWS/TV01.MSG"};
  std::string files[5];
  for (int i = 0; i < 4; ++i) files[i] = std::string(Take(input, lengths[i]));
  files[4] = std::string(input);

  tarvo::ScratchDir dir;
  for (int i = 0; i < 5; ++i) dir.Write(names[i], files[i]);
  {
    tarvo::FakePlatform platform(dir.path());
    platform.SetFreeSpace(uint64_t{1} << 30);
    tarvo::Program program(platform);
    tarvo::Settings settings;
    settings.database_dir = "C:\\NEWS\\";
    settings.temp_dir = "C:\\";
    try {
      tarvo::Export(program, settings, "01", two ? "EXPORT.RD" : "EXPORT.TXT", two ? "EXPORT.URD" : "");
      program.files.CloseAll();
    } catch (const tarvo::Failure&) {
      program.files.CloseAllQuietly();
    }
    std::vector<tarvo::DirEntry> entries;
    platform.List("C:\\*.*", 0, &entries);
    for (const auto& e : entries) {
      if (e.name != "EXPORT.TXT" && e.name != "EXPORT.RD" && e.name != "EXPORT.URD") abort();
      if (!CountsMeasureArticles(dir.Read(e.name))) abort();
    }
    platform.List("C:\\NEWS\\*.*", 0, &entries);
    if (entries.size() != 5) abort();
  }
  for (int i = 0; i < 5; ++i) {
    if (dir.Read(names[i]) != files[i]) abort();
  }
  return 0;
}
