// Round trips and fixed bytes of every record of the database files.
#include <gtest/gtest.h>

#include <string>

#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "database/id_node.h"
#include "database/message_file_format.h"

namespace tarvo {
namespace {

// The values are ints narrowed one by one, so a list can hold 0xff, which a braced char list would
// reject where char is signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(FolderRecordTest, FixedBytesAndRoundTrip) {
  FolderRecord r;
  r.filing_mark = 'J';
  r.spare_mark = ' ';
  r.name = "alt.test";
  r.number = "0012";
  // Four different bytes expose the byte order: 0x01020304 is stored low byte first as 4, 3, 2, 1.
  // The -2 then takes four bytes, fe ff ff ff, and the -1 of expire_days only two.
  r.message_count = 0x01020304;
  r.unread_count = -2;
  r.expire_days = -1;
  std::string bytes = r.Encode();
  ASSERT_EQ(bytes.size(), FolderRecord::kSize);
  std::string expected = "J alt.test" + std::string(42, ' ') + "0012" +
                         Bytes({4, 3, 2, 1, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff});
  EXPECT_EQ(bytes, expected);

  FolderRecord back = FolderRecord::DecodeFrom(bytes.data());
  EXPECT_EQ(back.filing_mark, 'J');
  // Decoding keeps the padding: 8 characters of name come back with 42 blanks, filling the 50-byte
  // field.
  EXPECT_EQ(back.name, "alt.test" + std::string(42, ' '));
  EXPECT_EQ(back.number, "0012");
  EXPECT_EQ(back.message_count, 0x01020304);
  EXPECT_EQ(back.unread_count, -2);
  EXPECT_EQ(back.expire_days, -1);
  EXPECT_EQ(back.Encode(), bytes);
}

// Overlong text must not push later fields along: the name keeps 50 of its 60 characters, so the
// number still starts at offset 52 and keeps 4 of its 6.
TEST(FolderRecordTest, LongTextFieldsAreCut) {
  FolderRecord r;
  r.name = std::string(60, 'n');
  r.number = "123456";
  std::string bytes = r.Encode();
  EXPECT_EQ(bytes.substr(2, 50), std::string(50, 'n'));
  EXPECT_EQ(bytes.substr(52, 4), "1234");
}

TEST(FolderEntryTest, FixedBytesAndRoundTrip) {
  FolderEntry e;
  // 257 is 0x101, stored as 1, 1, 0, 0, and 16000 is 0x3e80, stored as 80 3e 0 0.
  e.message_pos = 257;
  e.day_number = 16000;
  e.status = 'K';
  e.subject = "Hello";
  std::string bytes = e.Encode();
  ASSERT_EQ(bytes.size(), FolderEntry::kSize);
  EXPECT_EQ(bytes, Bytes({1, 1, 0, 0, 0x80, 0x3e, 0, 0}) + "KHello" + std::string(65, ' '));
  FolderEntry back = FolderEntry::DecodeFrom(bytes.data());
  EXPECT_EQ(back.message_pos, 257);
  EXPECT_EQ(back.day_number, 16000);
  EXPECT_EQ(back.status, 'K');
  EXPECT_EQ(back.subject, "Hello" + std::string(65, ' '));
  e.subject = std::string(80, 's');
  // The subject starts at offset 9, after two four-byte numbers and the status; comparing to the
  // end also shows that nothing follows its 70 bytes.
  EXPECT_EQ(e.Encode().substr(9), std::string(70, 's'));
}

TEST(MessageFileHeaderTest, FixedBytesAndRoundTrip) {
  MessageFileHeader h;
  h.free_head = 513;
  h.free_tail = 0x7fffff01;
  h.free_bytes = 768;
  h.reserved = 0;
  std::string bytes = h.Encode();
  EXPECT_EQ(bytes, Bytes({1, 2, 0, 0, 1, 0xff, 0xff, 0x7f, 0, 3, 0, 0, 0, 0}));
  MessageFileHeader back = MessageFileHeader::DecodeFrom(bytes.data());
  EXPECT_EQ(back.free_head, 513);
  EXPECT_EQ(back.free_tail, 0x7fffff01);
  EXPECT_EQ(back.free_bytes, 768);
  // Encoding again also covers reserved, which has no check of its own.
  EXPECT_EQ(back.Encode(), bytes);
}

TEST(MessageHeadTest, FixedBytesAndRoundTrip) {
  MessageHead h;
  h.next = 0;
  h.last = 769;
  // 618 is 2 * 256 + 106, hence 6a 2 0 0; ref_count takes two bytes, so -1 is ff ff.
  h.size = 618;
  h.ref_count = -1;
  std::string bytes = h.Encode();
  EXPECT_EQ(bytes, Bytes({0, 0, 0, 0, 1, 3, 0, 0, 0x6a, 2, 0, 0, 0xff, 0xff}));
  MessageHead back = MessageHead::DecodeFrom(bytes.data());
  EXPECT_EQ(back.next, 0);
  EXPECT_EQ(back.last, 769);
  EXPECT_EQ(back.size, 618);
  EXPECT_EQ(back.ref_count, -1);
}

TEST(IdNodeTest, FixedBytesAndRoundTrip) {
  IdNode n;
  n.mark = 'G';
  n.id = "<a@b>";
  n.less = 2001;
  n.greater = 3;
  std::string bytes = n.Encode();
  ASSERT_EQ(bytes.size(), IdNode::kSize);
  EXPECT_EQ(bytes, "G<a@b>" + std::string(45, ' ') + Bytes({0xd1, 7, 0, 0, 3, 0, 0, 0}));
  IdNode back = IdNode::DecodeFrom(bytes.data());
  EXPECT_EQ(back.mark, 'G');
  EXPECT_EQ(back.id, "<a@b>" + std::string(45, ' '));
  EXPECT_EQ(back.less, 2001);
  EXPECT_EQ(back.greater, 3);
}

// Positions count from 1: the block at 257 covers bytes 257 to 512, so a length of 512 holds it
// but 400 does not. Position 1 is the header, 258 is off the 256-byte grid, and 769 would need a
// length of 1024.
TEST(BlockPositionTest, OnlyWholeBlocksAfterTheHeaderInsideTheFile) {
  struct Case {
    int64_t position;
    uint64_t length;
    bool valid;
  } cases[] = {
      {257, 512, true},    {513, 768, true},    {1, 512, false},   {0, 512, false},
      {-255, 512, false},  {256, 512, false},   {258, 512, false}, {513, 512, false},
      {257, 400, false},   {257, 513, true},    {769, 1000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBlockPosition(c.position, c.length), c.valid) << c.position << " in " << c.length;
  }
  // The accepted block ends at byte 2147483392. The rejected one would end at 2147483648, one past
  // the largest signed 32-bit number.
  EXPECT_TRUE(BlockFitsFormat(2147483392 - 255));
  EXPECT_FALSE(BlockFitsFormat(2147483392 + 1));
}

}  // namespace
}  // namespace tarvo
