// The usage text of DORVANE and MIRKEL.
#pragma once

namespace tarvo {

class Screen;
struct ExporterProfile;

// Thirteen lines, the first and the last empty.
void PrintExporterUsage(Screen& screen, const ExporterProfile& profile);

}  // namespace tarvo
