// Communication objects by display order and the check of the device's data
// against the project, on a new display device.
#include "tests/device/DeviceFixture.h"

#include "platform/marvoetsh/ObjektBasis.h"
#include "tests/fakes/ModalLog.h"

#include <algorithm>
#include <set>

namespace {

class DisplayOrder : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    std::vector<std::string> MessageTexts() { return ModalLogLines("MessageBox|"); }
};

}  // namespace

TEST_F(DisplayOrder, SettingAParameterBuildsAndRemovesItsObjects)
{
    TDataBasis* system = dev->GetDevice();
    TEtsObjekt* date = dev->GetObjectFromObjectNr(57);
    ASSERT_NE(date, nullptr);
    // The same positive count changes nothing.
    ASSERT_TRUE(dev->AddEtsObjectByDisplayOrder(3300, 2, -500, system, true));
    EXPECT_EQ(dev->GetObjectFromObjectNr(57), date);
    EXPECT_EQ(DisplayOrderValue(3300), 2);

    // Count 1: the old objects go, the ones enabled now are made anew.
    const std::size_t nodes = form.tree.nodes.size();
    ASSERT_TRUE(dev->AddEtsObjectByDisplayOrder(3300, 1, -500, system, true));
    EXPECT_EQ(DisplayOrderValue(3300), 1);
    EXPECT_EQ(ObjectNamed("Datum [Senden]"), nullptr);
    ASSERT_NE(dev->GetObjectFromObjectNr(57), nullptr);
    EXPECT_EQ(form.tree.nodes.size(), nodes - 1);

    // Count 0 removes them all, with records and nodes.
    ASSERT_TRUE(dev->AddEtsObjectByDisplayOrder(3300, 0, 0, system, true));
    EXPECT_EQ(DisplayOrderValue(3300), 0);
    EXPECT_EQ(dev->GetObjectFromObjectNr(57), nullptr);
    for (const auto& r : Records(806))
        EXPECT_NE(r.Param16, 3300);
    EXPECT_EQ(form.tree.nodes.size(), nodes - 2);
    // Count 0 on a parameter that enables nothing.
    EXPECT_TRUE(dev->AddEtsObjectByDisplayOrder(3300, 0, 0, nullptr, true));
    EXPECT_TRUE(Log().empty());

    // A list of objects without a parent to put them under.
    EXPECT_FALSE(dev->AddEtsObjectByDisplayOrder(4110, 1, 0, nullptr, true));
}

// A default tree built again while the project holds its objects active
// already (a second create, a load of data stored without them): every
// object is made, and the project keeps active only what the tree holds.
TEST_F(DisplayOrder, ADefaultTreeOnActiveObjectsMakesThemAll)
{
    std::set<long> made;
    for (const auto& r : Records(806))
        made.insert(r.Param10);
    ASSERT_FALSE(made.empty());
    SetProjectParam("Anzeige Text", 1);  // enables object 54, which no default tree holds

    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    std::set<long> again;
    for (const auto& r : Records(806))
        again.insert(r.Param10);
    EXPECT_EQ(again, made);
    EXPECT_NE(dev->GetObjectFromObjectNr(57), nullptr);
    EXPECT_EQ(DisplayOrderValue(4110), 0);
    EXPECT_EQ(DisplayOrderValue(3300), 2);
    EXPECT_TRUE(Log().empty());

    // One instance of a block missing: the same count makes it alone.
    TEtsObjekt* date = dev->GetObjectFromObjectNr(57);
    TEtsObjekt* sending = ObjectNamed("Datum [Senden]");
    ASSERT_NE(sending, nullptr);
    dev->DeleteDatenSatzAndNext(date);
    dev->DeletePointerFromList(date);
    ASSERT_EQ(dev->GetObjectFromObjectNr(57), nullptr);
    ASSERT_TRUE(dev->AddEtsObjectByDisplayOrder(3300, 2, -500, dev->GetDevice(), false));
    ASSERT_NE(dev->GetObjectFromObjectNr(57), nullptr);
    EXPECT_EQ(ObjectNamed("Datum [Senden]"), sending);
    EXPECT_EQ(Records(806).size(), made.size());
}

TEST_F(DisplayOrder, FailedParameterAccessShowsItsBox)
{
    EXPECT_FALSE(dev->AddEtsObjectByDisplayOrder(9999, 1, 0, dev->GetDevice(), false));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0],
              "MessageBox|Fehler|Objekt nicht gefunden.\\nDisplayOrder: 9999\\nParameterValue: 0||OK|unscripted:OK");
    const struct {
        unsigned char result;
        const char* text;
    } cases[] = {{2, "Beim Erzeugen des Objektes ist ein Fehler aufgetreten."},
                 {3, "Objekt konnte nicht erzeugt werden.\\n Unbekannter Fehler."},
                 {9, "Objekt konnte nicht erzeugt werden.\\n Unbekannter Fehler."}};
    for (const auto& c : cases) {
        EXPECT_FALSE(dev->CheckObjectParamResult(c.result, 4100, 3));
        EXPECT_EQ(Log().back(), std::string("MessageBox|Fehler|") + c.text +
                                    "\\nDisplayOrder: 4100\\nParameterValue: 3||OK|unscripted:OK");
    }
    EXPECT_TRUE(dev->CheckObjectParamResult(0, 4100, 3));
    EXPECT_EQ(Log().size(), 4u);
}

TEST_F(DisplayOrder, DeletingLinkedObjectsAsksOnce)
{
    TDataBasis* system = dev->GetDevice();
    dev->GetObjectFromObjectNr(57)->AddSubGroupLink(11, 0x0801, true);
    ObjectNamed("Datum [Senden]")->AddSubGroupLink(12, 0x0802, true);

    EXPECT_TRUE(dev->CheckIfDeleteObjectsAllowed({}));
    EXPECT_TRUE(dev->CheckIfDeleteObjectsAllowed({4100}));
    EXPECT_TRUE(Log().empty());
    ui::Modal().PushAnswer("No");
    EXPECT_FALSE(dev->CheckIfDeleteObjectsAllowed({4100, 3300}));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "MessageBox|Bestätigen|Dieser Vorgang wird Assoziationen löschen.\\nFortfahren?|Question|"
                        "YesNo|No");

    // Declined: nothing deleted, nothing set.
    ui::Modal().PushAnswer("No");
    EXPECT_FALSE(dev->AddEtsObjectByDisplayOrder(3300, 0, 0, system, true));
    EXPECT_EQ(DisplayOrderValue(3300), 2);
    EXPECT_NE(dev->GetObjectFromObjectNr(57), nullptr);
    // Accepted once for both objects.
    ui::Modal().PushAnswer("Yes");
    EXPECT_TRUE(dev->AddEtsObjectByDisplayOrder(3300, 0, 0, system, true));
    EXPECT_EQ(Log().size(), 3u);
    EXPECT_EQ(dev->GetObjectFromObjectNr(57), nullptr);
    EXPECT_TRUE(dev->AskBeforeDeleteLinks);

    // Without the question flag, or with the no-questions flag, nothing is asked.
    dev->GetObjectFromObjectNr(58)->AddSubGroupLink(13, 0x0803, true);
    dev->NoUserQuestions = true;
    EXPECT_TRUE(dev->CheckIfDeleteObjectsAllowed({3305}));
    EXPECT_TRUE(dev->AddEtsObjectByDisplayOrder(3305, 0, 0, system, true));
    dev->NoUserQuestions = false;
    EXPECT_EQ(Log().size(), 3u);
}

TEST_F(DisplayOrder, LookupsIntoTheProject)
{
    std::list<DAL_DEVICE_PARAM> params;
    std::list<DAL_DEVICE_OBJECT> objects;
    dev->CreateEtsDBList(params, objects);
    ASSERT_FALSE(params.empty());
    ASSERT_FALSE(objects.empty());
    long comm = -7, deviceObject = -7, deviceParam = -7;
    // The lighting object (1 bit) is active, 55 (1 byte) is not at value 1.
    TEtsObjekt* licht = ObjectNamed("Anzeige [Beleuchtung]");
    ASSERT_NE(licht, nullptr);
    const int nr = licht->GetObjectNr();
    EXPECT_TRUE(dev->GetEtsIdFromObjNr(params, objects, nr, 0, comm, deviceObject, deviceParam));
    EXPECT_EQ(deviceObject, licht->GetDeviceObjectId());
    comm = deviceObject = deviceParam = -7;
    EXPECT_FALSE(dev->GetEtsIdFromObjNr(params, objects, 55, 7, comm, deviceObject, deviceParam));
    EXPECT_FALSE(dev->GetEtsIdFromObjNr(params, objects, nr, 3, comm, deviceObject, deviceParam));
    EXPECT_EQ(comm, -7);

    std::list<int> dons;
    EXPECT_TRUE(dev->FillDONListWithEtsObjectsRecursivFromParent(&dons, dev->GetDevice()));
    dons.sort();
    dons.unique();
    // The system's blocks and below the push-button sensor the locking
    // behaviour's and the four keys' blocks.
    EXPECT_EQ(dons, (std::list<int>{100, 200, 300, 400, 3000, 3300, 3305, 4100}));
    EXPECT_FALSE(dev->FillDONListWithEtsObjectsRecursivFromParent(&dons, nullptr));
}

TEST_F(DisplayOrder, ObjectCheckAgreesWithTheProject)
{
    EXPECT_TRUE(dev->EtsObjektCheck());
    const auto boxes = MessageTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "MessageBox|Ets-Datenbank überprüfen.|Datenbank Überprüfung erfolgreich beendet.||OK|"
                        "unscripted:OK");
}

TEST_F(DisplayOrder, ObjectCheckSwitchesOffSurplusObjects)
{
    SetProjectParam("Anzeige Text", 1);  // enables object 54, which the data lacks
    EXPECT_TRUE(dev->EtsObjektCheck());
    const auto boxes = MessageTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "MessageBox|Ets-Datenbank überprüfen.|Achtung: ETS-Datenbank enthält überzählige "
                        "Daten.\\nObjekt Nr.:54\\n\\nDatenbank wurde korrigiert.|Warning|OK|unscripted:OK");
    EXPECT_EQ(boxes[1], "MessageBox|Ets-Datenbank überprüfen.|Datenbank Überprüfung erfolgreich beendet.\\nFehler "
                        "wurden korrigiert.|Warning|OK|unscripted:OK");
    EXPECT_EQ(DisplayOrderValue(4110), 0);
}

TEST_F(DisplayOrder, ObjectCheckReportsObjectsTheProjectLacks)
{
    SetProjectParam("Anzeige Beleuchtung", 0);  // the lighting object of the data is no longer enabled
    // Two records of one number give one finding.
    TEtsObjekt* object = ObjectNamed("Anzeige [Beleuchtung]");
    ASSERT_NE(object, nullptr);
    const std::string nr = std::to_string(object->GetObjectNr());
    TDatenStruktur copy = *dev->GetDatenSatz(object);
    copy.Handle = 4000;
    *dev->GetDatenSatz(copy.System, copy.Parent, 4000) = copy;
    EXPECT_TRUE(dev->EtsObjektCheck());
    const auto boxes = MessageTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "MessageBox|Fehler|Achtung: Objekt nicht in der ETS-Datenbank gefunden.\\nObjekt Nr.:" + nr +
                            "\\n\\n"
                        "Die Datenbank konnte nicht repariert werden.\\nBitte löschen Sie das Gerät und legen Sie "
                        "es neu an.|Error|OK|unscripted:OK");
    EXPECT_EQ(boxes[1], "MessageBox|Ets-Datenbank überprüfen.|Die Datenbank konnte nicht repariert werden.\\nBitte "
                        "löschen Sie das Gerät und legen Sie es neu an.|Error|OK|unscripted:OK");
}
