#include <string>

#include "common/getfile.h"
#include "common/program.h"
#include "mailconv/convert_mail.h"

namespace tarvo {

// Plain and read-only files of the one directory the file pattern names
// (attribute 1, no walk), in listing order. The listing starts afresh and is
// ended whatever happens, so a later call with the same specification
// lists the files again.
void ConvertMailFiles(Program& program, std::string_view group, std::string_view spec,
                      std::string_view batch, std::string_view flag) {
  const std::string specification(spec);
  GetFileListing& listing = program.listing;
  listing.End();
  try {
    for (;;) {
      GetFileResult found = listing.Next(program.platform, specification, 1, 0);
      if (found.done) break;
      // A file without extension gets a trailing "." (ConvertMailFile
      // opens it without the dot).
      ConvertMailFile(program, group, found.directory + found.base + "." + found.extension, batch, flag);
    }
  } catch (...) {
    listing.End();
    throw;
  }
}

}  // namespace tarvo
