// The record container: reading the record text, keys, filtered children
// with write-back, the sorted view, writing.
#include "devicedata/DatenManager.h"

#include "platform/rtl/Classes.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Manager = TDatenManager<TDatenStruktur>;

const std::string kHeader = TDatenStruktur().GetKopfzeile() + "\r\n" + TDatenStruktur().GetKommentarzeile() + "\r\n";

TDatenStruktur Rec(int handle, const std::string& name, Datentyp typ = 1, int parent = 0)
{
    TDatenStruktur d;
    d.Handle = handle;
    d.Name = name;
    d.Typ = typ;
    d.Parent = parent;
    return d;
}

std::unique_ptr<Manager> Read(const std::string& text)
{
    return std::make_unique<Manager>(text.data(), static_cast<int>(text.size()));
}

// The container's records by key, each as "key:Name".
std::vector<std::string> Keys(const Manager& m)
{
    std::vector<std::string> r;
    for (const auto& [key, d] : m.Daten)
        r.push_back(std::to_string(key) + ":" + d.Name);
    return r;
}

// Names seen through GetFirst / GetNext.
std::vector<std::string> Walk(Manager& m)
{
    std::vector<std::string> r;
    for (TDatenStruktur* d = m.GetFirst(); d != nullptr; d = m.GetNext())
        r.push_back(d->Name);
    return r;
}

std::string ManagerMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E_DatenManager& e) {
        return e.Message;
    }
    ADD_FAILURE() << "no E_DatenManager";
    return "<none>";
}

std::string StrukturMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E_DatenStruktur& e) {
        return e.Message;
    }
    ADD_FAILURE() << "no E_DatenStruktur";
    return "<none>";
}

// A container holding the given records under keys 1..n (read from text).
std::unique_ptr<Manager> With(const std::vector<TDatenStruktur>& recs)
{
    std::string text = kHeader;
    for (const auto& d : recs)
        text += d.GetDatensatz() + "\r\n";
    return Read(text);
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dovra-rec-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST(DatenManager, ReadingLinesAndKeys)
{
    const std::string a = Rec(10, "A").GetDatensatz();
    const std::string b = Rec(11, "B").GetDatensatz();
    const std::string c = Rec(12, "C").GetDatensatz();
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"nothing", "", {}},
        {"header and comment only", kHeader, {}},
        {"CR LF", kHeader + a + "\r\n" + b + "\r\n" + c + "\r\n", {"1:A", "2:B", "3:C"}},
        {"LF, CR, CR LF, last line without end", a + "\n" + b + "\r" + c, {"1:A", "2:B", "3:C"}},
        {"empty lines and # lines skipped", "\r\n\n#x\r\n" + a + "\r\r\n\n#" + b + "\n" + c + "\n\n",
         {"1:A", "2:C"}},
        {"LF CR is two line ends", a + "\n\r" + b, {"1:A", "2:B"}},
        {"text ends at NUL", a + "\r\n" + std::string(1, '\0') + b + "\r\n", {"1:A"}},
        {"NUL within a line", a + "\r\n" + b.substr(0, b.size() - 5) + std::string(1, '\0') + "garbage", {"1:A", "2:B"}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        auto m = Read(cs.text);
        EXPECT_EQ(Keys(*m), cs.keys);
        if (cs.keys.empty()) {
            EXPECT_EQ(m->GetFirst(), nullptr);
        }
        EXPECT_EQ(m->Count(), cs.keys.size());
    }
}

TEST(DatenManager, ReadingFromMemoryStreamAndPartOfBuffer)
{
    const std::string text = kHeader + Rec(1, "A").GetDatensatz() + "\r\n" + Rec(2, "B").GetDatensatz() + "\r\n";
    rtl::TMemoryStream s;
    s.WriteString(text);  // position at the end: the whole stream is read anyway
    Manager m(&s);
    EXPECT_EQ(Keys(m), (std::vector<std::string>{"1:A", "2:B"}));

    // Only the first `length` characters of a buffer are read.
    const int firstRecordEnd = static_cast<int>(text.find("\r\n", kHeader.size()));
    Manager part(text.data(), firstRecordEnd);
    EXPECT_EQ(Keys(part), (std::vector<std::string>{"1:A"}));
}

TEST(DatenManager, ReadingFailures)
{
    EXPECT_EQ(ManagerMessage([] { Manager m(static_cast<rtl::TMemoryStream*>(nullptr)); }), "");
    EXPECT_EQ(ManagerMessage([] { Manager m(static_cast<const char*>(nullptr), 10); }), "");
    EXPECT_EQ(ManagerMessage([] { Manager m("abc", -1); }), "");

    const std::string good = Rec(1, "A").GetDatensatz() + "\r\n";
    // A line of blanks is a record line with no item.
    EXPECT_EQ(ManagerMessage([&] { Read(good + "   \r\n" + good); }), "");
    // A record line with too few items carries the record's message.
    EXPECT_EQ(ManagerMessage([&] { Read(good + "5,\"a b\",806\r\n"); }),
              "TDatenStruktur::Fill(String Datensatz)\nHandle: 5\nName  : a b");
    // A line cut by CR inside a quoted text.
    EXPECT_EQ(ManagerMessage([&] { Read("5,\"a\rb\",806," + good); }),
              "TDatenStruktur::Fill(String Datensatz)\nHandle: 5\nName  : a");
}

TEST(DatenManager, AddDatensatzKeys)
{
    auto m = With({Rec(1, "A"), Rec(2, "B"), Rec(3, "C")});
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"1:A", "2:B", "3:C"}));
    const TDatenStruktur d = Rec(9, "D");
    m->AddDatensatz(&d);
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"1:A", "2:B", "3:C", "4:D"}));

    m->Clear();
    EXPECT_EQ(m->Count(), 0u);
    EXPECT_EQ(m->GetFirst(), nullptr);
    for (const char* n : {"X", "Y", "Z"}) {
        const TDatenStruktur r = Rec(1, n);
        m->AddDatensatz(&r);
    }
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"0:X", "1:Y", "2:Z"}));
    rtl::TMemoryStream s;
    m->SaveToStream(&s, nullptr, nullptr);
    EXPECT_EQ(s.Bytes(), kHeader + Rec(1, "X").GetDatensatz() + "\r\n" + Rec(1, "Y").GetDatensatz() + "\r\n" +
                             Rec(1, "Z").GetDatensatz() + "\r\n");

    // The greatest key counts, not the number of records.
    auto child = m->FilterFeldName("Typ", 1);
    child->Daten.erase(0);
    child->Daten.erase(1);
    child->AddDatensatz(&d);
    EXPECT_EQ(Keys(*child), (std::vector<std::string>{"2:Z", "3:D"}));
    delete child;
}

TEST(DatenManager, CursorWalk)
{
    auto m = With({Rec(1, "A"), Rec(2, "B")});
    EXPECT_EQ(Walk(*m), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(m->GetNext(), nullptr);  // stays at the end
    auto empty = Read("");
    EXPECT_EQ(empty->GetFirst(), nullptr);
    EXPECT_EQ(empty->GetNext(), nullptr);
}

// A child filtered on Typ 806: changes reach exactly those records of the
// parent when the child is destroyed.
TEST(DatenManager, ChildWritesBackIntoParent)
{
    auto m = With({Rec(1, "sys", 111), Rec(2, "o1", 806), Rec(3, "k", 5), Rec(4, "o2", 806)});
    Manager* child = m->FilterFeldName("Typ", static_cast<short>(806));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ParentManager, m.get());
    EXPECT_EQ(Keys(*child), (std::vector<std::string>{"2:o1", "4:o2"}));
    EXPECT_EQ(m->Kinder.size(), 1u);
    for (TDatenStruktur* d = child->GetFirst(); d != nullptr; d = child->GetNext()) {
        d->Name += "!";
        d->Param5 = 55;
    }
    // Nothing reaches the parent before the child is destroyed.
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"1:sys", "2:o1", "3:k", "4:o2"}));
    // Keys the parent lacks are ignored; nothing is added.
    const TDatenStruktur extra = Rec(9, "extra", 806);
    child->AddDatensatz(&extra);
    delete child;
    EXPECT_TRUE(m->Kinder.empty());
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"1:sys", "2:o1!", "3:k", "4:o2!"}));
    EXPECT_EQ(m->Daten.at(2).Param5, 55);
    EXPECT_EQ(m->Daten.at(1).Param5, 0);
    EXPECT_EQ(m->Daten.at(3).Param5, 0);

    // A record the child drops stays as it is in the parent.
    child = m->Filter("Typ", 806);
    child->Daten.erase(2);
    child->Daten.at(4).Name = "neu";
    delete child;
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"1:sys", "2:o1!", "3:k", "4:neu"}));
}

TEST(DatenManager, FilterFormsAndNames)
{
    auto m = With({Rec(1, "a", 806, 7), Rec(2, "b", 5, 7), Rec(3, "c", 806, 8)});
    struct Case {
        std::string feld;
        int wert;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"Parent", 7, {"1:a", "2:b"}},
        {"Handle", 3, {"3:c"}},
        {"Typ", 806, {"1:a", "3:c"}},
        {"Param1", 0, {"1:a", "2:b", "3:c"}},
        {"Next", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feld);
        Manager* k = m->Filter(c.feld, c.wert);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(Keys(*k), c.keys);
        delete k;
    }
    // The short form accepts only Typ, the int form no text field.
    EXPECT_EQ(StrukturMessage([&] { m->FilterFeldName("Parent", static_cast<short>(7)); }),
              "Feld nicht vorhanden: Parent");
    EXPECT_EQ(StrukturMessage([&] { m->FilterFeldName("Name", 7); }), "Feld nicht vorhanden: Name");
    EXPECT_TRUE(m->Kinder.empty());  // a failed filter leaves no child behind
    // A container without records compares nothing.
    auto empty = Read(kHeader);
    Manager* k = empty->FilterFeldName("Bool1", 1);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->Count(), 0u);
    delete k;
}

TEST(DatenManager, FilterStandardShowsMessageBox)
{
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    auto m = With({Rec(1, "a")});
    EXPECT_EQ(m->Filter("", 1), nullptr);
    EXPECT_EQ(m->Filter("0", static_cast<short>(1)), nullptr);
    EXPECT_TRUE(m->Kinder.empty());
    const auto& log = ui::Modal().LogLines();
    ASSERT_EQ(log.size(), 2u);
    const std::string expected = "MessageBox|TDatenManager<T>::FilterStandard|" +
                                 ui::EscapeLogField("Bitte Funktion TDatenManager<T>::FilterFeldName benutzen, bnis "
                                                    "diese hier repariert ist.\nDanke!") +
                                 "||OK|";
    EXPECT_EQ(log[0].substr(0, expected.size()), expected);
    EXPECT_EQ(log[1].substr(0, expected.size()), expected);
    ui::Modal().Reset();
}

// A filter on a child writes back into the child first, then the child into
// its parent.
TEST(DatenManager, NestedChildren)
{
    auto m = With({Rec(1, "a", 806, 7), Rec(2, "b", 806, 8), Rec(3, "c", 5, 7)});
    Manager* child = m->Filter("Typ", 806);
    Manager* grand = child->Filter("Parent", 7);
    EXPECT_EQ(Keys(*grand), (std::vector<std::string>{"1:a"}));
    EXPECT_EQ(child->Kinder.size(), 1u);
    grand->GetFirst()->Name = "enkel";
    delete grand;
    EXPECT_TRUE(child->Kinder.empty());
    EXPECT_EQ(Keys(*child), (std::vector<std::string>{"1:enkel", "2:b"}));
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"1:a", "2:b", "3:c"}));
    delete child;
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"1:enkel", "2:b", "3:c"}));

    // Destroying a child that still has a child: the grandchild writes into
    // the child before the child writes into the parent.
    child = m->Filter("Typ", 806);
    grand = child->Filter("Handle", 2);
    grand->GetFirst()->Name = "spaet";
    delete child;  // destroys grand too
    EXPECT_TRUE(m->Kinder.empty());
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"1:enkel", "2:spaet", "3:c"}));
}

// A container destroyed with two live children destroys them oldest first,
// and their changes reach it before it writes back itself.
TEST(DatenManager, ParentDestroyedWithTwoLiveChildren)
{
    auto m = With({Rec(1, "a", 806), Rec(2, "b", 806), Rec(3, "c", 5)});
    Manager* child = m->Filter("Typ", 806);
    Manager* first = child->Filter("Typ", 806);
    Manager* second = child->Filter("Handle", 2);
    EXPECT_EQ(child->Kinder.size(), 2u);
    EXPECT_EQ(child->Kinder.front(), first);
    first->Daten.at(1).Name = "erstes";
    first->Daten.at(2).Name = "erstes";
    second->Daten.at(2).Name = "zweites";
    delete child;
    EXPECT_TRUE(m->Kinder.empty());
    // The younger child wrote last.
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"1:erstes", "2:zweites", "3:c"}));

    // A top-level container with live children frees them (no leak, no
    // dangling write-back).
    auto top = With({Rec(1, "a", 806), Rec(2, "b", 806)});
    top->Filter("Typ", 806)->GetFirst()->Name = "x";
    top->Filter("Handle", 1);
    EXPECT_EQ(top->Kinder.size(), 2u);
    top.reset();
}

TEST(DatenManager, GetDatenSatzByFeld)
{
    auto m = With({Rec(10, "a", 806, 7), Rec(20, "b", 5, 7), Rec(30, "c", 806, 8)});
    struct Case {
        std::string feld;
        int wert;
        const char* name;  // nullptr: not found
    };
    const Case cases[] = {{"", 20, "b"},      {"0", 30, "c"},     {"Handle", 10, "a"}, {"Parent", 7, "a"},
                          {"Typ", 806, "a"},  {"Parent", 8, "c"}, {"", 99, nullptr},  {"Param19", 1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feld + "=" + std::to_string(c.wert));
        TDatenStruktur r = Rec(-1, "unchanged");
        const bool found = m->GetDatenSatzByFeld(c.feld, c.wert, r);
        EXPECT_EQ(found, c.name != nullptr);
        EXPECT_EQ(r.Name, c.name ? c.name : "unchanged");
    }
    TDatenStruktur r;
    EXPECT_EQ(StrukturMessage([&] { m->GetDatenSatzByFeld("Bool1", 1, r); }), "Feld nicht vorhanden: Bool1");
    auto empty = Read("");
    EXPECT_FALSE(empty->GetDatenSatzByFeld("Bool1", 1, r));
}

TEST(DatenManager, SortIsStableAndByUnsignedBytes)
{
    auto m = With({Rec(1, "b", 806), Rec(2, "Ä", 5), Rec(3, "a", 806), Rec(4, "ab", -1), Rec(5, "Z", 5)});
    m->Sort("Typ");
    EXPECT_TRUE(m->SortAktiv);
    EXPECT_EQ(Walk(*m), (std::vector<std::string>{"ab", "Ä", "Z", "b", "a"}));
    m->Sort("Name");
    EXPECT_EQ(Walk(*m), (std::vector<std::string>{"Z", "a", "ab", "b", "Ä"}));
    m->Sort("Handle");
    EXPECT_EQ(Walk(*m), (std::vector<std::string>{"b", "Ä", "a", "ab", "Z"}));
    EXPECT_EQ(m->Sortiert[1].Key, 2);

    for (const char* feld : {"Bool1", "String5", "name"}) {
        SCOPED_TRACE(feld);
        EXPECT_EQ(StrukturMessage([&] { m->Sort(feld); }), std::string("Feld nicht vorhanden: ") + feld);
    }
    auto one = With({Rec(1, "a")});
    EXPECT_NO_THROW(one->Sort("Bool1"));
    EXPECT_EQ(Walk(*one), (std::vector<std::string>{"a"}));
}

// The sorted view is a set of copies: never written, never written back.
TEST(DatenManager, SortedViewIsNotWritten)
{
    auto m = With({Rec(1, "b", 806), Rec(2, "a", 806)});
    rtl::TMemoryStream before;
    m->SaveToStream(&before, nullptr, nullptr);
    m->Sort("Name");
    m->GetFirst()->Name = "geaendert";
    rtl::TMemoryStream after;
    m->SaveToStream(&after, nullptr, nullptr);
    EXPECT_EQ(after.Bytes(), before.Bytes());

    // Records added later are not in the sorted view.
    const TDatenStruktur d = Rec(3, "c");
    m->AddDatensatz(&d);
    EXPECT_EQ(Walk(*m), (std::vector<std::string>{"geaendert", "b"}));

    // A sorted child does not write its view back.
    Manager* child = m->Filter("Typ", 806);
    child->Sort("Handle");
    child->GetFirst()->Name = "nein";
    delete child;
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"1:b", "2:a", "3:c"}));

    // Clear keeps the sorted view.
    m->Clear();
    EXPECT_TRUE(m->SortAktiv);
    EXPECT_EQ(m->Sortiert.size(), 2u);
}

TEST(DatenManager, SaveToStreamReplacesContent)
{
    auto m = With({Rec(1, "a b"), Rec(2, "")});
    rtl::TMemoryStream s;
    s.WriteString(std::string(100000, 'x'));
    rtl::TStringList davor, danach;
    davor.Add("#davor 1");
    davor.Add("");
    danach.Add("nachher");
    m->SaveToStream(&s, &davor, &danach);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Bytes(), kHeader + "#davor 1\r\n\r\n" + Rec(1, "a b").GetDatensatz() + "\r\n" +
                             Rec(2, "").GetDatensatz() + "\r\nnachher\r\n");
    EXPECT_EQ(Rec(2, "").GetDatensatz().substr(0, 9), "2,\"\"\"\"\"\",");

    rtl::TMemoryStream empty;
    Read("")->SaveToStream(&empty, nullptr, nullptr);
    EXPECT_EQ(empty.Bytes(), kHeader);
}

TEST_F(TempDir, SaveToFile)
{
    auto m = With({Rec(1, "a"), Rec(2, "b")});
    rtl::TStringList danach;
    danach.Add("ende");
    const std::string path = (dir_ / "daten.txt").string();
    ASSERT_TRUE(win::WriteWholeFileAtomic(path, "alter Inhalt, viel laenger als der neue ............"));
    m->SaveToFile(path, nullptr, &danach);
    std::string bytes;
    ASSERT_TRUE(win::ReadWholeFile(path, bytes));
    rtl::TMemoryStream s;
    m->SaveToStream(&s, nullptr, &danach);
    EXPECT_EQ(bytes, s.Bytes());
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);

    const std::string bad = (dir_ / "fehlt" / "daten.txt").string();
    EXPECT_THROW(m->SaveToFile(bad, nullptr, nullptr), rtl::EStreamError);
    EXPECT_FALSE(std::filesystem::exists(bad));
}

// Random records through the record text and back.
TEST(DatenManager, RandomRoundTripThroughText)
{
    std::mt19937 rng(4711);
    auto text = [&rng]() {
        // Record texts hold no line ends and no NUL.
        static const std::string pool[] = {" ", ",", "\"", "a", "Ä", "ö", "#", "\t", "\x01", "\xa0", "Ende", "0"};
        std::string s;
        const int n = static_cast<int>(rng() % 10);
        for (int i = 0; i < n; ++i)
            s += pool[rng() % (sizeof pool / sizeof pool[0])];
        return s;
    };
    std::vector<TDatenStruktur> recs;
    rtl::TMemoryStream s;
    {
        auto m = Read("");
        for (int i = 0; i < 500; ++i) {
            TDatenStruktur d;
            d.Handle = static_cast<int>(rng());
            d.Name = text();
            if (d.Name.empty())
                d.Name = "\"\"";  // an empty name is stored as two double quotes
            d.Typ = static_cast<Datentyp>(rng());
            d.System = static_cast<int>(rng());
            d.Param3 = static_cast<int>(rng());
            d.Param17 = static_cast<int>(rng());
            d.Bool2 = rng() & 1;
            d.Bool9 = rng() & 1;
            d.String1 = text();
            d.String3 = text();
            d.String5 = text();
            recs.push_back(d);
            m->AddDatensatz(&d);
        }
        m->SaveToStream(&s, nullptr, nullptr);
    }
    Manager back(&s);
    ASSERT_EQ(back.Count(), recs.size());
    int key = 1;
    for (const auto& d : recs) {
        ASSERT_EQ(back.Daten.count(key), 1u);
        EXPECT_EQ(back.Daten.at(key), d) << d.GetDatensatz();
        ++key;
    }
}

}  // namespace
