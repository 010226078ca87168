// Converting one system's message-ID file TV<nn>.IDS between the 1.04 and
// the 1.1 formats.
//
// 1.04: one message-ID per line, lines ending in CR LF. 1.1: the same lines,
// each starting with a one-character mark (a blank, or G for pending).
// UP writes a blank in front of every line, empty ones included; DOWN drops
// the first character of every line and drops the lines of zero or one
// character. The direction is the user's choice: nothing tells the formats
// apart, so running UP twice marks every line twice.
#pragma once

#include <string_view>

namespace tarvo {

struct Program;
struct SelvantiSettings;

enum class IdConversion { kUp, kDown };

// Converts settings.home + "TV" + number + ".IDS". The file is created empty
// when it is missing; a system with history 0 or an empty file is left as
// it is. The new content is written to TV<nn>.NEW beside it, flushed, and
// renamed over TV<nn>.IDS, so the .IDS file is at every moment either the
// old or the new one. Raises Failure on a failed file operation (the .NEW
// file is then removed and the .IDS file is untouched).
void ConvertIdFile(Program& program, const SelvantiSettings& settings, std::string_view number,
                   IdConversion direction);

}  // namespace tarvo
