/*
 * Test helpers that run scripts in a TEdgeBrowser and pump the event loop through
 * vcl_test::ProcessUntil until the answer comes or the time runs out. Each wait shares an Answer
 * with the script callback through a shared_ptr, so an answer that arrives after a timeout still
 * writes into live memory. EndEngine tears down the forms and then the Qt application, and only
 * once a page was made.
 */
#include <browser/TestHook.h>

#include <QCoreApplication>

#include <memory>

#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "Internal.h"

namespace browser_test {

namespace {
// An answer that may arrive after the waiter has given up.
struct Answer {
  bool pending = false;
  bool arrived = false;
  HRESULT result = E_FAIL;
  String json;
};

bool Ask(TEdgeBrowser* browser, const String& script, const std::shared_ptr<Answer>& answer) {
  answer->pending = browser->ExecuteScript(script, [answer](HRESULT result, const String& json) {
    answer->pending = false;
    answer->arrived = true;
    answer->result = result;
    answer->json = json;
  });
  return answer->pending;
}
}  // namespace

bool WaitForPage(TEdgeBrowser* browser, int timeoutMs) {
  auto answer = std::make_shared<Answer>();
  return vcl_test::ProcessUntil(
      [&] {
        // The answer is JSON, so the ready state comes back as a quoted string.
        if (answer->arrived && SUCCEEDED(answer->result) && answer->json == String(u"\"complete\"")) return true;
        // Asks again only once the previous answer is in, so at most one question is outstanding
        // at a time.
        if (!answer->pending) Ask(browser, u"document.readyState", answer);
        return false;
      },
      timeoutMs);
}

bool RunScript(TEdgeBrowser* browser, const String& script, String& json, int timeoutMs) {
  auto answer = std::make_shared<Answer>();
  if (!Ask(browser, script, answer)) return false;
  bool arrived = vcl_test::ProcessUntil([&] { return answer->arrived; }, timeoutMs);
  json = answer->json;
  return arrived && SUCCEEDED(answer->result);
}

int PageCount() { return browser_detail::PageCount(); }

void EndEngine() {
  if (browser_detail::PageCount() == 0 || !QCoreApplication::instance()) return;
  Application->DestroyComponents();
  Application->ProcessMessages();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete QCoreApplication::instance();
}

}  // namespace browser_test
