// A scratch database on the fake platform for the unbatching tests: folder
// tables written with the database encoders, batches built from articles,
// and readers of the files that Unbatch leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/le_bytes.h"
#include "common/program.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "database/message_chain_test_support.h"
#include "import/unbatch.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace tarvo::unbatch_test {

// "#! rnews N" and the lines, each ended by LF.
inline std::string Article(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return "#! rnews " + std::to_string(text.size()) + "\n" + text;
}

// A plain article: Newsgroups, Subject, Message-ID (each left out when
// empty), an empty line and one body line.
inline std::string Simple(const std::string& groups, const std::string& subject, const std::string& id,
                          const std::string& body = "Body text.") {
  std::vector<std::string> lines{"From: a@example.org"};
  if (!groups.empty()) lines.push_back("Newsgroups: " + groups);
  if (!subject.empty()) lines.push_back("Subject: " + subject);
  if (!id.empty()) lines.push_back("Message-ID: " + id);
  lines.push_back("");
  lines.push_back(body);
  return Article(lines);
}

inline ::testing::AssertionResult Has(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing [" << part << "] in:\n" << text;
}


inline std::string Stats(int processed, int duplicates, int junked, int killed, int fresh) {
  auto item = [](int n) { return " " + std::to_string(n) + " "; };
  return item(processed) + "Messages processed." + item(duplicates) + "Duplicates." + item(junked) + "Junked," +
         item(killed) + "Killed  ==>" + item(fresh) + "NEW messages";
}


class UnbatchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.SetClock(36000.0, {1995, 3, 14});
    platform.SetFreeSpace(uint64_t{1} << 30);
    settings.history = 100;
    settings.database_dir = "C:\\NEWS\\";
    settings.temp_dir = "C:\\TMP\\";
    dir.Write("NEWS/.keep", "");
    dir.Write("TMP/.keep", "");
  }

  // TV01.SYS holding folders of these names (ascending), numbered from 0001.
  void Folders(const std::vector<std::string>& names) {
    std::string bytes;
    int number = 0;
    for (const auto& name : names) bytes += Record(name, ++number).Encode();
    dir.Write("NEWS/TV01.SYS", bytes);
  }
  static FolderRecord Record(const std::string& name, int number, long messages = 0, long unread = 0) {
    FolderRecord r;
    r.name = name;
    char num[16];
    std::snprintf(num, sizeof num, "%04d", number);
    r.number = num;
    r.message_count = static_cast<int32_t>(messages);
    r.unread_count = static_cast<int32_t>(unread);
    return r;
  }

  // Writes the batch and unbatches it with a fresh program; the result of
  // Unbatch.
  bool Run(const std::string& batch) {
    dir.Write("BATCH.TXT", batch);
    return RunOnly();
  }
  bool RunOnly() {
    program = std::make_unique<Program>(platform);
    bool ok = Unbatch(*program, settings, "01", "C:\\BATCH.TXT");
    program->files.CloseAll();
    return ok;
  }

  std::string File(const std::string& name) const { return dir.Exists(name) ? dir.Read(name) : std::string(); }

  std::vector<FolderEntry> Entries(int folder) const {
    char name[32];
    std::snprintf(name, sizeof name, "NEWS/TV01%04d.FLD", folder);
    std::string bytes = File(name);
    std::vector<FolderEntry> out;
    for (size_t at = 0; at + FolderEntry::kSize <= bytes.size(); at += FolderEntry::kSize)
      out.push_back(FolderEntry::DecodeFrom(bytes.data() + at));
    return out;
  }

  // The text of the message whose first block is at pos (1-based), read
  // along its chain; empty when the chain leaves the file.
  std::string MessageText(int32_t pos) const { return ChainText(File("NEWS/TV01.MSG"), pos); }
  static std::string ChainText(const std::string& msg, int32_t pos) { return MessageChainText(msg, pos); }

  std::string Transcript() { return platform.Transcript(); }

  ScratchDir dir;
  FakePlatform platform{dir.path()};
  Settings settings;
  std::unique_ptr<Program> program;
};

}  // namespace tarvo::unbatch_test
