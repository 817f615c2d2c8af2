// The bound on held match lines, on slots of its own, without threads.
#include "search/held_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "search/scan_progress.h"
#include "search/scan_slots.h"

namespace kotosagu {
namespace {

TEST(HeldLinesTest, AWrittenSlotKeepsNoStorageForItsLines) {
  // Thousands of slots are in flight on many threads: storage a slot kept
  // after its lines were written would grow with the tree, not the bound.
  ScanProgress progress;
  ScanSlots slots(4, 2, 0, progress);
  HeldLines held(256 * 1024, 2, progress, slots);
  std::vector<LineNumber> writing;
  for (int file = 0; file < 3; ++file) {
    ScanSlot& slot = slots.Next(0);  // as the walk takes it
    slots.Filled(nullptr);
    slot.path = "C:T\\f.txt";
    std::vector<LineNumber> found(5000, 1);
    held.Hold(slot, &found);
    EXPECT_TRUE(found.empty());
    held.Take(slot, /*done=*/false, &writing);
    EXPECT_EQ(writing.size(), 5000u);
    writing.clear();
    found.assign(3000, 2);
    held.Hold(slot, &found);
    held.Take(slot, /*done=*/true, &writing);
    EXPECT_EQ(writing.size(), 3000u);
    EXPECT_EQ(slot.lines.capacity(), 0u) << "file " << file;
    writing.clear();
  }
}

}  // namespace
}  // namespace kotosagu
