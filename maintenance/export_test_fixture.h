// A scratch database for the export tests: messages stored as block chains
// with the record encoders, folder index files and a folder table, on the
// fake platform (database in C:\NEWS\, outputs in C:\).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/le_bytes.h"
#include "common/program.h"
#include "database/database_test_fixture.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "database/message_file_format.h"
#include "maintenance/export.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace tarvo::export_test {

// TV<nn>.MSG and TV<nn>.HST being built: messages go one after another as
// contiguous chains, laid out as MessageStore lays them.
class MessageFileBuilder {
 public:
  MessageFileBuilder() : msg_(HeaderBlock(0, 0, 0)) {}

  // Stores text with refCount refs and history byte hist; its position.
  int32_t Add(const std::string& text, int16_t refs = 1, char hist = ' ') {
    const int32_t pos = static_cast<int32_t>(msg_.size()) + 1;
    if (text.size() < kFirstBlockText) {
      msg_ += FirstBlock(0, pos, static_cast<int32_t>(text.size()), refs, text);
    } else {
      const size_t rest = text.size() - kFirstBlockText;
      const int32_t further = static_cast<int32_t>(rest / kNextBlockText + 1);
      const int32_t last = pos + 256 * further;
      const int32_t size = 256 * further + static_cast<int32_t>(rest % kNextBlockText);
      msg_ += FirstBlock(pos + 256, last, size, refs, text);
      for (int32_t b = 1; b <= further; ++b) {
        const size_t at = kFirstBlockText + static_cast<size_t>(b - 1) * kNextBlockText;
        msg_ += NextBlockBytes(b == further ? 0 : pos + 256 * (b + 1), text.substr(std::min(at, text.size())));
      }
    }
    SetHistory(pos, hist);
    return pos;
  }
  // Raw blocks, for damaged chains.
  int32_t AddBlock(const std::string& block) {
    const int32_t pos = static_cast<int32_t>(msg_.size()) + 1;
    msg_ += block;
    msg_.resize(static_cast<size_t>(pos - 1 + 256), ' ');
    return pos;
  }
  void SetHistory(int32_t pos, char hist) {
    const size_t index = static_cast<size_t>((pos - 1) / 256 - 1);
    if (hst_.size() <= index) hst_.resize((index / 1024 + 1) * 1024, ' ');
    hst_[index] = hist;
  }
  void SetFreeBytes(int32_t bytes) { PutLe32(msg_.data() + 8, bytes); }

  std::string& msg() { return msg_; }
  const std::string& hst() const { return hst_; }

 private:
  std::string msg_;
  std::string hst_;
};

inline std::string FolderNumber(int n) {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", n);
  return number;
}

// "a" followed by its length in text of n bytes: "Line 1\nLine 2\n..." cut to n.
inline std::string TextOf(size_t n, char tag) {
  std::string text;
  for (int line = 1; text.size() < n; ++line) text += std::string(1, tag) + " line " + std::to_string(line) + "\n";
  text.resize(n);
  return text;
}

class ExportFixture : public ::testing::Test {
 protected:
  ExportFixture() {
    settings.database_dir = "C:\\NEWS\\";
    settings.temp_dir = "C:\\TMP\\";
    dir.Write("NEWS/.keep", "");
    dir.Write("TMP/.keep", "");
    platform.SetFreeSpace(uint64_t{1} << 30);
  }

  // One folder of the table: its name and entries (messagePos, status).
  struct FolderSpec {
    std::string name;
    std::vector<std::pair<int32_t, char>> entries;
  };

  // Writes TV01.SYS, the folder index files, TV01.MSG and TV01.HST.
  void WriteDatabase(const std::vector<FolderSpec>& folders) {
    std::string sys;
    int number = 0;
    for (const FolderSpec& f : folders) {
      ++number;
      sys += Folder(f.name, FolderNumber(number), 0, static_cast<int32_t>(f.entries.size())).Encode();
      std::string fld;
      for (const auto& [pos, status] : f.entries) fld += Entry(pos, 5000, status, "Subject of " + std::to_string(pos));
      dir.Write("NEWS/TV01" + FolderNumber(number) + ".FLD", fld);
    }
    dir.Write("NEWS/TV01.SYS", sys);
    dir.Write("NEWS/TV01.MSG", messages.msg());
    dir.Write("NEWS/TV01.HST", messages.hst());
  }

  // Runs the export with a fresh program; its result.
  bool Run(std::string_view first = "EXPORT.TXT", std::string_view second = "") {
    Program program(platform);
    bool ok = Export(program, settings, "01", first, second);
    program.files.CloseAll();
    return ok;
  }

  // Every file of the scratch directory's NEWS folder, by name.
  std::map<std::string, std::string> DatabaseFiles() const {
    std::map<std::string, std::string> files;
    std::vector<DirEntry> entries;
    FakePlatform lister(dir.path());
    lister.List("C:\\NEWS\\*.*", 0, &entries);
    for (const DirEntry& e : entries) files[e.name] = dir.Read("NEWS/" + e.name);
    return files;
  }
  // Names of the files in the output directory C:\ (not the folders).
  std::vector<std::string> OutputDirectoryFiles() const {
    std::vector<DirEntry> entries;
    FakePlatform lister(dir.path());
    lister.List("C:\\*.*", 0, &entries);
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name);
    return names;
  }

  std::string File(const std::string& name) const { return dir.Exists(name) ? dir.Read(name) : std::string(); }

  static std::string Article(const std::string& status_line, const std::string& text) {
    return "#! rnews 0" + std::to_string(status_line.size() + 1 + text.size()) + "\n" + status_line + "\n" + text;
  }

  ScratchDir dir;
  FakePlatform platform{dir.path()};
  Settings settings;
  MessageFileBuilder messages;
};

}  // namespace tarvo::export_test
