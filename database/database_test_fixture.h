// A scratch database for the database tests: a fake platform whose drive C:
// is a fresh directory, the database and temporary directories both C:\,
// and helpers that build file contents with the record encoders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/dos_file.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/le_bytes.h"
#include "common/program.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "database/message_file_format.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace tarvo {

class DatabaseTest : public ::testing::Test {
 protected:
  DatabaseTest() {
    settings.database_dir = "C:\\";
    settings.temp_dir = "C:\\";
  }

  // Host file helpers (names relative to the scratch directory).
  void WriteFile(std::string_view name, std::string_view bytes) { dir.Write(name, bytes); }
  std::string ReadFile(std::string_view name) { return dir.Read(name); }
  bool Exists(std::string_view name) { return dir.Exists(name); }

  // Opens C:\<name> in the program's file table.
  DosFile& OpenBinary(std::string_view name) {
    int number = program.files.Open("C:\\" + std::string(name), FileMode::kBinary, 256);
    return program.files[number];
  }

  ScratchDir dir;
  FakePlatform platform{dir.path()};
  Program program{platform};
  Settings settings;
};

inline FolderRecord Folder(std::string_view name, std::string_view number, int expire = 0,
                           int32_t messages = 0, int32_t unread = 0, char mark = ' ') {
  FolderRecord r;
  r.filing_mark = mark;
  r.name = std::string(name);
  r.number = std::string(number);
  r.message_count = messages;
  r.unread_count = unread;
  r.expire_days = static_cast<int16_t>(expire);
  return r;
}

inline std::string Records(std::initializer_list<FolderRecord> records) {
  std::string out;
  for (const FolderRecord& r : records) out += r.Encode();
  return out;
}

inline std::string Entry(int32_t pos, int32_t day, char status, std::string_view subject) {
  FolderEntry e;
  e.message_pos = pos;
  e.day_number = day;
  e.status = status;
  e.subject = std::string(subject);
  return e.Encode();
}

// A header block: the 14 header bytes, then 242 zero bytes.
inline std::string HeaderBlock(int32_t head, int32_t tail, int32_t bytes) {
  MessageFileHeader h;
  h.free_head = head;
  h.free_tail = tail;
  h.free_bytes = bytes;
  std::string block = h.Encode();
  block.resize(kBlockSize, '\0');
  return block;
}

// A first block: MessageHead then the text blank-padded to 242.
inline std::string FirstBlock(int32_t next, int32_t last, int32_t size, int16_t refs,
                              std::string_view text) {
  MessageHead h;
  h.next = next;
  h.last = last;
  h.size = size;
  h.ref_count = refs;
  std::string block = h.Encode();
  block += std::string(text.substr(0, kFirstBlockText));
  block.resize(kBlockSize, ' ');
  return block;
}

// A further block: next then the text blank-padded to 252.
inline std::string NextBlockBytes(int32_t next, std::string_view text) {
  std::string block(4, '\0');
  PutLe32(block.data(), next);
  block += std::string(text.substr(0, kNextBlockText));
  block.resize(kBlockSize, ' ');
  return block;
}

// Little-endian 32-bit field of bytes at offset.
inline int32_t Le32At(const std::string& bytes, size_t offset) { return GetLe32(bytes.data() + offset); }
inline int16_t Le16At(const std::string& bytes, size_t offset) { return GetLe16(bytes.data() + offset); }

}  // namespace tarvo
