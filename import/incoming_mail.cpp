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
//     "%g" by the list file $$$.$$$ of the temporary directory, written
//     afresh: the lines of TV<nn>.MIN, then the in-tray folder. %f is the
//     batch file name as the command line gave it; %g is the host path of
//     the list file, since the command is a Linux program's. What the
//     command does is its own affair.
#include "import/incoming_mail.h"

#include <string>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/number_format.h"
#include "common/open_file.h"
#include "common/program.h"
#include "common/shell_helpers.h"
#include "package/settings.h"
#include "mailconv/convert_mail.h"

namespace tarvo {
namespace {

constexpr int kScreenWidth = 80;
constexpr std::string_view kListFileName{"$$$.$$$"};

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

// The host path of a DOS path, for a Linux program; the name as it stands
// when its drive does not exist.
std::string HostName(Platform& platform, const std::string& path) {
  std::string host = platform.HostPath(path);
  return host.empty() ? path : host;
}

// $$$.$$$: every line of TV<nn>.MIN, then the in-tray folder, CR LF ended.
// A work file: created anew, never through a symbolic link. A failed
// create is reported as OpenFile reports it.
void WriteListFile(Program& program, const std::string& list_path, const std::string& min_path,
                   const std::string& in_tray) {
  int out_no = 0;
  try {
    out_no = program.files.Open(list_path, FileMode::kWork);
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
  std::string command;
  if (fill_g) {
    const std::string list_path = settings.temp_dir + std::string(kListFileName);
    const std::string list_host = HostName(program.platform, list_path);
    command = FillPlaceholders(settings.mailin, settings.in_tray_filespec, batch_name, &list_host);
    WriteListFile(program, list_path, min_path, settings.in_tray);
  } else {
    command = FillPlaceholders(settings.mailin, settings.in_tray_filespec, batch_name, nullptr);
  }
  RunCommandList(program.platform, command);
}

}  // namespace tarvo
