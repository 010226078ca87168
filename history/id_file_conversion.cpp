#include "history/id_file_conversion.h"

#include <cstdint>
#include <string>

#include "common/failure.h"
#include "common/open_file.h"
#include "common/program.h"
#include "history/selvanti_settings.h"

namespace tarvo {
namespace {

constexpr int kBufferLength = 8192;

void CopyConverted(DosFile& in, DosFile& out, IdConversion direction) {
  // A list cut short after the CR of its last line end: that CR ends the
  // line, as for the ID index that reads the list, so no ID gains a CR.
  const uint64_t length = in.Length();
  const bool ends_in_cr = length > 0 && in.ReadAt(length - 1, 1) == "\r";
  std::string line;
  while (in.ReadLine(&line)) {
    if (ends_in_cr && in.position() == length && !line.empty() && line.back() == '\r') line.pop_back();
    if (direction == IdConversion::kUp) {
      out.Write(" ");
      out.WriteLine(line);
    } else if (line.size() > 1) {
      out.WriteLine(std::string_view(line).substr(1));
    }
  }
}

}  // namespace

void ConvertIdFile(Program& program, const SelvantiSettings& settings, std::string_view number,
                   IdConversion direction) {
  const std::string base = settings.home + "TV" + std::string(number);
  const std::string ids = base + ".IDS";
  const std::string fresh = base + ".NEW";

  // The binary open creates a missing file, even for a system that keeps no
  // message-IDs.
  int probe = OpenFile(program, ids, "BINARY", kBufferLength);
  uint64_t length = program.files[probe].Length();
  program.files.Close(probe);
  if (settings.history == 0 || length == 0) return;

  int in = OpenFile(program, ids, "INPUT", kBufferLength);
  if (in == 0) return;  // gone since the probe: nothing to convert
  // TV<nn>.NEW is a work file: whatever stands under its name, a symbolic
  // link planted there included, is removed and the file made anew.
  int out = OpenFile(program, fresh, "WORK", kBufferLength);
  try {
    CopyConverted(program.files[in], program.files[out], direction);
    program.files[out].Flush();  // on the disk before it takes the old name
    program.files.Close(out);
    program.files.Close(in);
    int rc = program.platform.Rename(fresh, ids);
    if (rc != 0) throw Failure(rc, ids);
  } catch (...) {
    if (program.files.IsOpen(out)) {
      try {
        program.files.Close(out);
      } catch (const Failure&) {
        // The first failure is the one reported.
      }
    }
    program.platform.Delete(fresh);
    throw;
  }
}

}  // namespace tarvo
