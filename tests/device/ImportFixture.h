// A display device on a project of the host stand-in, ready for imports of
// its own data: its links, the project's links and state, its records, and
// a scripted group-address check.
#pragma once

#include "tests/device/DeviceFixture.h"

#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

constexpr unsigned kGa101 = 1 << 11 | 1;      // 1/0/1
constexpr unsigned kGa102 = 1 << 11 | 2;      // 1/0/2
constexpr unsigned kGa103 = 1 << 11 | 3;      // 1/0/3
constexpr unsigned kGa201 = 2 << 11 | 1;      // 2/0/1
constexpr unsigned kGaNeu = 31 << 11 | 7 << 8 | 200;  // 31/7/200, not in the project

class Import : public DeviceTest {
protected:
    etsdb::Database db;
    std::string quelle;  // the device's data with its links, as a data file

    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        ASSERT_NE(dev->LoadGrpAdr(), nullptr);
        ASSERT_TRUE(db.Open(project));
        RunImportGaCheck = nullptr;
    }
    void TearDown() override
    {
        RunImportGaCheck = nullptr;
        cdi->WriteGate = nullptr;
        db.Close();
        DeviceTest::TearDown();
    }

    long SubId(unsigned address)
    {
        for (auto& [id, o] : dev->GrpAdrSubMap)
            if (auto* sub = dynamic_cast<TMarvoGrpAdrSub*>(o); sub && sub->GetKomplettGrpAdr(0) == address)
                return id;
        ADD_FAILURE() << "no sub group " << address;
        return 0;
    }
    TEtsObjekt* Objekt(int nummer)
    {
        TEtsObjekt* o = dev->GetObjectFromObjectNr(nummer);
        EXPECT_NE(o, nullptr) << nummer;
        return o;
    }
    void Link(int nummer, unsigned address)
    {
        ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(SubId(address)), Objekt(nummer)->GetHandle(), true));
    }
    void Unlink(int nummer, unsigned address)
    {
        TEtsObjekt* o = Objekt(nummer);
        ASSERT_TRUE(dev->UnLinkFromSubGroup(SubId(address), o->GetDeviceObjectId()));
    }
    std::string Export()
    {
        rtl::TMemoryStream s;
        dev->CopyStrukturDatenToDB(nullptr, &s);
        return s.Bytes();
    }
    // The data file taken with object 57 linked to `exportiert`, then the
    // device moved on to `jetzt`: an import brings the old link back.
    void ExportiertUndVerschoben(unsigned exportiert, unsigned jetzt)
    {
        Link(57, exportiert);
        quelle = Export();
        Unlink(57, exportiert);
        Link(57, jetzt);
    }
    TImportErgebnis Importiere(const std::string& bytes, bool mitGa = true)
    {
        rtl::TMemoryStream s;
        s.WriteString(bytes);
        s.SetPosition(0);
        return dev->MarvoImport(&s, mitGa);
    }
    // The addresses the project links to the device object of the object
    // number, in link order.
    std::vector<unsigned> HostLinks(int nummer)
    {
        etsdb::Statement st(db,
                            "SELECT mg.number, mid.number, sg.number FROM sub_to_object l "
                            "JOIN device_object d ON d.id = l.device_object_id "
                            "JOIN comm_object c ON c.id = d.comm_object_id "
                            "JOIN sub_group sg ON sg.id = l.sub_group_id "
                            "JOIN middle_group mid ON mid.id = sg.middle_group_id "
                            "JOIN main_group mg ON mg.id = mid.main_group_id "
                            "WHERE d.device_id = ?1 AND c.object_number = ?2 ORDER BY l.position");
        st.Bind(1, record.DeviceId).Bind(2, nummer);
        std::vector<unsigned> out;
        while (st.Step())
            out.push_back(static_cast<unsigned>(st.Int(0) << 11 | st.Int(1) << 8 | st.Int(2)));
        return out;
    }
    // What the project holds that an import may change: the device's
    // parameters, its objects' activity, every link with its place and
    // sending flag, the group addresses. (A group address keeps the object
    // type its first link gave it; the project offers no way to take it back.)
    std::string Host()
    {
        std::string out;
        for (const char* sql :
             {"SELECT id, value FROM device_param ORDER BY id", "SELECT id, active FROM device_object ORDER BY id",
              "SELECT sub_group_id, device_object_id, position, sending FROM sub_to_object "
              "ORDER BY device_object_id, position",
              "SELECT id, middle_group_id, number, name FROM sub_group ORDER BY id"}) {
            etsdb::Statement st(db, sql);
            while (st.Step()) {
                for (int i = 0; i < 4; ++i)
                    out += st.Text(i) + ",";
                out += "\n";
            }
            out += "--\n";
        }
        return out;
    }
    std::multiset<std::string> Alles() { return RecordLines(*dev); }
    // The addresses of an object's links as its records hold them.
    std::vector<unsigned> DeviceLinks(int nummer)
    {
        std::vector<unsigned> out;
        for (const auto& l : Objekt(nummer)->GetSubGroupIds())
            out.push_back(l.GrpAdr);
        return out;
    }
    // The group-address check answers with these targets and addresses to
    // create, and with `antwort`.
    void Pruefung(std::map<unsigned long, unsigned long> ziele, std::list<std::pair<int, std::string>> neu = {},
                  int antwort = 1)
    {
        RunImportGaCheck = [=](TDeviceInstanzQelto&, TDatenManager<TDatenStruktur>*, bool, bool, TGaCheckMap* z,
                               TNewGroupAddrList* n) {
            for (const auto& [von, nach] : ziele) {
                TRecGroupAddrInfo info;
                info.Adresse = von;
                info.Ziel = static_cast<int>(nach);
                (*z)[von] = info;
            }
            for (const auto& [adresse, name] : neu)
                n->push_back({adresse, name, 0});
            return antwort;
        };
    }
    // The data file with every record line passed through `f`.
    static std::string Aendere(const std::string& bytes, const std::function<std::string(const std::string&)>& f)
    {
        const std::string auf = "<DB>\r\n", zu = "</DB>";
        const auto a = bytes.find(auf) + auf.size();
        const auto b = bytes.find(zu, a);
        std::string out;
        for (const std::string& line : Lines(bytes.substr(a, b - a)))
            out += (line.empty() || line[0] == '#' ? line : f(line)) + "\r\n";
        return bytes.substr(0, a) + out + bytes.substr(b);
    }
};
