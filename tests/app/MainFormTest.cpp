// The main window's construction: the layout chosen from the work area and the
// refusal, every control placed from the layout table, fonts, pictures and
// captions, the enabling of the buttons, the relayout, and screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include <rtl/SysUtils.h>
#include <vcl/Screenshot.h>

#include "UiFixture.h"
#include "app/MainForm.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// The controls of the table's 41 groups, by name, in the table's order.
const char* const GroupControls[LayoutGroups] = {
    "PanelVideo",    "PanelMap",        "PanelList",       "PanelGraph",   "PanelSetten",    "Image2Screen",
    "Image4Screen",  "ImagePassword",   "ImageScreenShot", "ImagePrint",   "ImageTime",      "ImageFind",
    "ImageDL",       "ImageDel",        "ImageFolderSel",  "EditPath",     "ImageTrackRect", "ImageTrack",
    "LabelPlayTime", "ImageVolumeRect", "ImageVolume",     "ImageComaPre", "ImagePlay",      "ImageComaNext",
    "ImageStop",     "ImageSpeedDown",  "ImageSpeedNone",  "ImageSpeedUp", "LabelComaPre",   "LabelPlay",
    "LabelComaNext", "LabelStop",       "LabelSpeedDown",  "LabelSpeed",   "LabelSpeedUp",   "ImageZoom1",
    "ImageZoom2",    "ImageZoom3",      "ImageZoom4",      "ImageZoom0",   "LabelZoom"};

TControl* Control(const char* name) {
  auto* c = dynamic_cast<TControl*>(MainForm->FindComponent(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

TRect BoundsOf(TControl* c) { return Bounds(c->Left, c->Top, c->Width, c->Height); }

bool Intersects(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

class MainFormTest : public UiTest {
 protected:
  // The main window made for a work area, as the program entry makes it.
  void Create(int width, int height) {
    SetWorkArea(width, height);
    Application->CreateForm(MainForm);
  }
  vcl_test::DialogHook hook;
};

TEST_F(MainFormTest, TheWorkAreaChoosesTheLargestClassThatFitsOrRefuses) {
  struct Case {
    int width, height, expected;
  } cases[] = {
      {1450, 1040, 0}, {1920, 1040, 0}, {1920, 1200, 0}, {1449, 2000, 1}, {1450, 1039, 1}, {1210, 868, 1},
      {1209, 868, 2},  {1210, 867, 2},  {910, 654, 2},   {909, 654, -1},  {910, 653, -1},  {800, 600, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    vcl_test::ResetApplication();
    hook.ClearShown();
    std::filesystem::remove(app.icon("view"));
    Create(c.width, c.height);
    EXPECT_EQ(LayoutIndex, c.expected);
    if (c.expected >= 0) {
      EXPECT_FALSE(Application->Terminated);
      EXPECT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 0);
      EXPECT_EQ(AppPathCopy, AppPath);
      continue;
    }
    // The refusal: a plain box, the application ends, the rest of the creation runs.
    auto boxes = hook.Shown(vcl_test::DialogKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, String(u"対応解像度未対応です！解像度を大きくしてお願いします。"));
    EXPECT_EQ(boxes[0].Caption, String("Error"));
    EXPECT_EQ(boxes[0].Flags, static_cast<UINT>(MB_OK));
    EXPECT_TRUE(Application->Terminated);
    EXPECT_FALSE(MainForm->ImagePlay->Enabled);
    EXPECT_NE(ReadFileBytes(app.icon("view")).find("version=Q4LM07"), std::string::npos);
  }
}

TEST_F(MainFormTest, EachClassPlacesEveryControlFromTheTable) {
  struct Derived {
    int trackRectHeight, trackMaxX, iconLabelLeft, iconLabelWidth;
  } derived[] = {{14, 178 + 893 - 13, 10, 146}, {14, 148 + 744 - 11, 9, 121}, {7, 661, 6, 92}};
  for (int c = 0; c < LayoutClasses; ++c) {
    SCOPED_TRACE("class " + std::to_string(c));
    vcl_test::ResetApplication();
    const LayoutRow& row = LayoutTable[c];
    Create(row.ClientWidth + LayoutMargin, row.ClientHeight + LayoutMargin);
    ASSERT_EQ(LayoutIndex, c);
    EXPECT_EQ(MainForm->ClientWidth, row.ClientWidth);
    EXPECT_EQ(MainForm->ClientHeight, row.ClientHeight);

    for (int g = 0; g < LayoutGroups; ++g) {
      SCOPED_TRACE(GroupControls[g]);
      TControl* control = Control(GroupControls[g]);
      const LayoutBox& box = row.Groups[g];
      if (g + 1 != 18 && g + 1 != 21) {
        EXPECT_EQ(control->Left, box.Left);
        EXPECT_EQ(control->Top, box.Top);
      }
      EXPECT_EQ(control->Width, box.Width);
      if (g + 1 == 17 || g + 1 == 18) continue;  // the track's fourth value is the thumb's height
      EXPECT_EQ(control->Height, box.Height != NotApplied ? box.Height : 27);
    }

    // Thumbs start at their bars; the bar is 7/8 of the thumb's height, rounded down to 7s.
    TMainForm* f = MainForm;
    EXPECT_EQ(f->ImageTrack->Left, f->ImageTrackRect->Left);
    EXPECT_EQ(f->ImageTrack->Top, f->ImageTrackRect->Top);
    EXPECT_EQ(f->ImageTrack->Height, row.Groups[16].Height);
    EXPECT_EQ(f->ImageTrackRect->Height, derived[c].trackRectHeight);
    EXPECT_EQ(f->FTrackMinX, row.Groups[16].Left);
    EXPECT_EQ(f->FTrackMaxX, derived[c].trackMaxX);
    EXPECT_EQ(f->ImageVolume->Left, f->ImageVolumeRect->Left);
    EXPECT_EQ(f->ImageVolume->Top, f->ImageVolumeRect->Top);
    EXPECT_EQ(f->FVolumeMinX, row.Groups[19].Left);
    EXPECT_EQ(f->FVolumeMaxX, row.Groups[19].Left + row.Groups[19].Width - row.Groups[20].Width);
    EXPECT_FALSE(f->ImageTrack->Picture->Graphic()->GetEmpty());

    // Icon labels: inside their icons, indented, in the class's font.
    EXPECT_EQ(f->FIconFontHeight, LayoutFontTable[c].IconLabelHeight);
    for (int n = 1; n <= 10; ++n) {
      TLabel* label = f->FIconLabels[n - 1];
      EXPECT_EQ(label->Name(), String("LabelIcon_" + std::to_string(n)));
      const LayoutBox& icon = row.Groups[5 + n - 1];
      EXPECT_EQ(label->Left, derived[c].iconLabelLeft);
      EXPECT_EQ(label->Width, derived[c].iconLabelWidth);
      EXPECT_EQ(label->Top, icon.Top);
      EXPECT_EQ(label->Height, icon.Height);
      EXPECT_EQ(label->Font->Height, LayoutFontTable[c].IconLabelHeight);
      EXPECT_EQ(label->Font->Style().Contains(fsBold), LayoutFontTable[c].Bold);
    }
    EXPECT_EQ(f->Font->Height, LayoutFontTable[c].WindowFontHeight);
    EXPECT_EQ(f->Font->Style().Contains(fsBold), LayoutFontTable[c].Bold);
    EXPECT_EQ(f->LabelPlay->Font->Height, LayoutFontTable[c].WindowFontHeight);

    // The background of this class covers the client area.
    EXPECT_EQ(f->ImageBase->Picture->Width, row.ClientWidth);
    EXPECT_EQ(f->ImageBase->Picture->Height, row.ClientHeight);
  }
}

TEST_F(MainFormTest, WindowIsCentredAcrossTheWorkAreaAndOverlapsItWhenTaller) {
  Create(1920, 1200);
  EXPECT_EQ(MainForm->Left, (1920 - MainForm->Width) / 2);
  EXPECT_EQ(MainForm->Top, 0);

  vcl_test::ResetApplication();
  Create(1920, 1040);
  ASSERT_EQ(LayoutIndex, 0);
  ASSERT_GT(MainForm->Height, 1040);  // client 1030 plus the caption and border
  EXPECT_EQ(MainForm->Top, (1040 - MainForm->Height) / 2);
  EXPECT_LT(MainForm->Top, 0);
}

// What a person sees of each control (a label's text line, not its empty lower
// part) lies apart from everything else in every class.
TEST_F(MainFormTest, NoControlOverlapsAnotherInAnyClass) {
  for (int c = 0; c < LayoutClasses; ++c) {
    SCOPED_TRACE("class " + std::to_string(c));
    vcl_test::ResetApplication();
    Create(LayoutTable[c].ClientWidth + LayoutMargin, LayoutTable[c].ClientHeight + LayoutMargin);
    std::vector<std::pair<std::string, TRect>> seen;
    for (const char* name : GroupControls) {
      std::string n = name;
      if (n == "ImageTrack" || n == "ImageVolume") continue;  // thumbs run on their bars
      TControl* control = Control(name);
      TRect r = BoundsOf(control);
      if (auto* label = dynamic_cast<TLabel*>(control); label && n.rfind("LabelIcon", 0) != 0)
        r.Bottom = r.Top + label->Font->Height + 2;
      if (n == "ImageTrackRect") r.Bottom = r.Top + MainForm->ImageTrack->Height;
      seen.emplace_back(n, r);
    }
    for (size_t i = 0; i < seen.size(); ++i)
      for (size_t j = i + 1; j < seen.size(); ++j)
        EXPECT_FALSE(Intersects(seen[i].second, seen[j].second)) << seen[i].first << " / " << seen[j].first;
    // Every control lies inside the client area.
    for (auto& [name, r] : seen) {
      EXPECT_GE(r.Left, 0) << name;
      EXPECT_GE(r.Top, 0) << name;
      EXPECT_LE(r.Right, MainForm->ClientWidth) << name;
      EXPECT_LE(r.Bottom, MainForm->ClientHeight) << name;
    }
  }
}

TEST_F(MainFormTest, RelayoutOnlyWhenBothSidesOfTheWorkAreaChange) {
  Create(1920, 1040);
  ASSERT_EQ(LayoutIndex, 0);
  // Only the height changes: the layout stays.
  SetWorkArea(1920, 880);
  MainForm->FormResize(MainForm);
  EXPECT_EQ(LayoutIndex, 0);
  EXPECT_EQ(MainForm->FWorkAreaHeight, 1040);
  // Both change: the next class, placed and centred.
  SetWorkArea(1280, 900);
  MainForm->FormResize(MainForm);
  EXPECT_EQ(LayoutIndex, 1);
  EXPECT_EQ(MainForm->ClientWidth, 1200);
  EXPECT_EQ(MainForm->PanelVideo->Left, 137);
  EXPECT_EQ(MainForm->Left, (1280 - MainForm->Width) / 2);
  EXPECT_EQ(MainForm->ImageBase->Picture->Width, 1200);
  // Too small: refused, nothing read with the missing class.
  SetWorkArea(800, 600);
  MainForm->FormResize(MainForm);
  EXPECT_EQ(LayoutIndex, -1);
  EXPECT_TRUE(Application->Terminated);
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 1);
}

TEST_F(MainFormTest, ButtonsStartDisabledAndTheListEnablesThemForTheRecorderKind) {
  const char* const switched[] = {"ImageDel",      "ImageDL",    "ImageTrack",     "ImageScreenShot", "Image2Screen",
                                  "Image4Screen",  "ImageFind",  "ImagePassword",  "ImageComaPre",    "ImagePlay",
                                  "ImageComaNext", "ImageStop",  "ImageSpeedDown", "ImageSpeedNone",  "ImageSpeedUp",
                                  "ImageZoom0",    "ImageZoom1", "ImageZoom2",     "ImageZoom3",      "ImageZoom4"};
  for (int screen : {4, 2}) {
    SCOPED_TRACE("screen=" + std::to_string(screen));
    vcl_test::ResetApplication();
    WriteFileBytes(app.icon("view"), "[SYSTEM]\r\nscreen=" + std::to_string(screen) + "\r\n");
    Create(1920, 1040);
    EXPECT_EQ(MainForm->FScreenMode, screen == 2 ? 1 : 2);
    for (const char* name : switched) EXPECT_FALSE(Control(name)->Enabled) << name;
    MainForm->EnableButtons(true);
    for (const char* name : switched) {
      bool thirdOrFourth = std::string(name) == "ImageZoom3" || std::string(name) == "ImageZoom4";
      EXPECT_EQ(Control(name)->Enabled(), !(thirdOrFourth && screen == 2)) << name;
    }
    for (const char* name : {"ImagePrint", "ImageTime", "ImageFolderSel"}) {
      MainForm->EnableButtons(false);
      EXPECT_TRUE(Control(name)->Enabled) << name;
    }
  }
}

TEST_F(MainFormTest, CaptionsPicturesTimersAndTheSettingsFile) {
  const std::string marker =
      "p_m=50617373"
      "4E6F6E65"
      "4E6F6E65\r\n";  // the default-password marker
  WriteFileBytes(app.icon("view"), "[SYSTEM]\r\nOPENPATH=/data\r\n" + marker);
  Create(1920, 1040);
  TMainForm* f = MainForm;
  EXPECT_EQ(f->Caption, String("Tarnwick"));
  EXPECT_EQ(f->LabelIcon_4->Caption, String(u"AVI ファイル\n変換"));
  EXPECT_EQ(f->LabelIcon_10->Caption, String(u"ファイルを\n開く"));
  EXPECT_EQ(f->LabelPlay->Caption, String(u"再生/一時停止"));
  EXPECT_EQ(f->LabelZoom->Caption, String(u"画面拡大"));
  EXPECT_EQ(f->LabelSpeed->Caption, String(u"×1"));
  EXPECT_EQ(f->LabelPlayTime->Caption, String("00:00:00/00:00:00"));
  EXPECT_EQ(f->ImagePlay->Hint, String(u"再生"));
  for (int tag = 1; tag <= 12; ++tag) {
    ASSERT_NE(f->TaggedButton(tag), nullptr);
    EXPECT_EQ(f->TaggedButton(tag)->Tag, tag);
    EXPECT_FALSE(f->TaggedButton(tag)->Picture->Graphic()->GetEmpty()) << tag;
  }
  EXPECT_EQ(f->Font->Color, TColor(0xF0FBFF));
  EXPECT_EQ(f->Color, clBlack);
  for (TTimer* t : {f->Timer1, f->TimerGps, f->TimerFocus}) EXPECT_FALSE(t->Enabled);
  EXPECT_EQ(f->TimerFocus->Interval, 2500u);
  // The application's restore asks for a repaint.
  ASSERT_TRUE(static_cast<bool>(Application->OnRestore));
  Application->OnRestore(Application);
  EXPECT_TRUE(f->Timer1->Enabled);
  // The creation writes the version and keeps the rest; the stored start-up
  // password (here the default-password marker) stays as it is.
  std::string view = ReadFileBytes(app.icon("view"));
  EXPECT_EQ(view, "[SYSTEM]\r\nOPENPATH=/data\r\n" + marker + "[VIEWER_VER]\r\nversion=Q4LM07\r\n");
}

// Closing ends the application also when the main window is not its first
// window (the password prompt was); a running operation is asked about first.
TEST_F(MainFormTest, ClosingEndsTheApplicationAndAsksWhileAnOperationRuns) {
  TForm* first = nullptr;
  Application->CreateForm(first);
  Create(1920, 1040);
  Application->CreateForm(SDDlg);
  Application->CreateForm(ProgForm);
  MainForm->Show();
  ProgForm->ShowProgress(true);

  hook.AnswerModal([](TCustomForm* f) {
    static_cast<TSDDlg*>(f)->NGLabel->Click();  // "キャンセル"
    return mrNone;
  });
  MainForm->Close();
  EXPECT_TRUE(MainForm->Visible);
  EXPECT_FALSE(ProgForm->FStopped);
  EXPECT_FALSE(Application->Terminated);
  ASSERT_EQ(hook.Count(vcl_test::DialogKind::Modal), 1);
  EXPECT_EQ(hook.Shown(vcl_test::DialogKind::Modal)[0].Caption, String(u"ダイアログ"));

  hook.AnswerModal([](TCustomForm* f) {
    static_cast<TSDDlg*>(f)->OKSDLabel->Click();  // "はい"
    return mrNone;
  });
  MainForm->Timer1->Enabled = true;
  MainForm->Close();
  EXPECT_TRUE(ProgForm->FStopped);
  EXPECT_FALSE(MainForm->Timer1->Enabled);
  EXPECT_FALSE(MainForm->Visible);
  EXPECT_TRUE(Application->Terminated);
}

// Pictures a person can look at: CORVALEN_SCREENSHOT_DIR keeps them.
TEST_F(MainFormTest, ScreenshotOfEachClassShowsItsCaptions) {
  const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR");
  for (int c = 0; c < LayoutClasses; ++c) {
    SCOPED_TRACE("class " + std::to_string(c));
    vcl_test::ResetApplication();
    Create(LayoutTable[c].ClientWidth + LayoutMargin, LayoutTable[c].ClientHeight + LayoutMargin);
    MainForm->Show();
    std::string path = keep ? std::string(keep) + "/main-class" + std::to_string(c) + ".png" : app.path() + "/main.png";
    if (keep) std::filesystem::create_directories(keep);
    ASSERT_TRUE(SaveControlImage(MainForm, String(path)));
    QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.width(), LayoutTable[c].ClientWidth);
    ASSERT_EQ(image.height(), LayoutTable[c].ClientHeight);
    // Each caption draws light strokes inside its label (small captions are
    // drawn at their cell height, so their strokes are thin and antialiased).
    for (TLabel* label : {MainForm->LabelIcon_1, MainForm->LabelIcon_5, MainForm->LabelIcon_10, MainForm->LabelPlay,
                          MainForm->LabelZoom, MainForm->LabelPlayTime}) {
      int light = 0;
      for (int y = label->Top; y < label->Top + label->Height && y < image.height(); ++y)
        for (int x = label->Left; x < label->Left + label->Width; ++x)
          if (qGray(image.pixel(x, y)) > 128) ++light;
      EXPECT_GT(light, 15) << label->Name().Utf8();
    }
    // An empty panel is black; the transport buttons show their pictures.
    const TRect video = BoundsOf(MainForm->PanelVideo);
    EXPECT_EQ(QColor(image.pixel(video.Left + 20, video.Top + 20)), QColor(Qt::black));
    const TRect play = BoundsOf(MainForm->ImagePlay);
    EXPECT_NE(QColor(image.pixel(play.Left + play.Width() / 2, play.Top + 2)), QColor(Qt::black));
  }
}

}  // namespace
