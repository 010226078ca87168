// A package on the fake platform for VORMA's tests: TARVO.CFG in C:\ (the
// package directory), the database in C:\NEWS\, a spool in C:\SPOOL
// (ACTIVE and the news directory NEWS), and readers of the files a
// migration leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "import/unbatch_test_support.h"
#include "migrate/vorma_program.h"
#include "package/system_record.h"
#include "platform/fake_platform.h"

namespace tarvo::vorma_test {

// An article's lines, each ended by LF.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// A plain article: Newsgroups, Subject and Message-ID (each left out when
// empty), an empty line and one body line, each ended by LF.
inline std::string Simple(const std::string& groups, const std::string& subject, const std::string& id,
                          const std::string& body = "Body text.") {
  std::vector<std::string> lines;
  if (!groups.empty()) lines.push_back("Newsgroups: " + groups);
  if (!subject.empty()) lines.push_back("Subject: " + subject);
  if (!id.empty()) lines.push_back("Message-ID: " + id);
  lines.push_back("");
  lines.push_back(body);
  return Lines(lines);
}

inline const std::string kEnd = "@@@@END\n";
inline const std::string kOnes = "\x01\x01\x01\x01\n";

inline ::testing::AssertionResult Has(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing [" << part << "] in:\n" << text;
}

inline std::string Counts(int processed, int duplicates, int junked) {
  auto item = [](int n) { return " " + std::to_string(n) + " "; };
  return item(processed) + "Messages processed." + item(duplicates) + "Duplicates." + item(junked) + "Junked ==>" +
         item(processed - duplicates - junked) + "NEW messages";
}

inline std::string FourDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", n);
  return text;
}

class VormaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.SetClock(36000.0, {1995, 3, 14});
    platform.SetFreeSpace(uint64_t{1} << 30);
    config = "home=C:\\NEWS\r\ntempdir=C:\\TMP\r\nhistory=100\r\nexpire=14\r\n";
    dir.Write("NEWS/.keep", "");
    dir.Write("TMP/.keep", "");
  }

  // Writes TARVO.CFG and runs VORMA with the arguments; the exit status.
  int Run(const std::vector<std::string>& args) {
    dir.Write("TARVO.CFG", config);
    status = VormaMain(platform, args);
    transcript = platform.Transcript();
    return status;
  }
  // The spool's ACTIVE file and its newsgroup files (name -> bytes), in
  // C:\SPOOL\ACTIVE and C:\SPOOL\NEWS\.
  void Spool(const std::string& active, const std::map<std::string, std::string>& groups) {
    dir.Write("SPOOL/ACTIVE", active);
    for (const auto& [name, bytes] : groups) dir.Write("SPOOL/NEWS/" + name, bytes);
  }
  int RunSpool() { return Run({"C:\\SPOOL\\ACTIVE", "C:\\SPOOL\\NEWS"}); }

  // TV01.SYS holding folders of these names (ascending), numbered from 0001.
  void Folders(const std::vector<std::string>& names) {
    std::string bytes;
    int number = 0;
    for (const auto& name : names) bytes += Record(name, ++number).Encode();
    dir.Write("NEWS/TV01.SYS", bytes);
  }
  static FolderRecord Record(const std::string& name, int number, int32_t messages = 0, int32_t unread = 0,
                             int expire = 0) {
    FolderRecord r;
    r.name = name;
    r.number = FourDigits(number);
    r.message_count = messages;
    r.unread_count = unread;
    r.expire_days = static_cast<int16_t>(expire);
    return r;
  }

  // TARVO.SYS of (number, name) records.
  void SystemRecordFile(const std::vector<std::pair<std::string, std::string>>& systems) {
    std::string bytes;
    for (const auto& [number, name] : systems) {
      SystemRecord r;
      r.number = number;
      r.name = name;
      bytes += r.Encode();
    }
    dir.Write("TARVO.SYS", bytes);
  }

  std::string File(const std::string& name) const { return dir.Exists(name) ? dir.Read(name) : std::string(); }

  std::vector<FolderRecord> Table() const {
    std::string bytes = File("NEWS/TV01.SYS");
    std::vector<FolderRecord> out;
    for (size_t at = 0; at + FolderRecord::kSize <= bytes.size(); at += FolderRecord::kSize)
      out.push_back(FolderRecord::DecodeFrom(bytes.data() + at));
    return out;
  }

  std::vector<FolderEntry> Entries(int folder) const {
    std::string bytes = File("NEWS/TV01" + FourDigits(folder) + ".FLD");
    std::vector<FolderEntry> out;
    for (size_t at = 0; at + FolderEntry::kSize <= bytes.size(); at += FolderEntry::kSize)
      out.push_back(FolderEntry::DecodeFrom(bytes.data() + at));
    return out;
  }

  // The text of the message whose first block is at pos, read along its
  // chain; empty when the chain leaves the file.
  std::string MessageText(int32_t pos) const { return ChainText(File("NEWS/TV01.MSG"), pos); }
  static std::string ChainText(const std::string& msg, int32_t pos) { return MessageChainText(msg, pos); }

  // Every file under the scratch directory's SPOOL folder, name -> bytes.
  std::map<std::string, std::string> SpoolFiles() {
    std::map<std::string, std::string> out;
    Collect("C:\\SPOOL\\", "SPOOL/", &out);
    return out;
  }

  ScratchDir dir;
  FakePlatform platform{dir.path(), "VORMA"};
  std::string config;
  int status = -1;
  std::string transcript;

 private:
  void Collect(const std::string& dos, const std::string& rel, std::map<std::string, std::string>* out) {
    std::vector<DirEntry> entries;
    if (platform.List(dos + "*.*", kAttrDirectory, &entries) != 0) return;
    for (const auto& e : entries) {
      if (e.attributes & kAttrDirectory) {
        (*out)[rel + e.name + "/"] = "";
        Collect(dos + e.name + "\\", rel + e.name + "/", out);
      } else {
        (*out)[rel + e.name] = dir.Read(rel + e.name);
      }
    }
  }
};

}  // namespace tarvo::vorma_test
