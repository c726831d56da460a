// The diagnosis window and the date-range dialog on hand-laid recordings: the
// totals and scores shown, the error path (nothing of an earlier report stays),
// the comment limit, save and load through the window, the radar chart and the
// print-out written to PDF.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <rtl/SysUtils.h>
#include <vcl/Forms.h>
#include <vcl/Printers.h>
#include <vcl/TestHook.h>

#include "PrintedPage.h"
#include "app/AppFixture.h"
#include "app/MainForm.h"
#include "app/ViewerReset.h"
#include "app/ViewerWindows.h"
#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "recordlist/ListControl.h"
#include "reports/DiagnosisChart.h"
#include "reports/DiagnosisPrint.h"
#include "reports/NitijiSiteiDlg.h"
#include "reports/UntenSindanDlg.h"
#include "shellcore/Globals.h"
#include "support/TestSupport.h"

namespace {

// A recording of 20000 filler bytes with the identity, trip and event lines.
std::string Recording(const std::string& speedCoef, int maxPulses, int distancePulses, const std::string& events) {
  std::string bytes(20000, 'x');
  const std::string id = "$ID1,SN0042,ID2,XY12ZW34,ID3," + speedCoef + ",ID4,20\r\n";
  bytes.replace(1113, id.size(), id);
  const std::string trip = "$MAXSP," + std::to_string(maxPulses) + ",0," + std::to_string(distancePulses) + "\r\n";
  const std::string event = "$EVENT," + events + "\r\n";
  bytes.replace(bytes.size() - 300, trip.size(), trip);
  bytes.replace(bytes.size() - 200, event.size(), event);
  return bytes;
}

// A chart background: transparent with a thin grey frame.
void WriteBackground(const std::string& path, int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QColor(128, 128, 128));
  p.drawRect(0, 0, width - 1, height - 1);
  p.end();
  ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

class DiagnosisForm : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetViewerState();
    LayoutIndex = 0;
    CreateViewerWindows(
        {TViewerWindow::SDDlg, TViewerWindow::ProgForm, TViewerWindow::UntenSindanDlg, TViewerWindow::NitijiSiteiDlg});
    WriteBackground(app.path() + "/bg1.png", 386, 256);
    WriteBackground(app.path() + "/bg2.png", 3 * 386, 3 * 256);
  }
  void TearDown() override { ResetViewerState(); }

  // Shows the window over recordings of the given seconds each.
  void ShowPeriod(const std::vector<std::string>& recordings, const std::vector<int>& seconds) {
    auto paths = std::make_unique<TStringList>();
    for (size_t i = 0; i < recordings.size(); ++i) {
      const std::string path = dir.file("rec" + std::to_string(i) + ".asf");
      if (!recordings[i].empty()) testsupport::WriteFileBytes(path, recordings[i]);
      paths->Add(UnicodeString(path.c_str()));
    }
    UntenSindanDlg->FMode = TUntenSindanDlg::kModePeriod;
    UntenSindanDlg->FStartText = u"2011年12月31日(土)";
    UntenSindanDlg->FEndText = u"2011年12月31日(土)";
    UntenSindanDlg->FDateStamp = u"20111231";
    UntenSindanDlg->SetPeriod(std::move(paths), seconds);
    UntenSindanDlg->Hide();
    UntenSindanDlg->Show();
  }

  int BluePixels() {
    TCanvas* c = UntenSindanDlg->Image1->Picture->Bitmap->Canvas;
    int n = 0;
    for (int x = 0; x < 386; x += 2)
      for (int y = 0; y < 256; y += 2)
        if (c->Pixels[x][y] == clBlue) ++n;
    return n;
  }

  AppFolder app;
  testsupport::TempDir dir;
  vcl_test::DialogHook hook;
};

TEST_F(DiagnosisForm, DefaultsWithThreeBrakingsInOneHour) {
  // Speed coefficient 100: 6370 pulses per km; 177 pulses/s is 100 km/h.
  ShowPeriod({Recording("100", 177, 82555, "0,0,3,0,0,0")}, {3600});
  TUntenSindanDlg* f = UntenSindanDlg;
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 0);
  EXPECT_EQ(f->Label4->Caption, UnicodeString(u"SN0042"));
  EXPECT_EQ(f->Label5->Caption, UnicodeString(u"XY12ZW34"));
  EXPECT_EQ(f->Label7->Caption, UnicodeString(u"50"));
  EXPECT_EQ(f->Label10->Caption, UnicodeString(u"0"));
  EXPECT_EQ(f->Label12->Caption, UnicodeString(u"100"));
  EXPECT_EQ(f->FBrakeScore, -200);
  EXPECT_EQ(f->Label15->Caption, UnicodeString(u"1時間0分"));
  EXPECT_EQ(f->Label17->Caption, UnicodeString(u"13Km"));  // 12.96 km
  EXPECT_EQ(f->Label19->Caption, UnicodeString(u"100Km/h"));
  EXPECT_EQ(f->Label23->Caption, UnicodeString(u"3回"));
  EXPECT_EQ(f->Label31->Caption, UnicodeString(u"0分"));
  ASSERT_TRUE(f->FPrintChart);
  EXPECT_EQ(f->FPrintChart->Width, 3 * 386);
  EXPECT_EQ(f->FRingStep, (3 * 256 / 2 - 60) / 5) << "the print copy was drawn last";
  EXPECT_EQ(f->FAngleStep, 60);
  EXPECT_GT(BluePixels(), 100);
}

TEST_F(DiagnosisForm, UnreadableRecordingsAddNeitherCountsNorTime) {
  ShowPeriod({Recording("100", 177, 6370, "1,0,0,0,0,0"), "", std::string(3000, 'x')}, {1800, 1800, 1800});
  EXPECT_EQ(UntenSindanDlg->FTotalSeconds, 1800);
  EXPECT_EQ(UntenSindanDlg->Label15->Caption, UnicodeString(u"0時間30分"));
  EXPECT_EQ(UntenSindanDlg->Label35->Caption, UnicodeString(u"1回"));
}

TEST_F(DiagnosisForm, ErrorPathShowsNothingOfThePreviousReport) {
  ShowPeriod({Recording("100", 177, 82555, "0,0,3,0,0,0")}, {3600});
  ASSERT_EQ(UntenSindanDlg->Label7->Caption, UnicodeString(u"50"));
  // No recorded time while idling scales by the hour: a zero divisor.
  ShowPeriod({Recording("100", 177, 82555, "0,0,3,0,0,0")}, {0});
  ASSERT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 1);
  EXPECT_TRUE(hook.Shown()[0].Text.Pos(u"運転診断画面表示エラー。") == 1) << hook.Shown()[0].Text;
  EXPECT_EQ(UntenSindanDlg->Label7->Caption, UnicodeString(u""));
  EXPECT_EQ(UntenSindanDlg->FBrakeScore, 0);
  EXPECT_FALSE(UntenSindanDlg->FPrintChart);
  EXPECT_EQ(BluePixels(), 0);
}

TEST_F(DiagnosisForm, AGroupWithoutAnEnabledCategoryFailsTheShowButKeepsTheCategoryScores) {
  // The list's folder lies on the application folder's drive, whose setup.ini
  // leaves the safety group without an enabled category.
  StartupUnlocked = false;
  vcl_test::SetScreenSize(1920, 1080, Rect(0, 0, 1920, 1040));
  CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::ListControl});
  testsupport::WriteFileBytes(app.path() + "/setup.ini",
                              "[KELVOR]\r\nSTEERING_LIMIT=0\r\nACCEL_LIMIT=0\r\nBRAKE_LIMIT=0.0\r\n");
  ShowPeriod({Recording("100", 177, 82555, "0,0,3,0,0,0")}, {3600});
  ASSERT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 1);
  EXPECT_EQ(UntenSindanDlg->Label7->Caption, UnicodeString(u""));
  EXPECT_EQ(UntenSindanDlg->FBrakeScore, -200);

  // Saved after the error box: the score lines hold the category scores.
  const std::string path = dir.file("kept.dat");
  hook.AnswerFile(UnicodeString(path.c_str()));
  hook.AnswerModal([](TCustomForm* f) {
    static_cast<TSDDlg*>(f)->OKSDLabel->Click();
    return mrNone;
  });
  UntenSindanDlg->Button1Click(nullptr);
  TDiagnosisReport saved;
  ReadDiagnosisReport(UnicodeString(path.c_str()), saved);
  const int scores[diagnosisreport::ScoreLines] = {100, 100, -200, 100, 100, 100};
  for (int i = 0; i < diagnosisreport::ScoreLines; ++i) EXPECT_EQ(saved.Scores[i], scores[i]) << "line " << 18 + i;
}

TEST_F(DiagnosisForm, ALinkedSetupFileIsNotRead) {
  // The same limits as above, but setup.ini is a link to them: read as no file,
  // every category stays enabled and the show succeeds.
  StartupUnlocked = false;
  vcl_test::SetScreenSize(1920, 1080, Rect(0, 0, 1920, 1040));
  CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::ListControl});
  testsupport::WriteFileBytes(dir.file("limits.ini"),
                              "[KELVOR]\r\nSTEERING_LIMIT=0\r\nACCEL_LIMIT=0\r\nBRAKE_LIMIT=0.0\r\n");
  std::filesystem::create_symlink(dir.file("limits.ini"), app.path() + "/setup.ini");
  ShowPeriod({Recording("100", 177, 82555, "0,0,3,0,0,0")}, {3600});
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 0);
  EXPECT_EQ(UntenSindanDlg->Label7->Caption, UnicodeString(u"50"));
}

TEST_F(DiagnosisForm, MissingChartBackgroundFailsTheShowWithoutAPrintCopy) {
  std::filesystem::remove(app.path() + "/bg1.png");
  ShowPeriod({Recording("100", 177, 82555, "0,0,3,0,0,0")}, {3600});
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 1);
  EXPECT_EQ(UntenSindanDlg->Label7->Caption, UnicodeString(u"50"));  // labels were filled before
  EXPECT_FALSE(UntenSindanDlg->FPrintChart);
}

TEST_F(DiagnosisForm, CommentKeepsSixLines) {
  ShowPeriod({Recording("100", 177, 82555, "0,0,0,0,0,0")}, {3600});
  TMemo* m = UntenSindanDlg->Memo1;
  m->Text = u"1\r\n2\r\n3\r\n4\r\n5\r\n6";
  m->SelStart = 3;
  UntenSindanDlg->Memo1Change(nullptr);
  m->Text = u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7";
  EXPECT_EQ(m->Lines->Count(), 6);
  EXPECT_EQ(m->Lines->Strings(5), UnicodeString(u"6"));

  // One long line counts the rows it wraps to: the one that needs a seventh
  // row is undone.
  UnicodeString line;
  for (int n = 0; n < 300; ++n) {
    const UnicodeString longer = line + u"運転";
    m->Text = longer;
    if (m->Text != longer) break;
    line = longer;
  }
  EXPECT_EQ(m->Text, line);
  EXPECT_EQ(m->Lines->Count(), 1);
  EXPECT_EQ(m->DisplayLines().size(), 6u);
}

TEST_F(DiagnosisForm, SaveAndLoadThroughTheWindow) {
  ShowPeriod({Recording("100", 177, 82555, "1,2,3,0,0,30")}, {7200});
  UntenSindanDlg->Edit1->Text = u"山田";
  UntenSindanDlg->Memo1->Text = u"一行目\r\n二行目";
  const std::string path = dir.file("XY12ZW34_20111231.dat");
  hook.AnswerFile(UnicodeString(dir.file("XY12ZW34_20111231").c_str()));
  hook.AnswerModal([](TCustomForm* f) {
    static_cast<TSDDlg*>(f)->OKSDLabel->Click();
    return mrNone;
  });
  UntenSindanDlg->Button1Click(nullptr);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(hook.Shown(vcl_test::DialogKind::SaveFile)[0].Text, UnicodeString(u"XY12ZW34_20111231.dat"));
  const TDiagnosisReport saved = UntenSindanDlg->ShownReport();

  UntenSindanDlg->FMode = TUntenSindanDlg::kModeReportFile;
  UntenSindanDlg->FDatFilePath = UnicodeString(path.c_str());
  UntenSindanDlg->FDatFileName = u"XY12ZW34_20111231.dat";
  UntenSindanDlg->Hide();
  UntenSindanDlg->Show();
  const TDiagnosisReport loaded = UntenSindanDlg->ShownReport();
  for (int i = 0; i < diagnosisreport::LabelLines; ++i) EXPECT_EQ(loaded.Labels[i], saved.Labels[i]) << i;
  for (int i = 0; i < diagnosisreport::ScoreLines; ++i) EXPECT_EQ(loaded.Scores[i], saved.Scores[i]) << i;
  EXPECT_EQ(loaded.Comment, saved.Comment);
  EXPECT_TRUE(UntenSindanDlg->FPrintChart);

  // Saving over it and answering "いいえ" keeps the file and shows nothing more.
  const std::string before = testsupport::ReadFileBytes(path);
  UntenSindanDlg->Edit1->Text = u"別人";
  hook.ClearShown();
  hook.AnswerFile(UnicodeString(path.c_str()));
  hook.AnswerModal([](TCustomForm* f) {
    static_cast<TSDDlg*>(f)->NGLabel->Click();
    return mrNone;
  });
  UntenSindanDlg->Button1Click(nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::Modal), 1);
}

TEST_F(DiagnosisForm, PrintsThePageToPdf) {
  ShowPeriod({Recording("100", 177, 82555, "1,2,3,1,2,45")}, {5430});
  UntenSindanDlg->Edit1->Text = u"山田";
  // The second comment line wraps in the memo.
  UntenSindanDlg->Memo1->Text =
      u"急ブレーキに注意\r\n車間距離を保つ車間距離を保つ車間距離を保つ車間距離を保つ車間距離を保つ車間距離を保つ";
  ASSERT_EQ(UntenSindanDlg->Memo1->DisplayLines().size(), 3u);
  const std::string pdf = dir.file("diagnosis.pdf");
  PrintToPdf(pdf, hook, [] { UntenSindanDlg->Button2Click(nullptr); });
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_GT(std::filesystem::file_size(pdf), 10000u);

  // The page as a picture: portrait, and the first group box's outline where
  // the page fit puts it.
  PrintedPage page;
  page.image = RenderPdfPage(pdf, dir.file("page"));
  ASSERT_FALSE(page.image.isNull());
  EXPECT_LT(page.image.width(), page.image.height());
  TUntenSindanDlg* f = UntenSindanDlg;
  page.pictureWidth = 3 * f->Width;
  page.pictureHeight = 3 * f->Height;
  page.rect = DiagnosisPrintRect(page.pictureWidth, page.pictureHeight, Printer()->PageWidth, Printer()->PageHeight);
  TGroupBox* box = f->GroupBox1;
  const QPoint leftEdge = page.At(3 * box->Left, 3 * (box->Top + box->Height / 2));
  const QPoint bottomEdge = page.At(3 * (box->Left + box->Width / 2), 3 * (box->Top + box->Height));
  EXPECT_TRUE(page.DarkNear(leftEdge)) << leftEdge.x() << "," << leftEdge.y();
  EXPECT_TRUE(page.DarkNear(bottomEdge)) << bottomEdge.x() << "," << bottomEdge.y();
  EXPECT_FALSE(page.DarkNear(leftEdge + QPoint(-8, 0)));                               // nothing left of the box
  EXPECT_FALSE(page.DarkNear(QPoint(page.image.width() / 2, page.PictureTop() - 6)));  // nor above the picture
  // The comment is printed row by row as the memo wraps it: the third row
  // inside its box, nothing right of the box.
  TMemo* m = f->Memo1;
  const int memoLeft = f->GroupBox7->Left + m->Left, memoTop = f->GroupBox7->Top + m->Top;
  const int boxRight = f->GroupBox7->Left + f->GroupBox7->Width;
  auto inkInRow = [&](int row, int from, int to) {
    const int y = 3 * (memoTop + row * 18) + 12;  // middle of a row of 3x the memo's font
    const int left = page.At(3 * from, y).x(), right = page.At(3 * to, y).x();
    for (int x = left; x <= right; ++x)
      if (page.DarkNear(QPoint(x, page.At(0, y).y()))) return true;
    return false;
  };
  EXPECT_TRUE(inkInRow(2, memoLeft, memoLeft + m->Width));
  for (int row = 0; row < 3; ++row) EXPECT_FALSE(inkInRow(row, boxRight + 8, f->Width - 8)) << "row " << row;
  // Cancelled: nothing printed, nothing shown.
  std::filesystem::remove(pdf);
  PrintToPdf(
      pdf, hook, [] { UntenSindanDlg->Button2Click(nullptr); }, false);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 0);
}

TEST(PeriodChoice, HalfOpenRangeLeavesOutDeletedAndTruncatesEachDuration) {
  TFileList list;
  auto add = [&](const char16_t* start, const char16_t* path, uint64_t duration, bool deleted) {
    auto* e = new TFindData;
    e->DateTime = start;
    e->Path = path;
    e->Duration = duration;
    e->Deleted = deleted;
    list.Add(e);
  };
  add(u"2011/12/30 23:59:59.999", u"/c/before.asf", 599000000, false);
  add(u"2011/12/31 00:00:00.000", u"/c/a.asf", 599000000, false);  // 59.9 s
  add(u"2011/12/31 12:00:00.000", u"/c/gone.asf", 599000000, true);
  add(u"2011/12/31 13:00:00.000", u"/c/b.asf", 599000000, false);
  add(u"2011/12/31 23:59:59.999", u"/c/c.asf", 599000000, false);
  add(u"2012/01/01 00:00:00.000", u"/c/after.asf", 599000000, false);
  TDiagnosisPeriod period;
  period.Key1 = u"2011/12/31 00:00:00.000";
  period.Key2 = u"2012/01/01 00:00:00.000";
  TStringList paths;
  std::vector<int> seconds;
  EXPECT_EQ(ChoosePeriodRecordings(&list, period, &paths, &seconds), 177);
  ASSERT_EQ(paths.Count(), 3);
  EXPECT_EQ(paths.Strings(0), UnicodeString(u"/c/a.asf"));
  EXPECT_EQ(paths.Strings(1), UnicodeString(u"/c/b.asf"));
  EXPECT_EQ(paths.Strings(2), UnicodeString(u"/c/c.asf"));
  EXPECT_EQ(seconds, (std::vector<int>{59, 59, 59}));
}

TEST_F(DiagnosisForm, DateRangeDialogHandsOverOrStaysOpenWithTheMessage) {
  NitijiSiteiDlg->Show();
  NitijiSiteiDlg->DateTimePicker1->DateTime = EncodeDateTime(2011, 12, 31, 10, 0, 0, 0);
  NitijiSiteiDlg->DateTimePicker3->DateTime = EncodeDateTime(2011, 12, 31, 10, 0, 0, 0);
  NitijiSiteiDlg->ComboBox1->ItemIndex = 10;
  NitijiSiteiDlg->ComboBox2->ItemIndex = 9;
  NitijiSiteiDlg->Button1Click(nullptr);
  ASSERT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 1);
  EXPECT_EQ(hook.Shown()[0].Text, UnicodeString(u"開始日付は終了日付より前の日付で指定してください。"));
  EXPECT_TRUE(NitijiSiteiDlg->Visible);
  // No list: nothing in range.
  NitijiSiteiDlg->ComboBox2->ItemIndex = 12;
  NitijiSiteiDlg->Button1Click(nullptr);
  ASSERT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 2);
  EXPECT_EQ(hook.Shown()[1].Text, UnicodeString(u"指定範囲に運転データが見つかりません。"));
  EXPECT_FALSE(UntenSindanDlg->Visible);
  // Report mode with a saved file: the window shows it.
  TDiagnosisReport r;
  r.Scores[0] = 40;
  const std::string dat = dir.file("old.dat");
  WriteDiagnosisReport(UnicodeString(dat.c_str()), r);
  NitijiSiteiDlg->RadioButton2->Checked = true;
  hook.AnswerFile(UnicodeString(dat.c_str()));
  NitijiSiteiDlg->Button1Click(nullptr);
  EXPECT_FALSE(NitijiSiteiDlg->Visible);
  EXPECT_TRUE(UntenSindanDlg->Visible);
  EXPECT_EQ(UntenSindanDlg->FMode, TUntenSindanDlg::kModeReportFile);
  EXPECT_EQ(UntenSindanDlg->FDatFileName, UnicodeString(u"old.dat"));
  EXPECT_EQ(UntenSindanDlg->FSteeringScore, 40);
}

// Known scores 100, 80, 60, 40, 20 and 0 (a value above 100 and one below 0
// clamped): the dots, axis ends and the blue overlay where the chart expects them.
TEST(RadarChart, DrawsKnownScoresAtTheirRadii) {
  AppFolder app;
  const int values[6] = {130, 80, 60, 40, 20, -200};
  TBitmap chart(386, 256);
  const RadarPoints p = DrawRadarChart(chart.Canvas, 386, 256, values, ChartScale::Screen, 0);
  // Ring step 21: the outer ring at radius 105 around (193, 128).
  EXPECT_EQ(p.Value[0], TPoint(193, 23));   // 100 at the top
  EXPECT_EQ(p.Value[3], TPoint(193, 170));  // 40 straight down: 42 pixels
  EXPECT_EQ(p.Value[5], TPoint(193, 128));  // 0 at the centre
  EXPECT_EQ(p.Value[1], TPoint(265, 86));   // 80 at 30 degrees: 84 x (cos, -sin)
  EXPECT_EQ(p.AxisEnd[4], TPoint(102, 180));
  EXPECT_EQ(p.AxisLabel[0], TPoint(175, 2));          // top centre: (-18, -21)
  EXPECT_EQ(p.AxisLabel[4].X, 0);                     // left below, kept on the picture
  EXPECT_EQ(chart.Canvas->Pixels[194][24], clBlack);  // the dot
  EXPECT_EQ(chart.Canvas->Pixels[5][5], clWhite);

  WriteBackground(app.path() + "/bg.png", 386, 256);
  TBitmap overlay;
  overlay.LoadFromFile(UnicodeString((app.path() + "/bg.png").c_str()));
  OverlayRadarChart(chart.Canvas, p, &overlay);
  EXPECT_EQ(chart.Canvas->Pixels[200][100], clBlue);  // inside the polygon
  EXPECT_EQ(chart.Canvas->Pixels[120][60], clWhite);  // outside it
  if (const char* keep = std::getenv("CORVALEN_KEEP_CHART")) {
    TPngImage png;
    png.Assign(&chart);
    png.SaveToFile(UnicodeString(keep));
  }
}

// Full marks on every axis: each value's label keeps clear of its dot (two
// pixels at least) on the screen and on the print copy.
TEST(RadarChart, FullMarksLabelsKeepClearOfTheirDots) {
  AppFolder app;
  const int values[6] = {100, 100, 100, 100, 100, 100};
  for (ChartScale scale : {ChartScale::Screen, ChartScale::Print}) {
    const int k = scale == ChartScale::Print ? 3 : 1;
    SCOPED_TRACE(k == 1 ? "screen" : "print");
    TBitmap chart(386 * k, 256 * k);
    const RadarPoints p = DrawRadarChart(chart.Canvas, 386 * k, 256 * k, values, scale, 0);
    TCanvas* c = chart.Canvas;
    c->Font->Color = clBlue;
    const TSize text = c->TextExtent(u"100");
    for (int axis = 0; axis < 6; ++axis) {
      const TRect label(p.ValueLabel[axis].X - 2, p.ValueLabel[axis].Y - 2, p.ValueLabel[axis].X + text.cx + 2,
                        p.ValueLabel[axis].Y + text.cy + 2);
      const TRect dot(p.Value[axis].X - 3, p.Value[axis].Y - 3, p.Value[axis].X + 5, p.Value[axis].Y + 5);
      const bool apart =
          label.Right <= dot.Left || dot.Right <= label.Left || label.Bottom <= dot.Top || dot.Bottom <= label.Top;
      EXPECT_TRUE(apart) << "axis " << axis << ": label " << label.Left << "," << label.Top << "-" << label.Right << ","
                         << label.Bottom << " dot " << dot.Left << "," << dot.Top;
    }
    // The long names on the left end before their axes' dots: blank just
    // left of each dot.
    if (scale == ChartScale::Screen) {
      for (int axis : {4, 5})
        for (int y = p.Value[axis].Y; y <= p.Value[axis].Y + 4; ++y)
          for (int x : {p.Value[axis].X - 5, p.Value[axis].X - 6})
            EXPECT_EQ(c->Pixels[x][y], clWhite) << "axis " << axis << " at " << x << "," << y;
    }
  }
}

}  // namespace
