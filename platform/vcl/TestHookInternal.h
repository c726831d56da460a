// The forms layer's side of the test hook (not for callers).
#pragma once

#include <functional>
#include <optional>

#include <rtl/System.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>
#include <win/Messages.h>

namespace vcl_detail {

// Shows (or, under the hook or headless, answers) a message box; IDOK, IDYES...
int ShowMessageBox(HWND owner, const UnicodeString& text, const UnicodeString& caption, UINT flags);

// The hook's answer for a modal form, when a hook is installed and answers it.
std::optional<std::function<TModalResult(TCustomForm*)>> ModalHookAnswer(TCustomForm* form);

// The answer of a common dialog that is not put on the screen: cancelled once
// the session is ending (ModalBoxesRefused), else the hook's when one is
// installed and answers it. handled false: the dialog is shown.
struct DialogAnswer {
  bool handled = false;
  bool accepted = false;
  String path;
  TColor color = clBlack;
};
DialogAnswer AnswerWithoutShowing(vcl_test::DialogKind kind, const String& className, const String& caption,
                                  const String& text);

void SetScreenOverride(int width, int height, const TRect* workArea);

// True on the "offscreen" platform.
bool Headless();

}  // namespace vcl_detail
