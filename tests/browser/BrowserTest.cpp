// The browser control on a real web engine: navigation, scripts with their
// answers, the picture of the page and the private profile folder. One start of
// the engine serves the whole test (they are slow).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <browser/EdgeBrowser.h>
#include <browser/TestHook.h>
#include <rtl/Classes.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "support/TestSupport.h"

namespace {

const char* const kPage =
    "<!DOCTYPE html><html><body style='margin:0;background:#00ff00'>"
    "<script>var pageValue = 7; function Twice(n) { return 2 * n; }</script></body></html>";

// The PNG picture written into stream from offset on.
QImage Picture(TMemoryStream& stream, int offset) {
  if (stream.Size() <= offset) return QImage();
  const auto* bytes = static_cast<const unsigned char*>(stream.Memory());
  return QImage::fromData(bytes + offset, static_cast<int>(stream.Size() - offset), "PNG");
}

struct Completion {
  int count = 0;
  TObject* sender = nullptr;
  HRESULT result = S_FALSE;
};

TEST(EdgeBrowser, NavigatesRunsScriptsWithTheirAnswersAndCapturesThePage) {
  testsupport::TempDir dir;
  // The web engine keeps a little of its own in the user's data folder.
  testsupport::ScopedEnv data("XDG_DATA_HOME", dir.file("data"));
  testsupport::WriteFileBytes(dir.file("page.html"), kPage);
  const std::string profile = dir.file("cache/corvalen/WebView2_cache");

  TForm* form = new TForm(Application);
  form->SetBounds(0, 0, 320, 240);
  TEdgeBrowser* browser = new TEdgeBrowser(form);
  browser->Parent = form;
  browser->Align = alClient;
  browser->UserDataFolder = String(profile);
  form->Show();

  Completion captured;
  browser->OnCapturePreviewCompleted = [&](TObject* sender, HRESULT result) {
    ++captured.count;
    captured.sender = sender;
    captured.result = result;
  };

  // No page asked for yet: no script runs, a capture fails and writes nothing.
  EXPECT_FALSE(browser->ExecuteScript(u"1", nullptr));
  TMemoryStream early;
  browser->CapturePreview(&early, cpfPng);
  EXPECT_EQ(captured.count, 0) << "the completion comes later";
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return captured.count == 1; }, testsupport::kEventBoundMs));
  EXPECT_EQ(captured.result, E_FAIL);
  EXPECT_EQ(early.Size(), 0);

  EXPECT_THROW(browser->Navigate(u"no address"), EBrowserError);
  std::vector<bool> navigations;
  browser->OnNavigationCompleted = [&](TObject* sender, bool ok) {
    EXPECT_EQ(sender, browser);
    navigations.push_back(ok);
  };
  browser->Navigate(String(dir.file("page.html") + "?rnd=1"));
  // Asked for again before the engine has started: the newest address is the
  // one loaded, once, and the folder taken at the first navigation stays.
  browser->UserDataFolder = String(dir.file("elsewhere"));
  browser->Navigate(String(dir.file("page.html") + "?rnd=42"));
  EXPECT_EQ(browser->UserDataFolder, String(profile));
  // Asked for while the page loads: the picture waits for the page.
  TMemoryStream loading;
  browser->CapturePreview(&loading, cpfPng);
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return captured.count == 2; }, testsupport::kEventBoundMs));
  EXPECT_EQ(captured.result, S_OK);
  EXPECT_EQ(navigations, std::vector<bool>{true});
  EXPECT_EQ(QColor(Picture(loading, 0).pixel(browser->Width / 2, browser->Height / 2)), QColor(0, 255, 0));
  ASSERT_TRUE(browser_test::WaitForPage(browser));
  EXPECT_EQ(browser_test::PageCount(), 1);

  struct ScriptCase {
    const char* name;
    const char16_t* script;
    bool ok;
    const char16_t* json;
  } scripts[] = {
      {"the query reaches the page", u"location.search", true, u"\"?rnd=42\""},
      {"page functions and values", u"Twice(pageValue)", true, u"14"},
      {"a top-level declaration stays", u"var later = 'kept'; 1", true, u"1"},
      {"and is seen by the next script", u"later", true, u"\"kept\""},
      {"no value is null", u"undefined", true, u"null"},
      {"objects as JSON", u"({a: [1, 'x']})", true, u"{\"a\":[1,\"x\"]}"},
      {"quotes and backslashes in the script text", u"'a\\\\b\"c'", true, u"\"a\\\\b\\\"c\""},
      {"an exception is a failure with its text", u"NoSuchFunction(1)", false,
       u"ReferenceError: NoSuchFunction is not defined"},
      {"a syntax error too", u"CarMarker(1,", false, u"SyntaxError: Unexpected end of input"},
  };
  for (const ScriptCase& c : scripts) {
    SCOPED_TRACE(c.name);
    String json;
    EXPECT_EQ(browser_test::RunScript(browser, c.script, json), c.ok);
    EXPECT_EQ(json, String(c.json));
  }

  // The picture: PNG bytes written at the stream's position, the view's size,
  // the page as drawn after the request (the colour just set, not the one
  // shown before).
  String json;
  ASSERT_TRUE(browser_test::RunScript(browser, u"document.body.style.background = '#0000ff'; 1", json));
  TMemoryStream stream;
  const char head[4] = {'H', 'E', 'A', 'D'};
  stream.WriteBuffer(head, 4);
  browser->CapturePreview(&stream, cpfPng);
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return captured.count == 3; }, testsupport::kEventBoundMs));
  EXPECT_EQ(captured.result, S_OK);
  EXPECT_EQ(captured.sender, browser);
  QImage picture = Picture(stream, 4);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), browser->Width);
  EXPECT_EQ(picture.height(), browser->Height);
  EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, picture.height() / 2)), QColor(0, 0, 255));

  // The profile lives in the given folder, closed to other users.
  struct stat st;
  ASSERT_EQ(lstat(profile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A page that cannot be loaded: said so, and a capture asked for meanwhile fails.
  browser->Navigate(String(dir.file("missing.html")));
  TMemoryStream failed;
  browser->CapturePreview(&failed, cpfPng);
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return captured.count == 4; }, testsupport::kEventBoundMs));
  EXPECT_EQ(captured.result, E_FAIL);
  EXPECT_EQ(failed.Size(), 0);
  EXPECT_EQ(navigations, (std::vector<bool>{true, false}));

  // Answers and completions do not reach a browser that has gone.
  browser->Navigate(String(dir.file("page.html")));
  ASSERT_TRUE(browser_test::WaitForPage(browser));
  EXPECT_TRUE(browser->ExecuteScript(u"1", [&](HRESULT, const String&) { FAIL() << "answer after the end"; }));
  browser->CapturePreview(&stream, cpfPng);
  delete form;
  EXPECT_FALSE(vcl_test::ProcessUntil([&] { return captured.count > 4; }, testsupport::kQuietMs))
      << "a completion after the end";
}

}  // namespace
