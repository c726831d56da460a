// The recording list with its file operations in a test application (the
// list's own fixture: main window, message dialog, progress window, player and
// list over a card on a removable drive), with the search and folder dialogs,
// drive C and the user's home folder (where the work folder "Brellin" is made)
// moved into the test's folder, and the temporary folder inside it too. A
// stand-in converter can take the system's place. The numbered messages of the
// file operations are answered from a queue (first button by default) and
// recorded by number; other numbered messages (the player's) get their first
// button.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <rtl/SysUtils.h>
#include <vcl/TestHook.h>

#include "ListFixture.h"
#include "app/ViewerWindows.h"
#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "recordlist/FormSearch.h"
#include "recordlist/SelFoldDialog.h"
#include "support/TestSupport.h"

// Text as UTF-8 bytes.
inline std::string U8(const char16_t* text) { return UnicodeString(text).Utf8(); }

class FileOpsTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    listtest::ListTest::SetUp();
    FormSearch = nullptr;
    SelFoldDialog = nullptr;
    std::filesystem::create_directories(drive_c());
    std::filesystem::create_directories(temp());
    app->PutCardOnRemovableDrive(card(), drive_c());
    tmpdir_ = std::make_unique<testsupport::ScopedEnv>("TMPDIR", temp());
    std::filesystem::create_directories(home());
    home_ = std::make_unique<testsupport::ScopedEnv>("HOME", home());
    StartList();
    CreateViewerWindows({TViewerWindow::FormSearch, TViewerWindow::SelFoldDialog});
    list->FFolderPath = UnicodeString(Data());
    hook->SetModalHandler([this](TCustomForm* form) { return AnswerMessage(form); });
    // What the player's start showed is not the file operations'.
    hook->ClearShown();
    ClearMessages();
  }
  void TearDown() override {
    listtest::ListTest::TearDown();
    FormSearch = nullptr;
    SelFoldDialog = nullptr;
    tmpdir_.reset();
    home_.reset();
  }

  std::string drive_c() const { return app->path() + "/c"; }
  std::string home() const { return drive_c() + "/home/user"; }
  std::string temp() const { return app->path() + "/tmp"; }
  std::string converter() const { return app->path() + "/ffdshow/ffmpeg"; }
  // The AVI export's temporary folders in the temporary folder (others, such as
  // the sound server's, may come and go there).
  std::vector<std::string> ConverterFolders() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp()))
      if (e.path().filename().string().rfind("TarnwickTemp", 0) == 0) names.push_back(e.path().string());
    return names;
  }

  // A stand-in at the converter's link: it records its arguments and pid
  // (ffdshow/args, ffdshow/pid), keeps a copy of its input (ffdshow/input.asf)
  // and then, by mode, converts ("ok"), fails ("fail"), writes part of a file
  // ("partial"), sleeps printing nothing ("sleep"), prints without end
  // ("print"), writes its output without end printing nothing ("write"),
  // writes an AVI of 100 pictures whatever its input ("long") or runs the
  // system's converter ("ffmpeg"); its process is the converter's to the end.
  void UseStandIn(const std::string& mode) {
    static const char* const script = R"sh(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$@" -- >> "$dir/args"
echo $$ > "$dir/pid"
cp "$2" "$dir/input.asf" 2>/dev/null
for out; do :; done
case "$(cat "$dir/mode" 2>/dev/null)" in
  fail) echo "cannot convert"; exit 1 ;;
  partial) printf 'RIFF' > "$out"; exit 1 ;;
  sleep) printf 'RIFF' > "$out"; exec sleep 30 ;;
  print) printf 'RIFF' > "$out"; exec yes converting ;;
  write) exec /usr/bin/ffmpeg -nostdin -v quiet -nostats -re -f lavfi -i testsrc=size=320x240:rate=100 \
           -f rawvideo -y "$out" ;;
  long) exec /usr/bin/ffmpeg -nostdin -v error -f lavfi -i testsrc=size=64x48:rate=15 -frames:v 100 -f avi \
          -y "$out" ;;
  ffmpeg) exec /usr/bin/ffmpeg "$@" ;;
  *) echo "converting"; printf 'RIFF-AVI' > "$out"; exit 0 ;;
esac
)sh";
    std::filesystem::remove(converter());
    testsupport::WriteFileBytes(converter(), script);
    std::filesystem::permissions(converter(), std::filesystem::perms::owner_all);
    testsupport::WriteFileBytes(app->path() + "/ffdshow/mode", mode);
  }
  // The argument lists of the stand-in's runs.
  std::vector<std::vector<std::string>> ConverterRuns() const {
    std::vector<std::vector<std::string>> runs(1);
    std::istringstream in(testsupport::ReadFileBytes(app->path() + "/ffdshow/args"));
    for (std::string line; std::getline(in, line);) {
      if (line == "--")
        runs.emplace_back();
      else
        runs.back().push_back(line);
    }
    runs.pop_back();
    return runs;
  }
  std::string card() const { return Data().substr(0, Data().size() - 5); }

  void Check(std::initializer_list<int> rows) {
    for (int r : rows) list->ListView1->Items->Item[r]->Checked = true;
  }
  int RowCount() const { return list->ListView1->Items->Count; }

  // The numbered messages of the file operations shown so far.
  const std::vector<int>& Messages() const { return shown_; }
  // The texts of every numbered message shown, the player's too.
  const std::vector<std::string>& MessageTexts() const { return texts_; }
  void ClearMessages() {
    shown_.clear();
    texts_.clear();
  }
  // The next of those messages are answered with these buttons (1..3).
  void Answer(std::initializer_list<int> buttons) { answers_.insert(answers_.end(), buttons); }
  // Runs while one of those messages shows, before it is answered.
  std::function<void(int number)> OnMessage;
  // The texts of the error boxes shown (the log's message boxes).
  std::vector<std::string> ErrorBoxes() const {
    std::vector<std::string> texts;
    for (const auto& d : hook->Shown(vcl_test::DialogKind::MessageBox)) texts.push_back(d.Text.Utf8());
    return texts;
  }

 private:
  TModalResult AnswerMessage(TCustomForm* form) {
    auto* dialog = dynamic_cast<TSDDlg*>(form);
    if (!dialog) return mrCancel;
    int button = 1;
    texts_.push_back(dialog->Line2Label->Caption().Utf8());
    if (const int number = NumberOf(dialog)) {
      shown_.push_back(number);
      if (OnMessage) OnMessage(number);
      if (!answers_.empty()) {
        button = answers_.front();
        answers_.pop_front();
      }
    }
    if (button == 1) dialog->OKSDLabel->Click();
    if (button == 2) dialog->NGLabel->Click();
    if (button == 3) dialog->StopSDLabel->Click();
    return mrNone;
  }
  // The number of a file operation's message by its caption and text; 0 for
  // any other.
  static int NumberOf(TSDDlg* dialog) {
    const std::string caption = dialog->Caption().Utf8(), text = dialog->Line2Label->Caption().Utf8();
    const std::string copy = U8(u"ファイルをコピー"), avi = U8(u"AVIファイル変換"), del = U8(u"ファイルを削除");
    auto starts = [&](const char16_t* head) { return text.rfind(U8(head), 0) == 0; };
    if (starts(u"ファイルのコピーが失敗しました。"))
      return caption == copy ? 9 : caption == avi ? 10 : caption == del ? 11 : 0;
    if (starts(u"既存ファイル(")) return caption == copy ? 12 : caption == avi ? 13 : 0;
    if (starts(u"ファイルの上書きが失敗しました！")) return caption == copy ? 14 : caption == avi ? 15 : 0;
    const struct {
      int number;
      const char16_t* text;
    } others[] = {{16, u"選択したファイルを削除しますか。"},
                  {21, u"再生リストにファイルがありません。"},
                  {22, u"削除するファイルが選択されていません。"},
                  {23, u"コピーするファイルが選択されていません。"},
                  {24, u"コピーが終了しました。"},
                  {42, u"変換するファイルが選択されていません。"},
                  {43, u"AVIファイル変換が終了しました。"},
                  {50, u"パスワードが違います。"}};
    for (const auto& o : others)
      if (text == U8(o.text)) return o.number;
    return 0;
  }

  std::unique_ptr<testsupport::ScopedEnv> tmpdir_, home_;
  std::deque<int> answers_;
  std::vector<int> shown_;
  std::vector<std::string> texts_;
};
