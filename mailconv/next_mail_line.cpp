#include "mailconv/next_mail_line.h"

namespace tarvo {
namespace {

// A separator needs more than 20 bytes after it (file length minus the
// 1-based position of the next unread byte) to open a message.
constexpr uint64_t kMinimumAfterSeparator = 22;

}  // namespace

void NextMailLine::Init(DosFile& file) {
  reader_.Init(file);
  pending_ = false;
}

void NextMailLine::Separator(std::string_view* line) {
  if (reader_.unread() >= kMinimumAfterSeparator) {
    pending_ = true;
    *line = kSeparatorFromLine;
  } else {
    *line = std::string_view();
  }
}

}  // namespace tarvo
