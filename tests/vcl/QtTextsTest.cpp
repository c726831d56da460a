// Qt's own texts in the program's language: the file dialogs and the date
// picker's calendar speak Japanese, and the file list's columns show their
// texts whole. CORVALEN_SCREENSHOT_DIR keeps pictures of them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <rtl/DateTime.h>
#include <vcl/ComCtrls.h>
#include <vcl/Dialogs.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "support/TestSupport.h"

namespace {

// Where pictures go when they are kept.
std::string Keep(const std::string& name) {
  // Returns an empty path when CORVALEN_SCREENSHOT_DIR is unset, and every caller takes that as
  // "save no picture"; otherwise the folder is created first, so the name can be saved into at
  // once.
  const char* dir = std::getenv("CORVALEN_SCREENSHOT_DIR");
  if (!dir) return std::string();
  std::filesystem::create_directories(dir);
  return std::string(dir) + "/" + name;
}

// The width a column's cells want (the view's own measure).
struct ColumnWidths : QTreeView {
  using QTreeView::sizeHintForColumn;
};
// Naming the inherited protected sizeHintForColumn through the derived ColumnWidths is allowed,
// and the resulting member pointer still belongs to QTreeView, so it can be called on any tree,
// here a file dialog's view.
int WantedWidth(const QTreeView* tree, int column) { return (tree->*&ColumnWidths::sizeHintForColumn)(column); }

// True for any code unit from U+3040 to U+9FFF, a range covering hiragana, katakana and the common
// CJK ideographs: "開く" passes, "Open" or "ASF(*.asf)" does not.
bool HasJapanese(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x3040 && c.unicode() <= 0x9fff) return true;
  return false;
}

// Runs the dialog; look works the file dialog once it shows, then it is
// cancelled.
void WhileShown(const std::function<bool()>& run, const std::function<void(QFileDialog*)>& look) {
  // The timer keeps firing until run returns, so looked makes look run once and lets the caller
  // check that the dialog came up at all.
  bool looked = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!shown || !shown->isVisible() || looked) return;
    looked = true;
    // Lets the freshly shown dialog lay itself out before look reads or grabs it.
    QApplication::processEvents();
    look(shown);
    // Cancelling makes Execute return false, which the check below expects.
    shown->reject();
  });
  timer.start(20);
  EXPECT_FALSE(run());
  EXPECT_TRUE(looked);
}
void WhileShown(TOpenDialog& dialog, const std::function<void(QFileDialog*)>& look) {
  WhileShown([&] { return dialog.Execute(); }, look);
}

// The English words of a text: runs of two or more Latin letters that are
// neither an abbreviation in capitals (ASF, JPEG) nor one of the extensions a
// filter names.
std::vector<std::string> EnglishWords(const QString& text, const std::vector<std::string>& extensions = {}) {
  std::vector<std::string> words;
  std::string run;
  // Ends the current run of letters: "ASF(*.asf)" with extensions {"asf"} gives "ASF" (all
  // capitals, dropped) and "asf" (an extension, dropped), so no words; "Save as" gives "Save" and
  // "as"; single letters are never words.
  auto end = [&] {
    const bool capitals = std::all_of(run.begin(), run.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (run.size() >= 2 && !capitals && std::find(extensions.begin(), extensions.end(), run) == extensions.end())
      words.push_back(run);
    run.clear();
  };
  for (QChar c : text) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
      run += static_cast<char>(c.unicode());
    else
      end();
  }
  // A run reaching the end of the text is ended here too.
  end();
  return words;
}

// Every row's text in the type column of the dialog's detailed list, once the
// folder's rows have come.
std::vector<QString> TypeTexts(QFileDialog* shown, int rows) {
  auto* tree = shown->findChild<QTreeView*>("treeView");
  EXPECT_TRUE(tree);
  if (!tree) return {};
  QAbstractItemModel* model = tree->model();
  const QModelIndex root = tree->rootIndex();
  // The dialog's model fills its rows in the background; reading before the count is reached would
  // see a partial list.
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return model->rowCount(root) == rows; }, testsupport::kEventBoundMs));
  QApplication::processEvents();
  std::vector<QString> texts;
  for (int row = 0; row < model->rowCount(root); ++row)
    texts.push_back(model->index(row, 0, root).data().toString() + u'=' + model->index(row, 2, root).data().toString());
  return texts;
}

class QtTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs that overlap from sharing one folder.
    folder = std::filesystem::temp_directory_path() / ("qttexts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // 163 bytes against 163 KiB below, so the size column must show both a byte count and a larger
    // unit.
    std::ofstream(folder / "20260506_075800.asf") << std::string(163, 'x');
    std::ofstream(folder / "20260507_172000.asf") << std::string(163 * 1024, 'x');
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

TEST_F(QtTexts, FileDialogsSpeakJapaneseAndShowTheirColumnsWhole) {
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    TSaveDialog saveDialog(nullptr);
    TOpenDialog openDialog(nullptr);
    // Both dialogs are built on each pass and only the chosen one runs; the save dialog is used
    // through the open dialog's type.
    TOpenDialog& dialog = save ? saveDialog : openDialog;
    dialog.Filter = u"ASF(*.asf)|*.asf";
    dialog.InitialDir = String(folder.string());
    WhileShown(dialog, [&](QFileDialog* shown) {
      // A fixed size, so the column-width checks and the pictures do not depend on the dialog's
      // default size.
      shown->resize(640, 400);
      QApplication::processEvents();
      const std::string picture = Keep(save ? "file-dialog-save.png" : "file-dialog-open.png");
      if (!picture.empty()) shown->grab().save(QString::fromStdString(picture));
      EXPECT_TRUE(HasJapanese(shown->windowTitle())) << shown->windowTitle().toStdString();
      for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        auto* label = shown->findChild<QLabel*>(name);
        ASSERT_TRUE(label) << name;
        EXPECT_TRUE(HasJapanese(label->text())) << label->text().toStdString();
      }
      auto* buttons = shown->findChild<QDialogButtonBox*>("buttonBox");
      ASSERT_TRUE(buttons);
      for (QAbstractButton* b : buttons->buttons()) EXPECT_TRUE(HasJapanese(b->text())) << b->text().toStdString();

      // The detailed list: Japanese headers, and every row's texts whole.
      auto* tree = shown->findChild<QTreeView*>("treeView");
      ASSERT_TRUE(tree);
      QAbstractItemModel* model = tree->model();
      const QModelIndex root = tree->rootIndex();
      // The two recordings made in SetUp.
      ASSERT_TRUE(vcl_test::ProcessUntil([&] { return model->rowCount(root) == 2; }, testsupport::kEventBoundMs));
      QApplication::processEvents();
      for (int column = 0; column < tree->header()->count(); ++column) {
        if (tree->header()->isSectionHidden(column)) continue;
        EXPECT_TRUE(HasJapanese(model->headerData(column, Qt::Horizontal).toString())) << column;
        // A column at least as wide as its cells want shows every row's text without cutting it.
        EXPECT_LE(WantedWidth(tree, column), tree->header()->sectionSize(column)) << column;
      }
      // "163 bytes" in the program's language.
      const QModelIndex small = model->index(0, 0, root).data().toString().startsWith(QStringLiteral("20260506"))
                                    ? model->index(0, 1, root)
                                    : model->index(1, 1, root);
      EXPECT_TRUE(HasJapanese(small.data().toString())) << small.data().toString().toStdString();
    });
  }
}

// The type column names folders, pictures, recordings and what no program
// claims in Japanese, and the type list shows each filter's description as the
// program writes it, once: in the file dialogs and in the folder chooser.
TEST_F(QtTexts, TypesAndFiltersHaveNoEnglishWord) {
  std::filesystem::create_directories(folder / "DATA");
  std::ofstream(folder / "still.jpg") << "x";
  std::ofstream(folder / "report.dat") << "x";
  // Bytes of value 1 under an unknown extension give a file that no program claims.
  std::ofstream(folder / "notes.zzq") << std::string(64, '\x01');
  const int rows = 6;  // DATA, two recordings, still, report, notes
  struct Case {
    const char* name;
    const char16_t* filter;
    std::vector<std::string> shown;  // what the type list shows
    std::vector<std::string> extensions;
  } cases[] = {
      {"still", u"jpg(*.jpg)|*.jpg", {"jpg(*.jpg)"}, {"jpg"}},
      {"report", u"*.dat|*.dat", {"*.dat"}, {"dat"}},
      {"two", u"ASF(*.asf)|*.asf|jpg(*.jpg)|*.jpg", {"ASF(*.asf)", "jpg(*.jpg)"}, {"asf", "jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSaveDialog dialog(nullptr);
    dialog.Filter = c.filter;
    dialog.InitialDir = String(folder.string());
    WhileShown(dialog, [&](QFileDialog* shown) {
      auto* types = shown->findChild<QComboBox*>("fileTypeCombo");
      ASSERT_TRUE(types);
      std::vector<std::string> items;
      for (int i = 0; i < types->count(); ++i) {
        items.push_back(types->itemText(i).toStdString());
        EXPECT_EQ(EnglishWords(types->itemText(i), c.extensions), std::vector<std::string>())
            << types->itemText(i).toStdString();
      }
      EXPECT_EQ(items, c.shown);
      // Lists every entry whatever filter is chosen, so all six rows show up in TypeTexts.
      shown->setNameFilter(QStringLiteral("* (*)"));  // every entry in the list
      const std::vector<QString> texts = TypeTexts(shown, rows);
      EXPECT_EQ(texts.size(), static_cast<size_t>(rows));
      for (const QString& text : texts)
        EXPECT_EQ(EnglishWords(text.section(u'=', 1)), std::vector<std::string>()) << text.toStdString();
    });
  }

  // Opens the chooser on the test folder, whose one directory, DATA, is the single row expected
  // below.
  String chosen = String(folder.string());
  WhileShown([&] { return SelectDirectory(u"再生するフォルダを選択", u"", chosen); },
             [&](QFileDialog* shown) {
               const std::string picture = Keep("folder-dialog.png");
               if (!picture.empty()) {
                 shown->resize(640, 400);
                 QApplication::processEvents();
               }
               const std::vector<QString> texts = TypeTexts(shown, 1);
               // Grabbed after TypeTexts, so the picture shows the filled list.
               if (!picture.empty()) shown->grab().save(QString::fromStdString(picture));
               ASSERT_EQ(texts.size(), 1u);
               EXPECT_TRUE(HasJapanese(texts[0].section(u'=', 1))) << texts[0].toStdString();
               EXPECT_EQ(EnglishWords(texts[0].section(u'=', 1)), std::vector<std::string>());
             });
}

TEST(QtTextsPicker, TheCalendarOfADatePickerSpeaksJapanese) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 260);
  auto* picker = new TDateTimePicker(&form);
  picker->Parent = &form;
  picker->SetBounds(10, 10, 140, 24);
  picker->Format = "yyyy/MM/dd";
  picker->DateTime = EncodeDate(2026, 12, 15);
  form.Show();
  auto* edit = static_cast<QDateTimeEdit*>(picker->QtWidget());
  // Without the calendar popup the arrow would not open a calendar.
  ASSERT_TRUE(edit->calendarPopup());

  // The drop-down arrow opens the calendar.
  QStyleOptionComboBox option;
  option.initFrom(edit);
  option.editable = true;
  option.subControls = QStyle::SC_All;
  // The arrow's place is worked out as the style draws it, treating the editor as an editable
  // combo box, so the click lands on it whatever the style.
  const QRect arrow = edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edit);
  QTest::mouseClick(edit, Qt::LeftButton, {}, arrow.center());
  QCalendarWidget* calendar = edit->calendarWidget();
  ASSERT_TRUE(calendar);
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return calendar->isVisible(); }, testsupport::kEventBoundMs));
  const std::string picture = Keep("date-picker-calendar.png");
  if (!picture.empty()) {
    // The closed picker is kept as well, but only when the calendar picture is kept.
    form.QtWidget()->grab().save(QString::fromStdString(Keep("date-picker.png")));
    calendar->window()->grab().save(QString::fromStdString(picture));
  }
  auto* month = calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
  ASSERT_TRUE(month);
  // The month button of December 2026, the date set above.
  EXPECT_EQ(month->text(), QString::fromUtf16(u"12月"));
  // Day 1 is Monday in QLocale's numbering; its short Japanese name is one character.
  EXPECT_EQ(calendar->locale().dayName(1, QLocale::ShortFormat), QString::fromUtf16(u"月"));
  EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Sunday);
  // The calendar is a popup window of its own and would outlive the form otherwise.
  calendar->window()->hide();
}

}  // namespace
