// The group-address check of an import: collecting the used addresses from
// the imported records, matching them against the mirror's sub groups, the
// status of every entry, the creation requests, and the check as the
// importer calls it (no dialog when all is in order).
#include "groupaddress/FDlgGaCheck.h"
#include "tests/businessobjects/QtApp.h"
#include "tests/fakes/ModalLog.h"
#include "tests/groupaddress/GaMirror.h"

#include <gtest/gtest.h>

namespace {

const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

using Records = TDatenManager<TDatenStruktur>;

// A container of imported records.
struct Import {
    Records records{"", 0};

    // A communication object: its number, name, object type (ETS type + 1)
    // and group address.
    void Objekt(int handle, int number, const std::string& name, int type, int address)
    {
        TDatenStruktur r = GaObjekt(handle, number, name, type, address);
        records.AddDatensatz(&r);
    }
    // A record below a parent holding a further group address.
    void Kind(int handle, int parent, int address, Datentyp typ = 900)
    {
        TDatenStruktur r;
        r.Handle = handle;
        r.Typ = typ;
        r.Parent = parent;
        r.Param15 = address;
        records.AddDatensatz(&r);
    }
};

const std::string kInfoHead = "Im Gerät verknüpfte Objekte:";

class GaCheck : public ::testing::Test {
protected:
    GaMirror mirror;
    TGaCheckMap used;
    TNewGroupAddrList toCreate;

    void SetUp() override
    {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    void TearDown() override { ui::Modal().Reset(); }

    // An entry of the used addresses: address, object type, chosen target.
    static TRecGroupAddrInfo Entry(unsigned long address, int type, int target)
    {
        TRecGroupAddrInfo i;
        i.Adresse = address;
        i.ObjektTyp = type;
        i.Ziel = target;
        return i;
    }
    int Check(Import& import)
    {
        TFDlgGaCheck dlg(nullptr, mirror.mains, mirror.subs, true, false, &used, &toCreate);
        return dlg.CheckGaConsistence(&import.records);
    }
    std::vector<std::string> Shown() { return ModalLogLines("ShowModal|"); }
};

}  // namespace

TEST(GaCheckTexts, TypeTextsOfEveryCodeAndOfCodesOutsideThem)
{
    const std::pair<int, const char*> cases[] = {
        {0, "unsichtbar"}, {1, "1 Bit"},     {7, "7 Bit"},      {8, "1 Byte"},
        {9, "2 Byte"},     {10, "3 Byte"},   {11, "4 Byte"},    {12, "6 Byte"},
        {13, "8 Byte"},    {14, "10 Byte"},  {15, "14 Byte"},   {16, "VARDATA"},
        {17, "unbekannter Objekttyp 17"},    {-1, "unbekannter Objekttyp -1"},
        {256, "unbekannter Objekttyp 256"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(TFDlgGaCheck::GetObjTypText(code), text) << code;
}

TEST_F(GaCheck, MatchingAnAddressByTheTypeOfItsSubGroups)
{
    const long oneBit = mirror.Sub(A(1, 0, 1), 0)->GetEtsId();   // ETS type 0: 1 bit
    const long free = mirror.Sub(A(1, 0, 2), -1)->GetEtsId();    // no objects linked
    mirror.Sub(A(1, 0, 3), 7);                                   // 1 byte
    const long fits = mirror.Sub(A(1, 0, 4), 0)->GetEtsId();     // two sub groups of one address:
    mirror.Sub(A(1, 0, 4), 7);                                   // the later one of another type
    struct Case {
        unsigned short address;
        int objectType;
        bool answer;
        char status;
        long id;
    };
    const Case cases[] = {
        {A(1, 0, 1), 1, true, 0, oneBit},   // ETS type 0 is object type 1
        {A(1, 0, 1), 8, false, 1, -5},      // a 1-byte object on a 1-bit address
        {A(1, 0, 2), 8, true, 0, free},     // type -1 fits any object
        {A(1, 0, 2), 1, true, 0, free},
        {A(1, 0, 3), 8, true, 0, -5},
        {A(1, 0, 9), 1, false, 2, -5},      // missing
        {A(1, 0, 4), 1, false, 1, fits},    // the later sub group makes it wrong
    };
    for (const Case& c : cases) {
        long id = -5;
        char status = 9;
        EXPECT_EQ(TFDlgGaCheck::KonvertEtsGAId(&id, mirror.subs, c.address, c.objectType, nullptr, &status), c.answer)
            << c.address << " " << c.objectType;
        EXPECT_EQ(status, c.status) << c.address << " " << c.objectType;
        if (c.id != -5) {
            EXPECT_EQ(id, c.id) << c.address;
        }
    }
    // The middle groups in the same map are no match.
    char status = 9;
    EXPECT_FALSE(TFDlgGaCheck::KonvertEtsGAId(nullptr, mirror.subs, A(1, 0, 0), 1, nullptr, &status));
    EXPECT_EQ(status, 2);
}

TEST_F(GaCheck, CollectsEveryUsedAddressOnceWithTheFirstObjectsTypeAndAllItsObjects)
{
    Import import;
    import.Objekt(10, 57, "Schalten", 1, A(1, 2, 3));
    import.Kind(20, 10, A(1, 2, 4));      // a further address of object 57
    import.Kind(21, 10, 0);               // no address
    import.Kind(22, 10, 70000);           // no group address at all
    import.Objekt(11, 58, "Dimmen", 8, A(1, 2, 3));
    import.Objekt(12, 59, "Ohne", 1, 0);  // no address
    import.Kind(23, 99, A(9, 0, 9));      // below no communication object
    import.Kind(24, 0, A(9, 0, 8), 807);  // another kind of object
    EXPECT_NE(Check(import), 1);          // nothing exists: the dialog was shown and cancelled

    ASSERT_EQ(used.size(), 2u);
    const TRecGroupAddrInfo& a = used.at(A(1, 2, 3));
    EXPECT_EQ(a.Adresse, A(1, 2, 3));
    EXPECT_EQ(a.ObjektTyp, 1);
    EXPECT_EQ(a.TypText, "1 Bit");
    EXPECT_EQ(a.InfoText, kInfoHead + "\r\nObjekt57: Schalten\r\nObjekt58: Dimmen");
    EXPECT_EQ(a.Status, 2);
    EXPECT_EQ(a.StatusText, "fehlt");
    EXPECT_EQ(a.Ziel, 0);
    const TRecGroupAddrInfo& b = used.at(A(1, 2, 4));
    EXPECT_EQ(b.ObjektTyp, 1);
    EXPECT_EQ(b.InfoText, kInfoHead + "\r\nObjekt57: Schalten");
}

TEST_F(GaCheck, AllInOrderAnswersOneWithoutADialogAndEveryTargetIsItsAddress)
{
    mirror.Sub(A(1, 0, 1), 0);
    mirror.Sub(A(1, 0, 2), -1);
    Import import;
    import.Objekt(10, 1, "Schalten", 1, A(1, 0, 1));
    import.Objekt(11, 2, "Wert", 8, A(1, 0, 2));
    EXPECT_EQ(Check(import), 1);
    EXPECT_TRUE(Shown().empty());
    ASSERT_EQ(used.size(), 2u);
    for (const auto& [address, info] : used) {
        EXPECT_EQ(info.Ziel, static_cast<int>(address));
        EXPECT_EQ(info.Status, 0);
        EXPECT_EQ(info.StatusText, "Ok");
    }
    EXPECT_TRUE(toCreate.empty());
}

TEST_F(GaCheck, NothingToCheckAnswersOne)
{
    Import none;
    EXPECT_EQ(Check(none), 1);
    Import noObjects;
    noObjects.Kind(1, 0, A(1, 0, 1));
    EXPECT_EQ(Check(noObjects), 1);
    Import noAddresses;
    noAddresses.Objekt(1, 1, "x", 1, 0);
    EXPECT_EQ(Check(noAddresses), 1);
    TFDlgGaCheck dlg(nullptr, mirror.mains, mirror.subs, true, false, &used, &toCreate);
    EXPECT_EQ(dlg.CheckGaConsistence(nullptr), 1);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(used.empty());
}

TEST_F(GaCheck, AnEntryNotInOrderShowsTheDialogWhoseAnswerGoesBack)
{
    mirror.Sub(A(1, 0, 1), 7);  // 1 byte
    // Cancel is the dialog's Abort; without an answer the modal road refuses
    // it: either way the import ends.
    const std::pair<const char*, int> cases[] = {{"OK", 1}, {"Cancel", 3}, {nullptr, 2}};
    for (const auto& [answer, result] : cases) {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        if (answer)
            ui::Modal().PushAnswer(answer);
        used.clear();
        Import import;
        import.Objekt(10, 1, "Schalten", 1, A(1, 0, 1));
        EXPECT_EQ(Check(import), result) << (answer ? answer : "(none)");
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_NE(Shown()[0].find("|Gruppenadressen prüfen|TFDlgGaCheck|"), std::string::npos) << Shown()[0];
        // A wrong type keeps no target unless the user chooses one.
        EXPECT_EQ(used.at(A(1, 0, 1)).Ziel, 0);
        EXPECT_EQ(used.at(A(1, 0, 1)).StatusText, "falscher Typ");
    }
}

TEST_F(GaCheck, StatusOfEveryEntryAndChosenTargets)
{
    mirror.Sub(A(2, 0, 1), 0);
    mirror.Sub(A(2, 0, 2), 7);
    used[A(2, 0, 1)] = Entry(A(2, 0, 1), 1, 0);           // fits
    used[A(2, 0, 2)] = Entry(A(2, 0, 2), 1, 0);           // wrong type
    used[A(2, 0, 3)] = Entry(A(2, 0, 3), 1, 0);           // missing
    used[A(2, 0, 4)] = Entry(A(2, 0, 4), 1, A(2, 0, 1));  // missing, but a target was chosen
    used[A(2, 0, 5)] = Entry(A(2, 0, 5), 1, A(2, 0, 5));  // missing, itself as target
    EXPECT_FALSE(gacheck::AbgleichStatusUsedGroupAddr(used, mirror.subs, false));
    const std::tuple<unsigned short, int, const char*, int> expected[] = {
        {A(2, 0, 1), 0, "Ok", 0},
        {A(2, 0, 2), 1, "falscher Typ", 0},
        {A(2, 0, 3), 2, "fehlt", 0},
        {A(2, 0, 4), 0, "Ok", A(2, 0, 1)},
        {A(2, 0, 5), 0, "Ok", A(2, 0, 5)},
    };
    for (const auto& [address, status, text, target] : expected) {
        EXPECT_EQ(used.at(address).Status, status) << address;
        EXPECT_EQ(used.at(address).StatusText, text) << address;
        EXPECT_EQ(used.at(address).Ziel, target) << address;  // without adopt no target is set
    }
    EXPECT_FALSE(gacheck::AbgleichStatusUsedGroupAddr(used, mirror.subs, true));
    EXPECT_EQ(used.at(A(2, 0, 1)).Ziel, A(2, 0, 1));
    EXPECT_EQ(used.at(A(2, 0, 3)).Ziel, 0);
}

TEST_F(GaCheck, CreatingTheMissingAddressesTwiceRequestsEachOnce)
{
    mirror.Sub(A(3, 0, 2), 7);
    used[A(3, 0, 1)] = Entry(A(3, 0, 1), 9, 0);           // missing: created
    used[A(3, 0, 2)] = Entry(A(3, 0, 2), 1, 0);           // wrong type: left
    used[A(3, 0, 3)] = Entry(A(3, 0, 3), 1, A(3, 0, 9));  // chosen target: left
    used[A(3, 0, 4)] = Entry(A(3, 0, 4), 1, 0);           // missing: created
    gacheck::AbgleichStatusUsedGroupAddr(used, mirror.subs, false);
    for (int run = 0; run < 2; ++run)
        gacheck::CreateFailedGa(used, mirror.subs, toCreate);
    ASSERT_EQ(toCreate.size(), 2u);
    EXPECT_EQ(toCreate.front().Adresse, A(3, 0, 1));
    EXPECT_EQ(toCreate.front().Name, "Neue Untergruppe");
    EXPECT_EQ(toCreate.front().SubGroupTyp, 8);  // the ETS type: object type - 1
    EXPECT_EQ(toCreate.back().Adresse, A(3, 0, 4));
    EXPECT_EQ(used.at(A(3, 0, 1)).Ziel, A(3, 0, 1));
    EXPECT_EQ(used.at(A(3, 0, 1)).StatusText, "Ok");
    EXPECT_EQ(used.at(A(3, 0, 2)).Ziel, 0);
    EXPECT_EQ(used.at(A(3, 0, 2)).StatusText, "falscher Typ");
    EXPECT_EQ(used.at(A(3, 0, 3)).Ziel, A(3, 0, 9));
}
