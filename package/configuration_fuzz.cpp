// Fuzz target: any bytes as TARVO.CFG, read by ReadConfiguration on the
// fake platform. Failures and program ends are ordinary outcomes; crashes,
// hangs and sanitizer reports are findings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/failure.h"
#include "common/program.h"
#include "package/configuration.h"
#include "platform/fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One platform for the whole run: only the screen height carries over
  // from one input to the next, as it would from line to line.
  static tarvo::ScratchDir* dir = new tarvo::ScratchDir();
  static tarvo::FakePlatform* platform = new tarvo::FakePlatform(dir->path());
  dir->Write("TARVO.CFG", std::string_view(reinterpret_cast<const char*>(data), size));
  tarvo::Program program(*platform);
  tarvo::Settings settings;
  try {
    tarvo::ReadConfiguration(program, "KESTA", &settings);
    // The derived directories always end in a backslash.
    if (settings.database_dir.empty() || settings.database_dir.back() != '\\') __builtin_trap();
    if (settings.temp_dir.empty() || settings.temp_dir.back() != '\\') __builtin_trap();
    if (settings.cross_post < -32768 || settings.cross_post > 32767) __builtin_trap();
    if (settings.expire < -32768 || settings.expire > 32767) __builtin_trap();
  } catch (const tarvo::Failure&) {
  } catch (const tarvo::ProgramExit&) {
  }
  program.files.CloseAllQuietly();
  return 0;
}
