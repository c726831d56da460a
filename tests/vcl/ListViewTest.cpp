// The report-style list view: many rows, check boxes, sub-item images,
// selection events and column clicks.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <rtl/SysUtils.h>
#include <vcl/ComCtrls.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/ImgList.h>
#include <vcl/TestHook.h>

#include "support/TestSupport.h"

namespace {

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->BorderStyle = bsNone;
    form->SetBounds(0, 0, 400, 300);
    list = new TListView(form);
    list->Parent = form;
    list->Align = alClient;
    list->ViewStyle = vsReport;
    list->RowSelect = true;
    list->ReadOnly = true;
    list->Checkboxes = true;
    for (const char16_t* caption : {u"", u"", u"イベント", u"イベント", u"録画日時", u"file_id"}) {
      TListColumn* c = list->Columns->Add();
      c->Caption = caption;
      c->Width = 60;
    }
    form->Show();
  }
  void TearDown() override { delete form; }

  QTreeView* View() const { return static_cast<QTreeView*>(list->QtWidget()); }
  QAbstractItemModel* Model() const { return View()->model(); }

  TListItem* AddRow(int id) {
    TListItem* item = list->Items->Add();
    item->Caption = "";
    item->SubItems->Add("");
    item->SubItems->Add("");
    item->SubItems->Add("");
    item->SubItems->Add(IntToStr(id));
    item->SubItems->Add(IntToStr(id));
    return item;
  }

  TForm* form = nullptr;
  TListView* list = nullptr;
};

TEST_F(ListViewTest, TenThousandRowsAddReadScrollAndClear) {
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) list->Items->BeginUpdate();
    for (int i = 0; i < 10000; ++i) AddRow(i)->Data = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
    if (pass == 1) list->Items->EndUpdate();
    ASSERT_EQ(list->Items->Count, 10000);
    ASSERT_EQ(Model()->rowCount(), 10000);
    EXPECT_EQ(list->Items->Item[9999]->SubItems->Strings(4), String("9999"));
    EXPECT_EQ(Model()->data(Model()->index(5000, 5)).toString(), QString("5000"));
    EXPECT_EQ(list->Items->Item[1234]->Index, 1234);
    EXPECT_EQ(list->Items->Item[1234]->Data, reinterpret_cast<void*>(static_cast<intptr_t>(1235)));

    list->ItemIndex = 9999;
    list->Selected->MakeVisible(false);
    EXPECT_EQ(list->ItemIndex, 9999);
    EXPECT_TRUE(View()->visualRect(Model()->index(9999, 0)).intersects(View()->viewport()->rect()));
    EXPECT_NE(list->TopItem(), list->Items->Item[0]);

    list->Items->Clear();
    EXPECT_EQ(list->Items->Count, 0);
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(list->ItemIndex, -1);
  }
}

TEST_F(ListViewTest, CheckBoxesReportEveryChangeFromCodeAndUser) {
  for (int i = 0; i < 6; ++i) AddRow(i);
  std::vector<int> checked;
  list->OnItemChecked = [&](TObject*, TListItem* item) { checked.push_back(item->Index); };

  list->Items->Item[2]->Checked = true;
  list->Items->Item[2]->Checked = true;  // unchanged: nothing
  EXPECT_EQ(checked, std::vector<int>{2});
  EXPECT_EQ(Model()->data(Model()->index(2, 0), Qt::CheckStateRole).toInt(), Qt::Checked);

  // The user's click on the box (the delegate's change).
  Model()->setData(Model()->index(4, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(list->Items->Item[4]->Checked);
  // Space on the focused row toggles it.
  list->ItemIndex = 1;
  list->Items->Item[1]->Focused = true;
  list->SetFocus();
  QTest::keyClick(View(), Qt::Key_Space);
  EXPECT_TRUE(list->Items->Item[1]->Checked);
  EXPECT_EQ(checked, (std::vector<int>{2, 4, 1}));

  // A handler that checks a range raises the event for each row it changes.
  checked.clear();
  list->OnItemChecked = [&](TObject*, TListItem* item) {
    checked.push_back(item->Index);
    if (item->Index == 5 && item->Checked)
      for (int i = 2; i <= 5; ++i) list->Items->Item[i]->Checked = true;
  };
  list->Items->Item[5]->Checked = true;
  EXPECT_EQ(checked, (std::vector<int>{5, 3}));
}

TEST_F(ListViewTest, SubItemImagesAndHeaderImagesComeFromSmallImages) {
  auto* images = new TImageList(form);
  TBitmap red(16, 16), blue(16, 16);
  red.Canvas->Brush->Color = clRed;
  red.Canvas->FillRect(Rect(0, 0, 16, 16));
  blue.Canvas->Brush->Color = clBlue;
  blue.Canvas->FillRect(Rect(0, 0, 16, 16));
  EXPECT_EQ(images->Add(&red, nullptr), 0);
  EXPECT_EQ(images->Add(&blue, nullptr), 1);
  list->SmallImages = images;
  TListItem* item = AddRow(0);
  item->SubItemImages[0] = 1;
  item->SubItemImages[1] = 0;
  item->ImageIndex = -1;
  list->Columns->Items[2]->ImageIndex = 0;

  auto colour = [&](int column) {
    QIcon icon = Model()->data(Model()->index(0, column), Qt::DecorationRole).value<QIcon>();
    return icon.isNull() ? QColor() : icon.pixmap(16, 16).toImage().pixelColor(8, 8);
  };
  EXPECT_FALSE(colour(0).isValid());
  EXPECT_EQ(colour(1), QColor(Qt::blue));
  EXPECT_EQ(colour(2), QColor(Qt::red));
  EXPECT_FALSE(colour(3).isValid());
  EXPECT_EQ(item->SubItemImages[0], 1);

  item->SubItemImages[0] = -1;
  EXPECT_FALSE(colour(1).isValid());
  QIcon header = Model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
  EXPECT_FALSE(header.isNull());
  EXPECT_EQ(Model()->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf16(u"録画日時"));
}

TEST_F(ListViewTest, SelectionEventsRunFromCodeAndUserLeavingRowFirst) {
  for (int i = 0; i < 5; ++i) AddRow(i);
  std::vector<std::string> log;
  list->OnSelectItem = [&](TObject*, TListItem* item, bool selected) {
    log.push_back((selected ? "+" : "-") + std::to_string(item->Index));
  };
  list->ItemIndex = 1;
  list->Selected = list->Items->Item[3];
  list->Items->Item[0]->Selected = true;
  EXPECT_EQ(log, (std::vector<std::string>{"+1", "-1", "+3", "-3", "+0"}));
  EXPECT_EQ(list->SelCount, 1);

  log.clear();
  QRect r = View()->visualRect(Model()->index(2, 4));
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(log, (std::vector<std::string>{"-0", "+2"}));
  EXPECT_EQ(list->ItemIndex, 2);

  // Removing rows runs no selection event.
  log.clear();
  list->Items->Delete(2);
  list->Items->Clear();
  EXPECT_TRUE(log.empty());
}

TEST_F(ListViewTest, ClicksOnListAndHeaderRunTheirEvents) {
  AddRow(0);
  int clicks = 0;
  std::vector<int> columns;
  list->OnClick = [&](TObject*) { ++clicks; };
  list->OnColumnClick = [&](TObject*, TListColumn* column) { columns.push_back(column->Index); };
  QRect r = View()->visualRect(Model()->index(0, 4));
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(clicks, 1);
  QHeaderView* header = View()->header();
  int x = header->sectionViewportPosition(3) + header->sectionSize(3) / 2;
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  EXPECT_EQ(columns, std::vector<int>{3});
  EXPECT_EQ(clicks, 1);

  // A press on the empty part leaves no row selected.
  list->ItemIndex = 0;
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, QPoint(5, View()->viewport()->height() - 5));
  EXPECT_EQ(list->ItemIndex, -1);
}

// A list drawn white on black, as the recording list is: the header's captions
// stand out from its face, a caption sits beside its picture (cut at a narrow
// column's edge, never over the picture), and every row shows its check box.
TEST_F(ListViewTest, OnABlackListHeadersCaptionsAndCheckBoxesStandOut) {
  list->Color = clBlack;
  list->Font->Color = clWhite;
  auto* images = new TImageList(form);
  TBitmap red(16, 16);
  red.Canvas->Brush->Color = clRed;
  red.Canvas->FillRect(Rect(0, 0, 16, 16));
  images->Add(&red, nullptr);
  list->SmallImages = images;
  list->Columns->Items[2]->Width = 18;
  list->Columns->Items[2]->Alignment = taCenter;
  list->Columns->Items[2]->ImageIndex = 0;
  list->Columns->Items[3]->Width = 120;
  list->Columns->Items[3]->Alignment = taCenter;
  list->Columns->Items[3]->ImageIndex = 0;
  list->Columns->Items[4]->Width = 120;
  AddRow(0)->Checked = true;
  AddRow(1);
  list->ItemIndex = -1;

  QHeaderView* header = View()->header();
  const QImage top = header->grab().toImage();
  auto luminance = [](QColor c) { return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000; };
  // The caption's strokes against the face (taken at the section's lower
  // left), inside the section's border lines.
  auto contrast = [&](int section) {
    const int left = header->sectionViewportPosition(section);
    const int face = luminance(top.pixelColor(left + 2, top.height() - 3));
    int most = 0;
    for (int y = 3; y < top.height() - 3; ++y)
      for (int x = left + 2; x < left + header->sectionSize(section) - 2; ++x)
        most = std::max(most, std::abs(luminance(top.pixelColor(x, y)) - face));
    return most;
  };
  EXPECT_GE(contrast(4), 120);
  // The pictures stay whole; the wide column's caption lies to the right of its picture.
  auto redRect = [&](int section) {
    QRect found;
    const int left = header->sectionViewportPosition(section);
    for (int y = 0; y < top.height(); ++y)
      for (int x = left; x < left + header->sectionSize(section); ++x)
        if (top.pixelColor(x, y) == QColor(Qt::red)) found |= QRect(x, y, 1, 1);
    return found;
  };
  EXPECT_EQ(redRect(2).size(), QSize(16, 16));
  const QRect picture = redRect(3);
  ASSERT_EQ(picture.size(), QSize(16, 16));
  int strokesRight = 0, strokesLeft = 0;
  const int face = luminance(top.pixelColor(header->sectionViewportPosition(3) + 2, top.height() - 3));
  for (int y = 0; y < top.height(); ++y)
    for (int x = header->sectionViewportPosition(3) + 2; x < header->sectionViewportPosition(4) - 2; ++x) {
      if (picture.contains(x, y) || std::abs(luminance(top.pixelColor(x, y)) - face) < 100) continue;
      (x > picture.right() ? strokesRight : strokesLeft)++;
    }
  EXPECT_GT(strokesRight, 20);
  EXPECT_EQ(strokesLeft, 0);

  // Check boxes: a light box on every row, the ticked one unlike the other.
  const QImage rows = View()->viewport()->grab().toImage();
  auto cell = [&](int row) { return rows.copy(View()->visualRect(Model()->index(row, 0))); };
  auto light = [&](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += luminance(image.pixelColor(x, y)) > 200;
    return n;
  };
  EXPECT_GT(light(cell(1)), 60);
  EXPECT_GT(light(cell(0)), 30);
  EXPECT_GT(light(cell(1)) - light(cell(0)), 10);
}

TEST_F(ListViewTest, ColumnWidthsIncludingHiddenColumns) {
  list->Columns->Items[5]->Width = 0;
  list->Columns->Items[4]->Width = 123;
  EXPECT_EQ(list->Columns->Items[5]->Width, 0);
  EXPECT_EQ(list->Columns->Items[4]->Width, 123);
  EXPECT_EQ(View()->header()->sectionSize(4), 123);
}

// Counts the timer events an object takes no sooner than a delay after this
// is made (less the 5% by which a coarse timer may come early).
class LateTimerEvents : public QObject {
 public:
  LateTimerEvents(QObject* target, int delayMs) : target_(target), delayMs_(delayMs * 9 / 10) {
    since_.start();
    target->installEventFilter(this);
  }
  ~LateTimerEvents() override { target_->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Timer && since_.elapsed() >= delayMs_) ++count;
    return false;
  }
  int count = 0;

 private:
  QObject* target_;
  int delayMs_;
  QElapsedTimer since_;
};

// A list that disables itself while it handles a new selection (as the
// recording list does while it opens the row's recording) keeps the keyboard:
// after a click, each arrow key moves the selection one row, whether the keys
// come once the handler has run or while it runs.
TEST_F(ListViewTest, AListDisabledWhileItHandlesItsSelectionKeepsTheKeyboard) {
  for (int i = 0; i < 12; ++i) AddRow(i);
  std::vector<int> selected;
  std::function<void()> whileDisabled;
  list->OnSelectItem = [&](TObject*, TListItem* item, bool on) {
    if (!on) return;
    selected.push_back(item->Index);
    list->Enabled = false;
    if (whileDisabled) std::exchange(whileDisabled, nullptr)();
    list->Enabled = true;
  };
  // Keys as typed: through the window to whatever has its focus.
  QWindow* window = form->QtWidget()->windowHandle();
  ASSERT_TRUE(window);
  auto press = [&](Qt::Key key, int times) {
    for (int i = 0; i < times; ++i) QTest::keyClick(window, key);
  };
  struct Case {
    const char* name;
    int clicked;
    bool whileTheHandlerRuns;
  };
  const Case cases[] = {
      {"keys after the click's handler", 1, false},
      {"keys typed while the click's handler runs", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list->ClearSelection();
    selected.clear();
    if (c.whileTheHandlerRuns) whileDisabled = [&] { press(Qt::Key_Down, 2); };
    const QRect cell = View()->visualRect(Model()->index(c.clicked, 4));
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(list->ItemIndex, c.clicked);
    EXPECT_TRUE(list->Focused());
    if (!c.whileTheHandlerRuns) press(Qt::Key_Down, 2);
    EXPECT_TRUE(vcl_test::ProcessUntil([&] { return list->ItemIndex == c.clicked + 2; }, testsupport::kEventBoundMs));
    EXPECT_FALSE(vcl_test::ProcessUntil([&] { return selected.size() > 3; }, testsupport::kQuietMs))
        << "a key came late";
    EXPECT_EQ(selected, (std::vector<int>{c.clicked, c.clicked + 1, c.clicked + 2}));
    EXPECT_TRUE(list->Enabled);
    EXPECT_TRUE(list->Focused());
  }
}

// A row clicked or reached by a key comes into view up and down only: the list
// keeps its sideways place, so a list at its left edge keeps its check boxes
// in view, whatever column the click was on.
TEST_F(ListViewTest, ASelectedRowScrollsIntoViewUpAndDownOnly) {
  for (int column = 2; column < 6; ++column) list->Columns->Items[column]->Width = 150;
  for (int i = 0; i < 60; ++i) AddRow(i);
  QHeaderView* header = View()->header();
  QScrollBar* sideways = View()->horizontalScrollBar();
  QScrollBar* upDown = View()->verticalScrollBar();
  const int viewWidth = View()->viewport()->width();
  ASSERT_GT(header->length(), viewWidth + 150) << "the columns overflow the list";

  // A click, and the view's scroll to the clicked cell that it runs once a
  // double click can no longer come (waited for: the first timer event the
  // view takes that late).
  auto clickCell = [&](int row, int x) {
    const QRect r = View()->visualRect(Model()->index(row, 0));
    LateTimerEvents late(View(), QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, QPoint(x, r.center().y()));
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return late.count > 0; }, testsupport::kEventBoundMs))
        << "the view's delayed scroll ran";
  };
  // A point on the last column whose left edge is in view (cut at the right).
  auto lastVisibleColumnX = [&] {
    int last = 0;
    for (int c = 0; c < header->count(); ++c)
      if (header->sectionViewportPosition(c) < viewWidth) last = c;
    return (header->sectionViewportPosition(last) + viewWidth) / 2;
  };
  auto press = [&](Qt::Key key, int times) {
    list->SetFocus();
    for (int i = 0; i < times; ++i) QTest::keyClick(View(), key);
  };
  struct Case {
    const char* name;
    int sidewaysAt;
    bool scrollsDown;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"a click on the last visible column", 0, false, [&] { clickCell(3, lastVisibleColumnX()); }},
      {"arrow down past the bottom after such a click", 0, true,
       [&] {
         clickCell(0, lastVisibleColumnX());
         press(Qt::Key_Down, 40);
       }},
      {"a click on a column cut at the left, the list scrolled sideways", 100, false, [&] { clickCell(2, 3); }},
      {"arrow up from such a click", 100, false,
       [&] {
         clickCell(5, 3);
         press(Qt::Key_Up, 2);
       }},
      {"MakeVisible of a row far below, the list scrolled sideways", 100, true,
       [&] {
         list->ItemIndex = 50;
         list->Selected->MakeVisible(false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list->ClearSelection();
    upDown->setValue(0);
    sideways->setValue(c.sidewaysAt);
    ASSERT_EQ(sideways->value(), c.sidewaysAt);
    c.act();
    ASSERT_GE(list->ItemIndex, 0) << "a row is selected";
    EXPECT_EQ(sideways->value(), c.sidewaysAt);
    const QRect checkBox = View()->visualRect(Model()->index(list->ItemIndex, 0));
    EXPECT_GE(checkBox.top(), 0) << "the selected row is in view";
    EXPECT_LE(checkBox.bottom(), View()->viewport()->height());
    if (c.sidewaysAt == 0) {
      EXPECT_GE(checkBox.left(), 0) << "the check box column is in view";
    }
    EXPECT_EQ(upDown->value() > 0, c.scrollsDown) << "the list scrolls down only to a row below the view";
  }
}

}  // namespace
