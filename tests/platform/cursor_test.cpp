// The pointer changes at once: a command that runs without reading input
// (the hourglass over a long conversion) still shows its cursor.
#include <gtest/gtest.h>

#include "headless.h"
#include "run_in_program.h"

namespace {

TEST(CursorTest, HourglassIsPresentedWhileACommandRunsWithoutReadingInput) {
  ASSERT_TRUE(StartProgram(""));
  size_t before = CursorShapesPresented().size();
  HCURSOR previous = 0;
  InProgram([&previous] {
    previous = SetCursor(LoadCursor(0, IDC_WAIT));
    ShowCursor(TRUE);
    ShowCursor(FALSE);
    SetCursor(previous);
  });
  std::vector<CursorShape> shown = CursorShapesPresented();
  ASSERT_GE(shown.size(), before + 2);
  EXPECT_EQ(shown[before], CursorShape::Hourglass);
  EXPECT_EQ(shown.back(), CursorShape::Arrow);
  EXPECT_EQ(previous, LoadCursor(0, IDC_ARROW));
}

}  // namespace
