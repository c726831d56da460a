// The test hook of the forms layer: answers message boxes, modal forms and the
// common dialogs without showing them, and records what was shown.
//
//   vcl_test::DialogHook hook;                 // installed until it goes
//   hook.AnswerMessageBox(IDYES);
//   hook.AnswerModal([](TCustomForm* f) {      // work the form, or return a result
//     static_cast<TMyDialog*>(f)->Edit1->Text = "secret";
//     static_cast<TMyDialog*>(f)->ButtonOK->Click();
//     return mrNone;                           // the button set ModalResult
//   });
//   hook.AnswerFile("/tmp/out.jpg");
//   ... run the code under test ...
//   EXPECT_EQ(hook.Shown()[0].Text, String("..."));
//
// Answers are queued per kind and used in order. When a kind's queue is empty
// its handler runs if one is set, otherwise the default answer: a message box
// its default button, a modal form mrCancel, any other dialog cancel; or, for
// a kind given to ShowUnanswered, the box is shown as without a hook, for
// somebody (or nobody) to answer.
//
// Once the session is ending no box is shown and none is answered by the
// hook: each is answered as its cancel (see TApplication::EndSession).
//
// Without a hook, on the "offscreen" platform (tests, headless runs), message
// boxes are not shown either: they are written to standard error and given
// their default answer, so that nothing waits for a user who is not there.
#pragma once

#include <functional>
#include <vector>

#include <rtl/System.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/Types.h>

namespace vcl_test {

enum class DialogKind { MessageBox, Modal, OpenFile, SaveFile, Folder, Color, Print };

struct ShownDialog {
  DialogKind Kind = DialogKind::MessageBox;
  // The form's class ("TSDDlg"), or "MessageBox", "TOpenDialog", "SelectDirectory"...
  String ClassName;
  // The window caption, the message box's caption or the dialog's title.
  String Caption;
  // The message box's text; a file dialog's proposed name; the folder
  // chooser's start folder.
  String Text;
  // Message box flags (MB_...).
  UINT Flags = 0;
  // The form (modal forms only; valid while it lives).
  TCustomForm* Form = nullptr;
};

class DialogHook {
 public:
  DialogHook();
  ~DialogHook();
  DialogHook(const DialogHook&) = delete;
  DialogHook& operator=(const DialogHook&) = delete;

  void AnswerMessageBox(int id);
  void AnswerModal(TModalResult result);
  // The function works the form (types, clicks buttons) and returns the modal
  // result, or mrNone when a button it clicked has set one.
  void AnswerModal(std::function<TModalResult(TCustomForm*)> work);
  // Open and save dialogs: accept with this path.
  void AnswerFile(const String& path);
  void AnswerFolder(const String& path);
  void AnswerColor(TColor color);
  void AnswerPrint(bool accept);
  // The next dialog of this kind is cancelled.
  void AnswerCancel(DialogKind kind);
  // Boxes of this kind that find their queue empty (and no handler) are shown.
  void ShowUnanswered(DialogKind kind);

  // Handlers for when a kind's queue is empty.
  void SetMessageBoxHandler(std::function<int(const ShownDialog&)> handler);
  void SetModalHandler(std::function<TModalResult(TCustomForm*)> handler);

  const std::vector<ShownDialog>& Shown() const;
  // Only those of one kind.
  std::vector<ShownDialog> Shown(DialogKind kind) const;
  int Count(DialogKind kind) const;
  void ClearShown();
};

// Screen size for layout tests (also: the environment variable CORVALEN_SCREEN
// "1920x1080" or "1920x1080:0,0,1920,1040" with the work area).
void SetScreenSize(int width, int height);
void SetScreenSize(int width, int height, const TRect& workArea);
void ResetScreenSize();

// Frees the application's forms and starts it afresh (not terminated, no
// main form), for tests that run one after another in one process.
void ResetApplication();

// Runs the event loop until condition() is true or timeoutMs has passed;
// returns condition().
bool ProcessUntil(const std::function<bool()>& condition, int timeoutMs);

// Counts what is painted while it lives: every paint of a window or control.
class PaintCounter {
 public:
  PaintCounter();
  ~PaintCounter();
  PaintCounter(const PaintCounter&) = delete;
  PaintCounter& operator=(const PaintCounter&) = delete;

  int Count() const;
  // What was painted, in order: each control by its name (its class when it
  // has none), a part of a control as "name/part".
  std::vector<String> Painted() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace vcl_test
