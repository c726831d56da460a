// Message boxes, common dialogs and the test hook that answers them.
#include <vcl/Dialogs.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>

#include <vcl/Forms.h>
#include <vcl/TestHook.h>
#include <win/Handles.h>

#include "Internal.h"
#include "TestHookInternal.h"

using vcl_detail::FromQ;
using vcl_detail::ToQ;
using vcl_test::DialogKind;
using vcl_test::ShownDialog;

namespace {

// Message box type values, compared against flags & MB_TYPEMASK by ButtonsOf and produced by
// MessageDlg for the abort/retry/ignore and retry/cancel button sets.
constexpr UINT kAbortRetryIgnore = 2;
constexpr UINT kRetryCancel = 5;

// The buttons of a message box type, left to right.
std::vector<int> ButtonsOf(UINT flags) {
  // Any unrecognised type falls back to a single OK button.
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case kAbortRetryIgnore: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case kRetryCancel: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int DefaultAnswer(UINT flags) {
  std::vector<int> buttons = ButtonsOf(flags);
  // Bits 8 to 11 of flags pick the default button by position. Example: MB_YESNO with position 1
  // gives IDNO, and position 3 is out of range and falls back to IDYES.
  size_t index = (flags >> 8) & 0xF;
  return buttons[index < buttons.size() ? index : 0];
}

// The answer of a box closed without a button (Esc, its close box, the end of
// the session): its Cancel button, else its No, else its only button.
int CancelAnswer(UINT flags) {
  // MB_YESNO gives IDNO, MB_OKCANCEL gives IDCANCEL and MB_OK gives IDOK. Abort/retry/ignore has
  // neither Cancel nor No and more than one button, so it gives IDCANCEL.
  std::vector<int> buttons = ButtonsOf(flags);
  for (int id : {IDCANCEL, IDNO})
    if (std::find(buttons.begin(), buttons.end(), id) != buttons.end()) return id;
  return buttons.size() == 1 ? buttons[0] : IDCANCEL;
}

// A queued answer to a modal form: work runs in place of the form's loop when set, otherwise
// result is returned as is.
struct ModalAnswer {
  TModalResult result = mrCancel;
  std::function<TModalResult(TCustomForm*)> work;
};

// One queued answer shared by the file, folder, colour and print queues. Only colour answers use
// color, and print answers use only accept.
struct FileAnswer {
  bool accept = false;
  String path;
  TColor color = clBlack;
};

// State of the live DialogHook. The queues are used front first, and shown records every dialog
// that was asked for. A kind listed in shownForReal is shown for real when nothing answers it.
struct HookState {
  std::deque<int> messageBoxes;
  std::deque<ModalAnswer> modals;
  std::deque<FileAnswer> files;
  std::deque<FileAnswer> folders;
  std::deque<FileAnswer> colors;
  std::deque<FileAnswer> prints;
  std::function<int(const ShownDialog&)> messageBoxHandler;
  std::function<TModalResult(TCustomForm*)> modalHandler;
  std::set<DialogKind> shownForReal;
  std::vector<ShownDialog> shown;
};

// Recursive, because messageBoxHandler runs while the lock is held and a handler may call
// DialogHook methods that lock again.
std::recursive_mutex g_hookMutex;
// Non-null only between a DialogHook's construction and its destruction.
HookState* g_hook = nullptr;

std::deque<FileAnswer>* QueueOf(HookState* h, DialogKind kind) {
  // Open and save dialogs share one queue. Message boxes and modal forms have no queue here and
  // give nullptr.
  switch (kind) {
    case DialogKind::OpenFile:
    case DialogKind::SaveFile: return &h->files;
    case DialogKind::Folder: return &h->folders;
    case DialogKind::Color: return &h->colors;
    case DialogKind::Print: return &h->prints;
    default: return nullptr;
  }
}

// The words the file system model writes in the type column for what is not
// a plain file, in the program's language. Qt looks them up under a context
// that the distribution's translations may not have yet; they hold them under
// the file dialog's own context.
QString KindText(const QString& shown) {
  static const struct {
    const char* source;
    const char* comment;
  } kinds[] = {{"Folder", "All other platforms"},
               {"File Folder", "Match Windows Explorer"},
               {"Drive", nullptr},
               {"Shortcut", "All other platforms"},
               {"Alias", "OS X Finder"},
               {"Unknown", nullptr},
               {"File", nullptr}};
  // For a known word, the two contexts are tried in order, and the first translation that differs
  // from the source is used. Words not in the table, or with no translation, come back unchanged.
  for (const auto& kind : kinds) {
    if (shown != QLatin1String(kind.source)) continue;
    for (const char* context : {"QAbstractFileIconProvider", "QFileDialog"}) {
      const QString text = QCoreApplication::translate(context, kind.source, kind.comment);
      if (text != shown) return text;
    }
  }
  return shown;
}

// The file list of a file dialog writes sizes, types and times in the
// program's language (the file system model writes sizes and times in the
// system's), and its size, type and time columns take the width of what they
// show.
class FileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    // Only the display text of the size, type and modified columns is rewritten; folders show no
    // size. Other roles and columns pass through unchanged.
    if (role == Qt::DisplayRole && files && index.isValid()) {
      const QModelIndex source = mapToSource(index);
      if (index.column() == kSize)
        return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
      if (index.column() == kType) return KindText(files->type(source));
      if (index.column() == kModified) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    }
    return QIdentityProxyModel::data(index, role);
  }

  static void Install(QFileDialog& dialog) {
    // The proxy is parented to the dialog, so it goes with it. If no child named "treeView"
    // exists, the columns keep their resize mode.
    dialog.setProxyModel(new FileColumns(&dialog));
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
      for (int column : {kSize, kType, kModified})
        tree->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }

 private:
  static constexpr int kSize = 1, kType = 2, kModified = 3;
};

QWidget* DialogParent() {
  // The box is parented to the active modal widget, else the active window, else the main form's
  // widget. If none exists it is top-level.
  QWidget* w = QApplication::activeModalWidget();
  if (!w) w = QApplication::activeWindow();
  if (!w && Application->GetMainForm()) w = Application->GetMainForm()->QtWidget();
  return w;
}

int ShowQtMessageBox(const UnicodeString& text, const UnicodeString& caption, UINT flags) {
  QMessageBox box(DialogParent());
  box.setWindowTitle(ToQ(caption));
  box.setText(ToQ(text));
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  // Buttons are added in ButtonsOf order, so buttons[i] and ids[i] match.
  std::vector<int> ids = ButtonsOf(flags);
  std::vector<QPushButton*> buttons;
  for (int id : ids) {
    QMessageBox::StandardButton sb = QMessageBox::Ok;
    switch (id) {
      case IDOK: sb = QMessageBox::Ok; break;
      case IDCANCEL: sb = QMessageBox::Cancel; break;
      case IDABORT: sb = QMessageBox::Abort; break;
      case IDRETRY: sb = QMessageBox::Retry; break;
      case IDIGNORE: sb = QMessageBox::Ignore; break;
      case IDYES: sb = QMessageBox::Yes; break;
      case IDNO: sb = QMessageBox::No; break;
    }
    buttons.push_back(box.addButton(sb));
  }
  size_t def = (flags >> 8) & 0xF;
  // Uses the same bits as DefaultAnswer, but an out-of-range position sets no default button here.
  if (def < buttons.size()) box.setDefaultButton(buttons[def]);
  vcl_detail::ExecAbove(box);
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return ids[i];
  return CancelAnswer(flags);
}

int MessageBoxOnMain(HWND owner, const UnicodeString& text, const UnicodeString& caption, UINT flags) {
  // Answers are tried in this order: refusal at session end, a queued hook answer, the hook's
  // handler, the default answer unless the box is shown for real, the headless default printed to
  // stderr, and finally a real box.
  if (vcl_detail::ModalBoxesRefused()) return CancelAnswer(flags);
  {
    std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
    if (g_hook) {
      ShownDialog d;
      d.Kind = DialogKind::MessageBox;
      d.ClassName = "MessageBox";
      d.Caption = caption;
      d.Text = text;
      d.Flags = flags;
      g_hook->shown.push_back(d);
      if (!g_hook->messageBoxes.empty()) {
        int id = g_hook->messageBoxes.front();
        g_hook->messageBoxes.pop_front();
        return id;
      }
      if (g_hook->messageBoxHandler) return g_hook->messageBoxHandler(d);
      if (!g_hook->shownForReal.count(DialogKind::MessageBox)) return DefaultAnswer(flags);
    }
  }
  if (vcl_detail::Headless()) {
    std::fprintf(stderr, "[message box] %s: %s\n", caption.Utf8().c_str(), text.Utf8().c_str());
    return DefaultAnswer(flags);
  }
  (void)owner;
  return ShowQtMessageBox(text, caption, flags);
}

}  // namespace

namespace vcl_detail {

bool Headless() {
  // The offscreen and minimal platforms have no screen to show a box on.
  return QGuiApplication::platformName() == QLatin1String("offscreen") ||
         QGuiApplication::platformName() == QLatin1String("minimal");
}

int ShowMessageBox(HWND owner, const UnicodeString& text, const UnicodeString& caption, UINT flags) {
  // A box asked for before anything else of the forms (the program's very
  // first refusal) makes the Qt application on the main thread.
  if (!QCoreApplication::instance() && ::gettid() == ::getpid()) vcl_qt::EnsureApplication();
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    std::fprintf(stderr, "[message box] %s: %s\n", caption.Utf8().c_str(), text.Utf8().c_str());
    return DefaultAnswer(flags);
  }
  // On the application's thread the box is shown directly.
  if (QThread::currentThread() == app->thread()) return MessageBoxOnMain(owner, text, caption, flags);
  // From another thread: the main thread shows it; this thread waits.
  int result = DefaultAnswer(flags);
  // The blocking call waits until the main thread has run the lambda, so capturing the locals by
  // reference is sound. If the call never runs, the default answer stays.
  QMetaObject::invokeMethod(
      app, [&] { result = MessageBoxOnMain(owner, text, caption, flags); }, Qt::BlockingQueuedConnection);
  return result;
}

// nullopt means the form is shown for real. Otherwise the returned function replaces its modal
// loop. The form is recorded in shown before any answer is chosen, and an unanswered form that is
// not shown for real gets mrCancel.
std::optional<std::function<TModalResult(TCustomForm*)>> ModalHookAnswer(TCustomForm* form) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  if (!g_hook) return std::nullopt;
  ShownDialog d;
  d.Kind = DialogKind::Modal;
  d.ClassName = form->ClassName();
  d.Caption = form->GetCaption();
  d.Form = form;
  g_hook->shown.push_back(d);
  if (!g_hook->modals.empty()) {
    ModalAnswer a = g_hook->modals.front();
    g_hook->modals.pop_front();
    if (a.work) return a.work;
    TModalResult r = a.result;
    return std::function<TModalResult(TCustomForm*)>([r](TCustomForm*) { return r; });
  }
  if (g_hook->modalHandler) return g_hook->modalHandler;
  if (g_hook->shownForReal.count(DialogKind::Modal)) return std::nullopt;
  return std::function<TModalResult(TCustomForm*)>([](TCustomForm*) { return mrCancel; });
}

DialogAnswer AnswerWithoutShowing(DialogKind kind, const String& className, const String& caption, const String& text) {
  DialogAnswer answer;
  // At session end the dialog counts as answered without being recorded or taken from any queue.
  if (ModalBoxesRefused()) {
    answer.handled = true;
    return answer;
  }
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  if (!g_hook) return answer;
  answer.handled = true;
  ShownDialog d;
  d.Kind = kind;
  d.ClassName = className;
  d.Caption = caption;
  d.Text = text;
  g_hook->shown.push_back(d);
  // With an empty queue and the kind not shown for real, the answer is handled with its default
  // fields. With an empty queue and the kind shown for real, it is left unhandled, so the caller
  // opens the real dialog.
  std::deque<FileAnswer>* queue = QueueOf(g_hook, kind);
  if (queue && !queue->empty()) {
    FileAnswer a = queue->front();
    queue->pop_front();
    answer.accepted = a.accept;
    answer.path = a.path;
    answer.color = a.color;
  } else if (g_hook->shownForReal.count(kind)) {
    answer.handled = false;
  }
  return answer;
}

ModalBoxScope::ModalBoxScope(const QWidget* box) {
  if (!QApplication::instance()) return;
  // Visible stay-on-top windows other than the box lose that hint for the scope's life, so they
  // cannot cover the box. Tooltips and popups keep it.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == box || !w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup) continue;
    QWindow* window = w->windowHandle();
    if (!window || !(window->flags() & Qt::WindowStaysOnTopHint)) continue;
    // The native window's flags alone: the widget keeps its own, and is not made anew.
    window->setFlags(window->flags() & ~Qt::WindowStaysOnTopHint);
    // A QPointer, so a window deleted while the box is open is skipped on restore.
    lowered_.emplace_back(w);
  }
}

ModalBoxScope::~ModalBoxScope() {
  for (const QPointer<QWidget>& w : lowered_) {
    // Only the native window's flags were cleared, so a widget whose own flags no longer ask to
    // stay on top is not raised again.
    if (!w || !(w->windowFlags() & Qt::WindowStaysOnTopHint)) continue;
    if (QWindow* window = w->windowHandle()) window->setFlags(window->flags() | Qt::WindowStaysOnTopHint);
  }
}

int ExecAbove(QDialog& dialog) {
  // At session end a dialog is rejected without being shown. Otherwise the scope stays alive
  // across the whole modal loop.
  if (ModalBoxesRefused()) return QDialog::Rejected;
  ModalBoxScope above(&dialog);
  return dialog.exec();
}

bool ModalBoxesRefused() { return Application && Application->GetSessionEnding(); }

void EndModalBoxes() {
  if (!QApplication::instance()) return;
  // A popup menu's loop stands innermost; closing one may show the next.
  for (int i = 0; i < 32; ++i) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    popup->close();
  }
  // Every dialog in its modal loop: the common dialogs, the message boxes and
  // the boxes a dialog opens itself. Their loops end once control is back in them.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog && dialog->isVisible() && dialog->isModal()) dialog->reject();
  }
  // The modal forms' loops see the session's end at their next pass.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

}  // namespace vcl_detail

// ---------------------------------------------------------------------------
// vcl_test

namespace vcl_test {

DialogHook::DialogHook() {
  vcl_qt::EnsureApplication();
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  // A new hook replaces any earlier state, so every queue and record starts empty.
  delete g_hook;
  g_hook = new HookState;
}

DialogHook::~DialogHook() {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  delete g_hook;
  // With no hook, dialogs go back to being shown or to the headless defaults.
  g_hook = nullptr;
}

void DialogHook::AnswerMessageBox(int id) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  // These methods dereference g_hook without a check, so they need a live DialogHook.
  g_hook->messageBoxes.push_back(id);
}

void DialogHook::AnswerModal(TModalResult result) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  g_hook->modals.push_back(ModalAnswer{result, nullptr});
}

void DialogHook::AnswerModal(std::function<TModalResult(TCustomForm*)> work) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  // The mrNone result goes unused, because work is set.
  g_hook->modals.push_back(ModalAnswer{mrNone, std::move(work)});
}

void DialogHook::AnswerFile(const String& path) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  g_hook->files.push_back(FileAnswer{true, path});
}

void DialogHook::AnswerFolder(const String& path) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  g_hook->folders.push_back(FileAnswer{true, path});
}

void DialogHook::AnswerColor(TColor color) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  g_hook->colors.push_back(FileAnswer{true, String(), color});
}

void DialogHook::AnswerPrint(bool accept) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  g_hook->prints.push_back(FileAnswer{accept});
}

void DialogHook::AnswerCancel(DialogKind kind) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  if (kind == DialogKind::MessageBox) {
    // A message box cancel is queued as IDCANCEL and a modal one as mrCancel. File, folder, colour
    // and print kinds queue a refusal, and kinds with no queue are ignored.
    g_hook->messageBoxes.push_back(IDCANCEL);
  } else if (kind == DialogKind::Modal) {
    g_hook->modals.push_back(ModalAnswer{mrCancel, nullptr});
  } else if (auto* q = QueueOf(g_hook, kind)) {
    q->push_back(FileAnswer{false});
  }
}

void DialogHook::ShowUnanswered(DialogKind kind) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  // An unanswered kind then reaches the real dialog. A message box still consults
  // messageBoxHandler first.
  g_hook->shownForReal.insert(kind);
}

void DialogHook::SetMessageBoxHandler(std::function<int(const ShownDialog&)> handler) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  g_hook->messageBoxHandler = std::move(handler);
}

void DialogHook::SetModalHandler(std::function<TModalResult(TCustomForm*)> handler) {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  g_hook->modalHandler = std::move(handler);
}

const std::vector<ShownDialog>& DialogHook::Shown() const { return g_hook->shown; }

std::vector<ShownDialog> DialogHook::Shown(DialogKind kind) const {
  // Returns a copy, so the caller's list does not change as more dialogs are recorded.
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  std::vector<ShownDialog> out;
  for (const ShownDialog& d : g_hook->shown)
    if (d.Kind == kind) out.push_back(d);
  return out;
}

int DialogHook::Count(DialogKind kind) const { return static_cast<int>(Shown(kind).size()); }

void DialogHook::ClearShown() {
  std::lock_guard<std::recursive_mutex> lock(g_hookMutex);
  g_hook->shown.clear();
}

void ResetApplication() {
  vcl_qt::EnsureApplication();
  // Frees the components the application owns, clears its flags and main form, then processes
  // pending events so the next test starts from a quiet state.
  Application->DestroyComponents();
  Application->terminated_ = false;
  Application->sessionEnding_ = false;
  Application->mainForm_ = nullptr;
  Application->OnException = nullptr;
  Application->ProcessMessages();
}

void SetScreenSize(int width, int height) { vcl_detail::SetScreenOverride(width, height, nullptr); }

void SetScreenSize(int width, int height, const TRect& workArea) {
  vcl_detail::SetScreenOverride(width, height, &workArea);
}

void ResetScreenSize() { vcl_detail::SetScreenOverride(0, 0, nullptr); }

bool ProcessUntil(const std::function<bool()>& condition, int timeoutMs) {
  vcl_qt::EnsureApplication();
  QElapsedTimer timer;
  timer.start();
  // Pumps events with a 1 ms sleep between passes. At the timeout the condition is checked once
  // more, so a condition met on the last pass still counts. A condition that is already true
  // returns at once without pumping.
  while (!condition()) {
    if (timer.elapsed() >= timeoutMs) return condition();
    Application->ProcessMessages();
    QThread::msleep(1);
  }
  return true;
}

}  // namespace vcl_test

// ---------------------------------------------------------------------------
// Common dialogs

namespace {

// "desc|*.a;*.b|desc2|*.c" as Qt's "desc (*.a *.b);;desc2 (*.c)".
QStringList QtFilters(const String& filter) {
  // Parts are taken in description and pattern pairs, and an odd trailing part is dropped.
  // Example: "Text|*.txt;*.log" becomes "Text (*.txt *.log)".
  QStringList parts = ToQ(filter).split(u'|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    out << parts[i] + QStringLiteral(" (") + patterns + QStringLiteral(")");
  }
  return out;
}

QString WithoutDot(const String& ext) {
  QString e = ToQ(ext);
  while (e.startsWith(u'.')) e.remove(0, 1);
  return e;
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), files_(std::make_unique<TStringList>()) {
  Options << ofHideReadOnly << ofEnableSizing;
}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
  vcl_qt::EnsureApplication();
  // Open and save dialogs are recorded and answered as separate kinds but share one answer queue.
  DialogKind kind = IsSave() ? DialogKind::SaveFile : DialogKind::OpenFile;
  vcl_detail::DialogAnswer answer = vcl_detail::AnswerWithoutShowing(kind, ClassName(), Title, FileName);
  QString chosen;
  QStringList all;
  if (answer.handled) {
    if (!answer.accepted) return false;
    chosen = ToQ(answer.path);
    QString ext = WithoutDot(DefaultExt);
    // The default extension is added only when the answered path has none. For example, with
    // DefaultExt ".txt", "out" becomes "out.txt" and "a.csv" is kept.
    if (!ext.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) chosen += u'.' + ext;
    all << chosen;
  } else {
    // OnShow and OnClose fire only around a real dialog, never for a hook answer.
    if (OnShow) vcl_detail::Guard(this, [&] { OnShow(this); });
    QFileDialog dialog(DialogParent(), ToQ(Title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    FileColumns::Install(dialog);
    dialog.setAcceptMode(IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (IsSave() && !Options.Contains(ofOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!IsSave())
      dialog.setFileMode(Options.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QStringList filters = QtFilters(Filter);
    // The type list shows each filter's description alone, as it is written
    // ("jpg(*.jpg)"), not followed by its patterns once more.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!filters.isEmpty()) {
      dialog.setNameFilters(filters);
      // FilterIndex counts from 1. An index outside the list leaves the dialog's own first filter
      // selected.
      int index = FilterIndex - 1;
      if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
    }
    QString ext = WithoutDot(DefaultExt);
    if (!ext.isEmpty()) dialog.setDefaultSuffix(ext);
    QString initial = ToQ(InitialDir);
    QFileInfo proposed(ToQ(FileName));
    // InitialDir takes precedence; otherwise an absolute FileName supplies the folder, and only
    // its name goes into the name field.
    if (!initial.isEmpty())
      dialog.setDirectory(initial);
    else if (proposed.isAbsolute())
      dialog.setDirectory(proposed.absolutePath());
    if (!FileName.IsEmpty()) dialog.selectFile(proposed.isAbsolute() ? proposed.fileName() : ToQ(FileName));
    const bool ok = vcl_detail::ExecAbove(dialog) == QDialog::Accepted;
    if (OnClose) vcl_detail::Guard(this, [&] { OnClose(this); });
    if (!ok || dialog.selectedFiles().isEmpty()) return false;
    all = dialog.selectedFiles();
    chosen = all.first();
    // indexOf returns -1 for an unknown filter, which would give 0, so the index falls back to 1.
    FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (FilterIndex <= 0) FilterIndex = 1;
  }
  // FileName and Files change only on success, and FileName holds the first chosen file.
  FileName = FromQ(chosen);
  files_->Clear();
  for (const QString& f : all) files_->Add(FromQ(f));
  return true;
}

TColorDialog::TColorDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), customColors_(std::make_unique<TStringList>()) {}
TColorDialog::~TColorDialog() = default;

bool TColorDialog::Execute() {
  vcl_qt::EnsureApplication();
  vcl_detail::DialogAnswer answer =
      vcl_detail::AnswerWithoutShowing(DialogKind::Color, ClassName(), String(), String());
  if (answer.handled) {
    if (!answer.accepted) return false;
    Color = answer.color;
    return true;
  }
  if (OnShow) vcl_detail::Guard(this, [&] { OnShow(this); });
  // The current Color preselects the dialog, and a cancelled dialog leaves Color unchanged.
  QColorDialog dialog(vcl_qt::ToQColor(Color), DialogParent());
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  const bool ok = vcl_detail::ExecAbove(dialog) == QDialog::Accepted;
  if (OnClose) vcl_detail::Guard(this, [&] { OnClose(this); });
  if (!ok) return false;
  Color = vcl_qt::FromQColor(dialog.selectedColor());
  return true;
}

bool SelectDirectory(const String& Caption, const String& Root, String& Directory, TSelectDirExtOpts Options,
                     TWinControl* Parent) {
  vcl_qt::EnsureApplication();
  vcl_detail::DialogAnswer answer =
      vcl_detail::AnswerWithoutShowing(DialogKind::Folder, "SelectDirectory", Caption, Directory);
  if (answer.handled) {
    if (!answer.accepted) return false;
    Directory = answer.path;
    return true;
  }
  QFileDialog dialog(Parent ? Parent->QtWidget() : DialogParent(), ToQ(Caption));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  FileColumns::Install(dialog);
  dialog.setOption(QFileDialog::ShowDirsOnly, !Options.Contains(sdShowFiles));
  dialog.setFileMode(QFileDialog::Directory);
  // An existing Directory takes precedence over Root as the starting folder.
  if (!Directory.IsEmpty())
    dialog.setDirectory(ToQ(Directory));
  else if (!Root.IsEmpty())
    dialog.setDirectory(ToQ(Root));
  const bool ok = vcl_detail::ExecAbove(dialog) == QDialog::Accepted;
  if (!ok || dialog.selectedFiles().isEmpty()) return false;
  QString chosen = dialog.selectedFiles().first();
  // A choice whose cleaned path does not start with the cleaned Root is refused, and Directory is
  // left unchanged.
  if (!Root.IsEmpty() && !QDir::cleanPath(chosen).startsWith(QDir::cleanPath(ToQ(Root)))) return false;
  Directory = FromQ(QDir::cleanPath(chosen));
  return true;
}

int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int) {
  // The first matching button combination wins. For example, mbYes, mbNo and mbCancel give
  // MB_YESNOCANCEL, and mbOK alone stays MB_OK.
  UINT flags = MB_OK;
  if (Buttons.Contains(mbYes) && Buttons.Contains(mbNo))
    flags = Buttons.Contains(mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  else if (Buttons.Contains(mbOK) && Buttons.Contains(mbCancel))
    flags = MB_OKCANCEL;
  else if (Buttons.Contains(mbAbort))
    flags = kAbortRetryIgnore;
  else if (Buttons.Contains(mbRetry))
    flags = kRetryCancel;
  switch (DlgType) {
    case mtWarning: flags |= MB_ICONWARNING; break;
    case mtError: flags |= MB_ICONERROR; break;
    case mtInformation: flags |= MB_ICONINFORMATION; break;
    case mtConfirmation: flags |= MB_ICONQUESTION; break;
    default: break;
  }
  int id = Application->MessageBox(Msg, Application->GetTitle(), static_cast<int>(flags));
  // Each button id maps to its modal result; any other id gives mrNone.
  switch (id) {
    case IDOK: return mrOk;
    case IDCANCEL: return mrCancel;
    case IDABORT: return mrAbort;
    case IDRETRY: return mrRetry;
    case IDIGNORE: return mrIgnore;
    case IDYES: return mrYes;
    case IDNO: return mrNo;
    default: return mrNone;
  }
}

// Shows an OK box under the application's title and discards the answer.
void ShowMessage(const String& Msg) { Application->MessageBox(Msg, Application->GetTitle(), MB_OK); }
