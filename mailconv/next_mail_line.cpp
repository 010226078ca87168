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

bool NextMailLine::Next(size_t max, std::string* line) {
  if (pending_) {
    pending_ = false;
    line->assign(kSeparatorReceivedLine);
    return true;
  }
  if (!reader_.Next(max, line)) return false;
  if (line->find(kMailSeparator) == std::string::npos) return true;
  if (reader_.unread() >= kMinimumAfterSeparator) {
    pending_ = true;
    line->assign(kSeparatorFromLine);
  } else {
    line->clear();
  }
  return true;
}

}  // namespace tarvo
