// The business object of one group range of the free group-address view
// (Datentyp 5008): a named span of group addresses imported from an ETS4
// export. ETS2 has no such ranges; they live only in the program.
#pragma once

#include "platform/marvoetsh/GrpAdr.h"

class TGroupAddressRange : public TMarvoGrpAdrBasis {
public:
    // Main window, system, parent (the group-address folder or the enclosing
    // range), name, first and last address. Ranges are made anew at every
    // load, so the handle is always a new one of the group-address handles.
    TGroupAddressRange(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                       unsigned short start, unsigned short end);

    short GetDatentyp() const override { return dtGroupAddressRange; }
    int HasInfoWindow() const override { return 0; }
    int GetImageIndex() const override { return ImgGruppenBereich; }
    int SetObjIdent(int) override { return 0; }
    bool IsVisible() const override { return true; }
    void FillGrid(IParameterGrid*, TListView*) override {}
    bool AllowChildObject(TDataBasis*) override { return false; }
    void DropObject(TDataBasis*) override {}
    int GetChildCount(bool) override { return 0; }
    TDataBasis* GetChild(int, bool) override { return nullptr; }
    bool Abgleich(bool, bool) override { return true; }
    void ReadDatenSatz(TDatenStruktur) override {}
    bool HasGlobalParameter() const override { return false; }
    int WriteGlobalParameter(TDatenManager<TDatenStruktur>*, TDatenStruktur*, std::string&) override { return 1; }

    unsigned short GetGrpAddr() const override { return GrpAddr; }
    // A range is one plain number in every view: its first address.
    unsigned short GetKomplettGrpAdr(int) const override { return GrpAddr; }
    std::string GetKomplettGrpAdrString(int) const override { return std::to_string(GrpAddr); }
    long GetEtsId() const override { return 0; }
    // Tree text: "[2048] Licht", in the free view "[2048...4095] Licht".
    std::string GetName(bool decorated) const override;
    // The tree text in the view named (free or not), as GetName gives it
    // after asking the view: a tree of tens of thousands of ranges asks once.
    std::string TreeText(bool freeView) const;

    unsigned short GetRangeStart() const { return RangeStart; }
    unsigned short GetRangeEnd() const { return RangeEnd; }
    bool Contains(unsigned short address) const { return RangeStart <= address && address <= RangeEnd; }

private:
    unsigned short GrpAddr;
    unsigned short RangeStart;
    unsigned short RangeEnd;
};
