#include "exporters/exporter_usage.h"

#include <string>

#include "exporters/exporter_spec.h"
#include "platform/screen.h"

namespace tarvo {

void PrintExporterUsage(Screen& screen, const ExporterSpec& spec) {
  const std::string name(spec.name);
  const std::string variable(spec.variable);
  screen.PrintLine("");
  screen.PrintLine("Syntax:");
  screen.PrintLine("  " + name + "  active_file  news_directory");
  screen.PrintLine("");
  screen.PrintLine("     where active_file will be like spool\\news\\active");
  screen.PrintLine("     and news_directory will be like spool\\news\\newsbase.");
  screen.PrintLine("");
  screen.PrintLine(" If the environment variable " + variable + " is defined, that can be used to identify");
  screen.PrintLine(" the directory where ACTIVE and news_directory can be found. Simply type " + name + ".");
  screen.PrintLine("");
  screen.PrintLine("  NB. 1. It is only suitable for use with an " + std::string(spec.spool) + " database.");
  screen.PrintLine("      2. Output file will be called EXPORT.RD");
  screen.PrintLine("");
}

}  // namespace tarvo
