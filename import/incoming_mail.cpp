// IncomingMail: the mail waiting for a system, appended to the batch.
//
//  1. Mail-in list TV<nn>.MIN of the database directory (skipped when
//     absent): for each line, row 1 of the screen is cleared; a line
//     "folder=spec" converts the files matching spec (the text after the
//     first '=') into articles for folder, deleting them; a line without
//     '=' does nothing.
//  2. In-tray (skipped when in-tray-filespec= is empty): with mailin= empty
//     the in-tray files are converted for the in-tray folder and deleted;
//     otherwise the mailin= command is run with its placeholders filled in:
//     the first "%m" by the in-tray file specification, the first "%f" by
//     the batch, and, when mailserver= holds more than blanks, the first
//     "%g" by a list file of the temporary directory, MAIL<hhhh>.LST
//     under a name unique to the run, deleted once the command has run:
//     the lines of TV<nn>.MIN, then the in-tray folder. %f is the
//     batch file name as the command line gave it; %g is the host path of
//     the list file, since the command is a Linux program's. What the
//     command does is its own affair, but no value may change it: when a
//     value to be put in holds a character the shell treats specially, the
//     command is not run, a line names the placeholder and the value, and
//     the mail stays where it is for the next run.
#include "import/incoming_mail.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/number_format.h"
#include "common/open_file.h"
#include "common/program.h"
#include "common/shell_helpers.h"
#include "common/unique_work_file.h"
#include "package/settings.h"
#include "mailconv/convert_mail.h"

namespace tarvo {
namespace {

constexpr int kScreenWidth = 80;
// The list file's name: MAIL + four hex digits + .LST (no character the
// shell treats specially, so %g can take its path).
constexpr std::string_view kListStem{"MAIL"};
constexpr std::string_view kListExtension{".LST"};

// The mailin= text with the first "%m", "%f" and (when g_value is given)
// "%g" of the text itself replaced: a value put in is never searched for
// placeholders again.
std::string FillPlaceholders(std::string_view text, const std::string& m_value, const std::string& f_value,
                             const std::string* g_value) {
  struct Slot {
    char letter;
    const std::string* value;
    size_t at;
  };
  Slot slots[] = {{'m', &m_value, std::string_view::npos},
                  {'f', &f_value, std::string_view::npos},
                  {'g', g_value, std::string_view::npos}};
  for (Slot& slot : slots) {
    if (slot.value == nullptr) continue;
    const char placeholder[] = {'%', slot.letter, '\0'};
    slot.at = text.find(placeholder);
  }
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const Slot* hit = nullptr;
    for (const Slot& slot : slots) {
      if (slot.at == i) hit = &slot;
    }
    if (hit != nullptr) {
      out += *hit->value;
      i += 2;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// True when every value that text's placeholders would take is safe for the
// shell; otherwise the line naming the first unsafe one is shown.
bool ValuesAreSafe(Screen& screen, std::string_view text,
                   std::initializer_list<std::pair<std::string_view, const std::string*>> values) {
  for (const auto& [placeholder, value] : values) {
    if (value == nullptr || text.find(placeholder) == std::string_view::npos || IsShellSafeValue(*value)) continue;
    screen.PrintLine("The mailin= command is not run: the value for " + std::string(placeholder) + ", \"" + *value +
                     "\", holds a character the shell treats specially.");
    return false;
  }
  return true;
}

// The host path of a DOS path, for a Linux program; the name as it stands
// when its drive does not exist.
std::string HostName(Platform& platform, const std::string& path) {
  std::string host = platform.HostPath(path);
  return host.empty() ? path : host;
}

// The list file: every line of TV<nn>.MIN, then the in-tray folder, CR LF
// ended, in a work file of a name unique to the run (the temporary
// directory may be shared); its path is returned. A failed create is
// reported as OpenFile reports it.
std::string WriteListFile(Program& program, const std::string& temp_dir, const std::string& min_path,
                          const std::string& in_tray) {
  int out_no = 0;
  std::string list_path;
  try {
    out_no = OpenUniqueWorkFile(program, temp_dir, kListStem, kListExtension, 128, &list_path);
  } catch (const Failure& failure) {
    if (!program.trap_stores || !program.trap_stores(failure.number())) throw;
    program.file_error = failure.number();
    program.screen.PrintLine("Encountered error " + NumberItem(failure.number()) + " whilst trying to open " +
                             list_path);
    program.files.CloseAllQuietly();
    throw ProgramExit{kExitFailure};
  }
  DosFile& out = program.files[out_no];
  int min_no = OpenFile(program, min_path, "INPUT", 128);
  if (min_no != 0) {
    std::string line;
    while (program.files[min_no].ReadLine(&line)) out.WriteLine(line);
    program.files.Close(min_no);
  }
  out.WriteLine(in_tray);
  program.files.Close(out_no);
  return list_path;
}

}  // namespace

void IncomingMail(Program& program, const Settings& settings, std::string_view batch,
                  std::string_view system_number) {
  Screen& screen = program.screen;
  const std::string min_path = settings.database_dir + "TV" + std::string(system_number) + ".MIN";

  int min_no = OpenFile(program, min_path, "INPUT", 128);
  if (min_no != 0) {
    std::string line;
    while (program.files[min_no].ReadLine(&line)) {
      screen.Locate(1, 1);
      screen.Print(std::string(kScreenWidth, ' '));
      size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      ConvertMailFiles(program, line.substr(0, equals), ToDosPath(line.substr(equals + 1)), batch, "-d");
    }
    program.files.Close(min_no);
  }

  if (settings.in_tray_filespec.empty()) return;
  if (settings.mailin.empty()) {
    ConvertMailFiles(program, settings.in_tray, ToDosPath(settings.in_tray_filespec), batch, "-d");
    return;
  }
  const std::string batch_name(batch);
  const bool fill_g = !Trim(settings.mailserver).empty() && settings.mailin.find("%g") != std::string::npos;
  if (!ValuesAreSafe(screen, settings.mailin, {{"%m", &settings.in_tray_filespec}, {"%f", &batch_name}})) return;
  if (!fill_g) {
    RunCommandList(program.platform,
                   FillPlaceholders(settings.mailin, settings.in_tray_filespec, batch_name, nullptr));
    return;
  }
  // The list file lives while the command runs, and goes after it.
  const std::string list_path = WriteListFile(program, settings.temp_dir, min_path, settings.in_tray);
  const std::string list_host = HostName(program.platform, list_path);
  if (ValuesAreSafe(screen, settings.mailin, {{"%g", &list_host}})) {
    RunCommandList(program.platform,
                   FillPlaceholders(settings.mailin, settings.in_tray_filespec, batch_name, &list_host));
  }
  DeleteIfPresent(program, list_path);
}

}  // namespace tarvo
