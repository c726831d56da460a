// Window messages to forms: sent, posted, from workers, during modal loops.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>
#include <vcl/TestHook.h>
#include <win/Messages.h>

#include "support/TestSupport.h"

namespace {

// Message numbers are offsets from WM_APP, and each reaches the form by a different route:
// WM_GINFO_LOADED through the handler table, WM_PLAYSTATE_CHANGED through the Dispatch override,
// and WM_GINFO_LOAD_ERROR through a handler one test adds.
constexpr UINT WM_GINFO_LOAD_ERROR = WM_APP + 8;
constexpr UINT WM_GINFO_LOADED = WM_APP + 9;
constexpr UINT WM_PLAYSTATE_CHANGED = WM_APP + 3;

// A form as the program writes them: its own Dispatch for some messages, a
// handler table entry for another.
class TReceiver : public TForm {
 public:
  // The handler records its thread and WParam, then runs the optional onLoaded hook. It sets
  // Result to 42, so a send that returns 42 shows that this handler ran.
  explicit TReceiver(TComponent* owner) : TForm(owner) {
    SetMessageHandler(WM_GINFO_LOADED, [this](TMessage& m) {
      loadedOn = std::this_thread::get_id();
      loaded.push_back(static_cast<int>(m.WParam));
      if (onLoaded) onLoaded();
      m.Result = 42;
    });
  }
  // WM_PLAYSTATE_CHANGED is caught here and returns early, so it never reaches TForm::Dispatch.
  // Every other message, WM_GINFO_LOADED among them, goes on to the base.
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_PLAYSTATE_CHANGED) {
      states.push_back(static_cast<int>(m.WParam));
      return;
    }
    TForm::Dispatch(m);
  }
  std::vector<int> loaded;
  std::vector<int> states;
  std::thread::id loadedOn;
  // The hook runs inside the message handler, which lets a test end a modal loop from within a
  // message sent into it.
  std::function<void()> onLoaded;
};

class MessagePump : public ::testing::Test {
 protected:
  // Each test gets a fresh, ownerless receiver, which TearDown deletes.
  void SetUp() override { receiver = new TReceiver(nullptr); }
  void TearDown() override { delete receiver; }
  TReceiver* receiver = nullptr;
};

TEST_F(MessagePump, SentMessageRunsBeforeSendReturnsOnTheMainThread) {
  EXPECT_EQ(SendMessage(receiver->Handle, WM_GINFO_LOADED, 7, 0), 42);
  EXPECT_EQ(receiver->loaded, std::vector<int>{7});
  EXPECT_EQ(FindControl(receiver->Handle), receiver);
  // Messages it does not handle reach the default handler.
  EXPECT_EQ(SendMessage(receiver->Handle, WM_APP + 50, 0, 0), 0);
}

TEST_F(MessagePump, PostedMessagesArriveInOrder) {
  // Each post carries its own index as WParam, so the check below can compare position with value.
  for (int i = 0; i < 300; ++i) PostMessage(receiver->Handle, WM_PLAYSTATE_CHANGED, static_cast<WPARAM>(i), 0);
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return receiver->states.size() == 300; }, testsupport::kEventBoundMs));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(receiver->states[static_cast<size_t>(i)], i);
}

TEST_F(MessagePump, WorkerSendBlocksUntilTheMainThreadHandledIt) {
  std::atomic<bool> done{false};
  std::atomic<LRESULT> result{0};
  // These are atomics because the worker writes them while the main thread polls them.
  std::atomic<bool> handledBeforeReturn{false};
  HWND target = receiver->Handle;
  std::thread worker([&] {
    result = SendMessage(target, WM_GINFO_LOADED, 3, 0);
    // This runs on the worker after SendMessage has returned. A size of 1 shows the main thread
    // had already run the handler.
    handledBeforeReturn = receiver->loaded.size() == 1;
    done = true;
  });
  // The worker's send waits for the main thread, so the main thread must keep processing events
  // here or neither side finishes.
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return done.load(); }, testsupport::kEventBoundMs));
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_TRUE(handledBeforeReturn.load());
  EXPECT_EQ(receiver->loadedOn, std::this_thread::get_id());
}

TEST_F(MessagePump, WorkerSendRunsWhileAModalFormIsUp) {
  auto* dialog = new TForm(nullptr);
  dialog->Caption = "modal";
  std::atomic<LRESULT> result{0};
  // ShowModal returns mrOk only if the sent message was handled inside the modal loop.
  receiver->onLoaded = [&] { dialog->ModalResult = mrOk; };
  HWND target = receiver->Handle;
  std::atomic<bool> looping{false};
  // A zero-delay single shot fires only once an event loop is running, here the one inside
  // ShowModal. The worker waits for it, so its send arrives while the dialog is up.
  QTimer::singleShot(0, [&] { looping = true; });
  std::thread worker([&] {
    EXPECT_TRUE(testsupport::WaitUntil([&] { return looping.load(); })) << "the modal loop never ran";
    result = SendMessage(target, WM_GINFO_LOADED, 5, 0);
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(receiver->loaded, std::vector<int>{5});
  EXPECT_FALSE(dialog->Visible);
  delete dialog;
}

TEST_F(MessagePump, WorkerSendRunsWhileAQtMessageBoxRunsItsLoop) {
  QMessageBox box;
  box.setText("busy");
  std::atomic<LRESULT> result{0};
  // done(1) ends exec(), so the test can return only if the send ran inside the box's loop.
  receiver->onLoaded = [&] { box.done(1); };
  HWND target = receiver->Handle;
  std::atomic<bool> looping{false};
  QTimer::singleShot(0, [&] { looping = true; });
  std::thread worker([&] {
    EXPECT_TRUE(testsupport::WaitUntil([&] { return looping.load(); })) << "the box's loop never ran";
    result = SendMessage(target, WM_GINFO_LOADED, 9, 0);
  });
  box.exec();
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(receiver->loaded, std::vector<int>{9});
}

TEST_F(MessagePump, SynchronizeFromAWorkerRunsInTheLoop) {
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    // Synchronize holds the worker until the lambda has run on the main thread.
    TThread::Synchronize(nullptr, [&] { ranOn = std::this_thread::get_id(); });
    done = true;
  });
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return done.load(); }, testsupport::kEventBoundMs));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(MessagePump, RunEndsOnPostQuitMessageAndOnTerminate) {
  // The timer is owned by the receiver and freed with it. Its handler disables it so it fires
  // once, and the posted quit ends Run.
  auto* timer = new TTimer(receiver);
  timer->Interval = 20;
  timer->OnTimer = [](TObject* t) {
    static_cast<TTimer*>(t)->Enabled = false;
    PostQuitMessage(0);
  };
  Application->Run();
  EXPECT_TRUE(Application->Terminated);
}

TEST_F(MessagePump, AnExceptionInAHandlerIsShownAndTheLoopGoesOn) {
  vcl_test::DialogHook hook;
  Application->Title = "Tarnwick";
  receiver->SetMessageHandler(WM_GINFO_LOAD_ERROR, [](TMessage&) { throw Exception(u"読めません"); });
  PostMessage(receiver->Handle, WM_GINFO_LOAD_ERROR, 1, 0);
  // Posted messages arrive in order, so once this one is handled the throwing handler has already
  // run and the loop has survived it.
  PostMessage(receiver->Handle, WM_PLAYSTATE_CHANGED, 1, 0);
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return receiver->states.size() == 1; }, testsupport::kEventBoundMs));
  ASSERT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 1);
  const auto& shown = hook.Shown()[0];
  EXPECT_EQ(shown.Caption, String("Tarnwick"));
  // The shown text is the exception message with a full stop added, and the caption comes from
  // Application->Title.
  EXPECT_EQ(shown.Text, String(u"読めません."));
  EXPECT_EQ(shown.Flags & MB_ICONERROR, MB_ICONERROR);
}

TEST_F(MessagePump, PostedCloseClosesTheForm) {
  receiver->Show();
  bool asked = false;
  // The query both allows the close and records that it was asked.
  receiver->OnCloseQuery = [&](TObject*, bool& can) { asked = can = true; };
  PostMessage(receiver->Handle, WM_CLOSE, 0, 0);
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return !receiver->Visible; }, testsupport::kEventBoundMs));
  EXPECT_TRUE(asked);
}

}  // namespace
