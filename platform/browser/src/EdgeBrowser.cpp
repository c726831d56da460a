// The browser control on Qt WebEngine: a plain widget as the control's, which
// takes a QWebEngineView and its one page, with the profile of the user-data
// folder, from the loop after the first navigation.
#include <browser/EdgeBrowser.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cstdlib>
#include <vector>

#include <vcl/QtBridge.h>

#include "Internal.h"

namespace {

// Nothing of the program draws with OpenGL (the page below is drawn in
// software), so the X platform is told not to load a GL driver: that load (a
// software GL compiles its shader back end at start) held up the first window
// by a few hundred milliseconds. A setting of the user's own stays.
const bool g_noGlDriver =
    (qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION") || qputenv("QT_XCB_GL_INTEGRATION", "none"), true);

// The page's pictures are drawn in software into the window like any other
// control's: a window holding a browser is then not composed by the GPU as a
// whole at each of its updates (which costs a full-window pass per repaint of
// any control, and on a software GL a good part of a core while playing).
const bool g_softwareScene = (QQuickWindow::setGraphicsApi(QSGRendererInterface::Software), true);

QString ToQ(const String& s) { return QString::fromUtf16(s.c_str(), s.Length()); }
String FromQ(const QString& s) {
  return String(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<int>(s.size()));
}

// The address as a URL: an absolute path (with an optional "?query") becomes a
// file URL; anything else must be a URL with a scheme.
QUrl AddressToUrl(const String& address) {
  QString text = ToQ(address);
  if (text.startsWith(u'/')) {
    qsizetype mark = text.indexOf(u'?');
    QUrl url = QUrl::fromLocalFile(mark < 0 ? text : text.left(mark));
    if (mark >= 0) url.setQuery(text.mid(mark + 1));
    return url;
  }
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return QUrl();
  return url;
}

// The script runs as a top-level script (indirect eval); its value comes back
// as JSON text, or the exception's text.
QString WrapScript(const String& script) {
  QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{ToQ(script)}).toJson(QJsonDocument::Compact));
  return QStringLiteral(
             "(function(){try{var v=(0,eval)(%1[0]);var j=JSON.stringify(v);"
             "return[true,j===undefined?'null':j];}catch(e){return[false,String(e)];}})()")
      .arg(literal);
}

}  // namespace

struct TEdgeBrowser::Impl {
  explicit Impl(QWidget* host) : host(host), alive(std::make_shared<bool>(true)) {}

  // Runs fn on the main thread's loop later, unless the control has gone by then.
  void Later(std::function<void()> fn, int delayMs = 0) {
    std::weak_ptr<bool> token = alive;
    QTimer::singleShot(delayMs, host, [token, fn = std::move(fn)] {
      auto live = token.lock();
      if (live && *live) fn();
    });
  }

  // Runs then once the view shows what the page has drawn since this call.
  // The page draws in processes of its own and its frames reach the view some
  // time later (on a busy machine, hundreds of milliseconds), so the view is
  // watched: a one-pixel mark is laid over the page's corner (from a script
  // world of our own, in a colour unlike the corner's), the view shows it, the
  // mark is taken away, the view shows that too: the frame on show is then
  // newer than anything the page did before this call, and without the mark.
  // A page that shows nothing in time (hidden, stuck) is given up on, and then
  // runs too: the caller takes what there is.
  void AfterPaint(std::function<void()> then) {
    const QImage before = view->grab().toImage();
    const QRgb under = before.isNull() ? qRgb(255, 255, 255) : before.pixel(0, 0);
    const QRgb mark = under ^ 0x808080;
    const int id = ++marks;
    page->runJavaScript(QStringLiteral("(function(){var m=document.createElement('div');m.id='capture-mark-%1';"
                                       "m.style.cssText='position:fixed;left:0;top:0;width:1px;height:1px;"
                                       "z-index:2147483647;pointer-events:none;background:rgb(%2,%3,%4)';"
                                       "document.documentElement.appendChild(m);})()")
                            .arg(id)
                            .arg(qRed(mark))
                            .arg(qGreen(mark))
                            .arg(qBlue(mark)),
                        QWebEngineScript::ApplicationWorld);
    QDeadlineTimer deadline(PaintWaitMs);
    WhenShown([mark](QRgb corner) { return Near(corner, mark); }, deadline,
              [this, id, mark, deadline, then] {
                page->runJavaScript(QStringLiteral("(function(){var m=document.getElementById('capture-mark-%1');"
                                                   "if(m)m.remove();})()")
                                        .arg(id),
                                    QWebEngineScript::ApplicationWorld);
                WhenShown([mark](QRgb corner) { return !Near(corner, mark); }, deadline, then);
              });
  }

  // Runs then once the view's corner pixel passes shown, or the time is up.
  void WhenShown(std::function<bool(QRgb)> shown, QDeadlineTimer deadline, std::function<void()> then) {
    const QImage image = view->grab().toImage();
    if ((!image.isNull() && shown(image.pixel(0, 0))) || deadline.hasExpired() || !loaded)
      then();
    else
      Later([this, shown, deadline, then] { WhenShown(shown, deadline, then); }, PaintPollMs);
  }

  static bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 32 && std::abs(qGreen(a) - qGreen(b)) < 32 &&
           std::abs(qBlue(a) - qBlue(b)) < 32;
  }

  static constexpr int EngineStartDelayMs = 1000;
  static constexpr int PaintWaitMs = 5000;
  static constexpr int PaintPollMs = 15;

  QWidget* host;
  // Made with the page: the browser engine starts with its first view.
  QWebEngineView* view = nullptr;
  QWebEnginePage* page = nullptr;
  bool loaded = false;
  bool loading = false;
  // The first navigation was asked for and its page is still to be made.
  bool starting = false;
  QUrl pendingUrl;
  int marks = 0;
  // Work that waits for the page under way to finish loading (or failing to).
  std::vector<std::function<void()>> afterLoad;
  std::shared_ptr<bool> alive;
};

TEdgeBrowser::TEdgeBrowser(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new vcl_qt::ControlWidget<QWidget>(this))) {
  impl_ = std::make_unique<Impl>(widget_);
  auto* layout = new QVBoxLayout(widget_);
  layout->setContentsMargins(0, 0, 0, 0);
  widget_->setFocusPolicy(Qt::StrongFocus);
  SetBounds(0, 0, 100, 100);
}

TEdgeBrowser::~TEdgeBrowser() {
  *impl_->alive = false;
  if (impl_->page) impl_->page->disconnect();
}

void TEdgeBrowser::SetUserDataFolder(const String& folder) {
  if (impl_->page || impl_->starting) return;  // taken at the first navigation
  userDataFolder_ = folder;
}

void TEdgeBrowser::Navigate(const String& address) {
  QUrl url = AddressToUrl(address);
  if (url.isEmpty()) throw EBrowserError(String(u"Invalid address: ") + address);
  impl_->loaded = false;
  impl_->loading = true;
  impl_->pendingUrl = url;
  if (impl_->page) {
    impl_->page->load(url);
    return;
  }
  if (impl_->starting) return;  // the page about to be made loads the newest address
  // The browser engine starts with the first view, which holds the main thread
  // for a few hundred milliseconds (its helper processes must answer first):
  // view and page are made from the loop a moment later, so that the program's
  // own windows and first pictures come first.
  impl_->starting = true;
  Impl* impl = impl_.get();
  const String folder = userDataFolder_;
  impl->Later(
      [this, impl, folder] {
        impl->view = new QWebEngineView(impl->host);
        impl->host->layout()->addWidget(impl->view);
        impl->host->setFocusProxy(impl->view);
        impl->page = new QWebEnginePage(browser_detail::ProfileFor(folder), impl->view);
        QObject::connect(impl->page, &QWebEnginePage::loadStarted, impl->view, [impl] {
          impl->loaded = false;
          impl->loading = true;
        });
        QObject::connect(impl->page, &QWebEnginePage::loadFinished, impl->view, [this, impl](bool ok) {
          impl->loaded = ok;
          impl->loading = false;
          if (OnNavigationCompleted) Fire([&] { OnNavigationCompleted(this, ok); });
          std::vector<std::function<void()>> waiting;
          waiting.swap(impl->afterLoad);
          for (auto& fn : waiting) fn();
        });
        impl->view->setPage(impl->page);
        browser_detail::CountPage();
        impl->starting = false;
        impl->page->load(impl->pendingUrl);
      },
      Impl::EngineStartDelayMs);
}

bool TEdgeBrowser::ExecuteScript(const String& script, TExecuteScriptCompletedEvent done) {
  if (!impl_->page || !impl_->loaded) return false;
  std::weak_ptr<bool> token = impl_->alive;
  TEdgeBrowser* self = this;
  impl_->page->runJavaScript(WrapScript(script), QWebEngineScript::MainWorld,
                             [token, self, done = std::move(done)](const QVariant& value) {
                               auto live = token.lock();
                               if (!done || !live || !*live) return;
                               QVariantList answer = value.toList();
                               HRESULT result = E_FAIL;
                               String text;
                               if (answer.size() == 2) {
                                 result = answer[0].toBool() ? S_OK : E_FAIL;
                                 text = FromQ(answer[1].toString());
                               }
                               self->Fire([&] { done(result, text); });
                             });
  return true;
}

void TEdgeBrowser::CapturePreview(TStream* stream, TCapturePreviewFormat) {
  Impl* impl = impl_.get();
  auto complete = [this](HRESULT result) {
    if (OnCapturePreviewCompleted) Fire([&] { OnCapturePreviewCompleted(this, result); });
  };
  // The view as it is now, once the page has drawn.
  auto grab = [impl, stream, complete] {
    HRESULT result = E_FAIL;
    if (impl->loaded) {
      QImage image = impl->view->grab().toImage();
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      if (!image.isNull() && image.save(&buffer, "PNG")) {
        try {
          stream->WriteBuffer(png.constData(), static_cast<int>(png.size()));
          result = S_OK;
        } catch (const Exception&) {
        }
      }
    }
    complete(result);
  };
  auto painted = [impl, grab, complete] {
    if (impl->loaded)
      impl->AfterPaint(grab);
    else
      complete(E_FAIL);
  };
  if (!stream || (!impl->loaded && !impl->loading))
    impl->Later([complete] { complete(E_FAIL); });
  else if (impl->loading)
    impl->afterLoad.push_back(painted);
  else
    painted();
}
