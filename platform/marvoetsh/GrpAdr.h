// Group-address objects: main, middle and sub groups of the ETS project and
// the folder above them in the project tree. They are built from the ETS
// project each time a device is loaded and never stored as records.
//
// Their handles: the windows and the device find them by pointer or by ETS
// id, and no window message carries their handles, so they take handles of
// their own above the 16-bit handles of the device's objects
// (TGrpAdrHandles). A project of the whole address space (65,536 sub groups)
// thus leaves every device handle to the device.
#pragma once

#include "platform/basicf/DataBasis.h"

#include <cstdint>
#include <string_view>

class TEtsMainGroup;
class TEtsMiddleGroup;
class TEtsSubGroup;

// The handles of the group-address objects: from kErster upward, each free
// again when its object goes. Take throws E_KeinHandle when none is left.
class TGrpAdrHandles {
public:
    static constexpr int kErster = 0x10000;
    static int Take();
    static void Give(int handle);
};

// What a group-address object takes over from its ETS group.
struct TGrpAdrDaten {
    long EtsId = 0;                    // ETS id of the group
    unsigned short GrpAddr = 0;        // the group's own number within its parent
    unsigned short KomplettGrpAdr = 0; // the full 16-bit address (sub groups)
    std::string Name;                  // the ETS name (the object's name when empty)
    int SubAdrTyp = -1;                // sub groups: object type in use, -1 none
};

class TMarvoGrpAdrBasis : public TDataBasis {
public:
    TMarvoGrpAdrBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int anzahl,
                      const TGrpAdrDaten& daten);
    ~TMarvoGrpAdrBasis() override;

    // A project holds up to 65,536 sub groups and a load makes them all at
    // once: the objects are kept in blocks instead of one allocation each.
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size);

    int HasInfoWindow() const override { return 0; }

    virtual unsigned short GetGrpAddr() const { return Daten.GrpAddr; }
    // The full 16-bit address; the argument (0 or the ETS id) is not needed.
    virtual unsigned short GetKomplettGrpAdr(int etsId) const;
    virtual std::string GetKomplettGrpAdrString(int etsId) const;
    virtual long GetEtsId() const { return Daten.EtsId; }
    // Tree text (true): the address and the name; false: the name.
    std::string GetName(bool decorated) const override;

    // Whether addresses are written in three levels (main/middle/sub) or two.
    void SetDreistufig(bool dreistufig) { Dreistufig = dreistufig; }
    // The name is kept once, as the object's name (a project may hold 65,536
    // sub groups).
    void SetGrpAdrDaten(const TGrpAdrDaten& daten);
    TGrpAdrDaten GetGrpAdrDaten() const;

protected:
    // The objects of ETS groups: the name (when `name` is empty) taken
    // straight from the group, without a copy on the way.
    TMarvoGrpAdrBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                      const TGrpAdrDaten& daten, std::string_view etsName);

    std::string AdressText(unsigned short adresse, int stufen) const;

    // TGrpAdrDaten without its name (kept once, as the object's name); ETS
    // ids are 32-bit. With the flag below it fills 16 bytes: a sub group's
    // object takes 192.
    struct TDaten {
        std::int32_t EtsId = 0;
        unsigned short GrpAddr = 0;
        unsigned short KomplettGrpAdr = 0;
        int SubAdrTyp = -1;
    };
    static TDaten OhneName(const TGrpAdrDaten& daten);

    TDaten Daten;
    bool Dreistufig = true;
};

class TMarvoGrpAdrMain : public TMarvoGrpAdrBasis {
public:
    TMarvoGrpAdrMain(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int anzahl,
                     TEtsMainGroup* group, const TGrpAdrDaten& daten = {});
    short GetDatentyp() const override { return dtMarvoGrpAdrMain; }
    int GetImageIndex() const override { return ImgHauptgruppe; }
    unsigned short GetKomplettGrpAdr(int etsId) const override;
    std::string GetName(bool decorated) const override;
    TEtsMainGroup* GetGroup() const { return Group; }

private:
    TEtsMainGroup* Group;
};

class TMarvoGrpAdrMiddle : public TMarvoGrpAdrBasis {
public:
    TMarvoGrpAdrMiddle(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int anzahl,
                       TEtsMiddleGroup* group, const TGrpAdrDaten& daten = {});
    short GetDatentyp() const override { return dtMarvoGrpAdrMiddle; }
    int GetImageIndex() const override { return ImgMittelgruppe; }
    std::string GetName(bool decorated) const override;
    TEtsMiddleGroup* GetGroup() const { return Group; }

private:
    TEtsMiddleGroup* Group;
};

class TMarvoGrpAdrSub : public TMarvoGrpAdrBasis {
public:
    TMarvoGrpAdrSub(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int anzahl,
                    TEtsSubGroup* group, const TGrpAdrDaten& daten = {});
    short GetDatentyp() const override { return dtMarvoGrpAdrSub; }
    int GetImageIndex() const override { return ImgUntergruppe; }
    // The object type the sub group is used with (-1: none yet).
    int GetSubAdrTyp() const { return Daten.SubAdrTyp; }
    void SetSubAdrTyp(int typ) { Daten.SubAdrTyp = typ; }
    TEtsSubGroup* GetGroup() const { return Group; }

private:
    TEtsSubGroup* Group;
};

// The folder of the group addresses in the project tree (Datentyp 203).
class TGrpAdrOrdner : public TDataBasis {
public:
    // handle 0: a handle of the group-address objects.
    TGrpAdrOrdner(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int anzahl,
                  int handle = 0);
    ~TGrpAdrOrdner() override;
    short GetDatentyp() const override { return dtGrpAdrOrdner; }
    int GetImageIndex() const override { return ImgGrpAdrOrdner; }
    int HasInfoWindow() const override { return 0; }

private:
    // The number of sub groups the folder was made for; kept as the folder
    // was built, nothing reads it back.
    [[maybe_unused]] int Anzahl;
    bool EigenesHandle;
};
