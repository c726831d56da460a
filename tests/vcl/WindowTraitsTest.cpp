// What the desktop sees of a window: its title is its caption alone (the
// application's title when it has none), a popup window is transient for its
// parent, a tool window has no task bar entry, positive font heights are cell
// heights, and the end of the session closes the main form through its own
// closing.
#include <gtest/gtest.h>

#include <csignal>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>
#include <vcl/TestHook.h>

namespace {

TEST(WindowTraits, TheTitleIsTheCaptionWhateverTheApplicationTitle) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  Application->Title = "TarnwickQ4LM07";
  form->Caption = "Tarnwick";
  form->Show();
  EXPECT_EQ(form->QtWidget()->windowTitle(), QString("Tarnwick"));
  EXPECT_NE(QGuiApplication::applicationDisplayName(), QString("TarnwickQ4LM07"));
  EXPECT_EQ(Application->Title, String("TarnwickQ4LM07"));
}

TEST(WindowTraits, AnUntitledWindowNamesTheApplication) {
  Application->Title = "TarnwickQ4LM07";
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->Caption = "";
  form->Show();
  EXPECT_EQ(form->QtWidget()->windowTitle(), QString("TarnwickQ4LM07"));
  Application->Title = "Tarnwick";
  EXPECT_EQ(form->QtWidget()->windowTitle(), QString("Tarnwick")) << "a later title reaches it";
  form->Caption = "KYT";
  EXPECT_EQ(form->QtWidget()->windowTitle(), QString("KYT"));
}

TEST(WindowTraits, APopupWindowIsTransientForItsParentThroughFrameChanges) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  main->Show();
  auto* popup = new TForm(Application);
  popup->PopupParent = main;
  EXPECT_EQ(popup->GetPopupMode(), pmExplicit);
  popup->Show();
  auto transientParent = [&] { return popup->QtWidget()->windowHandle()->transientParent(); };
  QWindow* mainWindow = main->QtWidget()->windowHandle();
  ASSERT_NE(mainWindow, nullptr);
  EXPECT_EQ(transientParent(), mainWindow);
  EXPECT_EQ(popup->QtWidget()->windowType(), Qt::Dialog) << "the kind the desktop keeps in front";
  popup->BorderStyle = bsSingle;  // other window flags
  EXPECT_EQ(transientParent(), mainWindow);
  popup->Hide();
  popup->Show();
  EXPECT_EQ(transientParent(), mainWindow);
  popup->PopupMode = pmNone;
  EXPECT_EQ(popup->GetPopupParent(), nullptr);
  EXPECT_EQ(transientParent(), nullptr);
  EXPECT_EQ(popup->QtWidget()->windowType(), Qt::Window);
  // A parent that goes first is forgotten.
  auto* other = new TForm(Application);
  other->Show();
  popup->PopupParent = other;
  EXPECT_EQ(transientParent(), other->QtWidget()->windowHandle());
  other->Free();
  EXPECT_EQ(popup->GetPopupParent(), nullptr);
  popup->Hide();
  popup->Show();
  EXPECT_TRUE(popup->Visible);
  popup->Free();
}

TEST(WindowTraits, AToolWindowKeepsItsFrameStyleButIsAToolWindow) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->BorderStyle = bsNone;
  form->FormStyle = fsStayOnTop;
  EXPECT_EQ(form->QtWidget()->windowFlags() & Qt::WindowType_Mask, Qt::Window);
  form->ToolWindow = true;
  const Qt::WindowFlags flags = form->QtWidget()->windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags & Qt::FramelessWindowHint);
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  form->ToolWindow = false;
  EXPECT_EQ(form->QtWidget()->windowFlags() & Qt::WindowType_Mask, Qt::Window);
}

TEST(WindowTraits, PositiveFontHeightsAreCellHeightsNegativeOnesCharacterHeights) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* label = new TLabel(form);
  label->Parent = form;
  label->Font->Name = u"ＭＳ Ｐゴシック";
  for (int h : {12, 18, 30}) {
    SCOPED_TRACE(h);
    label->Font->Height = -h;
    EXPECT_EQ(label->QtWidget()->font().pixelSize(), h);
    label->Font->Height = h;
    const QFont cell = label->QtWidget()->font();
    EXPECT_LT(cell.pixelSize(), h) << "the characters are smaller than their cell";
    EXPECT_NEAR(QFontMetrics(cell).height(), h, 1);
  }
}

// Its closing knows that nobody is there to answer a question.
TEST(WindowTraits, TheEndOfTheSessionClosesTheMainFormThroughItsClosing) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  int closes = 0;
  bool ending = false;
  EXPECT_FALSE(Application->SessionEnding);
  form->OnClose = [&](TObject*, TCloseAction&) {
    ++closes;
    ending = Application->SessionEnding;
  };
  auto* signal = new TTimer(form);
  signal->Interval = 50;
  signal->OnTimer = [signal](TObject*) {
    signal->Enabled = false;
    std::raise(SIGTERM);
  };
  // Should the signal not arrive, the loop still ends.
  auto* guard = new TTimer(form);
  guard->Interval = 5000;
  guard->OnTimer = [](TObject*) { Application->Terminate(); };
  Application->Run();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(ending);
}

}  // namespace
