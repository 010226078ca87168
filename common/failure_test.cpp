/*
 * Checks that failure numbers map to their message texts, and that a thrown Failure keeps its
 * number and text when caught as a std::exception.
 */
#include "common/failure.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace {

TEST(Failure, DescriptionsOfTheTable) {
  struct Row {
    int number;
    const char* text;
  };
  const Row rows[] = {
      {7, "Out of memory"},          {9, "Subscript out of range"},  {14, "Out of string space"},
      {24, "Device timeout"},        {25, "Device fault"},           {52, "Bad file name or number"},
      {53, "File not found"},        {54, "Bad file mode"},          {55, "File already open"},
      {57, "Device I/O error"},      {58, "File already exists"},    {59, "Bad record length"},
      {61, "Disk full"},             {62, "Input past end of file"}, {63, "Bad record number"},
      {64, "Bad file name"},         {67, "Too many files"},         {68, "Device unavailable"},
      {70, "Permission denied"},     {71, "Disk not ready"},         {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"},
  };
  // The number is streamed into the check so that a mismatch shows which row failed.
  for (const Row& row : rows) EXPECT_STREQ(FailureDescription(row.number), row.text) << row.number;
  // Numbers below the table, in its gaps (8, 56, 60), past its end and negative ones must all give
  // the fallback text.
  for (int other : {0, 1, 8, 56, 60, 77, 78, -61, 1000}) EXPECT_STREQ(FailureDescription(other), "Unprintable error");
}

TEST(Failure, CarriesItsNumber) {
  try {
    throw Failure(failure::kDiskFull);
  } catch (const std::exception& e) {
    // Catching by reference keeps the derived object whole, so the cast can recover it.
    const auto* f = dynamic_cast<const Failure*>(&e);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->number(), 61);
    EXPECT_NE(std::string(e.what()).find("Disk full"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvo
