// A device instance with the least a device needs: its system object builds
// a default tree of a few objects; records go to and from the "DB" section.
#pragma once

#include "devicedata/DevInst.h"
#include "devicedata/TaggedStream.h"
#include "platform/basicf/DataBasis.h"

#include <string>

// A data object whose type number is fixed at construction; the name is passed ahead of the handle
// to match the base constructor's order.
class TestObject : public TDataBasis {
public:
    TestObject(HWND main, int system, int parent, int handle, short typ, const std::string& name = "Objekt")
        : TDataBasis(main, system, parent, name, handle), typ_(typ)
    {
    }
    short GetDatentyp() const override { return typ_; }

private:
    short typ_;
};

class FakeDevice : public TDeviceInstanz {
public:
    using TDeviceInstanz::TDeviceInstanz;

    int createCalls = 0;
    bool abgleichResult = true;

    bool DeviceRessourceCheckVerbindungen(int, bool) override { return true; }
    // Builds a three-object tree in system 1: the system object (handle 1, parent 0, type 111),
    // which becomes the device, and two objects (handles 2 and 3) under it. WriteAll runs only
    // after all three are in the list, so their records are written together.
    bool CreateNewDevice(HWND main) override
    {
        // Lets a test see whether, and how often, loading fell back to building a fresh device.
        ++createCalls;
        auto* system = new TestObject(main, 1, 0, 1, 111, "System");
        SetPointer2List(system);
        SetDevice(system);
        SetPointer2List(new TestObject(main, 1, 1, 2, 6551, "Anzeige"));
        SetPointer2List(new TestObject(main, 1, 1, 3, 6552, "Tasten"));
        WriteAll();
        return true;
    }
    bool UserDeviceMessage(HWND, tagRecUserDeviceMessage*) override { return false; }
    bool WmUserDatenTransport(HWND, tagRecDatenTransport*) override { return false; }
    std::string GetVersion() override { return "SX Version:0.05 Typ:Test"; }
    std::string GetDeviceName() override { return "Test"; }
    bool VersionCheck(TDatenManager<TDatenStruktur>*, const std::string&, bool) override { return true; }
    // Accepts the character data only for a non-null, non-empty stream while charSetUsable is set;
    // the device text check below follows the same rule with deviceTextUsable.
    bool VersionCheckCharData(rtl::TStream* s) override { return s && s->Size() > 0 && charSetUsable; }
    bool VersionCheckDeviceText(rtl::TStream* s) override { return s && s->Size() > 0 && deviceTextUsable; }
    bool GetCopyData(TDataBasis*, rtl::TStrings*) override { return false; }
    void InitDataMainStruktur() override
    {
        // As the display device builds: each record copy leaves the type
        // index once its object is made.
        while (!DataMapTyp.empty()) {
            // The record is moved out before erase, because erase invalidates the iterator that
            // refers to it.
            const auto first = DataMapTyp.begin();
            const short typ = first->first;
            const TDatenStruktur rec = std::move(first->second);
            DataMapTyp.erase(first);
            auto* o = new TestObject(GetMainFormHandle(), rec.System, rec.Parent, rec.Handle, typ, rec.Name);
            SetPointer2List(o);
            // The object of type 111 becomes the device; any later record of that type replaces
            // the earlier one.
            if (typ == 111)
                SetDevice(o);
        }
        // The handle index is emptied as well, so no lookup can return a record whose object
        // already exists.
        DataMapHandle.clear();
        DataMapTyp.clear();
    }
    bool Einfuegen(TDataBasis*, rtl::TStrings*) override { return false; }
    bool CopyDBDatenToStruktur(std::list<int>* handles) override
    {
        rtl::TMemoryStream db;
        // If the DB section cannot be parsed, the maps are left untouched and loading reports
        // failure.
        if (!ParseData(DatenStream.get(), &db, TagDB))
            return false;
        ClearDataMaps();
        TDatenManager<TDatenStruktur> records(&db);
        FillDataMapsByTyp(records, handles);
        return true;
    }
    // As the display device writes: the records into the container when one
    // is asked for, the record text of the store into the stream.
    void CopyStrukturDatenToDB(TDatenManager<TDatenStruktur>* records, rtl::TStream* stream) override
    {
        rtl::TStringList before, after;
        before.Add(StartTagDB);
        after.Add(EndTagDB);
        // Only a memory stream is written; for any other stream type nothing is written, though a
        // given container is still refilled.
        auto* out = dynamic_cast<rtl::TMemoryStream*>(stream);
        if (records) {
            // The container is cleared and refilled from every system's records; AddDatensatz
            // assigns the keys.
            records->Clear();
            for (auto& [system, map] : DataMapSystem)
                for (auto& [parent, rec] : *map)
                    records->AddDatensatz(&rec);
            if (out)
                records->SaveToStream(out, &before, &after);
        } else if (out) {
            WriteRecordText(out, &before, &after);
        }
    }
    bool CheckForDeleteGlobalDeviceObjects(bool) override { return false; }
    bool Reset(bool) override { return true; }
    TDataBasis* GetPointerFromHandle(int handle) override { return FindHandle(handle); }
    void RequestPreviewUpdate() override {}
    // A test sets abgleichResult to choose the outcome of the data comparison.
    bool DatenAbgleich(bool, bool) override { return abgleichResult; }
    void SetModus(std::uint8_t) override {}
    void SetInitFileCreate(const std::string&) override {}
    void SetInitFileCreateUser(const std::string&) override {}
    std::uint8_t GetModus() override { return 0; }
    std::string GetInitFileCreate() override { return {}; }
    std::string GetInitFileCreateUser() override { return {}; }

    // Tests clear these flags to make the matching version check fail.
    bool charSetUsable = true;
    bool deviceTextUsable = true;
};
