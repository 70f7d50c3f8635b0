// Tests of the process's file numbers: lowest free from 1, given back on release.
#include "text/file_numbers.h"

#include <gtest/gtest.h>

#include <utility>

namespace olm {
namespace {

TEST(FileNumbers, TakesLowestFreeFromOne) {
  FileNumbers numbers;
  EXPECT_EQ(numbers.LowestFree(), 1);
  FileNumbers::Handle a = numbers.Take();
  FileNumbers::Handle b = numbers.Take();
  FileNumbers::Handle c = numbers.Take();
  EXPECT_EQ(a.number(), 1);
  EXPECT_EQ(b.number(), 2);
  EXPECT_EQ(c.number(), 3);
  EXPECT_EQ(numbers.LowestFree(), 4);

  b.Release();
  EXPECT_EQ(numbers.LowestFree(), 2);
  FileNumbers::Handle d = numbers.Take();
  EXPECT_EQ(d.number(), 2);               // the gap is reused before a new number
  EXPECT_EQ(numbers.Take().number(), 4);  // a temporary gives its number back at once
  EXPECT_EQ(numbers.LowestFree(), 4);
}

TEST(FileNumbers, ReleasedWhenHandleEnds) {
  FileNumbers numbers;
  FileNumbers::Handle first = numbers.Take();
  {
    FileNumbers::Handle second = numbers.Take();
    EXPECT_EQ(numbers.LowestFree(), 3);
  }
  EXPECT_EQ(numbers.LowestFree(), 2);
  first.Release();
  first.Release();  // a second release frees nothing else
  EXPECT_EQ(numbers.LowestFree(), 1);
}

TEST(FileNumbers, MovedHandleKeepsTheNumber) {
  FileNumbers numbers;
  FileNumbers::Handle a = numbers.Take();
  FileNumbers::Handle moved(std::move(a));
  EXPECT_EQ(moved.number(), 1);
  a.Release();  // the moved-from handle owns nothing
  EXPECT_EQ(numbers.LowestFree(), 2);

  // Assigning over a handle gives back the number it held.
  FileNumbers::Handle b = numbers.Take();
  EXPECT_EQ(b.number(), 2);
  b = std::move(moved);
  EXPECT_EQ(b.number(), 1);
  EXPECT_EQ(numbers.LowestFree(), 2);
  b.Release();
  EXPECT_EQ(numbers.LowestFree(), 1);
}

}  // namespace
}  // namespace olm
