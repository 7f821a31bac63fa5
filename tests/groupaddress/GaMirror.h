// A device's group-address mirror without a project: ETS groups and their
// group-address objects in the two maps the device keeps (main groups;
// middle and sub groups), keyed by ETS id, as the check and change dialogs
// receive them. With it the addresses and the imported communication
// objects the check and change dialogs are tested with.
#pragma once

#include "groupaddress/GaCheck.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/marvoetsh/GrpAdr.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The 16-bit group address main/middle/sub.
constexpr unsigned short A(int main, int middle, int sub)
{
    return static_cast<unsigned short>(main * 2048 + middle * 256 + sub);
}

// An imported communication object: its number, name, object type (ETS type
// + 1) and group address.
inline TDatenStruktur GaObjekt(int handle, int number, const std::string& name, int type, int address)
{
    TDatenStruktur r;
    r.Handle = handle;
    r.Typ = dtEtsObjekt;
    r.Name = name;
    r.Param4 = number;
    r.Param8 = type;
    r.Param15 = address;
    return r;
}

class GaMirror {
public:
    TGrpAdrObjektMap mains;
    TGrpAdrObjektMap subs;  // middle and sub groups

    GaMirror() = default;
    GaMirror(const GaMirror&) = delete;
    GaMirror& operator=(const GaMirror&) = delete;
    ~GaMirror()
    {
        for (auto& [id, o] : mains)
            delete o;
        for (auto& [id, o] : subs)
            delete o;
    }

    TMarvoGrpAdrMain* Main(int number)
    {
        for (auto& [id, o] : mains)
            if (o->GetGrpAddr() == number)
                return static_cast<TMarvoGrpAdrMain*>(o);
        auto g = std::make_unique<TEtsMainGroup>();
        g->Data.EtsId = NextId++;
        g->Data.Number = number;
        Name(g->Data.Name, "Haupt " + std::to_string(number));
        auto* o = new TMarvoGrpAdrMain(nullptr, 0, 0, "", 1, g.get());
        mains[g->GetEtsId()] = o;
        etsMains.push_back(std::move(g));
        return o;
    }
    TMarvoGrpAdrMiddle* Middle(int main, int middle)
    {
        TMarvoGrpAdrMain* m = Main(main);
        for (auto& [id, o] : subs)
            if (auto* mid = dynamic_cast<TMarvoGrpAdrMiddle*>(o))
                if (mid->GetGrpAddr() == middle && mid->GetGroup()->GetMainGroupId() == m->GetEtsId())
                    return mid;
        auto g = std::make_unique<TEtsMiddleGroup>();
        g->Data.EtsId = NextId++;
        g->Data.Number = middle;
        g->mainId_ = static_cast<std::int32_t>(m->GetEtsId());
        Name(g->Data.Name, "Mitte " + std::to_string(main) + "/" + std::to_string(middle));
        auto* o = new TMarvoGrpAdrMiddle(nullptr, 0, 0, "", 1, g.get());
        subs[g->GetEtsId()] = o;
        etsMiddles.push_back(std::move(g));
        return o;
    }
    // A sub group of the 16-bit address; type -1: no objects linked yet.
    TMarvoGrpAdrSub* Sub(unsigned short address, int type = -1, const std::string& name = "")
    {
        TMarvoGrpAdrMiddle* mid = Middle(address >> 11, (address >> 8) & 7);
        auto g = std::make_unique<TEtsSubGroup>();
        g->Data.EtsId = NextId++;
        g->Data.Address = address;
        g->Data.ObjectType = static_cast<std::int16_t>(type);
        g->Data.SubNumber = address & 0x7FF;
        g->middleId_ = static_cast<std::int32_t>(mid->GetEtsId());
        Name(g->Data.Name, name.empty() ? "Adresse " + std::to_string(address) : name);
        auto* o = new TMarvoGrpAdrSub(nullptr, 0, 0, "", 1, g.get());
        subs[g->GetEtsId()] = o;
        etsSubs.push_back(std::move(g));
        return o;
    }

private:
    static void Name(char (&field)[100], const std::string& name)
    {
        std::strncpy(field, name.c_str(), sizeof field - 1);
    }

    int NextId = 1;
    std::vector<std::unique_ptr<TEtsMainGroup>> etsMains;
    std::vector<std::unique_ptr<TEtsMiddleGroup>> etsMiddles;
    std::vector<std::unique_ptr<TEtsSubGroup>> etsSubs;
};
