// The clipboard's own rules, as programs meet them.
#include <gtest/gtest.h>

#include <cstring>

#include "winapi.h"

namespace {

// One byte more than the text for its closing zero. The block is the caller's until
// SetClipboardData accepts it; from then on the clipboard frees it.
HGLOBAL TextBlock(const char *text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(std::strlen(text) + 1));
  std::strcpy(static_cast<char *>(GlobalLock(block)), text);
  GlobalUnlock(block);
  return block;
}

TEST(ClipboardTest, TextIsSetAndReadOnlyWhileTheClipboardIsOpen) {
  // Counts on a clipboard that no earlier test has left filled.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  HGLOBAL first = TextBlock("first");
  // A refused block stays with the caller, which is why the same handle can be offered again
  // below.
  EXPECT_EQ(SetClipboardData(CF_TEXT, first), 0) << "not open";
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_FALSE(OpenClipboard(0)) << "one program at a time";
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(2));
  EXPECT_EQ(GetClipboardData(CF_TEXT), 0) << "not open";

  ASSERT_TRUE(OpenClipboard(0));
  HGLOBAL held = GetClipboardData(CF_TEXT);
  EXPECT_STREQ(static_cast<const char *>(GlobalLock(held)), "first");
  GlobalUnlock(held);
  HGLOBAL second = TextBlock("second");
  EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
  // A null from GlobalLock is how the test sees that a handle has been freed.
  EXPECT_EQ(GlobalLock(first), nullptr) << "the clipboard frees the text it no longer holds";
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(GlobalLock(second), nullptr);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  // Already closed two lines above, so a second close must fail.
  EXPECT_FALSE(CloseClipboard());
}

}  // namespace
