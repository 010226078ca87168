// An exporter's run, step by step:
// 1. Clear the screen; the title ("DORVANE v1.10") and an empty line.
// 2. Split the command line; an empty one means detection through the
//    program's environment variable (trailing blanks removed).
// 3. Without the variable the arguments must name an existing ACTIVE file
//    and news directory, else: the usage text, an empty line and what was
//    not found; status 2.
// 4. With it, LocateSpool; a failure ends with the usage text, status 2.
// 5. The news directory gets its '\'; "Creating EXPORT.RD" between empty
//    lines.
// 6. The group list from the ACTIVE file.
// 7. The work file with the header; per group "File <entry> " and, after
//    the copy, the count. A newsgroup file that does not exist gives no
//    articles; one that cannot be read gives none either and a line saying
//    so, and the run ends with status 1.
// 8. MIRKEL blanks the last header; the work file replaces EXPORT.RD.
#include "exporters/exporter_program.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/number_format.h"
#include "common/program.h"
#include "common/program_command_line.h"
#include "common/program_front.h"
#include "exporters/article_copier.h"
#include "exporters/batch_file.h"
#include "exporters/exporter_command_line.h"
#include "exporters/exporter_profile.h"
#include "exporters/exporter_usage.h"
#include "exporters/group_copy.h"
#include "exporters/group_list.h"
#include "migrate/spool_entry.h"
#include "migrate/spool_locate.h"

namespace tarvo {
namespace {

void ReportFailure(Program& program, int number, std::string_view path) {
  program.screen.PrintLine("Error " + NumberItem(number));
  program.screen.PrintLine(FailureDescriptionLine(program.platform, number, path));
}

// Steps 5 to 8 on a located spool.
int Export(Program& program, const ExporterProfile& profile, const std::string& active, std::string news_dir) {
  Screen& screen = program.screen;
  if (news_dir.empty() || news_dir.back() != '\\') news_dir += '\\';
  screen.PrintLine("");
  screen.PrintLine("Creating EXPORT.RD");
  screen.PrintLine("");
  std::vector<GroupEntry> groups;
  if (int rc = ReadGroupList(program, active, &groups); rc != 0) {
    screen.PrintLine("Cannot read " + active + ": " + FailureDescription(rc));
    return kExitFailure;
  }
  BatchFile batch(program, "EXPORT.RD");
  batch.Create();
  batch.Append(kBatchHeader);
  ArticleCopier copier(profile.format);
  bool every_file_read = true;
  for (const GroupEntry& group : groups) {
    screen.Print("File " + group.Label() + " ");
    const std::string path = news_dir + ToDosPath(group.file);
    GroupCopyResult copied = CopyGroupFile(program, copier, path, batch);
    screen.PrintLine(NumberItem(static_cast<long long>(copied.articles)));
    if (copied.error != 0) {
      screen.PrintLine("  " + path + " could not be read (" + FailureDescription(copied.error) +
                       "): none of its articles are in EXPORT.RD");
      every_file_read = false;
    }
  }
  if (profile.blank_last_header) batch.BlankLast(kBatchHeader.size());
  batch.Commit();
  return every_file_read ? kExitOk : kExitFailure;
}

int Run(Program& program, const ExporterProfile& profile, const std::vector<std::string>& args) {
  Screen& screen = program.screen;
  screen.Clear();
  screen.PrintLine(std::string(profile.name) + " v1.10");
  screen.PrintLine("");
  ExporterCommand command = SplitExporterCommand(ProgramCommandLine(args));
  std::string variable;
  if (command.empty) {
    std::optional<std::string> value = program.platform.GetEnv(profile.variable);
    if (value) variable = std::string(TrimRight(*value));
  }
  std::string active = command.active;
  std::string news_dir = command.news_dir;
  if (variable.empty()) {
    const bool active_found = SpoolEntryKind(program.platform, active) == SpoolEntry::kFile;
    const bool dir_found = SpoolEntryKind(program.platform, news_dir) == SpoolEntry::kDirectory;
    if (!active_found || !command.had_blank || !dir_found) {
      PrintExporterUsage(screen, profile);
      screen.PrintLine("");
      if (!active.empty() && !active_found) screen.PrintLine(active + " file not found");
      if (!news_dir.empty() && !dir_found) screen.PrintLine(news_dir + " directory not found");
      return kExitUsage;
    }
  } else if (!LocateSpool(program, profile.reader, &active, &news_dir)) {
    PrintExporterUsage(screen, profile);
    return kExitUsage;
  }
  return Export(program, profile, active, news_dir);
}

}  // namespace

int ExporterMain(Platform& platform, const ExporterProfile& profile, const std::vector<std::string>& args) {
  auto usage = [&profile](Screen& screen) { PrintExporterUsage(screen, profile); };
  if (std::optional<int> status = ProgramFront(platform, profile.name, args, usage)) return *status;
  Program program(platform);
  int number = 0;
  std::string path;
  try {
    return Run(program, profile, args);
  } catch (const Failure& failure) {
    number = failure.number();
    path = failure.path();
  } catch (const std::bad_alloc&) {
    number = failure::kOutOfMemory;
  }
  program.files.CloseAllQuietly();
  ReportFailure(program, number, path);
  program.screen.PrintLine("EXPORT.RD was not changed.");
  return kExitFailure;
}

int DorvaneMain(Platform& platform, const std::vector<std::string>& args) {
  return ExporterMain(platform, kDorvane, args);
}

int MirkelMain(Platform& platform, const std::vector<std::string>& args) {
  return ExporterMain(platform, kMirkel, args);
}

}  // namespace tarvo
