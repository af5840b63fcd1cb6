#include <gtest/gtest.h>

#include <string>

#include "core/load_failure.h"
#include "core/message_box.h"

using namespace tarn;

TEST(MessageBox, ButtonsStandInTableOrderWithTheirCodes) {
  auto buttons = buttons_in_set(0x1FF);
  ASSERT_EQ(buttons.size(), 9u);
  const char* labels[] = {"&Ok", "&Yes", "&No", "&Cancel", "&Abort", "&Retry", "&LPT1", "&LPT2", "&LPT3"};
  std::int32_t codes[] = {10700, 10702, 10703, 10701, 10704, 10705, 10706, 10707, 10708};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_STREQ(buttons[i].label, labels[i]);
    EXPECT_EQ(buttons[i].result, codes[i]);
  }
  auto ok_cancel = buttons_in_set(BUTTON_OK | BUTTON_CANCEL);
  ASSERT_EQ(ok_cancel.size(), 2u);
  EXPECT_EQ(ok_cancel[1].result, RESULT_CANCEL);
}

TEST(MessageBox, ScriptedPresenterRecordsAndAnswersFromItsQueue) {
  ScriptedPresenter script;
  PresenterGuard guard(script);
  script.answers = {RESULT_CLOSED};
  // A Yes/No box closed without a button returns 0, which is not Yes.
  EXPECT_EQ(MESSAGE_BOX("Question", BoxIcon::QUESTION, BUTTON_YES | BUTTON_NO, "Sure %d?", 3).run(), 0);
  // Empty queue: the first button answers.
  EXPECT_EQ(MESSAGE_BOX("Question", BoxIcon::QUESTION, 6, "again").run(), RESULT_YES);
  EXPECT_EQ(error_box("Line %s\r\nnext", "one"), RESULT_OK);
  ASSERT_EQ(script.shown.size(), 3u);
  EXPECT_EQ(script.shown[0].text, "Sure 3?");
  EXPECT_EQ(script.shown[0].icon, BoxIcon::QUESTION);
  EXPECT_EQ(script.shown[2].title, "Error!");
  EXPECT_EQ(script.shown[2].icon, BoxIcon::EXCLAMATION);
  EXPECT_EQ(script.shown[2].buttons, BUTTON_OK);
  EXPECT_EQ(script.shown[2].text, "Line one\r\nnext");
}

TEST(MessageBox, TextIsCutAt511Characters) {
  ScriptedPresenter script;
  PresenterGuard guard(script);
  std::string long_text(700, 'x');
  error_box("%s", long_text.c_str());
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].text.size(), 511u);
}

TEST(MessageBox, BoxTextIsTheTextAnErrorBoxShows) {
  ScriptedPresenter script;
  PresenterGuard guard(script);
  const std::string long_name(600, 'n');
  error_box("Value = %f in %s", -0.5, long_name.c_str());
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(box_text("Value = %f in %s", -0.5, long_name.c_str()), script.shown[0].text);
  EXPECT_EQ(box_text("Value = %f", -0.5), "Value = -0.500000");
}

TEST(MessageBox, ALoadFailureShowsItsTextsInOrderAsTheyAre) {
  ScriptedPresenter script;
  PresenterGuard guard(script);
  // Texts are shown as they are: a "%" in a file name is no format.
  show_load_failure(LoadFailure{"Invalid Input File!", {"first %d %s", "second\r\nline"}});
  show_load_failure(error_boxes({"third"}));
  show_load_failure(error_boxes({}));
  ASSERT_EQ(script.shown.size(), 3u);
  const char* titles[] = {"Invalid Input File!", "Invalid Input File!", "Error!"};
  const char* texts[] = {"first %d %s", "second\r\nline", "third"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(script.shown[i].title, titles[i]) << i;
    EXPECT_EQ(script.shown[i].text, texts[i]) << i;
    EXPECT_EQ(script.shown[i].icon, BoxIcon::EXCLAMATION) << i;
    EXPECT_EQ(script.shown[i].buttons, BUTTON_OK) << i;
  }
}

TEST(MessageBoxDeathTest, FatalErrorShowsItsBoxAndExitsWithFailure) {
  EXPECT_EXIT(FatalError("Array size too large"), ::testing::ExitedWithCode(1), "Error!: Array size too large");
}
