// The browser control on Qt WebEngine: a QWebEngineView as the control's
// widget, one page per control made at the first navigation with the profile of
// the user-data folder.
#include <browser/EdgeBrowser.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <vcl/QtBridge.h>

#include "Internal.h"

namespace {

// Qt WebEngine shares its drawing contexts with the widgets; this must be said
// before the forms layer makes the Qt application.
const bool g_contextsShared = (QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts), true);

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
  explicit Impl(QWebEngineView* view) : view(view), alive(std::make_shared<bool>(true)) {}

  // Runs fn on the main thread's loop later, unless the control has gone by then.
  void Later(std::function<void()> fn) {
    std::weak_ptr<bool> token = alive;
    QTimer::singleShot(0, view, [token, fn = std::move(fn)] {
      auto live = token.lock();
      if (live && *live) fn();
    });
  }

  QWebEngineView* view;
  QWebEnginePage* page = nullptr;
  bool loaded = false;
  std::shared_ptr<bool> alive;
};

TEdgeBrowser::TEdgeBrowser(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new vcl_qt::ControlWidget<QWebEngineView>(this))) {
  impl_ = std::make_unique<Impl>(static_cast<QWebEngineView*>(widget_));
  widget_->setFocusPolicy(Qt::StrongFocus);
  SetBounds(0, 0, 100, 100);
}

TEdgeBrowser::~TEdgeBrowser() {
  *impl_->alive = false;
  if (impl_->page) impl_->page->disconnect();
}

void TEdgeBrowser::SetUserDataFolder(const String& folder) {
  if (impl_->page) return;  // taken at the first navigation
  userDataFolder_ = folder;
}

void TEdgeBrowser::Navigate(const String& address) {
  QUrl url = AddressToUrl(address);
  if (url.isEmpty()) throw EBrowserError(String(u"Invalid address: ") + address);
  if (!impl_->page) {
    Impl* impl = impl_.get();
    impl->page = new QWebEnginePage(browser_detail::ProfileFor(userDataFolder_), impl->view);
    QObject::connect(impl->page, &QWebEnginePage::loadStarted, impl->view, [impl] { impl->loaded = false; });
    QObject::connect(impl->page, &QWebEnginePage::loadFinished, impl->view, [impl](bool ok) { impl->loaded = ok; });
    impl->view->setPage(impl->page);
    browser_detail::CountPage();
  }
  impl_->loaded = false;
  impl_->page->load(url);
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
  HRESULT result = E_FAIL;
  if (stream && impl_->page && impl_->loaded) {
    QImage image = impl_->view->grab().toImage();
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
  impl_->Later([this, result] {
    if (OnCapturePreviewCompleted) Fire([&] { OnCapturePreviewCompleted(this, result); });
  });
}
