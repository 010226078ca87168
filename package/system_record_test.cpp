#include "package/system_record.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(SystemRecord, FixedBytesAndRoundTrip) {
  SystemRecord record{"07", "home", "My home account"};
  const std::string bytes = record.Encode();
  ASSERT_EQ(bytes.size(), 50u);
  EXPECT_EQ(bytes, "07home    My home account" + std::string(25, ' '));
  const SystemRecord back = SystemRecord::DecodeFrom(bytes.data());
  EXPECT_EQ(back.number, "07");
  EXPECT_EQ(back.name, "home    ");  // as stored, padding kept
  EXPECT_EQ(back.description, "My home account" + std::string(25, ' '));
  EXPECT_EQ(back.Encode(), bytes);
}

TEST(SystemRecord, FieldsCutToWidth) {
  SystemRecord record{"123", "LONGNAME9", std::string(45, 'd')};
  const std::string bytes = record.Encode();
  EXPECT_EQ(bytes, "12LONGNAME" + std::string(40, 'd'));
  // Decode of a short buffer pads with blanks instead of reading past it.
  EXPECT_EQ(SystemRecord::Decode("01AB").name, "AB      ");
  EXPECT_EQ(SystemRecord::Decode("").number, "  ");
}

}  // namespace
}  // namespace tarvo
