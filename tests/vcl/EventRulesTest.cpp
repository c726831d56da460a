// The event rules the program relies on: which changes run which handlers,
// from code and from the user.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <string>
#include <thread>
#include <vector>

#include <vcl/ComCtrls.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>
#include <vcl/TestHook.h>

#include "support/TestSupport.h"

namespace {

class EventRules : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 300);
    form->Show();
  }
  void TearDown() override { delete form; }

  TForm* form = nullptr;
  std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::string> log;
  TNotifyEvent Logger(const std::string& what) {
    return [this, what](TObject*) { log.push_back(what); };
  }
};

TEST_F(EventRules, CheckBoxClicksWhenCheckedChangesFromCodeOrUser) {
  auto* box = new TCheckBox(form);
  box->Parent = form;
  box->OnClick = Logger("click");

  box->Checked = true;
  EXPECT_EQ(log.size(), 1u);
  box->Checked = true;  // no change, no click
  EXPECT_EQ(log.size(), 1u);
  box->State = cbUnchecked;
  EXPECT_EQ(log.size(), 2u);
  EXPECT_FALSE(box->Checked);

  QTest::mouseClick(box->QtWidget(), Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(log.size(), 3u);
  EXPECT_TRUE(box->Checked);
  // The user's click reports once, not once more from the state change.
  QTest::mouseClick(box->QtWidget(), Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(log.size(), 4u);
  EXPECT_FALSE(box->Checked);
}

TEST_F(EventRules, RadioButtonClicksWhenCheckedAndTurnsSiblingsOffSilently) {
  auto* a = new TRadioButton(form);
  auto* b = new TRadioButton(form);
  auto* other = new TPanel(form);
  auto* c = new TRadioButton(form);
  a->Parent = form;
  b->Parent = form;
  other->Parent = form;
  c->Parent = other;  // another group
  b->Top = 30;
  a->OnClick = Logger("a");
  b->OnClick = Logger("b");
  c->OnClick = Logger("c");

  a->Checked = true;
  c->Checked = true;
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
  b->Checked = true;
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_FALSE(a->Checked);
  EXPECT_TRUE(c->Checked);  // not a sibling
  EXPECT_FALSE(static_cast<QRadioButton*>(a->QtWidget())->isChecked());

  b->Checked = false;  // unchecking runs nothing
  EXPECT_EQ(log.size(), 3u);

  log.clear();
  b->Checked = true;
  log.clear();
  QTest::mouseClick(a->QtWidget(), Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  EXPECT_TRUE(a->Checked);
  EXPECT_FALSE(b->Checked);
  QTest::mouseClick(a->QtWidget(), Qt::LeftButton, {}, QPoint(5, 8));  // already checked
  EXPECT_EQ(log, std::vector<std::string>{"a"});
}

TEST_F(EventRules, ComboBoxIndexFromCodeRunsNothingUserChoiceRunsSelectOrChange) {
  auto* combo = new TComboBox(form);
  combo->Parent = form;
  combo->Style = csDropDownList;
  combo->OnClick = Logger("click");
  combo->OnChange = Logger("change");
  combo->Items->Add("GPS");
  combo->Items->Add(u"車速信号");
  combo->Items->Add("third");
  EXPECT_EQ(combo->ItemIndex, -1);

  combo->ItemIndex = 1;
  combo->ItemIndex = 2;
  combo->Items->SetStrings(2, "3rd");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(combo->Text(), String("3rd"));

  combo->ItemIndex = 0;
  combo->SetFocus();
  QTest::keyClick(combo->QtWidget(), Qt::Key_Down);
  EXPECT_EQ(log, (std::vector<std::string>{"click", "change"}));
  EXPECT_EQ(combo->ItemIndex, 1);
  EXPECT_EQ(combo->Text(), String(u"車速信号"));

  // With OnSelect set, a choice runs OnSelect instead of OnChange.
  log.clear();
  combo->OnSelect = Logger("select");
  QTest::keyClick(combo->QtWidget(), Qt::Key_Down);
  EXPECT_EQ(log, (std::vector<std::string>{"click", "select"}));

  combo->Items->Clear();
  EXPECT_EQ(combo->ItemIndex, -1);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(EventRules, EditRunsOnChangeForCodeAndTyping) {
  auto* edit = new TEdit(form);
  edit->Parent = form;
  edit->OnChange = Logger("change");
  edit->Text = "E:/DATA";
  edit->Text = "E:/DATA";  // the same text changes nothing
  EXPECT_EQ(log.size(), 1u);
  edit->SetFocus();
  QTest::keyClicks(edit->QtWidget(), "12");
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(edit->Text(), String("E:/DATA12"));

  // A key press handler can swallow a character.
  edit->OnKeyPress = [](TObject*, char16_t& key) {
    if (key == u'x') key = 0;
  };
  QTest::keyClicks(edit->QtWidget(), "x3");
  EXPECT_EQ(edit->Text(), String("E:/DATA123"));
}

// A control disabled while it has the keyboard focus keeps it, as the
// system's controls do: it gets it back when it is enabled again, with no
// OnExit or OnEnter, and stays its form's active control meanwhile (not
// Focused(): a disabled control takes no keys). Keys that come while the
// handler that disabled it still runs reach it once it is enabled, in order
// and before later keys; keys that come once the program waits for input
// again are dropped, but Tab, which moves on. Focus given to another control
// meanwhile stays there, and the disabled control sees its exit.
TEST_F(EventRules, AControlDisabledWithTheFocusKeepsIt) {
  auto* first = new TEdit(form);
  auto* second = new TEdit(form);
  first->Parent = form;
  second->Parent = form;
  second->Top = 40;
  first->OnEnter = Logger("enter");
  first->OnExit = Logger("exit");
  first->SetFocus();
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return first->Focused(); }, testsupport::kEventBoundMs));
  // Keys as typed: through the window to whatever has its focus.
  QWindow* window = form->QtWidget()->windowHandle();
  ASSERT_TRUE(window);
  auto type = [&](const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
  };
  // The application's loop waits for input once (until a timer wakes it).
  auto waitForInput = [] {
    bool woke = false;
    QTimer::singleShot(1, [&] { woke = true; });
    while (!woke) Application->HandleMessage();
  };

  // Disabled and enabled again by one handler, which lets keys through meanwhile.
  type("a");
  first->Enabled = false;
  EXPECT_FALSE(first->Focused());
  EXPECT_EQ(form->ActiveControl, first);
  EXPECT_EQ(Screen->ActiveControl, first);
  type("bc");
  EXPECT_EQ(first->Text(), String("a")) << "a disabled control takes no keys";
  EXPECT_EQ(second->Text(), String(""));
  first->Enabled = true;
  EXPECT_TRUE(first->Focused());
  type("d");
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return first->Text() == String("abcd"); }, testsupport::kEventBoundMs))
      << first->Text().Utf8();
  EXPECT_TRUE(log.empty()) << "the focus never left it";

  // Disabled while the program waits for input: keys go nowhere, Tab moves on.
  first->Enabled = false;
  waitForInput();
  type("x");
  EXPECT_EQ(form->ActiveControl, first);
  QTest::keyClick(window, Qt::Key_Tab);
  EXPECT_TRUE(second->Focused());
  EXPECT_EQ(log, std::vector<std::string>{"exit"});
  first->Enabled = true;
  EXPECT_FALSE(vcl_test::ProcessUntil(
      [&] { return !second->Focused() || first->Text() != String("abcd") || second->Text() != String(""); },
      testsupport::kQuietMs))
      << "a key came late";
  EXPECT_TRUE(second->Focused());
  EXPECT_EQ(first->Text(), String("abcd"));
  EXPECT_EQ(second->Text(), String(""));

  // The program gives another control the focus while the first is disabled.
  first->SetFocus();
  ASSERT_TRUE(first->Focused());
  log.clear();
  first->Enabled = false;
  type("z");
  second->SetFocus();
  first->Enabled = true;
  EXPECT_FALSE(vcl_test::ProcessUntil([&] { return !second->Focused() || first->Text() != String("abcd"); },
                                      testsupport::kQuietMs))
      << "a key came late";
  EXPECT_TRUE(second->Focused());
  EXPECT_EQ(first->Text(), String("abcd"));
  EXPECT_EQ(log, std::vector<std::string>{"exit"});
  type("y");
  EXPECT_EQ(second->Text(), String("y"));
}

TEST_F(EventRules, ScrollBarReportsScrollCodeThenChange) {
  auto* bar = new TScrollBar(form);
  bar->Parent = form;
  bar->Kind = sbVertical;
  bar->SetParams(1000, 0, 2000);
  std::vector<int> codes;
  bar->OnScroll = [&](TObject*, TScrollCode code, int&) { codes.push_back(code); };
  bar->OnChange = Logger("change");
  auto* qt = static_cast<QScrollBar*>(bar->QtWidget());
  qt->triggerAction(QAbstractSlider::SliderSingleStepSub);  // the upper arrow
  qt->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(codes, (std::vector<int>{scLineUp, scLineDown}));
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(bar->Position, 1000);

  bar->Position = 0;
  EXPECT_EQ(log.size(), 3u);                                // from code too
  qt->triggerAction(QAbstractSlider::SliderSingleStepSub);  // at the end: no change
  EXPECT_EQ(codes.size(), 3u);
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(EventRules, ImageClicksOnReleaseAndReportsMouseInOrder) {
  auto* image = new TImage(form);
  image->Parent = form;
  image->SetBounds(10, 10, 100, 40);
  image->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
  };
  image->OnClick = Logger("click");
  image->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("up"); };
  QTest::mouseClick(image->QtWidget(), Qt::LeftButton, {}, QPoint(7, 9));
  EXPECT_EQ(log, (std::vector<std::string>{"down 7,9", "click", "up"}));

  // A disabled image passes the mouse to what lies under it.
  log.clear();
  auto* under = new TPanel(form);
  under->Parent = form;
  under->SetBounds(200, 10, 100, 40);
  under->OnClick = Logger("panel");
  image->Parent = under;
  image->SetBounds(0, 0, 100, 40);
  image->Enabled = false;
  QTest::mouseClick(image->QtWidget(), Qt::LeftButton, {}, QPoint(7, 9));
  EXPECT_EQ(log, std::vector<std::string>{"panel"});
}

TEST_F(EventRules, ButtonSetsModalResultOfItsForm) {
  auto* button = new TButton(form);
  button->Parent = form;
  button->ModalResult = mrOk;
  button->OnClick = Logger("click");
  QTest::mouseClick(button->QtWidget(), Qt::LeftButton);
  EXPECT_EQ(form->ModalResult, mrOk);
  EXPECT_EQ(log, std::vector<std::string>{"click"});
}

TEST_F(EventRules, TimerFiresOnMainThreadAndRestartsWhenEnabledAgain) {
  auto* timer = new TTimer(form);
  timer->Enabled = false;
  timer->Interval = 30;
  int ticks = 0;
  bool onMain = false;
  timer->OnTimer = [&](TObject*) {
    ++ticks;
    onMain = std::this_thread::get_id() == mainThread;
  };
  ASSERT_FALSE(vcl_test::ProcessUntil([&] { return ticks > 0; }, testsupport::kQuietMs));  // disabled: nothing
  timer->Enabled = true;
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return ticks >= 2; }, testsupport::kEventBoundMs));
  EXPECT_TRUE(onMain);

  // Enabling again restarts the interval: a one-shot pattern that re-arms
  // before it fires never fires.
  ticks = 0;
  // Far beyond each watch, also on a busy machine, and within the six: a
  // timer that went on counting from its first start would fire.
  timer->Interval = 4 * testsupport::kQuietMs;
  for (int i = 0; i < 6; ++i) {
    timer->Enabled = true;
    EXPECT_FALSE(vcl_test::ProcessUntil([&] { return ticks > 0; }, testsupport::kQuietMs)) << "fired at " << i;
  }
  EXPECT_EQ(ticks, 0);
  timer->OnTimer = [&](TObject* sender) {
    ++ticks;
    static_cast<TTimer*>(sender)->Enabled = false;
  };
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return ticks == 1; }, testsupport::kEventBoundMs));
  EXPECT_FALSE(vcl_test::ProcessUntil([&] { return ticks > 1; }, testsupport::kQuietMs)) << "it fired again";
}

}  // namespace
