// Plug-in data that the project imported or copied with a device: the data of
// the demo device taken into a second device of the project, its ids given
// the second device's values, its links kept, dropped or trimmed in the
// project; and every way it may fail leaving device and project as they were.
#include "tests/device/DeviceFixture.h"

#include "app/TextCatalogue.h"
#include "devicedata/TaggedStream.h"
#include "host/HostProject.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/MarvoEtsDevice.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// A link to the project whose meter is the test's: it records what the
// meter shows and reports a cancel at the n-th abort test (0: never).
class MeterLink : public TEts2Cdi {
public:
    using TEts2Cdi::TEts2Cdi;
    int abortAt = 0;
    int abortTests = 0;
    std::vector<int> positions;
    std::vector<std::string> texts;  // "0:main", "1:line 1", "2:line 2"

protected:
    std::int64_t HostCall(const std::string& what, std::int64_t arg, const std::string& text) override
    {
        if (what == "meter-abort")
            return ++abortTests == abortAt ? 1 : 0;
        if (what == "meter-position")
            positions.push_back(static_cast<int>(arg));
        else if (what.rfind("meter-text", 0) == 0)
            texts.push_back(std::to_string(arg) + ":" + text);
        return what == "meter-open" ? 7 : 1;
    }
};

// Addresses of the demo project's sub groups.
constexpr unsigned short kFlurSchalten = 1 << 11 | 0 << 8 | 1;  // 1/0/1
constexpr unsigned short kFlurDimmen = 1 << 11 | 0 << 8 | 2;    // 1/0/2
constexpr unsigned short kKueche = 1 << 11 | 0 << 8 | 3;        // 1/0/3
constexpr unsigned short kBasis = 2 << 11 | 0 << 8 | 1;         // 2/0/1
constexpr unsigned short kDatum = 3 << 11 | 0 << 8 | 1;         // 3/0/1
constexpr unsigned short kUhrzeit = 3 << 11 | 0 << 8 | 2;       // 3/0/2
// An address the project does not have.
constexpr unsigned short kFehlt = 15 << 11 | 7 << 8 | 200;      // 15/7/200

// A catalogue text with its "%s" replaced.
std::string WithText(int id, const std::string& value)
{
    std::string text = LoadCatalogueText(id);
    if (const auto p = text.find("%s"); p != std::string::npos)
        text.replace(p, 2, value);
    return text;
}

// The data with the records of the DB section changed by `edit`.
std::string MitRecords(const std::string& daten, const std::function<void(std::vector<TDatenStruktur>&)>& edit)
{
    rtl::TMemoryStream stream, db;
    stream.WriteString(daten);
    stream.SetPosition(0);
    EXPECT_TRUE(datastream::ParseData(stream, db, "DB"));
    std::vector<TDatenStruktur> records;
    std::string kopf;
    for (const std::string& line : Lines(db.Bytes())) {
        // The comment and the line of column names.
        if (line.empty() || line[0] == '#') {
            kopf += line + "\r\n";
            continue;
        }
        TDatenStruktur r;
        r.Fill(line);
        records.push_back(r);
    }
    edit(records);
    std::string text = kopf;
    for (const TDatenStruktur& r : records)
        text += r.GetDatensatz() + "\r\n";
    rtl::TMemoryStream content;
    content.WriteString(text);
    stream.SetPosition(0);
    EXPECT_TRUE(datastream::ReplaceData(stream, content, "DB"));
    return stream.Bytes();
}

class CdiImport : public DeviceTest {
protected:
    std::unique_ptr<MeterLink> link;
    std::unique_ptr<TDeviceInstanzQelto> ziel;
    DAL_DEVICE zielRecord{};
    etsdb::Database db;
    // Three communication objects of the source (by object number) and their
    // counterparts in the target.
    std::vector<int> nummern;

    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        link = std::make_unique<MeterLink>("244_ID", project);
        ASSERT_TRUE(db.Open(project));
        // The target: a second device of the same type whose default tree
        // enables the same objects under other ids.
        const std::int64_t id = host::AddDevice(db, TypeNumber(), Keys(), 2, "Ziel", "Kopie");
        ASSERT_GT(id, 0);
        zielRecord.Size = sizeof zielRecord;
        ASSERT_EQ(cdi->DalGetDeviceData(3, static_cast<std::int32_t>(id), -1, -1, -1, -1, &zielRecord), 0);
        ziel = std::make_unique<TDeviceInstanzQelto>(&main, &zielRecord, &form);
        std::remove(ziel->AutoSaveFile.c_str());
        Auf(ziel.get());
        ASSERT_TRUE(ziel->CreateNewDevice(main.handle));
        Auf(dev.get());
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        for (auto& [handle, object] : dev->PointerList)
            if (auto* ets = dynamic_cast<TEtsObjekt*>(object); ets && nummern.size() < 3)
                nummern.push_back(ets->GetObjectNr());
        ASSERT_EQ(nummern.size(), 3u);
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    void TearDown() override
    {
        main.dev = nullptr;
        if (ziel)
            std::remove(ziel->AutoSaveFile.c_str());
        ziel.reset();
        main.cdi = cdi.get();
        DeviceTest::TearDown();
    }

    // The business objects' messages reach this device.
    void Auf(TDeviceInstanz* d)
    {
        main.dev = d;
        main.cdi = link.get();
    }

    // The source's links: object 0 to 1/0/1, an address the project lacks
    // and 1/0/2; object 1 to 2/0/1; object 2 to 1/0/3. The sub-group ids
    // are those of the project the data come from.
    void VerlinkeQuelle()
    {
        const std::vector<std::vector<unsigned short>> links = {{kFlurSchalten, kFehlt, kFlurDimmen}, {kBasis},
                                                                 {kKueche}};
        for (std::size_t i = 0; i < links.size(); ++i) {
            TEtsObjekt* o = dev->GetObjectFromObjectNr(nummern[i]);
            for (unsigned short a : links[i])
                o->AddSubGroupLink(900 + a % 100, a, false);
            o->WriteDatenSatz(dev->GetDatenSatz(o));
        }
    }
    // The source's data as its blob would hold them.
    std::string Daten()
    {
        Auf(dev.get());
        dev->WriteAll();
        rtl::TMemoryStream out;
        dev->CopyStrukturDatenToDB(nullptr, &out);
        return out.Bytes();
    }

    // The project's sub group of an address.
    long SubId(unsigned short address)
    {
        return static_cast<long>(*db.QueryInt(
            "SELECT sg.id FROM sub_group sg JOIN middle_group mid ON mid.id = sg.middle_group_id JOIN main_group mg "
            "ON mg.id = mid.main_group_id WHERE mg.project_id = 1 AND mg.number * 2048 + mid.number * 256 + "
            "sg.number = ?1",
            {address}));
    }
    // Ids of the target's device object of an object number, from the project.
    std::int64_t ZielObjekt(int nummer)
    {
        return *db.QueryInt("SELECT d.id FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
                            "WHERE d.device_id = ?1 AND c.object_number = ?2 AND d.active > 0",
                            {zielRecord.DeviceId, nummer});
    }
    void LinkeImProjekt(int nummer, std::int64_t subGroup)
    {
        const std::int64_t object = ZielObjekt(nummer);
        const std::int64_t position =
            *db.QueryInt("SELECT count(*) FROM sub_to_object WHERE device_object_id = ?1", {object}) + 1;
        etsdb::Statement st(db, "INSERT INTO sub_to_object(sub_group_id, device_object_id, position, sending) "
                                "VALUES (?1, ?2, ?3, ?4)");
        st.Bind(1, subGroup).Bind(2, object).Bind(3, position).Bind(4, position == 1 ? 1 : 0);
        ASSERT_TRUE(st.Run()) << db.LastError();
        // As the project links: a sub group takes the type of its first object.
        etsdb::Statement typ(db, "UPDATE sub_group SET object_type = (SELECT c.type_code FROM comm_object c JOIN "
                                 "device_object d ON d.comm_object_id = c.id WHERE d.id = ?1) "
                                 "WHERE id = ?2 AND object_type = -1");
        typ.Bind(1, object).Bind(2, subGroup);
        ASSERT_TRUE(typ.Run()) << db.LastError();
    }
    // The project's sub groups linked to the target's object, by place.
    std::vector<std::int64_t> LinksImProjekt(int nummer)
    {
        std::vector<std::int64_t> out;
        etsdb::Statement st(db, "SELECT sub_group_id FROM sub_to_object WHERE device_object_id = ?1 ORDER BY position");
        st.Bind(1, ZielObjekt(nummer));
        while (st.Step())
            out.push_back(st.Int(0));
        return out;
    }
    // What the project holds that the conversion may change: links with
    // their places and sending flags, parameter values, objects' activity.
    std::vector<std::string> Projekt()
    {
        std::vector<std::string> out;
        for (const char* sql : {"SELECT sub_group_id, device_object_id, position, sending FROM sub_to_object "
                                "ORDER BY device_object_id, position",
                                "SELECT device_id, parameter_id, value, 0 FROM device_param ORDER BY id",
                                "SELECT device_id, comm_object_id, active, 0 FROM device_object ORDER BY id",
                                "SELECT id, object_type, 0, 0 FROM sub_group ORDER BY id"}) {
            etsdb::Statement st(db, sql);
            while (st.Step())
                out.push_back(std::to_string(st.Int(0)) + "," + std::to_string(st.Int(1)) + "," +
                              std::to_string(st.Int(2)) + "," + std::to_string(st.Int(3)));
        }
        return out;
    }
    // Every record of a device, as lines.
    static std::multiset<std::string> Records(TDeviceInstanz& d) { return RecordLines(d); }
    static std::map<int, TDataBasis*> Objekte(TDeviceInstanz& d) { return d.PointerList; }

    bool Importiere(const std::string& daten, TEtsProgressDialog* meter = nullptr)
    {
        Auf(ziel.get());
        rtl::TMemoryStream s;
        s.WriteString(daten);
        return ziel->MarvoCdiImport(&s, meter);
    }
    bool Kopiere(const std::string& daten, TEtsProgressDialog* meter = nullptr)
    {
        Auf(ziel.get());
        rtl::TMemoryStream s;
        s.WriteString(daten);
        return ziel->MarvoCdiCopy(&s, meter);
    }
    // The target's object of an object number after a conversion.
    TEtsObjekt* Z(int i) { return ziel->GetObjectFromObjectNr(nummern[static_cast<std::size_t>(i)]); }

    // The links of the host after an import of the source's links, as ETS
    // brought them: each object's own and one more the data do not know.
    void ProjektWieNachEtsImport()
    {
        LinkeImProjekt(nummern[0], SubId(kFlurSchalten));
        LinkeImProjekt(nummern[0], SubId(kUhrzeit));  // which the data do not name
        LinkeImProjekt(nummern[0], SubId(kFlurDimmen));
        LinkeImProjekt(nummern[1], SubId(kBasis));
        LinkeImProjekt(nummern[2], SubId(kKueche));
        LinkeImProjekt(nummern[2], SubId(kDatum));  // stays: every link of that object converts
    }

    // The target's project gives the date (display order 3300) value 1, the
    // data value 2: the active object 57 is then that of value 1, whose
    // function the import changes (and object 150 is not enabled).
    void ZielDatumAnders()
    {
        ASSERT_EQ(nummern[0], 57);
        const auto param = db.QueryInt("SELECT dp.id FROM device_param dp JOIN parameter p ON p.id = dp.parameter_id "
                                       "WHERE dp.device_id = ?1 AND p.display_order = 3300",
                                       {zielRecord.DeviceId});
        ASSERT_TRUE(param);
        ASSERT_EQ(link->CoSetDeviceParameterValueLong(static_cast<std::int32_t>(*param), 1, false, false), 1);
    }
    // The links of the host on the target's object 0 of the other function:
    // two the converted object holds and two it lacks (3/0/2, 3/0/1).
    void FremdeLinksAufObjekt0(const std::vector<unsigned short>& links = {kFlurSchalten, kUhrzeit, kFlurDimmen,
                                                                           kDatum})
    {
        for (unsigned short a : links)
            LinkeImProjekt(nummern[0], SubId(a));
    }

    // 2/0/1 carries objects of another type than object 1's.
    void BasisMitAnderemTyp()
    {
        const int typ1 = dev->GetObjectFromObjectNr(nummern[1])->GetObjectType() - 1;
        ASSERT_TRUE(db.Exec(("UPDATE sub_group SET object_type = " + std::to_string(typ1 + 1) + " WHERE id = " +
                            std::to_string(SubId(kBasis))).c_str()));
    }

    static std::vector<std::pair<long, unsigned short>> Links(TEtsObjekt* o)
    {
        std::vector<std::pair<long, unsigned short>> out;
        for (const auto& l : o->GetSubGroupIds())
            out.emplace_back(l.SubGroupId, l.GrpAdr);
        return out;
    }
};

// ------------------------------------------------------------ one address

TEST_F(CdiImport, KonvertEtsGAIdFindsTheSubGroupOfAnAddressForItsType)
{
    Auf(ziel.get());
    ASSERT_TRUE(ziel->LoadGrpAdr());
    // 1/1/1 carries objects of ETS type 3.
    constexpr unsigned short kBad = 1 << 11 | 1 << 8 | 1;
    for (auto& [id, object] : ziel->GrpAdrSubMap)
        if (auto* sub = dynamic_cast<TMarvoGrpAdrSub*>(object); sub && sub->GetKomplettGrpAdr(0) == kBad)
            sub->SetSubAdrTyp(3);
    const std::string typFalsch = LoadCatalogueText(9138) + "\n1/1/1\n" + LoadCatalogueText(9248);
    const std::string fehlt = LoadCatalogueText(9140) + "\n" + LoadCatalogueText(9326) + ": 15/7/200";
    struct Fall {
        const char* was;
        unsigned short adresse;
        int typ;
        int ansicht;  // TDM::GroupAddressView
        bool ergebnis;
        long id;      // -5: left as it was
        std::string meldung;
    } faelle[] = {
        {"free sub group, any type", kFlurDimmen, 1, 1, true, SubId(kFlurDimmen), ""},
        {"type fits (code + 1)", kBad, 4, 1, true, SubId(kBad), ""},
        {"type does not fit: id given all the same", kBad, 1, 1, false, SubId(kBad), typFalsch},
        {"missing", kFehlt, 1, 1, false, -5, fehlt},
        {"missing in the free view: the number", kFehlt, 1, 2, false, -5,
         LoadCatalogueText(9140) + "\n" + LoadCatalogueText(9326) + ": " + std::to_string(kFehlt)},
    };
    for (const Fall& f : faelle) {
        DM->GroupAddressView = static_cast<std::uint8_t>(f.ansicht);
        long id = -5;
        std::string meldung;
        EXPECT_EQ(ziel->KonvertEtsGAId(id, f.adresse, f.typ, meldung), f.ergebnis) << f.was;
        EXPECT_EQ(id, f.id) << f.was;
        EXPECT_EQ(meldung, f.meldung) << f.was;
    }
    EXPECT_TRUE(Log().empty()) << "KonvertEtsGAId shows nothing itself";
}

// ------------------------------------------------------------ copy

TEST_F(CdiImport, CopyTakesTheTargetsIdsDropsEveryLinkAndLeavesTheProject)
{
    VerlinkeQuelle();
    const std::string daten = Daten();
    std::map<int, long> quellIds;
    for (int n : nummern)
        quellIds[n] = dev->GetObjectFromObjectNr(n)->GetDeviceObjectId();
    const auto vorher = Projekt();

    ASSERT_TRUE(Kopiere(daten));
    EXPECT_EQ(Projekt(), vorher);
    EXPECT_TRUE(Log().empty());
    auto* system = dynamic_cast<TMarvoEtsDevice*>(ziel->GetDevice());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetDeviceId(), std::int32_t{zielRecord.DeviceId});
    std::list<DAL_DEVICE_PARAM> params;
    std::list<DAL_DEVICE_OBJECT> objects;
    ziel->CreateEtsDBList(params, objects);
    int objekte = 0;
    for (auto& [handle, object] : ziel->PointerList) {
        auto* o = dynamic_cast<TEtsObjekt*>(object);
        if (!o)
            continue;
        ++objekte;
        EXPECT_TRUE(o->GetSubGroupIds().empty()) << o->GetName(true);
        long comm = 0, devObj = 0, param = 0;
        ASSERT_TRUE(ziel->GetEtsIdFromObjNr(params, objects, o->GetObjectNr(),
                                            static_cast<std::int8_t>(o->GetObjectType() - 1), comm, devObj, param));
        EXPECT_EQ(o->GetDeviceObjectId(), devObj) << o->GetName(true);
        EXPECT_EQ(o->GetCommObjectId(), comm);
        EXPECT_EQ(o->GetDeviceParamId(), param);
        const TDatenStruktur* r = ziel->GetDatenSatz(o);
        EXPECT_EQ(r->Param10, devObj) << "the record holds the new ids too";
        EXPECT_EQ(r->Param15, 0);
        EXPECT_EQ(r->Next, 0);
    }
    EXPECT_GT(objekte, 3);
    for (int n : nummern)
        EXPECT_NE(ziel->GetObjectFromObjectNr(n)->GetDeviceObjectId(), quellIds[n]);
}

// ------------------------------------------------------------ import

// The links of the data are rebuilt by address and those that cannot be kept
// are named; the project's links of objects that keep their function are the
// user's own and all stay, also where the data lacked some.
TEST_F(CdiImport, ImportKeepsTheAddressesTheProjectHasAndTheProjectsLinks)
{
    VerlinkeQuelle();
    const std::string daten = Daten();
    ProjektWieNachEtsImport();
    ASSERT_NO_FATAL_FAILURE(BasisMitAnderemTyp());
    const auto projekt = Projekt();

    ASSERT_TRUE(Importiere(daten));
    // Links rebuilt with the project's sub-group ids in their old order.
    EXPECT_EQ(Links(Z(0)), (std::vector<std::pair<long, unsigned short>>{{SubId(kFlurSchalten), kFlurSchalten},
                                                                         {SubId(kFlurDimmen), kFlurDimmen}}));
    EXPECT_TRUE(Links(Z(1)).empty());
    EXPECT_EQ(Links(Z(2)), (std::vector<std::pair<long, unsigned short>>{{SubId(kKueche), kKueche}}));
    EXPECT_EQ(Projekt(), projekt);
    // One message per dropped link: the missing address, the wrong type.
    const std::string name0 = Z(0)->GetName(true), name1 = Z(1)->GetName(true);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0], "MessageBox|Fehler|" + LoadCatalogueText(9138) + "\\n15/7/200\\n" + LoadCatalogueText(9141) +
                            ": " + name0 + "||OK|unscripted:OK");
    EXPECT_EQ(Log()[1], "MessageBox|Fehler|" + LoadCatalogueText(9138) + "\\n2/0/1\\n" + LoadCatalogueText(9248) +
                            "\\n" + LoadCatalogueText(9141) + ": " + name1 + "||OK|unscripted:OK");
    // The records hold what the objects hold.
    const TDatenStruktur* r = ziel->GetDatenSatz(Z(0));
    EXPECT_EQ(r->Param14, SubId(kFlurSchalten));
    EXPECT_EQ(r->Param15, kFlurSchalten);
    EXPECT_EQ(r->Param10, ZielObjekt(nummern[0]));
}

// An object whose function the import changes (the project enables its
// number at another value) loses in the project the links its converted
// links lack, once one of its addresses could not be kept; the others stay.
TEST_F(CdiImport, ImportTrimsTheProjectLinksOfAnObjectWhoseFunctionItChanges)
{
    VerlinkeQuelle();
    const std::string daten = Daten();
    ASSERT_NO_FATAL_FAILURE(ZielDatumAnders());
    FremdeLinksAufObjekt0();
    LinkeImProjekt(nummern[2], SubId(kKueche));
    LinkeImProjekt(nummern[2], SubId(kDatum));

    ASSERT_TRUE(Importiere(daten));
    EXPECT_EQ(Z(0)->GetDeviceObjectId(), ZielObjekt(nummern[0]));
    EXPECT_EQ(LinksImProjekt(nummern[0]), (std::vector<std::int64_t>{SubId(kFlurSchalten), SubId(kFlurDimmen)}));
    EXPECT_EQ(LinksImProjekt(nummern[2]), (std::vector<std::int64_t>{SubId(kKueche), SubId(kDatum)}));
}

TEST_F(CdiImport, ImportWhereEveryAddressExistsShowsNothingAndUnlinksNothing)
{
    for (int i = 0; i < 3; ++i) {
        TEtsObjekt* o = dev->GetObjectFromObjectNr(nummern[i]);
        o->AddSubGroupLink(777 + i, i == 0 ? kUhrzeit : kDatum, false);
        o->WriteDatenSatz(dev->GetDatenSatz(o));
    }
    const std::string daten = Daten();
    LinkeImProjekt(nummern[0], SubId(kUhrzeit));
    LinkeImProjekt(nummern[0], SubId(kFlurSchalten));  // not held by the object, but it lost nothing
    const auto vorher = Projekt();
    ASSERT_TRUE(Importiere(daten));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Projekt(), vorher);
    EXPECT_EQ(Links(Z(0)), (std::vector<std::pair<long, unsigned short>>{{SubId(kUhrzeit), kUhrzeit}}));
    EXPECT_EQ(Links(Z(1)), (std::vector<std::pair<long, unsigned short>>{{SubId(kDatum), kDatum}}));
}

TEST_F(CdiImport, AnObjectTheTargetDoesNotEnableKeepsNoForeignIdsAndTheImportGoesOn)
{
    VerlinkeQuelle();
    // The target's project does not enable object 2.
    const std::string daten = Daten();
    ASSERT_TRUE(db.Exec(("UPDATE device_object SET active = 0 WHERE id = " + std::to_string(ZielObjekt(nummern[2])))
                            .c_str()));
    ASSERT_TRUE(Importiere(daten));
    TEtsObjekt* fremd = Z(2);
    ASSERT_NE(fremd, nullptr);
    EXPECT_EQ(fremd->GetCommObjectId(), 0);
    EXPECT_EQ(fremd->GetDeviceObjectId(), 0);
    EXPECT_EQ(fremd->GetDeviceParamId(), 0);
    EXPECT_TRUE(fremd->GetSubGroupIds().empty());
    const TDatenStruktur* r = ziel->GetDatenSatz(fremd);
    EXPECT_EQ(r->Param3, 0);
    EXPECT_EQ(r->Param5, 0);
    EXPECT_EQ(r->Param10, 0);
    EXPECT_EQ(r->Param15, 0);
    bool gewarnt = false;
    for (const std::string& l : Log())
        gewarnt = gewarnt || l == "MessageBox|Fehler|" + LoadCatalogueText(9122) + "\\n" + fremd->GetName(true) +
                                      "\\n" + LoadCatalogueText(31780) + "|Warning|OK|unscripted:OK";
    EXPECT_TRUE(gewarnt);
    // The others are converted.
    EXPECT_EQ(Z(0)->GetDeviceObjectId(), ZielObjekt(nummern[0]));
}

// Data without communication objects: the system object alone takes the
// new device's id, on both roads, and the project stays as it was.
TEST_F(CdiImport, DataWithoutCommunicationObjectsOnlyTakeTheDeviceId)
{
    VerlinkeQuelle();
    const std::string daten = MitRecords(Daten(), [](std::vector<TDatenStruktur>& rs) {
        std::set<int> objekte;
        for (const auto& r : rs)
            if (r.Typ == dtEtsObjekt)
                objekte.insert(r.Handle);
        rs.erase(std::remove_if(rs.begin(), rs.end(),
                                [&](const TDatenStruktur& r) {
                                    return objekte.count(r.Handle) > 0 || objekte.count(r.Parent) > 0;
                                }),
                 rs.end());
    });
    ProjektWieNachEtsImport();
    const auto projekt = Projekt();
    for (int road = 0; road < 2; ++road) {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        link->positions.clear();
        TEtsProgressDialog meter(link.get(), 7);
        ASSERT_TRUE(road == 0 ? Importiere(daten, &meter) : Kopiere(daten, &meter)) << "road " << road;
        EXPECT_TRUE(Log().empty()) << "road " << road;
        EXPECT_EQ(Projekt(), projekt) << "road " << road;
        EXPECT_EQ(link->positions, (std::vector<int>{10, 15, 20, 21, 22})) << "road " << road;
        auto* system = dynamic_cast<TMarvoEtsDevice*>(ziel->GetDevice());
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->GetDeviceId(), std::int32_t{zielRecord.DeviceId});
        EXPECT_EQ(ziel->GetDatenSatz(system)->Param4, std::int32_t{zielRecord.DeviceId}) << "the record holds it too";
        for (auto& [handle, object] : ziel->PointerList)
            EXPECT_EQ(dynamic_cast<TEtsObjekt*>(object), nullptr) << "road " << road;
    }
}

// ------------------------------------------------------------ the meter

TEST_F(CdiImport, TheMeterShowsEachStepAndItsPositionEndsAt79)
{
    VerlinkeQuelle();
    // Seventy more objects than positions between 21 and 79.
    const int objekt0 = dev->GetObjectFromObjectNr(nummern[2])->GetHandle();
    const std::string daten = MitRecords(Daten(), [&](std::vector<TDatenStruktur>& rs) {
        TDatenStruktur vorlage;
        for (const auto& r : rs)
            if (r.Handle == objekt0)
                vorlage = r;
        for (int i = 0; i < 70; ++i) {
            TDatenStruktur r = vorlage;
            r.Handle = 20000 + i;
            r.Next = 0;
            r.Param15 = 0;
            rs.push_back(r);
        }
    });
    TEtsProgressDialog meter(link.get(), 7);
    ASSERT_TRUE(Importiere(daten, &meter));
    std::vector<int> erwartet = {10, 15, 20};
    for (int p = 21; erwartet.size() < link->positions.size(); ++p)
        erwartet.push_back(std::min(p, 79));
    EXPECT_EQ(link->positions, erwartet);
    EXPECT_GT(link->positions.size(), 80u);
    EXPECT_EQ(link->texts[0], "0:" + LoadCatalogueText(9175));
    EXPECT_EQ(link->texts[1], "0:" + LoadCatalogueText(9030));
    EXPECT_EQ(link->texts[2], "1:" + LoadCatalogueText(9037));
    EXPECT_EQ(link->texts[3], "1:" + LoadCatalogueText(9219));
    EXPECT_EQ(link->texts[4].substr(0, 2), "2:");
    // One abort test per position.
    EXPECT_EQ(link->abortTests, static_cast<int>(link->positions.size()));
}

// A cancel at any abort test answers false and leaves the target's records,
// objects and project as they were; past the last test point the run goes
// through.
TEST_F(CdiImport, ACancelAtEachTestPointChangesNothing)
{
    VerlinkeQuelle();
    const std::string daten = Daten();
    ProjektWieNachEtsImport();
    // The import tests before its first step, before loading the group
    // addresses and before converting, then in the conversion before the
    // device, before the objects and before each object; the copy only
    // before its first step and in the conversion.
    for (int road = 0; road < 2; ++road) {
        const auto projekt = Projekt();
        const auto records = Records(*ziel);
        const auto objekte = Objekte(*ziel);
        int tests = 0;
        for (int at = 1; at < 200; ++at) {
            link->abortAt = at;
            link->abortTests = 0;
            link->positions.clear();
            TEtsProgressDialog meter(link.get(), 7);
            const bool ok = road == 0 ? Importiere(daten, &meter) : Kopiere(daten, &meter);
            if (link->abortTests < at) {
                EXPECT_TRUE(ok) << "road " << road;
                break;
            }
            ++tests;
            EXPECT_FALSE(ok) << "road " << road << ", cancel at test " << at;
            EXPECT_EQ(Projekt(), projekt) << "road " << road << ", cancel at test " << at;
            EXPECT_EQ(Records(*ziel), records) << "road " << road << ", cancel at test " << at;
            EXPECT_EQ(Objekte(*ziel), objekte) << "road " << road << ", cancel at test " << at;
        }
        const int objects = static_cast<int>(std::count_if(
            ziel->PointerList.begin(), ziel->PointerList.end(),
            [](const auto& e) { return e.second && e.second->GetDatentyp() == dtEtsObjekt; }));
        EXPECT_EQ(tests, (road == 0 ? 5 : 3) + objects) << "road " << road;
    }
}

// ------------------------------------------------------------ all or nothing

// The import's project changes are the removals of links of an object whose
// function it changes; one refused at each step: the removals before it go
// back, device and project stay.
TEST_F(CdiImport, AProjectRefusalAtEachStepLeavesDeviceAndProjectAsTheyWere)
{
    VerlinkeQuelle();
    const std::string daten = Daten();
    ASSERT_NO_FATAL_FAILURE(ZielDatumAnders());
    FremdeLinksAufObjekt0();
    const auto projekt = Projekt();
    const auto records = Records(*ziel);
    const auto objekte = Objekte(*ziel);
    const std::string name = dev->GetObjectFromObjectNr(nummern[0])->GetName(true);
    // The removals in their order: object 0's links to 3/0/2 and 3/0/1.
    for (const unsigned short schritt : {kUhrzeit, kDatum}) {
        SCOPED_TRACE(schritt);
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        const std::string trigger = "CREATE TRIGGER verweigert BEFORE DELETE ON sub_to_object WHEN old.sub_group_id = " +
                                    std::to_string(SubId(schritt)) + " AND old.device_object_id = " +
                                    std::to_string(ZielObjekt(nummern[0])) +
                                    " BEGIN SELECT RAISE(ABORT, 'verweigert'); END;";
        ASSERT_TRUE(db.Exec(trigger.c_str())) << db.LastError();
        EXPECT_FALSE(Importiere(daten));
        ASSERT_TRUE(db.Exec("DROP TRIGGER verweigert;"));
        EXPECT_EQ(Projekt(), projekt);
        EXPECT_EQ(Records(*ziel), records);
        EXPECT_EQ(Objekte(*ziel), objekte);
        ASSERT_FALSE(Log().empty());
        EXPECT_EQ(Log().back(), "MessageBox|Fehler|" + LoadCatalogueText(9105) + "\\n" + name +
                                    "|Error|OK|unscripted:OK");
    }
}

// A link removed and made again has its sending flag as before, and the
// object's other links keep theirs: the first place takes the flag when a
// link is made there, and a link made at a later place takes none.
TEST_F(CdiImport, ARefusalGivesTheLinksTheirSendingFlagsBack)
{
    VerlinkeQuelle();
    const std::string daten = Daten();
    ASSERT_NO_FATAL_FAILURE(ZielDatumAnders());
    struct Fall {
        const char* was;
        std::vector<unsigned short> links;  // object 0's links in the project, by place
        unsigned short sendend;             // the one that sends
    } faelle[] = {
        {"the first link goes, a later one sends", {kUhrzeit, kFlurSchalten, kFlurDimmen, kDatum}, kFlurDimmen},
        {"the sending link goes from a later place", {kFlurSchalten, kUhrzeit, kFlurDimmen, kDatum}, kUhrzeit},
    };
    const std::string name = dev->GetObjectFromObjectNr(nummern[0])->GetName(true);
    for (const Fall& f : faelle) {
        ASSERT_TRUE(db.Exec("DELETE FROM sub_to_object; UPDATE sub_group SET object_type = -1;"));
        FremdeLinksAufObjekt0(f.links);
        ASSERT_TRUE(db.Exec(("UPDATE sub_to_object SET sending = (sub_group_id = " + std::to_string(SubId(f.sendend)) +
                             ") WHERE device_object_id = " + std::to_string(ZielObjekt(nummern[0])))
                                .c_str()));
        // 3/0/2 goes first; the removal of 3/0/1 is refused.
        ASSERT_TRUE(db.Exec(("CREATE TRIGGER verweigert BEFORE DELETE ON sub_to_object WHEN old.sub_group_id = " +
                             std::to_string(SubId(kDatum)) + " BEGIN SELECT RAISE(ABORT, 'verweigert'); END;")
                                .c_str()))
            << db.LastError();
        const auto projekt = Projekt();
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        EXPECT_FALSE(Importiere(daten)) << f.was;
        ASSERT_TRUE(db.Exec("DROP TRIGGER verweigert;"));
        EXPECT_EQ(Projekt(), projekt) << f.was;
        ASSERT_FALSE(Log().empty()) << f.was;
        EXPECT_EQ(Log().back(), "MessageBox|Fehler|" + LoadCatalogueText(9105) + "\\n" + name + "|Error|OK|unscripted:OK")
            << f.was;
    }
}

TEST_F(CdiImport, ALinkThatCannotBeMadeAgainIsNamed)
{
    VerlinkeQuelle();
    const std::string daten = Daten();
    ASSERT_NO_FATAL_FAILURE(ZielDatumAnders());
    FremdeLinksAufObjekt0();
    // The second removal is refused, and the first cannot be made again.
    const std::string o0 = std::to_string(ZielObjekt(nummern[0]));
    const std::string datum = std::to_string(SubId(kDatum)), uhrzeit = std::to_string(SubId(kUhrzeit));
    ASSERT_TRUE(db.Exec(("CREATE TRIGGER nein1 BEFORE DELETE ON sub_to_object WHEN old.sub_group_id = " + datum +
                         " AND old.device_object_id = " + o0 + " BEGIN SELECT RAISE(ABORT, 'nein'); END;"
                         "CREATE TRIGGER nein2 BEFORE INSERT ON sub_to_object WHEN new.sub_group_id = " + uhrzeit +
                         " AND new.device_object_id = " + o0 + " BEGIN SELECT RAISE(ABORT, 'nein'); END;").c_str()))
        << db.LastError();
    const auto records = Records(*ziel);
    EXPECT_FALSE(Importiere(daten));
    EXPECT_EQ(Records(*ziel), records);
    const std::string name = dev->GetObjectFromObjectNr(nummern[0])->GetName(true);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), "MessageBox|Fehler|" + LoadCatalogueText(31781) + "\\n" + name + ": 3/0/2|Error|OK|"
                                                                                              "unscripted:OK");
}

TEST_F(CdiImport, DeviceObjectsThatCannotBeReadRefuseTheConversion)
{
    VerlinkeQuelle();
    const std::string daten = Daten();
    ProjektWieNachEtsImport();
    const auto projekt = Projekt();
    const auto records = Records(*ziel);
    const auto objekte = Objekte(*ziel);
    for (int road = 0; road < 2; ++road) {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        ASSERT_TRUE(db.Exec("ALTER TABLE device_object RENAME TO device_object_weg;"));
        const bool ok = road == 0 ? Importiere(daten) : Kopiere(daten);
        ASSERT_TRUE(db.Exec("ALTER TABLE device_object_weg RENAME TO device_object;"));
        EXPECT_FALSE(ok) << "road " << road;
        EXPECT_EQ(Projekt(), projekt) << "road " << road;
        EXPECT_EQ(Records(*ziel), records) << "road " << road;
        EXPECT_EQ(Objekte(*ziel), objekte) << "road " << road;
        EXPECT_EQ(Log(), (std::vector<std::string>{"MessageBox|Fehler|" + LoadCatalogueText(31900) +
                                                   "|Error|OK|unscripted:OK"}))
            << "road " << road;
    }
}

// Main, middle or sub groups that cannot be read would make every link look
// unknown, to be removed from the project: the import is refused. Once they
// can be read, it goes through.
TEST_F(CdiImport, GroupsThatCannotBeReadRefuseTheImport)
{
    VerlinkeQuelle();
    const std::string daten = Daten();
    ProjektWieNachEtsImport();
    const auto projekt = Projekt();
    const auto records = Records(*ziel);
    const auto objekte = Objekte(*ziel);
    for (const std::string table : {"main_group", "middle_group", "sub_group"}) {
        SCOPED_TRACE(table);
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        ASSERT_TRUE(db.Exec(("ALTER TABLE " + table + " RENAME TO weg;").c_str()));
        const bool ok = Importiere(daten);
        ASSERT_TRUE(db.Exec(("ALTER TABLE weg RENAME TO " + table + ";").c_str()));
        EXPECT_FALSE(ok);
        EXPECT_EQ(Projekt(), projekt);
        EXPECT_EQ(Records(*ziel), records);
        EXPECT_EQ(Objekte(*ziel), objekte);
        EXPECT_EQ(Log(), (std::vector<std::string>{"MessageBox|Fehler|" + LoadCatalogueText(31784) +
                                                   "|Error|OK|unscripted:OK"}));
    }
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    EXPECT_TRUE(Importiere(daten)) << ::testing::PrintToString(Log());
}

// ------------------------------------------------------------ refused data

TEST_F(CdiImport, RefusedDataChangeNothing)
{
    VerlinkeQuelle();
    const std::string daten = Daten();
    ProjektWieNachEtsImport();
    const int objekt0 = dev->GetObjectFromObjectNr(nummern[0])->GetHandle();
    const std::string name0 = dev->GetObjectFromObjectNr(nummern[0])->GetName(false);
    struct Fall {
        const char* was;
        std::string daten;
        std::string meldung;  // the last message, empty: any
    } faelle[] = {
        {"cut in the records", daten.substr(0, daten.find("</DB>") - 20), ""},
        {"no version", daten.substr(daten.find("</Version>") + 10), ""},
        {"empty", "", ""},
        {"links that run round",
         MitRecords(daten,
                    [&](std::vector<TDatenStruktur>& rs) {
                        // The last record of object 0's chain leads back to its first one.
                        int next = 0;
                        for (auto& r : rs)
                            if (r.Handle == objekt0)
                                next = r.Next;
                        std::set<int> chain;
                        for (bool weiter = true; weiter && next > 0;) {
                            weiter = false;
                            for (auto& r : rs)
                                if (r.Handle == next && r.Parent == objekt0) {
                                    chain.insert(next);
                                    if (r.Next <= 0) {
                                        r.Next = *chain.begin();
                                        return;
                                    }
                                    next = r.Next;
                                    weiter = true;
                                    break;
                                }
                        }
                        ADD_FAILURE() << "object 0 has no chain";
                    }),
         "MessageBox|Fehler|" + WithText(31782, name0) + "|Error|OK|unscripted:OK"},
        {"no system object",
         MitRecords(daten,
                    [](std::vector<TDatenStruktur>& rs) {
                        rs.erase(std::remove_if(rs.begin(), rs.end(), [](const TDatenStruktur& r) { return r.Typ == 111; }),
                                 rs.end());
                    }),
         "MessageBox|Fehler|" + LoadCatalogueText(31783) + "|Error|OK|unscripted:OK"},
    };
    const auto projekt = Projekt();
    const auto records = Records(*ziel);
    const auto objekte = Objekte(*ziel);
    for (const Fall& f : faelle) {
        for (int road = 0; road < 2; ++road) {
            ui::Modal().Reset();
            ui::Modal().SetScripted(true);
            EXPECT_FALSE(road == 0 ? Importiere(f.daten) : Kopiere(f.daten)) << f.was << " road " << road;
            EXPECT_EQ(Projekt(), projekt) << f.was;
            EXPECT_EQ(Records(*ziel), records) << f.was;
            EXPECT_EQ(Objekte(*ziel), objekte) << f.was;
            if (!f.meldung.empty()) {
                ASSERT_FALSE(Log().empty()) << f.was;
                EXPECT_EQ(Log().back(), f.meldung) << f.was;
            }
        }
    }
}

}  // namespace
