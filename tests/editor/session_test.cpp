// The end of the session: asked about, the save-changes prompt decides;
// a hang-up, which nobody can answer, keeps unsaved changes in a recovery
// file beside the document and never writes over a file.
#include "editor_test_support.h"

#include <unistd.h>

namespace {

TEST_F(EditorTest, HangUpKeepsUnsavedChangesBesideTheDocument)
{
  std::string path = StartWith("first\n", "QUOTES.TXT");
  TypeText("x");
  size_t boxes = MessageBoxes().size();
  HangUp();
  EXPECT_TRUE(ProgramExited());
  EXPECT_EQ(MessageBoxes().size(), boxes);
  EXPECT_EQ(ReadWholeFile(path + ".save"), "xfirst\n");
  EXPECT_EQ(ReadWholeFile(path), "first\n");
}

TEST_F(EditorTest, HangUpTakesTheNextFreeRecoveryName)
{
  std::string path = StartWith("text\n", "QUOTES.TXT");
  MakeFile("QUOTES.TXT.save", "older recovery");
  MakeFile("QUOTES.TXT.save.1", "oldest recovery");
  TypeText("y");
  HangUp();
  EXPECT_EQ(ReadWholeFile(path + ".save"), "older recovery");
  EXPECT_EQ(ReadWholeFile(path + ".save.1"), "oldest recovery");
  EXPECT_EQ(ReadWholeFile(path + ".save.2"), "ytext\n");
}

TEST_F(EditorTest, HangUpOfAnUntitledDocumentWritesDecimonSaveInTheCurrentDirectory)
{
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  Start();
  TypeText("draft");
  HangUp();
  EXPECT_EQ(ReadWholeFile(PathOf("decimon.save")), "draft");
}

TEST_F(EditorTest, HangUpWithNothingChangedWritesNoRecoveryFile)
{
  std::string path = StartWith("kept\n", "QUOTES.TXT");
  HangUp();
  EXPECT_TRUE(ProgramExited());
  EXPECT_FALSE(PathExists(path + ".save"));
}

TEST_F(EditorTest, SessionEndAnsweredNoGivesTheChangesUpWithoutRecoveryFile)
{
  std::string path = StartWith("kept\n", "QUOTES.TXT");
  TypeText("z");
  AnswerNextMessageBox(IDNO);
  EXPECT_TRUE(EndSession());
  EXPECT_TRUE(ProgramExited());
  EXPECT_FALSE(PathExists(path + ".save"));
  EXPECT_EQ(ReadWholeFile(path), "kept\n");
}

}  // namespace
