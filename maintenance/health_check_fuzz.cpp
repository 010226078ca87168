// HealthCheck over a database built from the input, on the fake platform in
// a scratch directory. A first run repairs whatever the input holds; a
// second run must then find nothing to repair.
//
// Input: a first byte 'H' takes the small healthy database and patches it:
// each following group of 4 bytes names a file (byte 1), an offset (bytes
// 2 and 3) and a new byte value (byte 4). Any other input is cut into
// TV01.SYS, TV010001.FLD, TV010002.FLD and TV01.HST by the four 16-bit
// lengths at its start; the rest is TV01.MSG.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/program.h"
#include "maintenance/corrupt_database.h"
#include "maintenance/health_check.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace {

using tarvo::corrupt::Files;

Files FromPatches(const uint8_t* data, size_t size) {
  Files files = tarvo::corrupt::HealthyDatabase().files;
  std::vector<std::string*> targets;
  for (auto& [name, bytes] : files) targets.push_back(&bytes);
  for (size_t at = 1; at + 4 <= size; at += 4) {
    std::string& bytes = *targets[data[at] % targets.size()];
    if (bytes.empty()) continue;
    const size_t offset = (data[at + 1] | (data[at + 2] << 8)) % bytes.size();
    bytes[offset] = static_cast<char>(data[at + 3]);
  }
  return files;
}

Files FromSections(const uint8_t* data, size_t size) {
  Files files;
  const char* names[] = {"TV01.SYS", "TV010001.FLD", "TV010002.FLD", "TV01.HST"};
  size_t at = 8;
  for (int i = 0; i < 4; ++i) {
    size_t length = size >= 8 ? (data[2 * i] | (data[2 * i + 1] << 8)) : 0;
    if (at > size) at = size;
    if (length > size - at) length = size - at;
    files[names[i]] = std::string(reinterpret_cast<const char*>(data) + at, length);
    at += length;
  }
  if (at > size) at = size;
  files["TV01.MSG"] = std::string(reinterpret_cast<const char*>(data) + at, size - at);
  return files;
}

std::string Check(const tarvo::ScratchDir& dir, const tarvo::Settings& settings) {
  tarvo::FakePlatform platform(dir.path());
  tarvo::Program program(platform);
  try {
    tarvo::HealthCheck(program, settings, "01");
    program.files.CloseAll();
  } catch (const tarvo::Failure&) {
    std::abort();  // nothing in the files may make the check fail
  }
  return platform.Transcript();
}

// The database's files as they stand. Folder names are the input's bytes,
// so what a run repaired is told by the files, not by words in the
// transcript that a name could hold.
std::vector<std::string> Snapshot(const tarvo::ScratchDir& dir) {
  std::vector<std::string> bytes;
  // The history file is the fourth.
  for (const char* name : {"TV01.SYS", "TV010001.FLD", "TV010002.FLD", "TV01.HST", "TV01.MSG"}) {
    const std::string path = std::string("DB/") + name;
    bytes.push_back(dir.Exists(path) ? dir.Read(path) : std::string("(none)"));
  }
  return bytes;
}

// True when after holds the bytes of before. The history file alone may
// have grown by blank pages (a partial last page made whole among them),
// for a message file that the first run made longer (a header block
// written, a partial last block made whole).
bool NothingRepaired(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  constexpr size_t kHistoryPage = 1024;
  for (size_t i = 0; i < before.size(); ++i) {
    if (after[i] == before[i]) continue;
    const bool history = i == 3;
    const size_t whole = before[i].size() / kHistoryPage * kHistoryPage;
    if (!history || after[i].size() < before[i].size() || after[i].compare(0, whole, before[i], 0, whole) != 0 ||
        after[i].find_first_not_of(' ', whole) != std::string::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const Files files = size > 0 && data[0] == 'H' ? FromPatches(data, size) : FromSections(data, size);
  tarvo::ScratchDir dir;
  dir.Write("DB/.keep", "");
  dir.Write("TMP/.keep", "");
  for (const auto& [name, bytes] : files) dir.Write("DB/" + name, bytes);
  tarvo::Settings settings;
  settings.database_dir = "C:\\DB\\";
  settings.temp_dir = "C:\\TMP\\";
  Check(dir, settings);
  const std::vector<std::string> repaired = Snapshot(dir);
  const std::string second = Check(dir, settings);
  // The second run finds nothing to repair: it changes no byte, and its
  // free-list line (which starts a row, unlike a folder name) is clean.
  if (!NothingRepaired(repaired, Snapshot(dir)) || second.find("\n>> Free space is corrupt") != std::string::npos) {
    std::abort();
  }
  return 0;
}
