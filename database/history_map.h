// HistoryMap: byte access to TV<nn>.HST through a cache of 40 pages of 1024
// bytes.
//
// TV<nn>.HST holds one byte per block of TV<nn>.MSG after the header block:
// byte i (from 0) belongs to the block at position 256 * (i + 1) + 1. The
// byte is a blank when no message starts there, else the mark of the message
// that starts there (its status letter). The file's length is a whole number
// of pages; new pages are blanks. The byte index of a message-file position
// p is p / 256 - 1 rounded to the nearest integer (halves to even): 257 ->
// 0, 513 -> 1, 1 (the header block) -> -1, which has no byte. Page g lives
// at byte 1024 * g and only in cache slot g modulo 40.
//
// Commands: Open (I), OpenGrow (IG), Get (G), Put (P), Flush (D), Close (E).
// One map is open at a time; changes may exist only in the cache until
// Flush or Close. Failures of the file system raise Failure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

struct Program;
class DosFile;

class HistoryMap {
 public:
  static constexpr int64_t kPageSize = 1024;
  static constexpr int kSlots = 40;

  explicit HistoryMap(Program& program);
  HistoryMap(const HistoryMap&) = delete;
  HistoryMap& operator=(const HistoryMap&) = delete;

  // I: opens path (created when absent) through OpenFile "BINARY"; empties
  // the slots; appends pages of blanks while the file's length rounded down
  // to a page (+1) is not above needed = message_file_length / 256 rounded;
  // L = the file's length rounded down to a page. Put never grows the map.
  void Open(std::string_view path, int64_t message_file_length);
  // IG: as Open, and Put may grow the map.
  void OpenGrow(std::string_view path, int64_t message_file_length);
  // G: the byte of the block at position; a blank for an index below 0 or
  // at or beyond L (and when no map is open).
  char Get(int64_t position);
  // P: stores value as the byte of the block at position. Nothing is written
  // for an index below 0, or at or beyond L without growth permission; with
  // it, pages of blanks are appended up to the page that holds the byte.
  void Put(int64_t position, char value);
  // D: writes every modified page back.
  void Flush();
  // E: Flush, then closes the file. Nothing happens when no map is open;
  // when its file was closed by someone else the map is just forgotten.
  void Close();

  bool is_open() const { return file_number_ != 0; }
  int64_t length() const { return length_; }

 private:
  struct Slot {
    int64_t page = -1;  // page held; -1 none
    bool modified = false;
    std::string bytes;  // kPageSize bytes
  };

  void OpenMap(std::string_view path, int64_t message_file_length, bool grow);
  bool FileStillOurs() const;
  DosFile& file();
  void Evict(Slot& slot);
  void Load(Slot& slot, int64_t page);

  Program& program_;
  int file_number_ = 0;
  const DosFile* file_ = nullptr;  // with path_, tells a reused file number apart
  std::string path_;
  int64_t length_ = 0;  // L
  bool grow_ = false;
  std::array<Slot, kSlots> slots_;
};

}  // namespace tarvo
