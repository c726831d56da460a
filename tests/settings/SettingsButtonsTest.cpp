// The main window's settings buttons, and pictures of the settings windows'
// pages as a person sees them.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <rtl/IniFiles.h>
#include <vcl/Screenshot.h>

#include "SettingsFixture.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

class SettingsButtonsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The card is a removable drive of its own.
    app.PutCardOnRemovableDrive(card);
  }
};

TEST_F(SettingsButtonsTest, RecorderSettingsAskForAFolderOnAnSdCard) {
  // Cancelled: nothing opens, nothing is written.
  hook.AnswerCancel(vcl_test::DialogKind::Folder);
  MainForm->ImageTime->Click();
  EXPECT_FALSE(TimeSet->Visible);
  EXPECT_EQ(View().find("SETPATH"), std::string::npos);
  // A fixed drive's folder is refused until the card's is chosen; the missing
  // settings file is told, and the editor shows its defaults.
  hook.ClearShown();
  hook.AnswerFolder(UnicodeString(app.path() + "/Icon"));
  hook.AnswerFolder(UnicodeString(card));
  MainForm->ImageTime->Click();
  EXPECT_TRUE(Shown({MsgSelectSdDrive, MsgSetupFileMissing}));
  auto folders = hook.Shown(vcl_test::DialogKind::Folder);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].Caption, UnicodeString(u"設定ファイルを読込みます。SDカードドライブを選択してください。"));
  EXPECT_EQ(folders[1].Text, UnicodeString(app.path() + "/Icon"));  // asked again from the folder just chosen
  EXPECT_TRUE(TimeSet->Visible);
  EXPECT_EQ(TimeSet->FSetPath, UnicodeString(card));
  TIniFile view(apppaths::ViewerIni());
  EXPECT_EQ(view.ReadString(u"SYSTEM", u"SETPATH", u""), UnicodeString(card));
  // Pressed again while the editor shows: the new folder only, no new showing.
  std::filesystem::create_directories(card + "/other");
  WriteFileBytes(card + "/other/setup.ini", "[KELVOR]\r\nBRAKE_LIMIT=0\r\n");
  TimeSet->TxtNumber->Text = u"EDITED00";
  messages.clear();
  hook.AnswerFolder(UnicodeString(card + "/other"));
  MainForm->ImageTime->Click();
  EXPECT_TRUE(Shown({}));
  EXPECT_EQ(TimeSet->FSetPath, UnicodeString(card + "/other"));
  EXPECT_EQ(TimeSet->TxtNumber->Text(), UnicodeString(u"EDITED00"));
  EXPECT_EQ(TimeSet->FIniFileName, UnicodeString(card + "/setup.ini"));
}

TEST_F(SettingsButtonsTest, ViewerSettingsOpenWhenTheButtonIsEnabled) {
  MainForm->ImagePrint->Enabled = false;
  MainForm->ImagePrintClick(MainForm->ImagePrint);
  EXPECT_FALSE(PWChange->Visible);
  MainForm->ImagePrint->Enabled = true;
  MainForm->ImagePrint->Click();
  EXPECT_TRUE(PWChange->Visible);
  EXPECT_FALSE(PWChange->IsModal());
}

// A pipe, socket or device named setup.ini or TIMESET.ini on the card: the
// editor opens at once as for a missing file (the notice, the defaults), and a
// write of that file fails with the write failure shown, the entry left as it
// is.
TEST_F(SettingsButtonsTest, PipesSocketsAndDevicesOnTheCardReadAsNoFile) {
  namespace fs = std::filesystem;
  for (const testsupport::SpecialEntry kind : testsupport::kSpecialEntries) {
    for (const std::string name : {"setup.ini", "TIMESET.ini"}) {
      const std::string what = std::string(testsupport::NameOf(kind)) + " named " + name;
      SCOPED_TRACE(what);
      fs::remove_all(card);
      fs::create_directories(card);
      std::string why;
      if (!testsupport::MakeSpecialEntry(card + "/" + name, kind, &why)) {
        std::cout << "[ SKIPPED  ] no " << testsupport::NameOf(kind) << ": " << why << "\n";
        break;
      }
      const fs::file_type type = fs::symlink_status(card + "/" + name).type();
      TimeSet->Hide();
      messages.clear();
      hook.ClearShown();
      hook.AnswerFolder(UnicodeString(card));
      {
        testsupport::HangGuard guard("the recorder settings with a " + what);
        MainForm->ImageTime->Click();
      }
      EXPECT_TRUE(Shown({MsgSetupFileMissing}));
      ASSERT_TRUE(TimeSet->Visible);
      EXPECT_EQ(TimeSet->TxtNumber->Text(), UnicodeString(u"00000000"));
      EXPECT_EQ(TimeSet->CmbBreak->ItemIndex, 3) << "0.3G, the default";
      {
        testsupport::HangGuard guard("writing over a " + what);
        if (name == "setup.ini")
          TimeSet->BtnSet->Click();
        else
          TimeSet->BtnDateTimeSet->Click();
      }
      const auto boxes = hook.Shown(vcl_test::DialogKind::MessageBox);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].Text, UnicodeString(card + "/" + name) + u" に書き込めません");
      EXPECT_TRUE(TimeSet->Visible);
      EXPECT_EQ(fs::symlink_status(card + "/" + name).type(), type);
    }
  }
}

// Each page of the two windows saved as a picture (kept in
// CORVALEN_SCREENSHOT_DIR when it is set) and looked at: the size of the window
// and text drawn on every page.
TEST_F(SettingsButtonsTest, PicturesOfEveryPage) {
  const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR");
  const std::string folder = keep ? std::string(keep) : app.path() + "/shots";
  std::filesystem::create_directories(folder);
  WriteFileBytes(card + "/setup.ini",
                 "[KELVOR]\r\nSPEED_LIMIT=42\r\nIDLING_LIMIT=10\r\nEXT_EVENT_ENABLE=1\r\nGPOSITION=18\r\n");
  WriteFileBytes(app.icon("view"), "[SYSTEM]\r\nSETEN1=" + AnsiString(UnicodeString(u"ブレーキ")).str() +
                                       "\r\nSETEN2ONCOLOR=255\r\nTIMESET=5\r\n");
  TimeSet->FSetPath = UnicodeString(card);
  TimeSet->Show();
  PWChange->Show();
  struct Page {
    TCustomForm* form;
    TPageControl* pages;
    int index;
    const char* name;
    int width, height;
  } pages[] = {
      {TimeSet, TimeSet->PageControl1, 0, "timeset-1-event", 537, 315},
      {TimeSet, TimeSet->PageControl1, 1, "timeset-2-action", 537, 315},
      {TimeSet, TimeSet->PageControl1, 2, "timeset-3-clock", 537, 315},
      {TimeSet, TimeSet->PageControl1, 3, "timeset-4-mounting", 537, 315},
      {PWChange, PWChange->PageControl1, 0, "pwchange-1-admin", 399, 290},
      {PWChange, PWChange->PageControl1, 1, "pwchange-2-startup", 399, 290},
      {PWChange, PWChange->PageControl1, 2, "pwchange-3-system", 399, 290},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    page.pages->ActivePageIndex = page.index;
    Application->ProcessMessages();
    const std::string path = folder + "/" + page.name + ".png";
    ASSERT_TRUE(SaveControlImage(page.form, String(path)));
    QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.width(), page.width);
    ASSERT_EQ(image.height(), page.height);
    // Text and controls: many distinct dark pixels on the page.
    int dark = 0;
    for (int y = 30; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2)
        if (qGray(image.pixel(x, y)) < 96) ++dark;
    EXPECT_GT(dark, 150);
    // A label on the page lies on the page's own colour: its top row just
    // inside its left end is coloured like the page just left of it.
    TTabSheet* sheet = page.pages->ActivePage;
    int labels = 0;
    for (int i = 0; i < sheet->ControlCount; ++i) {
      auto* label = dynamic_cast<TLabel*>(sheet->GetControls(i));
      if (!label || !label->Visible) continue;
      ++labels;
      const TPoint at = page.form->ScreenToClient(label->ClientToScreen(TPoint(0, 0)));
      EXPECT_EQ(QColor(image.pixel(at.X + 1, at.Y)), QColor(image.pixel(at.X - 3, at.Y))) << label->Name().Utf8();
    }
    if (page.form == PWChange) {
      EXPECT_GT(labels, 3);
    }
  }
}
