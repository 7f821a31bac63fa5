// Copy and paste of key functions on the display device: the lines a key's
// copy gives, in their order, and what a paste takes, refuses and leaves.
#include "tests/device/DeviceFixture.h"

#include "devicedata/KopierDaten.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/tsfktdovra/TsFunktion.h"

#include <functional>
#include <list>
#include <set>

namespace {

class Kopieren : public DeviceTest {
protected:
    // The fixture builds the device of this type number with this many keys; the tests below reach
    // keys 1 to 6 through Taste().
    int TypeNumber() const override { return 86; }
    int Keys() const override { return 10; }

    // Each test starts from a newly created device. A failed creation ends the test here, so the
    // tests never run on a half-built device.
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    }
    // Collects every key of the device, from no root and recursively, then searches them one by
    // one for the key number. It returns nullptr when no key has number n, and callers dereference
    // the result unchecked.
    TTsTaste* Taste(int n)
    {
        std::list<TDataBasis*> all;
        dev->GetAllPointerFromDatentyp(dtTsTaste, &all, nullptr, true);
        for (TDataBasis* o : all)
            if (auto* t = dynamic_cast<TTsTaste*>(o); t && t->GetTastenNummer() == n)
                return t;
        return nullptr;
    }
    // The communication objects below a key by their place in its block.
    std::map<int, TEtsObjekt*> Objekte(TDataBasis* taste)
    {
        // Only direct children are scanned. The map is keyed by GetIndex, so iteration runs in
        // index order and an index that occurs twice keeps the later object.
        std::map<int, TEtsObjekt*> out;
        for (TDataBasis* c : dev->Children(taste))
            if (auto* o = dynamic_cast<TEtsObjekt*>(c))
                out[o->GetIndex()] = o;
        return out;
    }
    // Every record of the device, as lines: what "nothing changed" compares.
    std::multiset<std::string> Alles() { return RecordLines(*dev); }
    // Sets flag 1 of a communication object as a stored record would.
    void SetzeFlag(TEtsObjekt* o, bool wert)
    {
        // Round trip through the stored record: the copy gets the new flag, ReadDatenSatz loads it
        // into the object, and WriteDatenSatz stores the object back, so the object and its record
        // agree afterwards.
        TDatenStruktur r = *dev->GetDatenSatz(o);
        r.Bool1 = wert;
        o->ReadDatenSatz(r);
        o->WriteDatenSatz(dev->GetDatenSatz(o));
    }
    // Key 3 with "Dimmen", its status object, and flag 1 of its objects set;
    // its copy.
    rtl::TStringList KopieVonTaste3()
    {
        // Each of key 3's objects gets the opposite of its current flag 1. A paste target that
        // still holds the values key 3 started with can then be told apart from one that took the
        // copy.
        TTsTaste* t = Taste(3);
        EXPECT_TRUE(t->ParameterEingabe(0, "Dimmen"));
        EXPECT_TRUE(t->ParameterEingabe(1, "über Statusobjekt"));
        for (auto& [ident, o] : Objekte(t))
            SetzeFlag(o, !o->GetParamWert(TFeld::Bool1));
        rtl::TStringList lines;
        // The copy is taken after every edit, so its lines carry the function, the status object
        // and the flipped flags.
        EXPECT_TRUE(dev->GetCopyData(t, &lines));
        return lines;
    }
    // Each line becomes one record through TDatenStruktur::Fill, in the same order, so record i
    // always belongs to line i.
    static std::vector<TDatenStruktur> Datensaetze(const rtl::TStrings& lines)
    {
        std::vector<TDatenStruktur> out;
        for (const std::string& l : lines.Items()) {
            TDatenStruktur r;
            r.Fill(l);
            out.push_back(r);
        }
        return out;
    }
};

}  // namespace

TEST_F(Kopieren, OnlyAKeyIsCopiedAndItsLinesComeInTheirOrder)
{
    // None of these is a key: the display, a key's function, a communication object and the system
    // object are each refused with false, and nothing is written to the list.
    for (TDataBasis* o : std::vector<TDataBasis*>{dev->GetPointerFromDisplay(), Taste(2)->GetFunktion(),
                                                  Objekte(Taste(2)).begin()->second, dev->GetPointerFromSystem()}) {
        rtl::TStringList lines;
        EXPECT_FALSE(dev->GetCopyData(o, &lines)) << o->GetName(false);
        EXPECT_EQ(lines.Count(), 0);
    }
    // A null source or a null output list is taken as nothing to do and answers true.
    rtl::TStringList none;
    EXPECT_TRUE(dev->GetCopyData(nullptr, &none));
    EXPECT_TRUE(dev->GetCopyData(Taste(1), nullptr));

    // A continuation record of the key's function stands right after it.
    TTsTaste* t = Taste(3);
    // The status object gives the key a deeper subtree for the order check below.
    ASSERT_TRUE(t->ParameterEingabe(1, "über Statusobjekt"));
    TTastenFunktion* f = t->GetFunktion();
    TDatenStruktur* fr = dev->GetDatenSatz(f);
    // A record with handle 9001 below the function is set up as a continuation record and linked
    // from the function record through Next. The copy must therefore list it right after the
    // function's line.
    TDatenStruktur* folge = dev->GetDatenSatz(f->GetSystemHandle(), f->GetHandle(), 9001);
    folge->Typ = dtFolgeDatensatz;
    fr->Next = 9001;

    rtl::TStringList lines;
    ASSERT_TRUE(dev->GetCopyData(t, &lines));
    const std::vector<TDatenStruktur> r = Datensaetze(lines);
    ASSERT_FALSE(r.empty());
    // The first line is the key's own record, unchanged.
    EXPECT_EQ(r[0], *dev->GetDatenSatz(t));
    // Depth first below the key: each record after its parent, each
    // continuation record right after its owner, every child of the key
    // once.
    std::set<int> vorher;
    // vorher holds every handle listed so far. A record whose parent is not in it came out of
    // order, a failed insert means a handle was listed twice, and a Next above 0 must name the
    // very next line.
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (i > 0) {
            EXPECT_TRUE(vorher.count(r[i].Parent)) << lines[static_cast<int>(i)];
        }
        EXPECT_TRUE(vorher.insert(r[i].Handle).second) << "twice: " << lines[static_cast<int>(i)];
        if (r[i].Next > 0) {
            ASSERT_LT(i + 1, r.size());
            EXPECT_EQ(r[i + 1].Handle, r[i].Next);
        }
    }
    std::size_t kinder = 0;
    // Counts every descendant of the key by walking the child iterator pairs. It recurses only
    // where the handle resolves to an object, so a continuation record counts once without being
    // descended into.
    std::function<void(TDataBasis*)> zaehle = [&](TDataBasis* o) {
        auto [a, b] = dev->GetChildIteratorPair(o);
        for (auto it = a; it != b; ++it) {
            ++kinder;
            TDataBasis* k = nullptr;
            if (dev->GetDataPointer(it->second.Handle, k))
                zaehle(k);
        }
    };
    zaehle(t);
    // The +1 is the key's own line, so every child appears exactly once.
    EXPECT_EQ(r.size(), kinder + 1);
    std::string grund;
    // The copy must also pass the copy-data check for a key; grund receives the reason when it
    // fails.
    EXPECT_TRUE(kopierdaten::Pruefen(lines, dtTsTaste, grund)) << grund;

    // A chain naming a record that is not there ends; no record is made.
    fr->Next = 9002;
    folge->Next = 0;
    const std::size_t vorherAnzahl = Alles().size();
    rtl::TStringList kurz;
    ASSERT_TRUE(dev->GetCopyData(t, &kurz));
    EXPECT_EQ(kurz.Count(), lines.Count()) << "the record stays a child of its owner";
    EXPECT_EQ(Alles().size(), vorherAnzahl);
}

TEST_F(Kopieren, APastedKeyTakesFunctionStatusLedAndObjectFlags)
{
    rtl::TStringList lines = KopieVonTaste3();
    TTsTaste* ziel = Taste(5);
    const int handle = ziel->GetHandle();
    // The target starts with the switching function, so a replaced function shows as a change of
    // Datentyp.
    ASSERT_EQ(ziel->GetFunktion()->GetDatentyp(), dtTastenFunktionSchalten);

    ASSERT_TRUE(dev->Einfuegen(ziel, &lines));
    // The key is changed in place, not replaced, since its handle stays.
    EXPECT_EQ(ziel->GetHandle(), handle);
    EXPECT_EQ(ziel->GetFunktion()->GetDatentyp(), dtTastenFunktionDimmen) << "the key function is replaced";
    EXPECT_EQ(DisplayOrderValue(500), 2);
    EXPECT_EQ(ziel->GetFktStatusLed(), 7);
    EXPECT_NE(dev->GetPointerFromDatenTyp(ziel, dtTsTasteStatus), nullptr);
    // The status LED value lands in both the object and its stored record.
    EXPECT_EQ(dev->GetDatenSatz(ziel)->Param3, 2) << "written into its record";
    EXPECT_EQ(dev->GetDatenSatz(ziel)->Param2, 5) << "the key keeps its number";
    const auto quelle = Objekte(Taste(3));
    const auto neu = Objekte(ziel);
    // Each index is compared with key 3's object of the same index. Both the object and its record
    // must carry the copied flag, while Param16 keeps the target's own value.
    ASSERT_EQ(neu.size(), quelle.size());
    for (auto& [ident, o] : neu) {
        EXPECT_EQ(o->GetParamWert(TFeld::Bool1), quelle.at(ident)->GetParamWert(TFeld::Bool1)) << ident;
        EXPECT_EQ(dev->GetDatenSatz(o)->Bool1, quelle.at(ident)->GetParamWert(TFeld::Bool1) != 0);
        EXPECT_EQ(dev->GetDatenSatz(o)->Param16, 500) << "the objects stay the target's";
    }
    // At least one data-changed message tells the main window that the paste took effect.
    EXPECT_GE(main.Count(WM_USER_SETDATACHANGED), 1);
    // Pasting the same again changes nothing further.
    const auto nachher = Alles();
    EXPECT_TRUE(dev->Einfuegen(ziel, &lines));
    EXPECT_EQ(Alles(), nachher);
}

TEST_F(Kopieren, RefusedPastesChangeNothing)
{
    const rtl::TStringList kopie = KopieVonTaste3();
    ASSERT_GT(kopie.Count(), 3);
    TTsTaste* ziel = Taste(5);
    // Splits a record line at its commas, replaces one field and joins the fields again; "a,b,c"
    // with index 1 and "x" gives "a,x,c". An index past the last field throws from at(). Going by
    // the case names, field 0 is the handle, 3 the parent, 5 the continuation and 8 the key
    // function.
    auto feld = [](std::string line, int index, const std::string& wert) {
        std::vector<std::string> f;
        std::size_t pos = 0;
        for (std::size_t c; (c = line.find(',', pos)) != std::string::npos; pos = c + 1)
            f.push_back(line.substr(pos, c - pos));
        f.push_back(line.substr(pos));
        f.at(static_cast<std::size_t>(index)) = wert;
        std::string s;
        for (std::size_t i = 0; i < f.size(); ++i)
            s += (i ? "," : "") + f[i];
        return s;
    };
    // The handles of the copy's second and third records, used to build chains and duplicates.
    const std::string h1 = std::to_string(Datensaetze(kopie)[1].Handle);
    const std::string h2 = std::to_string(Datensaetze(kopie)[2].Handle);
    // Each case gives a paste target and an optional edit of the copy; an empty aendern pastes the
    // copy unchanged.
    struct Fall {
        const char* name;
        std::function<TDataBasis*()> ziel;
        std::function<void(rtl::TStringList&)> aendern;
    };
    const std::vector<Fall> faelle = {
        {"onto the display", [&]() -> TDataBasis* { return dev->GetPointerFromDisplay(); }, {}},
        {"onto a communication object", [&]() -> TDataBasis* { return Objekte(ziel).begin()->second; }, {}},
        {"onto the key's function", [&]() -> TDataBasis* { return ziel->GetFunktion(); }, {}},
        {"first line no key", [&]() -> TDataBasis* { return ziel; }, [](rtl::TStringList& l) { l.Delete(0); }},
        {"a line no record", [&]() -> TDataBasis* { return ziel; }, [](rtl::TStringList& l) { l.Put(2, "1,2,3"); }},
        {"an empty line", [&]() -> TDataBasis* { return ziel; }, [](rtl::TStringList& l) { l.Insert(1, ""); }},
        {"a chain cycle", [&]() -> TDataBasis* { return ziel; },
         [&](rtl::TStringList& l) {
             l.Put(1, feld(l[1], 5, h2));
             l.Put(2, feld(l[2], 5, h1));
         }},
        {"a record its own continuation", [&]() -> TDataBasis* { return ziel; }, [&](rtl::TStringList& l) { l.Put(1, feld(l[1], 5, h1)); }},
        {"a missing continuation", [&]() -> TDataBasis* { return ziel; }, [&](rtl::TStringList& l) { l.Put(1, feld(l[1], 5, "77777")); }},
        {"a duplicate handle", [&]() -> TDataBasis* { return ziel; }, [&](rtl::TStringList& l) { l.Put(2, feld(l[2], 0, h1)); }},
        {"a record of no copied parent", [&]() -> TDataBasis* { return ziel; }, [&](rtl::TStringList& l) { l.Put(2, feld(l[2], 3, "77777")); }},
        {"an unknown key function", [&]() -> TDataBasis* { return ziel; }, [&](rtl::TStringList& l) { l.Put(0, feld(l[0], 8, "99")); }},
    };
    // Every case pastes onto a fresh copy. The received messages are cleared first so that only
    // this paste's messages are counted. A refusal must leave the records, the target's function
    // and the message count untouched.
    for (const Fall& fall : faelle) {
        rtl::TStringList lines;
        lines.AddStrings(kopie);
        if (fall.aendern)
            fall.aendern(lines);
        TDataBasis* z = fall.ziel();
        const auto vorher = Alles();
        main.received.clear();
        EXPECT_FALSE(dev->Einfuegen(z, &lines)) << fall.name;
        EXPECT_EQ(Alles(), vorher) << fall.name;
        EXPECT_EQ(ziel->GetFunktion()->GetDatentyp(), dtTastenFunktionSchalten) << fall.name;
        EXPECT_EQ(main.Count(WM_USER_SETDATACHANGED), 0) << fall.name;
    }
    // No content: nothing to do, and that is no failure.
    const auto vorher = Alles();
    rtl::TStringList leer;
    // Neither a null list nor an empty list fails, not even with a null target. The log must also
    // stay free of any message box.
    EXPECT_TRUE(dev->Einfuegen(ziel, nullptr));
    EXPECT_TRUE(dev->Einfuegen(ziel, &leer));
    EXPECT_TRUE(dev->Einfuegen(nullptr, &leer));
    EXPECT_EQ(Alles(), vorher);
    EXPECT_TRUE(Log().empty()) << Log().front();
}

TEST_F(Kopieren, AnObjectWithoutItsCopiedRecordKeepsItsDataAndTheAnswerIsFalse)
{
    rtl::TStringList lines = KopieVonTaste3();
    // The copy loses the communication object of one ident.
    const std::vector<TDatenStruktur> r = Datensaetze(lines);
    // Finds the first communication object record after the key's own line that has no
    // continuation, so removing its single line leaves no broken chain.
    int weg = -1;
    for (std::size_t i = 1; i < r.size(); ++i)
        if (r[i].Typ == dtEtsObjekt && r[i].Next == 0) {
            weg = static_cast<int>(i);
            break;
        }
    ASSERT_GE(weg, 0);
    // Param2 of that record is used as the index under which Objekte() lists the object.
    const int ident = r[static_cast<std::size_t>(weg)].Param2;
    lines.Delete(weg);
    TTsTaste* ziel = Taste(5);
    // The paste reports false but still applies the rest, so the function becomes Dimmen.
    EXPECT_FALSE(dev->Einfuegen(ziel, &lines));
    EXPECT_EQ(ziel->GetFunktion()->GetDatentyp(), dtTastenFunktionDimmen) << "the rest is pasted";
    const auto neu = Objekte(ziel);
    for (auto& [i, o] : neu) {
        const bool kopiert = Objekte(Taste(3)).at(i)->GetParamWert(TFeld::Bool1) != 0;
        // Key 3's flags were flipped before copying, so the object whose record was dropped shows
        // the opposite of the copied flag. Every other object shows the copied one.
        if (i == ident)
            EXPECT_EQ(o->GetParamWert(TFeld::Bool1) != 0, !kopiert) << "keeps its own flag";
        else
            EXPECT_EQ(o->GetParamWert(TFeld::Bool1) != 0, kopiert) << i;
    }
}

TEST_F(Kopieren, ARefusedNewFunctionLeavesTheKeyAndItsObjects)
{
    rtl::TStringList lines = KopieVonTaste3();
    TTsTaste* ziel = Taste(5);
    // The target's function object is linked: the user is asked and says No.
    dev->LoadGrpAdr();
    long gruppe = 0;
    for (auto& [id, o] : dev->GrpAdrSubMap)
        if (dynamic_cast<TMarvoGrpAdrSub*>(o))
            gruppe = id;
    ASSERT_NE(gruppe, 0);
    // Links the target's first communication object, so replacing its function has to ask first.
    // The prompt is answered with No.
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(gruppe), Objekte(ziel).begin()->second->GetHandle(), true));
    const auto vorher = Alles();
    // Declining refuses the paste and leaves every record as it was.
    EXPECT_FALSE(dev->Einfuegen(ziel, &lines));
    EXPECT_EQ(Alles(), vorher);
}

// The target's old function and its status object both have linked
// objects: the paste asks once, before anything changes. No keeps the key
// as it was; Yes takes the copy whole.
TEST_F(Kopieren, APasteAsksOnceForTheLinksOfTheOldFunctionAndTheStatusObject)
{
    // Key 4 becomes the source with Jalousie and no status object of its own.
    TTsTaste* quelle = Taste(4);
    ASSERT_TRUE(quelle->ParameterEingabe(0, "Jalousie"));
    rtl::TStringList kopie;
    ASSERT_TRUE(dev->GetCopyData(quelle, &kopie));
    dev->LoadGrpAdr();
    long gruppe = 0;
    for (auto& [id, o] : dev->GrpAdrSubMap)
        if (dynamic_cast<TMarvoGrpAdrSub*>(o))
            gruppe = id;
    ASSERT_NE(gruppe, 0);

    for (const char* antwort : {"No", "Yes"}) {
        SCOPED_TRACE(antwort);
        // No is tried on key 5 and Yes on key 6, so each answer starts from an untouched key.
        TTsTaste* ziel = Taste(antwort[0] == 'N' ? 5 : 6);
        ASSERT_TRUE(ziel->ParameterEingabe(1, "über Statusobjekt"));
        TDataBasis* status = nullptr;
        for (TDataBasis* c : dev->Children(ziel))
            if (c->GetDatentyp() == dtTsTasteStatus)
                status = c;
        ASSERT_NE(status, nullptr);
        ASSERT_FALSE(Objekte(status).empty());
        // One object of the function and one of the status object are both linked to the same sub
        // group.
        TEtsObjekt* funktionsObjekt = Objekte(ziel).begin()->second;
        TEtsObjekt* statusObjekt = Objekte(status).begin()->second;
        ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(gruppe), funktionsObjekt->GetHandle(), true));
        ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(gruppe), statusObjekt->GetHandle(), true));
        const auto vorher = Alles();

        // A scripted modal with a single queued answer. A second question would find no answer,
        // and the log size check below would catch it.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        ui::Modal().PushAnswer(antwort);
        rtl::TStringList lines;
        lines.AddStrings(kopie);
        const bool ok = dev->Einfuegen(ziel, &lines);
        // Both links together cause exactly one logged question.
        ASSERT_EQ(Log().size(), 1u) << Log().back();
        EXPECT_NE(Log()[0].find("Dieser Vorgang wird Assoziationen löschen."), std::string::npos) << Log()[0];
        if (antwort[0] == 'N') {
            EXPECT_FALSE(ok);
            EXPECT_EQ(Alles(), vorher) << "a declined paste changes nothing";
            EXPECT_EQ(ziel->GetFunktion()->GetDatentyp(), dtTastenFunktionSchalten);
            EXPECT_TRUE(statusObjekt->ExistSubGroupId(gruppe));
            EXPECT_TRUE(funktionsObjekt->ExistSubGroupId(gruppe));
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(ziel->GetFunktion()->GetDatentyp(), dtTastenFunktionJalousie);
            EXPECT_EQ(ziel->GetFktStatusLed(), quelle->GetFktStatusLed());
            // The copied key has no status object, so after Yes the target has none either.
            for (TDataBasis* c : dev->Children(ziel))
                EXPECT_NE(c->GetDatentyp(), dtTsTasteStatus) << "the status object went with the LED";
        }
    }
}
