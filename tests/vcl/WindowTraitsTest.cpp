// What the desktop sees of a window: its title is its caption alone, a tool
// window has no task bar entry, positive font heights are cell heights, and
// the end of the session closes the main form through its own closing.
#include <gtest/gtest.h>

#include <csignal>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QWidget>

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

TEST(WindowTraits, TheEndOfTheSessionClosesTheMainFormThroughItsClosing) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  int closes = 0;
  form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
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
}

}  // namespace
