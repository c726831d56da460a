// The test hook: message boxes, modal forms and common dialogs answered
// without being shown, and recorded, or shown when a test asks for that; and
// not asked once the session is ending.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <thread>

#include <vcl/Dialogs.h>
#include <vcl/Forms.h>
#include <vcl/QtBridge.h>
#include <vcl/StdCtrls.h>
#include <vcl/TestHook.h>
#include <win/Handles.h>

#include "support/TestSupport.h"

namespace {

using vcl_test::DialogKind;

class TPromptDialog : public TForm {
 public:
  explicit TPromptDialog(TComponent* owner) : TForm(owner) {
    Caption = "Tarnwick";
    Edit1 = new TEdit(this);
    Edit1->Parent = this;
    Edit1->PasswordChar = u'*';
    ButtonOK = new TButton(this);
    ButtonOK->Parent = this;
    ButtonOK->Caption = "OK";
    ButtonOK->OnClick = [this](TObject*) {
      if (Edit1->Text() == String("secret")) ModalResult = mrOk;
    };
  }
  TEdit* Edit1;
  TButton* ButtonOK;
};

TEST(DialogHook, MessageBoxesAreAnsweredInOrderAndRecorded) {
  vcl_test::DialogHook hook;
  hook.AnswerMessageBox(IDNO);
  EXPECT_EQ(Application->MessageBox(u"終了しますか。", u"ダイアログ", MB_YESNO | MB_ICONQUESTION), IDNO);
  // From code outside the forms (the system layer's MessageBox), and with an
  // empty queue: the default button.
  EXPECT_EQ(MessageBox(nullptr, u"ビューワは既に起動しています。", u"Error", MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBox(nullptr, u"q", u"c", MB_YESNO | MB_DEFBUTTON2), IDNO);
  // From a worker thread: answered on the main thread while the worker waits.
  int fromWorker = 0;
  std::thread worker([&] { fromWorker = MessageBox(nullptr, u"worker", u"エラー", MB_OKCANCEL); });
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return fromWorker != 0; }, testsupport::kEventBoundMs));
  worker.join();
  EXPECT_EQ(fromWorker, IDOK);

  auto shown = hook.Shown(DialogKind::MessageBox);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].Caption, String(u"ダイアログ"));
  EXPECT_EQ(shown[0].Text, String(u"終了しますか。"));
  EXPECT_EQ(shown[0].Flags, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(shown[1].Text, String(u"ビューワは既に起動しています。"));
  EXPECT_EQ(shown[3].Text, String("worker"));
}

TEST(DialogHook, ModalFormsAreWorkedThroughTheirControls) {
  vcl_test::DialogHook hook;
  auto* dialog = new TPromptDialog(nullptr);
  std::vector<std::string> log;
  dialog->OnShow = [&](TObject*) { log.push_back("show"); };
  dialog->OnClose = [&](TObject*, TCloseAction&) { log.push_back("close"); };
  dialog->OnHide = [&](TObject*) { log.push_back("hide"); };
  hook.AnswerModal([](TCustomForm* f) {
    auto* d = static_cast<TPromptDialog*>(f);
    d->Edit1->Text = "secret";
    d->ButtonOK->Click();
    return mrNone;
  });
  hook.AnswerModal(mrCancel);
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);  // empty queue: cancelled
  EXPECT_EQ(log, (std::vector<std::string>{"show", "close", "hide", "show", "close", "hide", "show", "close", "hide"}));
  EXPECT_FALSE(dialog->QtWidget()->isVisible());
  auto shown = hook.Shown(DialogKind::Modal);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].ClassName, String("(anonymous namespace)::TPromptDialog"));
  EXPECT_EQ(shown[0].Caption, String("Tarnwick"));
  delete dialog;
}

TEST(DialogHook, CommonDialogsAndTheFolderChooser) {
  vcl_test::DialogHook hook;
  auto* save = new TSavePictureDialog(nullptr);
  save->Title = u"静止画ファイル保存";
  save->Filter = "jpg(*.jpg)|*.jpg";
  save->DefaultExt = ".jpg";
  save->FileName = "230405060708_A0001.jpg";
  hook.AnswerFile("/tmp/stills/scene");
  ASSERT_TRUE(save->Execute());
  EXPECT_EQ(save->FileName, String("/tmp/stills/scene.jpg"));
  hook.AnswerCancel(DialogKind::SaveFile);
  EXPECT_FALSE(save->Execute());

  String folder = "/media/card";
  hook.AnswerFolder("/media/sd");
  ASSERT_TRUE(SelectDirectory(u"設定ファイルを読込みます。SDカードドライブを選択してください。", "", folder));
  EXPECT_EQ(folder, String("/media/sd"));
  EXPECT_FALSE(SelectDirectory("again", "", folder));  // no answer queued: cancelled
  EXPECT_EQ(folder, String("/media/sd"));

  TColorDialog colour(nullptr);
  hook.AnswerColor(clLime);
  ASSERT_TRUE(colour.Execute());
  EXPECT_EQ(colour.Color, clLime);

  auto shown = hook.Shown();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].Kind, DialogKind::SaveFile);
  EXPECT_EQ(shown[0].Caption, String(u"静止画ファイル保存"));
  EXPECT_EQ(shown[0].Text, String("230405060708_A0001.jpg"));
  EXPECT_EQ(shown[2].Kind, DialogKind::Folder);
  EXPECT_EQ(shown[2].Text, String("/media/card"));
  EXPECT_EQ(shown[4].Kind, DialogKind::Color);
  delete save;
}

// A kind shown unanswered: its queued answers still come first; with its queue
// empty the box is shown for real (here cancelled by the test once it shows).
TEST(DialogHook, AKindShownUnansweredIsShownOnceItsQueueIsEmpty) {
  vcl_test::DialogHook hook;
  hook.ShowUnanswered(DialogKind::Folder);
  hook.ShowUnanswered(DialogKind::Modal);
  String folder;
  hook.AnswerFolder("/media/sd");
  ASSERT_TRUE(SelectDirectory("queued", "", folder));
  EXPECT_EQ(folder, String("/media/sd"));

  int shownForReal = 0;
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    QWidget* up = QApplication::activeModalWidget();
    if (!up || !up->isVisible()) return;
    ++shownForReal;
    if (auto* dialog = qobject_cast<QDialog*>(up))
      dialog->reject();
    else if (auto* form = dynamic_cast<TCustomForm*>(vcl_qt::ControlOf(up)))
      form->ModalResult = mrCancel;
  });
  cancel.start(10);
  EXPECT_FALSE(SelectDirectory("shown", "", folder));
  EXPECT_EQ(shownForReal, 1);
  auto* dialog = new TPromptDialog(nullptr);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(shownForReal, 2);
  delete dialog;
  // Other kinds are answered as before.
  TColorDialog colour(nullptr);
  EXPECT_FALSE(colour.Execute());
  EXPECT_EQ(shownForReal, 2);
  EXPECT_EQ(hook.Count(DialogKind::Folder), 2);
}

// Once the session is ending no box is shown and the hook is not asked: each
// is answered as its cancel, whatever is queued.
TEST(DialogHook, OnceTheSessionIsEndingTheHookIsNotAsked) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  vcl_test::DialogHook hook;
  Application->EndSession();
  hook.AnswerMessageBox(IDYES);
  hook.AnswerModal(mrOk);
  hook.AnswerFile("/tmp/stills/scene.jpg");
  hook.AnswerFolder("/media/sd");
  hook.AnswerColor(clLime);
  hook.AnswerPrint(true);
  EXPECT_EQ(Application->MessageBox("q", "c", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, u"q", u"c", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, u"失敗しました。", u"エラー", MB_OK | MB_ICONERROR), IDOK);
  auto* dialog = new TPromptDialog(nullptr);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  delete dialog;
  TSaveDialog save(nullptr);
  EXPECT_FALSE(save.Execute());
  String folder = "/media/card";
  EXPECT_FALSE(SelectDirectory("c", "", folder));
  EXPECT_EQ(folder, String("/media/card"));
  TColorDialog colour(nullptr);
  EXPECT_FALSE(colour.Execute());
  TPrintDialog print(nullptr);
  EXPECT_FALSE(print.Execute());
  EXPECT_TRUE(hook.Shown().empty());
  // The main form's closing goes on.
  EXPECT_TRUE(vcl_test::ProcessUntil([] { return Application->GetTerminated(); }, testsupport::kEventBoundMs));
}

TEST(DialogHook, WithoutAHookHeadlessBoxesGetTheirDefaultAnswer) {
  EXPECT_EQ(Application->MessageBox("text", "caption", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

}  // namespace
