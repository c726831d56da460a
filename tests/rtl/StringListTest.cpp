/*
 * Tests the list containers: TStringList's comma, delimited and line text, name=value lookup,
 * sorting, duplicates, change events, owned objects and file loading and saving, and TList's
 * pointer operations, stable sorting and index errors. Most tests are tables of cases, each run on
 * a fresh list with SCOPED_TRACE naming the case that fails. Items and Fill move between a list
 * and a vector of UTF-8 strings so expectations read as plain literals. File tests write into a
 * temporary directory and compare raw bytes, so encoding, byte-order marks and CRLF endings are
 * checked exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <rtl/Classes.h>

#include "RtlTestUtil.h"
#include "support/TestSupport.h"

namespace {

using rtltest::Items;
using rtltest::MessageOf;
using rtltest::U;
using rtltest::Utf8;

// Clears first, so a list can be refilled; each UTF-8 string is converted and appended with Add.
// Called before SetSorted, so Add keeps the given order.
void Fill(TStrings& list, const std::vector<std::string>& items) {
  list.Clear();
  for (const auto& s : items) list.Add(UnicodeString::FromUtf8(s));
}

using V = std::vector<std::string>;

}  // namespace

// Splitting comma text with the default settings: the rules the telemetry and
// diagnosis readers rely on.
TEST(StringList, CommaTextSplitting) {
  // One splitting case: the input text and the items it must give. An embedded NUL ends the text,
  // so "a,b\0c,d" gives only a and b. A trailing comma gives a final empty item, but trailing
  // whitespace after it does not. An unclosed quote takes the rest of the text. A quote that does
  // not start an item is kept as a literal character.
  struct Case {
    std::u16string text;
    V items;
  } cases[] = {
      {u"", {}},
      {u"a,b,c", {"a", "b", "c"}},
      {u"a,,b", {"a", "", "b"}},
      {u"a, b", {"a", "b"}},
      {u"a ,b", {"a", "b"}},
      {u"a b", {"a", "b"}},
      {u"a\tb\r\nc", {"a", "b", "c"}},
      {u"  a", {"a"}},
      {u"a,", {"a", ""}},
      {u"a,\r\n", {"a"}},
      {u"a, ", {"a"}},
      {u",", {"", ""}},
      {u" , ", {""}},
      {u"\"a,b\",c", {"a,b", "c"}},
      {u"\"a b\"", {"a b"}},
      {u"\"a\"\"b\"", {"a\"b"}},
      {u"\"\"", {""}},
      {u"\"\",\"\"", {"", ""}},
      {u"\"abc", {"abc"}},
      {u"\"a\"b", {"a", "b"}},
      {u"\"a\" ,b", {"a", "b"}},
      {u"x\"y\",z", {"x\"y\"", "z"}},
      {std::u16string(u"a,b\0c,d", 7), {"a", "b"}},
      {std::u16string(u"$GPRMC,123519,A,,N\r\n\0\0\0", 22), {"$GPRMC", "123519", "A", "", "N"}},
      {u"$ID1,AB 12,x", {"$ID1", "AB", "12", "x"}},
      {u"日本,語", {Utf8(u"日本"), Utf8(u"語")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UnicodeString(c.text).Utf8());
    TStringList list;
    // A fresh list per case, so items from an earlier case cannot leak into the result.
    list.SetCommaText(UnicodeString(c.text));
    EXPECT_EQ(Items(list), c.items);
  }
}

TEST(StringList, CommaTextJoining) {
  // One joining case: items and the exact CommaText they give. A lone empty item is written as two
  // quotes so it reads back as one item, while two empty items need only the comma. Items holding
  // a space, comma, quote or tab are quoted, with inner quotes doubled; "x=y" needs no quotes.
  struct Case {
    V items;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"a", ""}, "a,"},
      {{"", "a"}, ",a"},
      {{"a", "b"}, "a,b"},
      {{"a b"}, "\"a b\""},
      {{"a,b", "c"}, "\"a,b\",c"},
      {{"a\"b"}, "\"a\"\"b\""},
      {{"tab\there"}, "\"tab\there\""},
      {{Utf8(u"日本"), "x=y"}, Utf8(u"日本,x=y")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList list;
    Fill(list, c.items);
    EXPECT_EQ(list.CommaText().Utf8(), c.text);
    // And back.
    TStringList again;
    // Parsing the joined text must give back the same items, so joining and splitting stay inverse
    // for every case.
    again.SetCommaText(list.CommaText());
    EXPECT_EQ(Items(again), c.items);
  }
}

TEST(StringList, DelimitedTextSettings) {
  TStringList list;
  list.SetDelimiter(u';');
  list.SetQuoteChar(u'\'');
  // With a strict delimiter only ';' splits, so the spaces in " a b" stay inside the item and the
  // trailing ';' gives a final empty item.
  list.SetStrictDelimiter(true);
  list.SetDelimitedText(U(" a b;c;;'d;e';"));
  EXPECT_EQ(Items(list), (V{" a b", "c", "", "d;e", ""}));
  EXPECT_EQ(list.DelimitedText().Utf8(), " a b;c;;'d;e';");
  Fill(list, {"it's", "x y", ""});
  // "it's" is quoted because it holds the quote character, which is doubled; "x y" stays bare
  // because spaces do not split under a strict delimiter.
  EXPECT_EQ(list.DelimitedText().Utf8(), "'it''s';x y;");
  // CommaText ignores the list's own settings.
  EXPECT_EQ(list.CommaText().Utf8(), "it's,\"x y\",");

  // Without a strict delimiter whitespace splits again, so "a b;c" gives three items.
  list.SetStrictDelimiter(false);
  list.SetDelimitedText(U("a b;c"));
  EXPECT_EQ(Items(list), (V{"a", "b", "c"}));
  EXPECT_EQ(list.DelimitedText().Utf8(), "a;b;c");
}

TEST(StringList, TextLines) {
  // CRLF, LF and a lone CR each end a line. A final line break adds no empty item, so "a\r\n" is
  // one item, while "\r\n" alone is one empty item.
  struct Case {
    const char* text;
    V items;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\r\n", {""}},
      {"a\r\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList list;
    list.SetText(U(c.text));
    EXPECT_EQ(Items(list), c.items);
  }
  TStringList list;
  Fill(list, {"a", "", "b"});
  // Text ends every item with CRLF, the last one included, and an empty item becomes a bare CRLF.
  EXPECT_EQ(list.Text().Utf8(), "a\r\n\r\nb\r\n");
}

TEST(StringList, NamesAndValues) {
  TStringList list;
  // Name lookup ignores case. The value is everything after the first '=', so "KEY2=x=y" has the
  // value "x=y". "noeq" has an empty name and value, and "=empty" has an empty name.
  Fill(list, {"key=v", "KEY2=x=y", "noeq", "=empty"});
  EXPECT_EQ(list.Values("Key").Utf8(), "v");
  EXPECT_EQ(list.Values("key2").Utf8(), "x=y");
  EXPECT_EQ(list.Values("missing").Utf8(), "");
  EXPECT_EQ(list.Names(1).Utf8(), "KEY2");
  EXPECT_EQ(list.Names(2).Utf8(), "");
  EXPECT_EQ(list.ValueFromIndex(1).Utf8(), "x=y");
  EXPECT_EQ(list.ValueFromIndex(2).Utf8(), "");
  EXPECT_EQ(list.IndexOfName("KEY"), 0);
  // Only "=empty" matches the empty name; "noeq" at index 2 has no separator and is not matched.
  EXPECT_EQ(list.IndexOfName(""), 3);
  // A missing name is appended as a new item; an existing one has its value replaced in place.
  list.SetValues("new", "1");
  list.SetValues("key", "w");
  EXPECT_EQ(Items(list), (V{"key=w", "KEY2=x=y", "noeq", "=empty", "new=1"}));
  // Setting an empty value removes the item, so the name is no longer found.
  list.SetValues("KEY2", "");
  EXPECT_EQ(list.IndexOfName("key2"), -1);
  // After this only ':' separates names, so "a:b" gives the value b for the name A.
  list.SetNameValueSeparator(u':');
  list.Add("a:b");
  EXPECT_EQ(list.Values("A").Utf8(), "b");

  // Values on a sorted list keep it sorted instead of failing.
  TStringList sorted;
  sorted.SetSorted(true);
  sorted.SetValues("b", "2");
  sorted.SetValues("a", "1");
  sorted.SetValues("b", "3");
  EXPECT_EQ(Items(sorted), (V{"a=1", "b=3"}));
}

TEST(StringList, SortedListsAndDuplicates) {
  TStringList list;
  Fill(list, {"b", "a", "C"});
  // Sorting starts from b, a, C and ignores case, giving a, b, C.
  EXPECT_EQ(list.IndexOf("c"), 2);  // not case-sensitive by default
  list.SetSorted(true);
  EXPECT_EQ(Items(list), (V{"a", "b", "C"}));
  int at = -1;
  EXPECT_TRUE(list.Find("B", at));
  EXPECT_EQ(at, 1);
  // On a miss Find returns false and sets the index where the string would be inserted: "bb" goes
  // between b and C, so 2.
  EXPECT_FALSE(list.Find("bb", at));
  EXPECT_EQ(at, 2);
  EXPECT_EQ(list.Add("B"), 1);  // dupIgnore: the existing one
  EXPECT_EQ(list.Count(), 3);
  // "aa" sorts between a and b, so Add returns its new position 1.
  EXPECT_EQ(list.Add("aa"), 1);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, "z"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.SetStrings(0, "z"); }), "Operation not allowed on sorted list");
  list.SetDuplicates(dupError);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add("A"); }), "String list does not allow duplicates");
  list.SetDuplicates(dupAccept);
  list.Add("A");
  // With dupAccept an equal string goes before its first equal, so "A" lands ahead of "a".
  EXPECT_EQ(Items(list), (V{"A", "a", "aa", "b", "C"}));  // before its first equal
  list.SetCaseSensitive(true);
  // Turning on case sensitivity re-sorts the list with upper case ahead of lower case, and
  // IndexOf("c") then no longer finds C.
  EXPECT_EQ(Items(list), (V{"A", "C", "a", "aa", "b"}));
  EXPECT_EQ(list.IndexOf("c"), -1);

  TStringList unsorted;
  Fill(unsorted, {"x10", "x9", "x1"});
  unsorted.CustomSort([](TStringList* l, int a, int b) {
    // The compare gets the list and two indices. SubString(2, 9) drops the leading x (positions
    // are 1-based), so x10, x9, x1 compare as 10, 9, 1.
    return StrToInt(l->Strings(a).SubString(2, 9)) - StrToInt(l->Strings(b).SubString(2, 9));
  });
  EXPECT_EQ(Items(unsorted), (V{"x1", "x9", "x10"}));
  int calls = 0;
  unsorted.CustomSort([&calls](TStringList* l, int a, int b) {
    ++calls;
    // Arguments reversed give descending ordinal order: "x9" is above "x10" because '9' > '1', and
    // "x10" is above its prefix "x1".
    return CompareStr(l->Strings(b), l->Strings(a));
  });
  EXPECT_GT(calls, 0);
  EXPECT_EQ(Items(unsorted), (V{"x9", "x10", "x1"}));
}

TEST(StringList, IndexErrorsChangeEventsAndOwnedObjects) {
  TStringList list;
  Fill(list, {"a", "b"});
  // Each out-of-range index throws EListError, and the message holds the bad index.
  EXPECT_EQ(MessageOf<EListError>([&] { list.Strings(2); }), "List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EListError>([&] { list.Delete(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(MessageOf<EListError>([&] { list.Insert(3, "x"); }), "List index out of bounds (3)");
  EXPECT_EQ(MessageOf<EListError>([&] { list.Objects(5); }), "List index out of bounds (5)");

  int changes = 0, changing = 0;
  list.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changes;
  };
  list.OnChanging = [&](TObject*) { ++changing; };
  list.Add("c");
  EXPECT_EQ(changes, 1);
  // Between BeginUpdate and EndUpdate the three changes raise OnChanging and OnChange once each,
  // which is why both counters end at 2.
  list.BeginUpdate();
  list.Add("d");
  list.Delete(0);
  list.SetCommaText("x,y");
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(changing, 2);

  struct Counted : TObject {
    explicit Counted(int* n) : n_(n) {}
    ~Counted() override { ++*n_; }
    int* n_;
  };
  int deleted = 0;
  {
    // Constructed with true, the list owns its objects: Delete(0) destroys a's object at once.
    TStringList owner(true);
    owner.AddObject("a", new Counted(&deleted));
    owner.AddObject("b", new Counted(&deleted));
    owner.AddObject("c", new Counted(&deleted));
    owner.Delete(0);
    EXPECT_EQ(deleted, 1);
    TStringList copy;
    // Assign copies the strings and the object pointers. When the scope ends the count reaches
    // exactly 3, so the two remaining objects are destroyed once and the copy does not destroy
    // them.
    copy.Assign(&owner);  // shares the objects, does not own them
    EXPECT_EQ(Items(copy), (V{"b", "c"}));
    EXPECT_EQ(copy.Objects(0), owner.Objects(0));
  }
  EXPECT_EQ(deleted, 3);
  TStringList a, b;
  Fill(a, {"x", "y"});
  Fill(b, {"x", "y"});
  EXPECT_TRUE(a.Equals(&b));
  b.Add("z");
  EXPECT_FALSE(a.Equals(&b));
  a.AddStrings(&b);
  EXPECT_EQ(Items(a), (V{"x", "y", "x", "y", "z"}));
  // Move(4, 0) brings z to the front (z x y x y), and Exchange(1, 2) swaps x and y, giving z y x x
  // y.
  a.Move(4, 0);
  a.Exchange(1, 2);
  EXPECT_EQ(Items(a), (V{"z", "y", "x", "x", "y"}));
  EXPECT_THROW(a.Assign(nullptr), EConvertError);
}

TEST(StringList, FilesAreSystemCodePageWithCrLf) {
  testsupport::TempDir dir;
  TStringList list;
  Fill(list, {Utf8(u"ドライブ（C：内）"), "abc", ""});
  // SaveToFile with no encoding writes text through AnsiString and ends every line with CRLF, the
  // empty last item included.
  list.SaveToFile(UnicodeString(dir.file("log.txt")));
  std::string expected = AnsiString(U(u"ドライブ（C：内）")).str() + "\r\nabc\r\n\r\n";
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("log.txt")), expected);

  testsupport::WriteFileBytes(dir.file("in.txt"), AnsiString(U(u"一行目")).str() + "\r\nsecond\nthird\rlast");
  TStringList in;
  in.LoadFromFile(UnicodeString(dir.file("in.txt")));
  EXPECT_EQ(Items(in), (V{Utf8(u"一行目"), "second", "third", "last"}));
  // Loading accepts CRLF, LF and lone CR endings, and a file without a mark is read with the
  // default encoding.
  EXPECT_EQ(in.Encoding(), TEncoding::Default);

  // Byte-order marks choose the encoding; the list is saved back in it.
  testsupport::WriteFileBytes(dir.file("utf8.txt"), "\xEF\xBB\xBF" + Utf8(u"日本\r\nx"));
  in.LoadFromFile(UnicodeString(dir.file("utf8.txt")));
  EXPECT_EQ(Items(in), (V{Utf8(u"日本"), "x"}));
  EXPECT_EQ(in.Encoding(), TEncoding::UTF8);
  in.SaveToFile(UnicodeString(dir.file("utf8-out.txt")));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("utf8-out.txt")), "\xEF\xBB\xBF" + Utf8(u"日本\r\nx\r\n"));
  // FF FE is the UTF-16 little-endian byte-order mark, followed by two-byte characters; the length
  // 10 keeps the embedded NUL bytes.
  testsupport::WriteFileBytes(dir.file("utf16.txt"), std::string("\xFF\xFE"
                                                                 "a\0\r\0\n\0\xE5\x65",
                                                                 10));
  in.LoadFromFile(UnicodeString(dir.file("utf16.txt")));
  EXPECT_EQ(Items(in), (V{"a", Utf8(u"日")}));
  // An explicit encoding without a mark; and saving without the mark.
  testsupport::WriteFileBytes(dir.file("plain-utf8.txt"), Utf8(u"日本"));
  in.LoadFromFile(UnicodeString(dir.file("plain-utf8.txt")), TEncoding::UTF8);
  EXPECT_EQ(Items(in), (V{Utf8(u"日本")}));
  in.SetWriteBOM(false);
  in.SaveToFile(UnicodeString(dir.file("nobom.txt")), TEncoding::UTF8);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("nobom.txt")), Utf8(u"日本\r\n"));

  std::string missing = dir.file("missing.txt");
  // Open and create failures carry the path in quotes followed by the system error text.
  EXPECT_EQ(MessageOf<EFOpenError>([&] { in.LoadFromFile(UnicodeString(missing)); }),
            "Cannot open file \"" + missing + "\". The system cannot find the file specified.");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { in.SaveToFile(UnicodeString(dir.file("no/such/dir.txt"))); }),
            "Cannot create file \"" + dir.file("no/such/dir.txt") + "\". The system cannot find the path specified.");
}

TEST(List, PointerListBehaviour) {
  int a = 1, b = 2, c = 3, d = 4;
  TList list;
  EXPECT_EQ(list.Add(&a), 0);
  EXPECT_EQ(list.Add(&b), 1);
  // Insert at 0 shifts a and b up, so after the next two Adds the list is c, a, b, nullptr, d.
  list.Insert(0, &c);
  list.Add(nullptr);
  list.Add(&d);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.IndexOf(&b), 2);
  // Remove returns the index the pointer had, and -1 when it is no longer there.
  EXPECT_EQ(list.Remove(&b), 2);
  EXPECT_EQ(list.Remove(&b), -1);
  EXPECT_EQ(list.Extract(&a), &a);
  EXPECT_EQ(list.Extract(&a), nullptr);
  // Pack drops the nil entries, leaving c and d.
  list.Pack();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.First(), &c);
  EXPECT_EQ(list.Last(), &d);
  list.Add(&a);
  list.Exchange(0, 2);
  // Add makes c, d, a; Exchange(0, 2) gives a, d, c; Move(0, 1) gives d, a, c.
  list.Move(0, 1);
  EXPECT_EQ(list[0], &d);
  EXPECT_EQ(list[1], &a);
  EXPECT_EQ(list[2], &c);
  // The compare returns the difference of the pointed-to ints, so the order becomes a(1), c(3),
  // d(4).
  list.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
  EXPECT_EQ(list[0], &a);
  EXPECT_EQ(list[2], &d);
  list.SetItems(1, &b);
  EXPECT_EQ(list.Items(1), &b);
  list.SetCapacity(100);
  EXPECT_GE(list.Capacity(), 100);
  list.Clear();  // the pointed-to values are untouched
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(a + b + c + d, 10);
}

// Sort and SortBy give what a stable sort gives (equal items keep their order)
// whatever runs the items already stand in.
TEST(List, SortsAsAStableSortWhateverRunsItHolds) {
  // Each item keeps its starting index, so a test can check that equal keys kept their order, not
  // just that the keys are sorted.
  struct Item {
    int key;
    int place;  // where it stood before the sort
  };
  struct Row {
    const char* name;
    std::vector<int> keys;
  };
  std::vector<int> random;
  unsigned seed = 12345;
  for (int i = 0; i < 1000; ++i) {
    // A linear congruential step from a fixed seed, so the thousand keys are the same on every
    // run; % 50 leaves many equal keys.
    seed = seed * 1103515245u + 12345u;
    random.push_back(static_cast<int>(seed >> 16) % 50);
  }
  std::vector<int> interleaved;  // two runs in each group of ten, as names of two kinds give
  for (int g = 0; g < 30; ++g)
    for (int i = 0; i < 10; ++i) interleaved.push_back(g * 10 + (i < 6 ? i * 2 : (i - 6) * 2 + 1));
  const Row rows[] = {
      {"empty", {}},
      {"one", {7}},
      {"in_order", {1, 2, 2, 3, 5, 8, 13}},
      {"reversed", {9, 8, 7, 7, 6, 5, 4, 3, 2, 1}},
      {"all_equal", {4, 4, 4, 4, 4}},
      {"odd_number_of_runs", {5, 6, 1, 2, 9, 0, 3}},
      {"two_runs_in_each_group", interleaved},
      {"random_with_equal_keys", random},
  };
  const auto compare = [](void* x, void* y) { return static_cast<Item*>(x)->key - static_cast<Item*>(y)->key; };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<Item> items;
    for (size_t i = 0; i < row.keys.size(); ++i) items.push_back({row.keys[i], static_cast<int>(i)});
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    for (int by = 0; by < 2; ++by) {
      TList list;
      for (Item& item : items) list.Add(&item);
      if (by == 0)
        list.Sort(+compare);
      else  // a compare that holds state goes the other way in
        list.Sort([&compare](void* x, void* y) { return compare(x, y); });
      ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
      for (int i = 0; i < list.Count(); ++i) {
        const Item* got = static_cast<Item*>(list[i]);
        EXPECT_EQ(got->key, expected[i].key) << "at " << i;
        EXPECT_EQ(got->place, expected[i].place) << "at " << i;
      }
    }
  }
}

TEST(List, IndexErrors) {
  int x = 0;
  TList list;
  // On an empty list First reports index 0 and Last reports Count - 1, that is -1.
  EXPECT_EQ(MessageOf<EListError>([&] { list.First(); }), "List index out of bounds (0)");
  EXPECT_EQ(MessageOf<EListError>([&] { list.Last(); }), "List index out of bounds (-1)");
  list.Add(&x);
  list.Add(&x);
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { list.Items(2); }, "List index out of bounds (2)"},
      {[&] { list.Items(-1); }, "List index out of bounds (-1)"},
      {[&] { list.Delete(2); }, "List index out of bounds (2)"},
      {[&] { list.Insert(3, &x); }, "List index out of bounds (3)"},
      {[&] { list.SetItems(7, &x); }, "List index out of bounds (7)"},
      {[&] { list.Exchange(0, 9); }, "List index out of bounds (9)"},
      {[&] { list.Move(0, 2); }, "List index out of bounds (2)"},
      {[&] { list.SetCapacity(1); }, "List capacity out of bounds (1)"},
      {[&] { list.SetCount(-1); }, "List count out of bounds (-1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(MessageOf<EListError>(c.call), c.message);
  }
  // None of the failing calls changed the list.
  EXPECT_EQ(list.Count(), 2);
  list.SetCount(4);
  // Growing the count fills the new slots with nullptr.
  EXPECT_EQ(list.Items(3), nullptr);
}
