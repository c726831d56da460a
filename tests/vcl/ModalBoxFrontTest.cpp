// A modal box opens above the program's stay-on-top windows (a common dialog, a
// message box, a form shown modal) as the window manager's active window, a
// modal form takes the keys typed on the display, and the stay-on-top window
// is on top again once the box has closed; under a real window manager on a
// virtual display of its own (skipped when no virtual display or window
// manager can be started).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include <vcl/Dialogs.h>
#include <vcl/Forms.h>
#include <vcl/QtBridge.h>
#include <vcl/StdCtrls.h>
#include <vcl/TestHook.h>
#include <win/Handles.h>

#include "support/TestSupport.h"
#include "support/VirtualDesktop.h"

namespace {

unsigned long Id(TCustomForm* form) { return form->QtWidget()->winId(); }

class ModalBoxFront : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop.Ready()) GTEST_SKIP() << "no virtual desktop: " << desktop.Why();
    desktop.TakeThisProgramsWindows();
  }
  void TearDown() override { vcl_test::ResetApplication(); }

  // A fresh application with its main window managed, and a stay-on-top
  // window over it, on top and kept there.
  void ShowWindows() {
    vcl_test::ResetApplication();
    Application->CreateForm(main);
    main->Caption = u"メイン";
    main->SetBounds(0, 0, 800, 600);
    main->Show();
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return IndexOf(Id(main)) >= 0; }, testsupport::kEventBoundMs))
        << "the main window is managed";
    onTop = new TForm(Application);
    onTop->FormStyle = fsStayOnTop;
    onTop->Caption = u"最前面";
    onTop->SetBounds(100, 100, 500, 400);
    onTop->Show();
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return OnTop(Id(onTop)); }, testsupport::kEventBoundMs))
        << "the stay-on-top window is on top";
  }

  int IndexOf(unsigned long w) const {
    std::vector<unsigned long> s = desktop.Stacking();
    auto at = std::find(s.begin(), s.end(), w);
    return at == s.end() ? -1 : static_cast<int>(at - s.begin());
  }

  // Whether a window is above the main window and kept on top.
  bool OnTop(unsigned long w) const {
    return IndexOf(w) > IndexOf(Id(main)) && desktop.HasState(w, "_NET_WM_STATE_ABOVE");
  }

  // What was seen of the box while it was up: its title, whether it was
  // stacked above every window given, whether it was the window manager's
  // active window, and whether a key typed on the display reached the edit
  // given (when one is). The box is closed as cancelled once all of that was
  // seen, or after the event bound.
  struct Seen {
    QString title;
    bool above = false;
    bool active = false;
    bool typed = false;
  };
  Seen WhileTheBoxIsUp(const std::vector<unsigned long>& below, const std::function<TEdit*()>& edit,
                       const std::function<void()>& open) {
    Seen seen;
    bool closing = false, pressed = false;
    QElapsedTimer up;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box || closing) return;
      if (!up.isValid()) {
        up.start();
        seen.title = box->windowTitle();
      }
      const unsigned long id = box->winId();
      const int at = IndexOf(id);
      seen.above = at >= 0 && std::all_of(below.begin(), below.end(), [&](unsigned long w) { return IndexOf(w) < at; });
      seen.active = desktop.Active() == id;
      TEdit* into = edit();
      if (into && seen.above && seen.active && !pressed) {
        pressed = true;
        desktop.Key("a");
      }
      seen.typed = into && into->Text() == String("a");
      if ((seen.above && seen.active && (!into || seen.typed)) || up.elapsed() > testsupport::kEventBoundMs) {
        closing = true;
        if (auto* form = dynamic_cast<TCustomForm*>(vcl_qt::ControlOf(box)))
          form->ModalResult = mrCancel;
        else if (auto* dialog = qobject_cast<QDialog*>(box))
          dialog->reject();
      }
    });
    poll.start();
    open();
    poll.stop();
    return seen;
  }

  testdesktop::VirtualDesktop& desktop = testdesktop::SharedDesktop();
  TForm* main = nullptr;
  TForm* onTop = nullptr;
};

TEST_F(ModalBoxFront, EveryModalBoxOpensAboveTheStayOnTopWindowsAndTheyStayOnTopAfter) {
  TEdit* edit = nullptr;  // the modal form's, while it is up
  struct Box {
    const char* name;
    const char16_t* title;
    std::function<void()> open;  // shows the box; returns once it has closed
    bool typedInto;              // a key typed on the display reaches its edit
  };
  const Box boxes[] = {
      {"a save dialog (the still's)", u"静止画ファイル保存",
       [] {
         TSavePictureDialog dialog(nullptr);
         dialog.Title = u"静止画ファイル保存";
         dialog.Execute();
       },
       false},
      {"a folder chooser (the recorder settings' SD card)",
       u"設定ファイルを読込みます。SDカードドライブを選択してください。",
       [] {
         String folder;
         SelectDirectory(u"設定ファイルを読込みます。SDカードドライブを選択してください。", u"", folder);
       },
       false},
      {"a message box", u"確認", [] { MessageBox(nullptr, u"上書きしますか。", u"確認", MB_OKCANCEL); }, false},
      {"a form shown modal", u"入力",
       [&] {
         auto* form = new TForm(Application);
         form->Caption = u"入力";
         form->SetBounds(200, 150, 300, 120);
         edit = new TEdit(form);
         edit->Parent = form;
         form->ActiveControl = edit;
         form->ShowModal();
         edit = nullptr;
         form->Free();
       },
       true},
  };
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.name);
    ASSERT_NO_FATAL_FAILURE(ShowWindows());

    const Seen seen = WhileTheBoxIsUp(
        {Id(onTop), Id(main)}, [&] { return edit; }, box.open);
    EXPECT_EQ(seen.title, QString::fromUtf16(box.title));
    EXPECT_TRUE(seen.above) << "the box is stacked above the stay-on-top window";
    EXPECT_TRUE(seen.active) << "the box is the window manager's active window";
    if (box.typedInto) EXPECT_TRUE(seen.typed) << "the key typed on the display reached the box";

    EXPECT_TRUE(vcl_test::ProcessUntil([&] { return OnTop(Id(onTop)); }, testsupport::kEventBoundMs))
        << "the stay-on-top window is on top again";
  }
}

}  // namespace
