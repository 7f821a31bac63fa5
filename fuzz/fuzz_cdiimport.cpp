// Fuzz target for plug-in data that the project imported or copied with a
// device (MarvoCdiImport, MarvoCdiCopy): the input's first byte chooses the
// road, the rest is the data, taken into a display device of a demo project
// of the host stand-in whose objects are linked to group addresses.
//
// No exception may leave either. Refused data must leave the device's
// records and the project's links exactly as they were. Accepted data must
// leave every communication object with ids of the device's own enabled
// objects (or none) and links only to sub groups of the project with their
// addresses. Any other outcome aborts.
//
// DOVRA_FUZZ_SEED_DIR set: the data of the demo device are written there as
// seeds (one for each road) and nothing else is done.
#include "app/DaMo.h"
#include "app/FormServices.h"
#include "device/DevInstQelto.h"
#include "fuzz/FuzzDemoProject.h"
#include "host/HostProject.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fehler(const char* what, const std::string& detail)
{
    FuzzFehler("fuzz_cdiimport", what, detail);
}

struct Umgebung : FuzzDemoProject {
    etsdb::Database db;
    std::unique_ptr<TDeviceInstanzQelto> device;
    std::string daten;  // the demo device's data, linked
    std::vector<std::string> links;  // the project's links as SQL values

    Umgebung() : FuzzDemoProject("fuzz_cdiimport", Optionen())
    {
        if (!db.Open(projectFile))
            Fehler("project not open", projectFile);

        // The demo device with its first objects linked, in the project too.
        device = Neu();
        if (!device->CreateNewDevice(main.handle))
            Fehler("no default device", "");
        std::vector<int> subs;
        if (device->LoadGrpAdr())
            for (auto& [id, object] : device->GrpAdrSubMap)
                if (dynamic_cast<TMarvoGrpAdrSub*>(object))
                    subs.push_back(id);
        std::vector<TEtsObjekt*> objects;
        for (auto& [handle, object] : device->PointerList)
            if (auto* ets = dynamic_cast<TEtsObjekt*>(object))
                objects.push_back(ets);
        std::size_t next = 0;
        for (std::size_t i = 0; i < objects.size() && i < 3 && !subs.empty(); ++i)
            for (int n = 0; n < 2; ++n, next = (next + 1) % subs.size())
                device->LinkToSubGroup(subs[next], objects[i]->GetHandle(), true);
        if (Links().empty())
            Fehler("the demo device has no links", "");
        device->WriteAll();
        rtl::TMemoryStream out;
        device->CopyStrukturDatenToDB(nullptr, &out);
        daten = out.Bytes();
        links = Links();
        Neues();
    }
    static host::DemoOptions Optionen()
    {
        host::DemoOptions options;
        options.typeNumber = 84;
        return options;
    }

    std::unique_ptr<TDeviceInstanzQelto> Neu()
    {
        auto d = std::make_unique<TDeviceInstanzQelto>(&main, &record, nullptr);
        main.dev = d.get();
        std::remove(d->AutoSaveFile.c_str());
        return d;
    }
    // A device holding the demo data, and the project's links as at the start.
    void Neues()
    {
        device.reset();
        main.dev = nullptr;
        if (!links.empty()) {
            std::string sql = "DELETE FROM sub_to_object;";
            for (const std::string& l : links)
                sql += "INSERT INTO sub_to_object(sub_group_id, device_object_id, position, sending) VALUES (" + l +
                       ");";
            if (!db.Exec(sql.c_str()))
                Fehler("links not restored", db.LastError());
        }
        device = Neu();
        rtl::TMemoryStream s;
        s.WriteString(daten);
        if (!device->MarvoCdiImport(&s, nullptr))
            Fehler("the demo data are refused", "");
    }
    std::vector<std::string> Links()
    {
        std::vector<std::string> out;
        etsdb::Statement st(db, "SELECT sub_group_id, device_object_id, position, sending FROM sub_to_object "
                                "ORDER BY device_object_id, position");
        while (st.Step())
            out.push_back(std::to_string(st.Int(0)) + "," + std::to_string(st.Int(1)) + "," +
                          std::to_string(st.Int(2)) + "," + std::to_string(st.Int(3)));
        return out;
    }
    std::multiset<std::string> Records() const { return RecordLines(*device); }
    void PruefeObjekte()
    {
        std::set<long> enabled;
        {
            etsdb::Statement st(db, "SELECT id FROM device_object WHERE device_id = ?1 AND active > 0");
            st.Bind(1, record.DeviceId);
            while (st.Step())
                enabled.insert(static_cast<long>(st.Int(0)));
        }
        for (auto& [handle, object] : device->PointerList) {
            auto* ets = dynamic_cast<TEtsObjekt*>(object);
            if (!ets || ets->GetDatentyp() != dtEtsObjekt)
                continue;
            const long id = ets->GetDeviceObjectId();
            if (id != 0 && enabled.count(id) == 0)
                Fehler("an object keeps a foreign device-object id", std::to_string(id));
            for (const auto& l : ets->GetSubGroupIds()) {
                auto it = device->GrpAdrSubMap.find(static_cast<int>(l.SubGroupId));
                auto* sub = it == device->GrpAdrSubMap.end() ? nullptr : dynamic_cast<TMarvoGrpAdrSub*>(it->second);
                if (!sub || sub->GetKomplettGrpAdr(0) != l.GrpAdr)
                    Fehler("a link to no sub group of its address", std::to_string(l.SubGroupId));
            }
        }
    }
};

Umgebung& U()
{
    static Umgebung u;
    return u;
}

void Schreibe(const std::string& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Umgebung& u = U();
    if (const char* seeds = std::getenv("DOVRA_FUZZ_SEED_DIR")) {
        Schreibe(std::string(seeds) + "/import", std::string(1, '\0') + u.daten);
        Schreibe(std::string(seeds) + "/copy", std::string(1, '\1') + u.daten);
        return 0;
    }
    if (size == 0)
        return 0;
    const bool copy = data[0] & 1;
    rtl::TMemoryStream stream;
    stream.WriteString(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    u.main.received.clear();
    u.main.posted.clear();
    u.main.calls.clear();
    u.main.dev = u.device.get();
    const auto records = u.Records();
    const auto links = u.Links();
    bool ok = false;
    try {
        ok = copy ? u.device->MarvoCdiCopy(&stream, nullptr) : u.device->MarvoCdiImport(&stream, nullptr);
    } catch (const std::exception& e) {
        Fehler("an exception left the import", e.what());
    }
    if (!ok) {
        if (u.Records() != records)
            Fehler("refused data changed the device", "");
        if (u.Links() != links)
            Fehler("refused data changed the project", "");
        return 0;
    }
    if (copy && u.Links() != links)
        Fehler("a copy changed the project", "");
    u.PruefeObjekte();
    u.Neues();
    return 0;
}
