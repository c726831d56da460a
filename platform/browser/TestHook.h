// Test helpers of the browser layer: wait for a page, run a script and wait for
// its answer, count the pages made. They run the event loop while they wait.
//
//   ASSERT_TRUE(browser_test::WaitForPage(browser, 30000));
//   String json;
//   ASSERT_TRUE(browser_test::RunScript(browser, u"LastCarMarker", json));
#pragma once

#include <functional>

#include <browser/EdgeBrowser.h>
#include <rtl/System.h>

namespace browser_test {

// Until the browser's page has finished loading.
bool WaitForPage(TEdgeBrowser* browser, int timeoutMs = 60000);
// Runs the script and waits for its answer: true with the JSON text of its value
// when it ran without an exception; false otherwise (json: the exception's text).
bool RunScript(TEdgeBrowser* browser, const String& script, String& json, int timeoutMs = 30000);
// Pages made in this process so far (each a start of the web engine's work).
int PageCount();
// A test program's last step once a page was made: the forms freed, then the
// application object, whose end stops the web engine's threads (left running,
// they race the process's own teardown). Nothing when no page was made.
void EndEngine();

}  // namespace browser_test
