// TDataBasis: the base of every business object of a device. An object
// mirrors one record; it declares its parameters in a table, shows them in
// the parameter grid, takes the user's edits and writes itself into its
// record. It reaches the program only through messages to the main window.
#pragma once

#include "devicedata/DatenManager.h"
#include "devicedata/DatenStruktur.h"
#include "platform/basicf/DatenTransport.h"
#include "platform/basicf/Datentyp.h"
#include "platform/basicf/EibHandle.h"
#include "platform/basicf/ImageIndex.h"
#include "platform/basicf/ParamTable.h"
#include "platform/basicf/ParameterGrid.h"
#include "platform/win/WinApi.h"

#include <map>
#include <memory>
#include <string>

class TListView;  // the children list of a project window (program side)

// Value of a global-parameter mark: keep the device's value or transfer.
enum tagEnumGlobalParameterValue : int { gpvBeibehalten = 0, gpvUebertragen = 1 };

class TDataBasis : public IParameterOwner {
public:
    // Main window, system, parent, name, own handle (0: a fresh handle from
    // the device's handle table). A handle above TEibHandle::MaxHandle is one
    // of an object that is no record and never travels in a message (the
    // group-address objects); it stays out of the device's table.
    TDataBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle);
    ~TDataBasis() override;
    TDataBasis(const TDataBasis&) = delete;
    TDataBasis& operator=(const TDataBasis&) = delete;

    // Virtual operations in the order of their slots.
    virtual void SetDlgGlobalParameterOpen();
    virtual void ResetDlgGlobalParameterOpen();
    virtual std::string GetName(bool decorated) const;
    virtual short GetDatentyp() const = 0;
    // 0: the project window lists the children; otherwise the grid.
    virtual int HasInfoWindow() const;
    virtual int GetImageIndex() const;
    virtual int GetParentHandle() const;
    virtual int SetObjIdent(int ident);
    virtual bool IsVisible() const;
    virtual void FillGrid(IParameterGrid* grid, TListView* list);
    virtual void WriteDatenSatz(TDatenStruktur* record);
    virtual void SetPosId(int posId);
    virtual int GetPosId() const;
    virtual bool AllowChildObject(TDataBasis* dragged);
    virtual void DropObject(TDataBasis* dragged);
    virtual int GetChildCount(bool all);
    virtual TDataBasis* GetChild(int index, bool all);
    virtual void BuildInfoWindow(IParameterGrid* grid, TListView* list, bool global, int column, int row);
    virtual bool Abgleich(bool a, bool b);
    virtual TDataBasis* GetPointerFromHandle(int handle);
    virtual void ReadDatenSatz(TDatenStruktur record);
    virtual bool Paste(TDatenManager<TDatenStruktur>* records, std::string& fehler);
    virtual bool HasGlobalParameter() const;
    virtual void SetGlobalParameterValue(int nr, tagEnumGlobalParameterValue value);
    // The choice box of the global-parameter grid (item 1 = transfer).
    virtual void SetGlobalParameterValue(int nr, IAuswahlFeld* box);
    virtual int ChangeGlobalParameter() const;
    virtual int WriteGlobalParameter(TDatenManager<TDatenStruktur>* records, TDatenStruktur* record,
                                     std::string& meldung);

    // The parameter table of the class (empty: no parameters).
    virtual const TParamTabelle& GetParamTabelle() const;

    // Not virtual.
    bool ChangeParameter(int nr) const;
    void SetGlobalParameterDependenciesToValue(int nr, tagEnumGlobalParameterValue value);
    // Writes the fields every object has (Handle, Name, Typ, Parent, System,
    // the position in Param1) and the table values.
    void Write(TDatenStruktur& record) const;
    int GetHandle() const { return Handle; }
    int GetSystemHandle() const { return SystemHandle; }
    HWND GetMainHandle() const { return MainHandle; }
    void SetName(const std::string& name) { Name = name; }
    void SetParentHandle(int parent) { ParentHandle = parent; }
    bool IsDlgGlobalParameterOpen() const { return GridDaten_ && GridDaten_->DlgGlobalParameterOpen; }

    const TParamWerte& GetWerte() const { return Werte; }
    int GetParamWert(TFeld feld) const { return Werte.GetInt(feld); }

    // IParameterOwner: grid edits. A refused edit shows the reason through
    // the modal seam and changes nothing.
    bool ParameterEingabe(int paramNr, const std::string& text) override;
    std::string ParameterText(int paramNr) const override;

    // The record the device keeps for this object (created when missing),
    // asked from the main window; NULL without a device.
    TDatenStruktur* HoleEigenenDatensatz() const;
    // Writes the object into its record and marks the device data changed.
    bool Speichern();

protected:
    // Puts the table defaults into the values (constructors of the classes).
    void InitWerte();
    // Called after an accepted grid edit, before the record is written; the
    // object may pass the change on (ETS, device instance). False takes the
    // edit back.
    virtual bool ParameterGeaendert(int paramNr);
    // Whether the user may edit the parameter now (default: all but the
    // read-only ones).
    virtual bool ParamEditierbar(int paramNr) const;
    // Fills the grid rows of the parameter table.
    void FuelleParameter(IParameterGrid* grid, bool global);

    TDatenStruktur* HoleDatensatz(int system, int parent, int handle) const;
    void SetzeDatenGeaendert() const;
    bool SendeUserDeviceMessage(tagRecUserDeviceMessage& request) const;
    bool SendeDatenTransport(tagRecDatenTransport& request) const;
    TEibHandle* HandleTabelle() const;
    // A fresh handle of the device (for continuation records).
    int NeuesHandle() const;

    HWND MainHandle;
    int SystemHandle;
    int ParentHandle;
    int Handle;
    int PosId = 0;
    std::string Name;
    TParamWerte Werte;

private:
    // What only objects shown in a grid need, made when first needed: a
    // project holds up to 65,536 group-address objects that never need it.
    struct TGridDaten {
        // The marks of the global-parameter grid by parameter number.
        std::map<int, tagEnumGlobalParameterValue> GlobalMarken;
        // Tells the grid whether its owner still lives.
        std::shared_ptr<int> Lebt;
        bool DlgGlobalParameterOpen = false;
    };
    TGridDaten& GridDaten();
    const std::map<int, tagEnumGlobalParameterValue>* GlobalMarken() const
    {
        return GridDaten_ ? &GridDaten_->GlobalMarken : nullptr;
    }
    std::unique_ptr<TGridDaten> GridDaten_;
};
