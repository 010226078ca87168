/*
 * Prints how an exporter is called, as one text for DORVANE and MIRKEL into which the profile puts
 * the program, variable and spool names.
 */
#include "exporters/exporter_usage.h"

#include <string>

#include "exporters/exporter_profile.h"
#include "platform/screen.h"

namespace tarvo {

void PrintExporterUsage(Screen& screen, const ExporterProfile& profile) {
  // The profile holds string_views, which the + below does not join to string literals, hence the
  // copies.
  const std::string name(profile.name);
  const std::string variable(profile.variable);
  screen.PrintLine("");
  screen.PrintLine("Syntax:");
  screen.PrintLine("  " + name + "  active_file  news_directory");
  screen.PrintLine("");
  screen.PrintLine("     where active_file will be like spool\\news\\active");
  screen.PrintLine("     and news_directory will be like spool\\news\\newsbase.");
  screen.PrintLine("");
  // The tests hold this wording in a copy of their own, so both change together.
  screen.PrintLine(" If the environment variable " + variable + " is defined, that can be used to identify");
  screen.PrintLine(" the directory where ACTIVE and news_directory can be found. Simply type " + name + ".");
  screen.PrintLine("");
  screen.PrintLine("  NB. 1. It is only suitable for use with an " + std::string(profile.spool) + " database.");
  screen.PrintLine("      2. Output file will be called EXPORT.RD");
  screen.PrintLine("");
}

}  // namespace tarvo
