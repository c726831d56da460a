// Forms: creation order and events, closing, modal display, docking, layout,
// ownership, the screen, labels and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

#include <rtl/Exception.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/Screenshot.h>
#include <vcl/StdCtrls.h>
#include <vcl/TestHook.h>

#include "support/TestSupport.h"

namespace {

// Shared log for TFirst's OnCreate and OnDestroy handlers; each check that reads it clears it
// first, because those handlers stay attached to forms that live across several checks.
std::vector<std::string> g_log;

class TFirst;
// Filled by Application->CreateForm(First); TFirst's constructor compares it with this, so the
// test can tell whether the pointer is already set while the constructor runs.
TFirst* First = nullptr;

// Form that records two things: whether the global First already pointed at it during
// construction, and whether OnCreate ran only after its own constructor body had finished.
class TFirst : public TForm {
 public:
  explicit TFirst(TComponent* owner) : TForm(owner) {
    // Read at construction time; true only when CreateForm assigns the caller's pointer before the
    // derived constructor body runs.
    sawGlobal = First == this;
    // The handler reads built when it fires, not now; it would log "create too early" if OnCreate
    // ran while the constructor was still going.
    OnCreate = [this](TObject*) { g_log.push_back(built ? "create after constructor" : "create too early"); };
    // Tag tells the forms apart in the log, so the test can check the order in which the
    // application frees them.
    OnDestroy = [this](TObject*) { g_log.push_back("destroy " + std::to_string(Tag())); };
    // Set as the last constructor step, so "create after constructor" appears only if OnCreate
    // waits until the whole constructor has returned.
    built = true;
  }
  bool built = false;
  bool sawGlobal = false;
};

// Borderless form that docks itself into the given site inside its own constructor, so the caller
// receives an already docked form.
class TPanelForm : public TForm {
 public:
  TPanelForm(TComponent* owner, TWinControl* site) : TForm(owner) {
    // Set before ManualDock, so the form already has no frame when it is placed in the site.
    BorderStyle = bsNone;
    ManualDock(site);
  }
};

TEST(Forms, CreateFormSetsTheGlobalFirstAndRunsOnCreateAfterTheConstructor) {
  g_log.clear();
  // CreateForm assigns the form to the pointer it is given, and the first form made this way
  // becomes MainForm.
  Application->CreateForm(First);
  EXPECT_TRUE(First->sawGlobal);
  EXPECT_EQ(Application->MainForm(), First);
  TFirst* second = nullptr;
  // A second CreateForm leaves MainForm on the first form, as the next check shows.
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), First);
  EXPECT_EQ(g_log, (std::vector<std::string>{"create after constructor", "create after constructor"}));
  // The application owns forms made by CreateForm, which is why DestroyComponents later frees both
  // of them.
  EXPECT_EQ(second->Owner(), Application);

  // A form made with new gets OnCreate before it is first shown.
  g_log.clear();
  // Made with no owner, so DestroyComponents leaves it alone and the test frees it by hand at the
  // end.
  auto* third = new TFirst(nullptr);
  third->Show();
  EXPECT_EQ(g_log, std::vector<std::string>{"create after constructor"});

  // The application frees its forms, the last created first, with OnDestroy.
  g_log.clear();
  First->Tag = 1;
  second->Tag = 2;
  // Frees in reverse creation order: second (Tag 2) goes before First (Tag 1), giving "destroy 2",
  // "destroy 1".
  Application->DestroyComponents();
  EXPECT_EQ(g_log, (std::vector<std::string>{"destroy 2", "destroy 1"}));
  // MainForm goes back to null once the main form has been freed.
  EXPECT_EQ(Application->MainForm(), nullptr);
  third->Free();
}

TEST(Forms, CloseAsksCloseQueryThenCloseAndFollowsTheAction) {
  TForm* main = nullptr;
  // The form whose Close at the end of this test sets Terminated.
  Application->CreateForm(main);
  // Owned by Application; once caFree has freed it, only the main form is left and ComponentCount
  // is 1.
  auto* form = new TForm(Application);
  form->Show();
  bool allow = false;
  std::vector<std::string> log;
  form->OnCloseQuery = [&](TObject*, bool& can) {
    log.push_back("query");
    // allow starts false, so the first Close stops after the query and never reaches OnClose or
    // OnHide.
    can = allow;
  };
  TCloseAction action = caHide;
  form->OnClose = [&](TObject*, TCloseAction& a) {
    log.push_back("close");
    a = action;
  };
  form->OnHide = [&](TObject*) { log.push_back("hide"); };
  // A refused query leaves the form visible and logs only "query".
  form->Close();
  EXPECT_TRUE(form->Visible);
  EXPECT_EQ(log, std::vector<std::string>{"query"});

  allow = true;
  // With caNone the query passes and OnClose runs, but the form stays visible and OnHide is not
  // called.
  action = caNone;
  form->Close();
  EXPECT_TRUE(form->Visible);
  action = caHide;
  form->Close();
  EXPECT_FALSE(form->Visible);
  // First Close logs query only; the caNone Close adds query and close; the caHide Close adds
  // query, close and hide.
  EXPECT_EQ(log, (std::vector<std::string>{"query", "query", "close", "query", "close", "hide"}));

  // caFree frees it once the event is over.
  bool destroyed = false;
  form->OnDestroy = [&](TObject*) { destroyed = true; };
  form->Show();
  action = caFree;
  // With caFree the form is not destroyed inside Close itself; destruction waits for the event
  // loop, so destroyed is still false straight after the call.
  form->Close();
  EXPECT_FALSE(destroyed);
  // ASSERT, so the test stops here if the deferred free never happens within the event bound.
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return destroyed; }, testsupport::kEventBoundMs));
  EXPECT_EQ(Application->ComponentCount, 1);

  // Closing the main form ends the application.
  EXPECT_FALSE(Application->Terminated);
  main->Show();
  main->Close();
  // Closing the form that CreateForm made the main form sets Terminated.
  EXPECT_TRUE(Application->Terminated);
}

TEST(Forms, ShowModalReturnsTheResultAButtonSetAndRunsCloseThenHide) {
  // No owner; deleting it at the end also frees the button and the timer it owns.
  auto* dialog = new TForm(nullptr);
  auto* ok = new TButton(dialog);
  ok->Parent = dialog;
  // Clicking a button with a ModalResult ends the modal display, and ShowModal returns that value.
  ok->ModalResult = mrYes;
  std::vector<std::string> log;
  dialog->OnShow = [&](TObject*) { log.push_back("show"); };
  dialog->OnClose = [&](TObject*, TCloseAction&) { log.push_back("close"); };
  dialog->OnHide = [&](TObject*) { log.push_back("hide"); };
  // The timer fires while ShowModal runs its own loop; that is how the test clicks the button
  // during the modal display.
  auto* timer = new TTimer(dialog);
  timer->Interval = 30;
  timer->OnTimer = [&](TObject*) {
    // Disabled before the click, so the button is clicked only once even if another tick comes
    // before the modal loop ends.
    timer->Enabled = false;
    QTest::mouseClick(ok->QtWidget(), Qt::LeftButton);
  };
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  // OnShow comes when the dialog is displayed; OnClose and then OnHide come when the button's
  // result ends it.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "close", "hide"}));
  EXPECT_FALSE(dialog->Visible);

  // OnCloseQuery may refuse: the display goes on until it allows.
  int asked = 0;
  // Refuses the first request and allows from the second on: asked 1 gives false, asked 2 gives
  // true.
  dialog->OnCloseQuery = [&](TObject*, bool& can) { can = ++asked >= 2; };
  timer->OnTimer = [&](TObject*) {
    // The timer stays enabled: the first click is refused, the next tick clicks again, and once
    // asked reaches 2 no more clicks are made.
    if (asked < 2) ok->Click();
  };
  // Needed because the first timer handler switched the timer off.
  timer->Enabled = true;
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  EXPECT_EQ(asked, 2);

  dialog->Show();
  // ShowModal on a form that is already visible throws EInvalidOperation instead of starting a
  // modal loop.
  EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);
  delete dialog;
}

TEST(Forms, DockedFormFillsItsPanelAndFollowsIt) {
  auto* main = new TForm(nullptr);
  main->BorderStyle = bsSingle;
  main->ClientWidth = 800;
  main->ClientHeight = 600;
  auto* panel = new TPanel(main);
  panel->Parent = main;
  panel->SetBounds(100, 20, 300, 200);
  panel->BevelOuter = bvNone;
  // No owner; deleted explicitly before main at the end of the test.
  auto* docked = new TPanelForm(nullptr, panel);
  int resized = 0;
  docked->OnResize = [&](TObject*) { ++resized; };
  // Straight after construction, before anything is shown, the docked form already has the panel
  // as parent and its 300x200 size; ClientWidth equals Width because the form has no border.
  EXPECT_EQ(docked->Parent(), panel);
  EXPECT_EQ(docked->Width, 300);
  EXPECT_EQ(docked->Height, 200);
  EXPECT_EQ(docked->ClientWidth, 300);
  main->Show();
  // A form made with new is built (OnCreate, then shown) by the event loop.
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return docked->Showing(); }, testsupport::kEventBoundMs));
  // Once docked, the form's widget is a child inside the panel, not a separate top-level window.
  EXPECT_FALSE(docked->QtWidget()->isWindow());

  // Resizing the panel to 320x150 resizes the docked form to match and fires its OnResize at least
  // once.
  panel->SetBounds(100, 20, 320, 150);
  EXPECT_EQ(docked->Width, 320);
  EXPECT_EQ(docked->Height, 150);
  EXPECT_GE(resized, 1);

  // Parent and Align read the same way.
  auto* other = new TForm(nullptr);
  // Setting Parent and then Align to alClient fills the panel's client area just as docking did:
  // 0, 0, 320, 150.
  other->Parent = panel;
  other->Align = alClient;
  other->Show();
  EXPECT_EQ(other->BoundsRect(), Rect(0, 0, 320, 150));

  // Children go before the forms that hold them, because none of these forms has an owner that
  // would free them.
  delete other;
  delete docked;
  delete main;
}

// Focusing a docked form gives the keys back to its control that had them;
// to its first control in tab order that takes them when none had them yet.
TEST(Forms, ADockedFormHandsTheFocusToItsControlThatHadItLast) {
  auto* main = new TForm(nullptr);
  main->SetBounds(0, 0, 400, 300);
  auto* outside = new TEdit(main);
  outside->Parent = main;
  outside->SetBounds(0, 0, 100, 24);
  auto* panel = new TPanel(main);
  panel->Parent = main;
  panel->SetBounds(0, 40, 300, 200);
  auto* docked = new TPanelForm(nullptr, panel);
  auto* first = new TEdit(docked);
  first->Parent = docked;
  first->SetBounds(0, 0, 100, 24);
  auto* second = new TEdit(docked);
  second->Parent = docked;
  second->SetBounds(0, 40, 100, 24);
  auto* disabled = new TEdit(docked);
  disabled->Parent = docked;
  disabled->SetBounds(0, 80, 100, 24);
  disabled->Enabled = false;
  // With disabled at 0 and second at 1, first comes after both in tab order; when nothing has had
  // the focus yet, the disabled edit is skipped and the focus lands on second.
  disabled->TabOrder = 0;
  second->TabOrder = 1;
  main->Show();
  // Both conditions are needed so that the SetFocus calls act on a form that is shown and active.
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return docked->Showing() && main->Active(); }, testsupport::kEventBoundMs));
  outside->SetFocus();
  docked->SetFocus();
  EXPECT_TRUE(second->Focused()) << "none had the keys: the first in tab order that takes them";
  // first gets the focus, it then leaves for the outside edit, and it comes back to first when the
  // docked form is focused.
  first->SetFocus();
  outside->SetFocus();
  docked->SetFocus();
  EXPECT_TRUE(first->Focused());
  second->SetFocus();
  outside->SetFocus();
  // Makes sure the focus really left the docked form, so the next check tests that it is handed
  // back and not that it never moved.
  ASSERT_TRUE(outside->Focused());
  docked->SetFocus();
  EXPECT_TRUE(second->Focused());
  delete docked;
  delete main;
}

// A window shown and hidden again before the window system has activated it
// (a progress window of a short operation) never stays the active window when
// the late activation comes: the window that was active is active again, with
// its focus, and the program sees no activation change on either window.
TEST(Forms, AWindowHiddenBeforeItsActivationCameIsNeverLeftActive) {
  auto* main = new TForm(nullptr);
  main->SetBounds(0, 0, 400, 300);
  auto* edit = new TEdit(main);
  edit->Parent = main;
  auto* progress = new TForm(nullptr);
  progress->SetBounds(50, 50, 200, 80);
  std::vector<std::string> seen;
  main->OnActivate = [&](TObject*) { seen.push_back("main active"); };
  main->OnDeactivate = [&](TObject*) { seen.push_back("main inactive"); };
  progress->OnActivate = [&](TObject*) { seen.push_back("progress active"); };
  progress->OnDeactivate = [&](TObject*) { seen.push_back("progress inactive"); };
  main->Show();
  edit->SetFocus();
  // Waits until main is active with the edit focused, then clears the log so that only what the
  // progress window's show and hide cause is recorded.
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return main->Active() && edit->Focused(); }, testsupport::kEventBoundMs));
  seen.clear();

  // Shown and hidden with no events in between: the activation it asked for
  // comes afterwards.
  QWidget* late = nullptr;
  // Watches for the window system focusing the progress window's handle; with progress's widget as
  // context, Qt drops the connection when that widget is destroyed.
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, progress->QtWidget(), [&](QWindow* w) {
    if (w && w == progress->QtWidget()->windowHandle()) late = progress->QtWidget();
  });
  // Show and Hide run with no event processing between them, so the activation request is still
  // pending when the window is hidden.
  progress->Show();
  progress->Hide();
  // Makes sure the late activation really arrived; without it the checks below would pass without
  // testing this case.
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return late != nullptr; }, testsupport::kEventBoundMs))
      << "the window system activated the hidden window";
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return QApplication::activeWindow() == main->QtWidget(); },
                                     testsupport::kEventBoundMs))
      << "the window that was active is active again";
  EXPECT_TRUE(main->Active());
  EXPECT_TRUE(edit->Focused());
  // Neither form's OnActivate or OnDeactivate fired during the whole show, hide and late
  // activation.
  EXPECT_EQ(seen, std::vector<std::string>{}) << "no activation change reached the program";
  delete progress;
  delete main;
}

TEST(Forms, AlignedChildrenShareTheClientAreaAndAnchorsKeepDistances) {
  auto* form = new TForm(nullptr);
  form->BorderStyle = bsNone;
  form->SetBounds(0, 0, 400, 300);
  // Bounds and Align are set before Parent, so each panel is aligned when it arrives; size matters
  // only along the aligned side, and alClient ignores it.
  auto make = [&](TAlign align, int size) {
    auto* p = new TPanel(form);
    p->SetBounds(0, 0, size, size);
    p->Align = align;
    p->Parent = form;
    return p;
  };
  TPanel* top = make(alTop, 40);
  TPanel* bottom = make(alBottom, 30);
  TPanel* left = make(alLeft, 50);
  TPanel* client = make(alClient, 10);
  // Form 400x300: top takes rows 0 to 40 at full width, bottom takes 270 to 300, left gets the
  // rows in between at width 50, and client takes the rest, 50 to 400 across and 40 to 270 down.
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 400, 40));
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 270, 400, 300));
  EXPECT_EQ(left->BoundsRect(), Rect(0, 40, 50, 270));
  EXPECT_EQ(client->BoundsRect(), Rect(50, 40, 400, 270));

  auto* anchored = new TButton(form);
  anchored->Parent = client;
  // Client is 350x230, so the button leaves gaps of 350 − 340 = 10 on the right and 230 − 220 = 10
  // at the bottom.
  anchored->SetBounds(300, 200, 40, 20);
  anchored->Anchors = TAnchors() << akRight << akBottom;
  // Client grows to 450x280 (500 − 50 across, 350 − 40 − 30 down); the right and bottom anchors
  // keep the 10-pixel gaps, so Left = 450 − 10 − 40 = 400 and Top = 280 − 10 − 20 = 250.
  form->SetBounds(0, 0, 500, 350);
  EXPECT_EQ(client->Width, 450);
  EXPECT_EQ(anchored->Left, 400);
  EXPECT_EQ(anchored->Top, 250);
  delete form;
}

TEST(Forms, OwnerFreesItsComponentsAndTellsWhoAsked) {
  auto* owner = new TForm(nullptr);
  auto* label = new TLabel(owner);
  label->Name = "LabelIcon_1";
  label->Parent = owner;
  auto* timer = new TTimer(owner);
  EXPECT_EQ(owner->ComponentCount, 2);
  // Names match without regard to case: "labelicon_1" finds "LabelIcon_1".
  EXPECT_EQ(owner->FindComponent("labelicon_1"), label);
  // ControlCount counts only controls that have a parent: the label, not the timer.
  EXPECT_EQ(owner->ControlCount, 1);
  // Deleting a component takes it out of its owner's list, so the owner does not free it a second
  // time.
  delete timer;
  EXPECT_EQ(owner->ComponentCount, 1);
  delete label;
  EXPECT_EQ(owner->ControlCount, 0);
  // Owned but never given a parent; the owner's delete below frees it.
  new TButton(owner);
  delete owner;  // frees the button; nothing leaks or crashes
}

TEST(Forms, PositionAndFrameFollowTheScreenAndBorderStyle) {
  // Screen 1920x1080 with a 1920x1040 work area at the top, so the bottom 40 rows lie outside the
  // work area.
  vcl_test::SetScreenSize(1920, 1080, Rect(0, 0, 1920, 1040));
  EXPECT_EQ(Screen->Width, 1920);
  EXPECT_EQ(Screen->WorkAreaHeight, 1040);
  auto* form = new TForm(nullptr);
  form->BorderStyle = bsSingle;
  form->ClientWidth = 436;
  form->ClientHeight = 254;
  // bsSingle adds a frame, so the outer size is larger than the 436x254 client size.
  EXPECT_GT(form->Width, 436);
  EXPECT_GT(form->Height, 254);
  form->Position = poScreenCenter;
  form->Show();
  // Centres on the whole screen height, 1080, not on the 1040-high work area.
  EXPECT_EQ(form->Left, (1920 - form->Width) / 2);
  EXPECT_EQ(form->Top, (1080 - form->Height) / 2);
  // The Qt widget has the client size; the frame lies outside it.
  EXPECT_EQ(form->QtWidget()->width(), 436);
  EXPECT_EQ(form->QtWidget()->height(), 254);
  delete form;
  vcl_test::ResetScreenSize();
}

// A place that would put a window off the work area (a panel above it, a dock
// below): the window comes onto it, whole when it fits, else with its top-left
// corner on it so that its title bar can be reached.
TEST(Forms, AWindowShowsWithinTheWorkArea) {
  // Work area runs from row 24 to row 728, leaving 24 rows above and 40 below it; it is 704 high.
  vcl_test::SetScreenSize(1366, 768, Rect(0, 24, 1366, 728));
  TForm* main = nullptr;
  Application->CreateForm(main);
  main->BorderStyle = bsNone;
  // The 906x673 main window at 230, 24 that the poMainFormCenter case centres on.
  main->SetBounds(230, 24, 906, 673);
  main->Show();
  struct Case {
    const char* name;
    TPosition position;
    TRect place, shown;
  } cases[] = {
      {"within: stays", poDesigned, Bounds(100, 100, 400, 300), Bounds(100, 100, 400, 300)},
      {"above the top: comes down", poDesigned, Bounds(100, -20, 400, 300), Bounds(100, 24, 400, 300)},
      {"past the bottom: goes up", poDesigned, Bounds(100, 600, 400, 300), Bounds(100, 428, 400, 300)},
      {"off the left", poDesigned, Bounds(-50, 100, 400, 300), Bounds(0, 100, 400, 300)},
      {"off the right", poDesigned, Bounds(1200, 100, 400, 300), Bounds(966, 100, 400, 300)},
      {"taller than the area: title bar at its top", poDesigned, Bounds(100, -100, 400, 900),
       Bounds(100, 24, 400, 900)},
      {"wider than the area: left edge at its left", poDesigned, Bounds(-100, 100, 1500, 300),
       Bounds(0, 100, 1500, 300)},
      {"centred on the screen, over the dock: goes up", poScreenCenter, Bounds(0, 0, 400, 700),
       Bounds(483, 28, 400, 700)},
      {"centred on a shorter main window", poMainFormCenter, Bounds(0, 0, 500, 697), Bounds(433, 24, 500, 697)},
  };
  // Worked cases: past the bottom, 600 + 300 > 728, so Top = 728 − 300 = 428; off the right, Left
  // = 1366 − 400 = 966; screen-centred, (1366 − 400) / 2 = 483 and (768 − 700) / 2 = 34, whose
  // bottom 734 passes 728, so Top = 28; main-centred, 230 + (906 − 500) / 2 = 433, with Top 24 +
  // (673 − 697) / 2 = 12 raised to 24.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* form = new TForm(Application);
    form->BorderStyle = bsNone;
    form->Position = c.position;
    form->SetBounds(c.place.Left, c.place.Top, c.place.Width(), c.place.Height());
    form->Show();
    EXPECT_EQ(Bounds(form->Left, form->Top, form->Width, form->Height), c.shown);
    // The Qt widget ends up at the same place, so the move reaches the real window and not only
    // the form's properties.
    EXPECT_EQ(form->QtWidget()->pos(), QPoint(c.shown.Left, c.shown.Top));
    // Each case's form is freed before the next one is made, so only one case's form is shown at a
    // time.
    form->Free();
  }
  vcl_test::ResetScreenSize();
}

TEST(Forms, WindowlessControlsStayUnderWindowedSiblings) {
  auto* form = new TForm(nullptr);
  auto* panel = new TPanel(form);
  panel->Parent = form;
  auto* image = new TImage(form);
  image->Parent = form;
  // Qt paints later children above earlier ones; after BringToFront the windowless image still
  // comes before the windowed panel in that list.
  image->BringToFront();
  QObjectList children = form->QtWidget()->children();
  EXPECT_LT(children.indexOf(image->QtWidget()), children.indexOf(panel->QtWidget()));
  // Sending the panel to the back also leaves the image below it.
  panel->SendToBack();
  children = form->QtWidget()->children();
  EXPECT_LT(children.indexOf(image->QtWidget()), children.indexOf(panel->QtWidget()));
  delete form;
}

TEST(Forms, LabelSizesToItsWidestLine) {
  auto* form = new TForm(nullptr);
  auto* label = new TLabel(form);
  label->Parent = form;
  label->Font->Name = u"ＭＳ ゴシック";
  label->Font->Height = -16;
  label->Caption = u"静止画を保存しました。";
  EXPECT_EQ(label->Width, 176);  // eleven full-width characters of 16 pixels
  int oneLine = label->Height;
  // Two lines; the wider has twelve full-width characters, so the width is 12 × 16 = 192.
  label->Caption = String(u"既存ファイルがあります。") + String("\n") + String(u"上書きしますか。");
  EXPECT_EQ(label->Width, 12 * 16);
  // At least two single-line heights, allowing one pixel for rounding.
  EXPECT_GE(label->Height, 2 * oneLine - 1);
  // With AutoSize off, a shorter caption leaves the width at 192.
  label->AutoSize = false;
  label->Caption = u"短い";
  EXPECT_EQ(label->Width, 12 * 16);
  delete form;
}

TEST(Forms, ScreenshotShowsAFormWithJapaneseCaptions) {
  testsupport::TempDir dir;
  auto* form = new TForm(nullptr);
  form->BorderStyle = bsSingle;
  form->Caption = "Tarnwick";
  form->ClientWidth = 436;
  form->ClientHeight = 254;
  form->Color = clBtnFace;
  auto* header = new TLabel(form);
  header->Parent = form;
  header->Font->Name = u"ＭＳ ゴシック";
  header->Font->Height = -19;
  header->Caption = u"パスワードを入力してください";
  header->Left = 40;
  header->Top = 30;
  auto* edit = new TEdit(form);
  edit->Parent = form;
  edit->SetBounds(150, 100, 200, 24);
  edit->PasswordChar = u'*';
  edit->Text = "abc";
  auto* ok = new TButton(form);
  ok->Parent = form;
  ok->Caption = "OK";
  ok->SetBounds(100, 180, 100, 28);
  auto* cancel = new TButton(form);
  cancel->Parent = form;
  cancel->Caption = u"キャンセル";
  cancel->SetBounds(230, 180, 100, 28);
  form->Show();

  std::string path = dir.file("prompt.png");
  // Writes the form's client area, so the image is 436x254, without the frame.
  ASSERT_TRUE(SaveControlImage(form, String(path)));
  QImage image(QString::fromStdString(path));
  ASSERT_EQ(image.size(), QSize(436, 254));
  // The header's area holds dark text pixels on the light face.
  int dark = 0;
  // Scans 22 rows down from the label's top-left corner at 40, 30, as wide as the label, and
  // counts pixels with gray below 100 as text.
  for (int y = 30; y < 52; ++y)
    for (int x = 40; x < 40 + header->Width(); ++x)
      if (qGray(image.pixel(x, y)) < 100) ++dark;
  EXPECT_GT(dark, 100);
  // Keeps the picture at the given path only when that variable is set.
  if (const char* keep = std::getenv("VCL_SCREENSHOT_OUT")) image.save(QString::fromLocal8Bit(keep));
  delete form;
}

}  // namespace

namespace {

TEST(Forms, KeyPreviewLetsTheFormSeeKeysFirst) {
  auto* form = new TForm(nullptr);
  auto* edit = new TEdit(form);
  edit->Parent = form;
  form->Show();
  edit->SetFocus();
  std::vector<std::string> log;
  // Setting the key to 0 in the form's handler stops Escape before the edit's handler sees it.
  form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
    log.push_back("form " + std::to_string(key));
    if (key == VK_ESCAPE) key = 0;
  };
  edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { log.push_back("edit " + std::to_string(key)); };
  QTest::keyClick(edit->QtWidget(), Qt::Key_Down);
  EXPECT_EQ(log, std::vector<std::string>{"edit 40"});  // no preview: the form sees nothing
  log.clear();
  form->KeyPreview = true;
  QTest::keyClick(edit->QtWidget(), Qt::Key_Down);
  QTest::keyClick(edit->QtWidget(), Qt::Key_Escape);
  // With preview on, the form sees each key first: Down (40) reaches both form and edit, while
  // Escape (27) stops at the form.
  EXPECT_EQ(log, (std::vector<std::string>{"form 40", "edit 40", "form 27"}));
  delete form;
}

TEST(Forms, ApplicationMinimiseAndRestoreEvents) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  main->Show();
  std::vector<std::string> log;
  Application->OnMinimize = [&](TObject*) { log.push_back("minimize"); };
  Application->OnRestore = [&](TObject*) { log.push_back("restore"); };
  Application->Minimize();
  Application->Restore();
  // Minimize and Restore each fire their application event once, in the order they were called.
  EXPECT_EQ(log, (std::vector<std::string>{"minimize", "restore"}));
}

TEST(Forms, WindowFunctionsOfTheLayer) {
  vcl_test::SetScreenSize(1450, 1080, Rect(0, 0, 1450, 1040));
  RECT work;
  // Reads back through SystemParametersInfo the 1450x1040 work area that SetScreenSize set.
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right - work.left, 1450);
  EXPECT_EQ(work.bottom - work.top, 1040);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  auto* form = new TForm(nullptr);
  form->BorderStyle = bsNone;
  form->SetBounds(10, 20, 300, 200);
  // Not shown yet, so the handle reports not visible; ShowWindow with SW_SHOW then sets Visible.
  EXPECT_FALSE(IsWindowVisible(form->Handle));
  ShowWindow(form->Handle, SW_SHOW);
  EXPECT_TRUE(form->Visible);
  RECT r;
  ASSERT_TRUE(GetWindowRect(form->Handle, &r));
  EXPECT_EQ(r.left, 10);
  // bottom = top 20 + height 200 = 220, since a bsNone form has no frame.
  EXPECT_EQ(r.bottom, 220);
  EXPECT_TRUE(SetForegroundWindow(form->Handle));
  delete form;
  vcl_test::ResetScreenSize();
}

}  // namespace

namespace {

// A main window put together as the program does it: a background picture,
// transparent caption labels and picture buttons over it, docked panels.
TEST(Forms, PicturesAndTransparentLabelsOverABackground) {
  testsupport::TempDir dir;
  auto* form = new TForm(nullptr);
  form->BorderStyle = bsSingle;
  form->ClientWidth = 900;
  form->ClientHeight = 644;
  form->Color = clBlack;
  form->Font->Name = u"ＭＳ Ｐゴシック";
  form->Font->Color = clCream;
  form->Font->Style = TFontStyles() << fsBold;
  auto* main = new TPanel(form);
  main->Parent = form;
  main->Align = alClient;
  main->BevelOuter = bvNone;
  auto* base = new TImage(form);
  base->Parent = main;
  base->Align = alClient;
  base->Stretch = true;
  base->Enabled = false;
  base->Picture->LoadFromResourceName(HInstance, "JPG_BASE2");
  auto* icon = new TLabel(form);
  icon->Parent = main;
  icon->AutoSize = false;
  icon->Transparent = true;
  icon->Alignment = taCenter;
  icon->Layout = tlCenter;
  icon->Font->Height = 15;
  icon->SetBounds(6, 59, 92, 59);
  // A two-line caption centred both ways in a 92x59 box that has no background of its own.
  icon->Caption = String("KYT") + String("\n") + String(u"シート");
  auto* play = new TImage(form);
  play->Parent = main;
  play->Stretch = true;
  play->SetBounds(153, 467, 70, 17);
  play->Picture->LoadFromResourceName(HInstance, "BTN_A_2");
  auto* video = new TPanel(form);
  video->Parent = form;
  // Parented to the form rather than the main panel; it covers 103 to 678 across and 5 to 435
  // down, so pixel 300, 200 falls inside it.
  video->SetBounds(103, 5, 575, 430);
  video->Color = clNavy;
  video->BevelOuter = bvNone;
  form->Show();

  std::string path = dir.file("main.png");
  ASSERT_TRUE(SaveControlImage(form, String(path)));
  QImage image(QString::fromStdString(path));
  ASSERT_EQ(image.size(), QSize(900, 644));
  // The background shows through the label; the label's text is light.
  int light = 0;
  // Scans 20 to 90 across and 70 to 110 down, inside the label's box of 6 to 98 by 59 to 118, and
  // counts pixels with gray above 200 as text.
  for (int y = 70; y < 110; ++y)
    for (int x = 20; x < 90; ++x)
      if (qGray(image.pixel(x, y)) > 200) ++light;
  EXPECT_GT(light, 30);
  EXPECT_LT(qGray(image.pixel(8, 64)), 120);                 // the tile, not a label background
  // clNavy is red 0, green 0, blue 128.
  EXPECT_EQ(image.pixelColor(300, 200), QColor(0, 0, 128));  // the panel lies over the picture
  if (const char* keep = std::getenv("VCL_MAIN_OUT")) image.save(QString::fromLocal8Bit(keep));
  delete form;
}

}  // namespace
