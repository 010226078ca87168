// The usage text of DORVANE and MIRKEL.
#pragma once

namespace tarvo {

class Screen;
struct ExporterSpec;

// Thirteen lines, the first and the last empty.
void PrintExporterUsage(Screen& screen, const ExporterSpec& spec);

}  // namespace tarvo
