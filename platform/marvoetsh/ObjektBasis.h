// Communication objects: TObjektBasis keeps the six ETS flags, the links to
// group addresses (sub groups) in link order, the object number and the
// display-order number; TEtsObjekt mirrors one ETS communication object of
// the device (Datentyp 806).
//
// Record of a communication object (Typ 806):
//   Param1 position, Param2 running index, Param3 ETS communication-object
//   id, Param4 object number, Param5 ETS device-parameter id, Param6 object
//   kind, Param7 input/output kind, Param8 object type (ETS type code + 1),
//   Param9 ident, Param10 ETS device-object id, Param11 number of group
//   addresses the user may select (0: no limit), Param12 the object's int
//   value, Param14 sub-group id and Param15 group address of the first link,
//   Param16 display-order number, Param17 the enabling value of that
//   parameter, Bool1..Bool6 the flags, Bool7 special flag, Bool8 enable-cell
//   flag, Bool9 the object's bool value. Next names the first continuation
//   record: each further link sits in a record of Typ 1 whose Parent is the
//   object's handle (Param14/Param15 as above), chained by Next.
#pragma once

#include "platform/basicf/DataBasis.h"

#include <list>
#include <vector>

using TEnumEtsObjektArt = int;
using TEnumObjectType = int;  // ETS object-type code + 1
using TEnumIOTyp = int;

class TObjektBasis : public TDataBasis {
public:
    // One link of the object: sub-group id and the 16-bit group address.
    struct RecGrpAdrId {
        long SubGroupId = 0;
        unsigned short GrpAdr = 0;
        bool operator==(const RecGrpAdrId&) const = default;
    };

    // The six flags, in this order: communication, read, write, transmit,
    // update, read on initialisation (the kinds 0 to 5 of WM_USER_OBJEKTFLAG).
    static constexpr int AnzahlFlags = 6;

    TObjektBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle);

    // Virtual operations of the communication objects, in slot order.
    virtual int GetObjectType() const = 0;
    // The six flags and the special flag; true when anything changed.
    virtual bool SetFlags(bool f1, bool f2, bool f3, bool f4, bool f5, bool f6, bool special);
    virtual void SetSpecialFlag(bool value);
    // Enables (true) or locks the flag cells of the object in the grid.
    virtual void SetEnableCellFlag(bool value);

    void GetFlags(bool& f1, bool& f2, bool& f3, bool& f4, bool& f5, bool& f6) const;
    bool GetSpecialFlag() const { return Werte.Bool[6]; }
    bool GetEnableCellFlag() const { return Werte.Bool[7]; }

    // Links.
    void ClearAllSubGroupLink();
    // Adds a link, or updates the address of a link that exists. A sending
    // link becomes the first one.
    void AddSubGroupLink(long subGroupId, unsigned short grpAdr, bool senden);
    // The links as AddSubGroupLink (not sending) gives them one by one on an
    // empty list, without looking each one up in the list: an object may
    // hold thousands.
    void SetSubGroupLinks(const std::vector<RecGrpAdrId>& links);
    bool DeleteSubGroupLink(long subGroupId);
    bool ExistSubGroupId(long subGroupId) const;
    std::vector<RecGrpAdrId> GetSubGroupIds() const { return Links; }
    // True while the object takes a further link.
    bool CheckAnzahlVerbindungen() const;
    int GetNumberSelectableGrpAdr() const { return Werte.Param[10]; }
    // Asks the main window for the present address of every link; false
    // (with a message) when one cannot be had.
    bool UpdateAssociatedAddress(std::string& fehler);

    int GetObjectNr() const { return Werte.Param[3]; }
    int GetDON() const { return Werte.Param[15]; }
    // Object type as a byte: the ETS type code + 1.
    unsigned char GetObjektTyp() const { return static_cast<unsigned char>(GetObjectType()); }
    // The ETS object-type code.
    int GetEtsObjektTyp() const { return GetObjectType() - 1; }
    void SetObjektIntValue(int value) { Werte.Param[11] = value; }
    void SetObjektBoolValue(bool value) { Werte.Bool[8] = value; }
    int GetObjektIntValue() const { return Werte.Param[11]; }
    bool GetObjektBoolValue() const { return Werte.Bool[8]; }

protected:
    std::vector<RecGrpAdrId> Links;
};

class TEtsObjekt : public TObjektBasis {
public:
    // Main window, system, parent, name, ETS communication-object id, ETS
    // device-object id, object number, ETS parameter id, display-order
    // number, enabling value (these six are -1 for a rebuilt object), object
    // kind, object type (ETS type code + 1), input/output kind, running
    // index, own handle (0: a new one).
    TEtsObjekt(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, long commObjectId,
               long deviceObjectId, long objectNr, long paramId, long displayOrder, long enablingValue,
               TEnumEtsObjektArt art, TEnumObjectType objectType, TEnumIOTyp ioTyp, int index, int handle);

    short GetDatentyp() const override { return dtEtsObjekt; }
    std::string GetName(bool decorated) const override;
    int GetImageIndex() const override;
    int SetObjIdent(int ident) override;
    void WriteDatenSatz(TDatenStruktur* record) override;
    void ReadDatenSatz(TDatenStruktur record) override;
    bool Paste(TDatenManager<TDatenStruktur>* records, std::string& fehler) override;
    bool Abgleich(bool a, bool b) override;
    const TParamTabelle& GetParamTabelle() const override;
    // The grid: the table's rows, then the row "Gruppenadressen" with the
    // addresses of the links in the view of the project, the sending one
    // first; its button lets the user choose them (WM_USER+129).
    void BuildInfoWindow(IParameterGrid* grid, TListView* list, bool global, int column, int row) override;
    std::string ParameterText(int paramNr) const override;
    bool ParameterKnopf(int paramNr) override;
    std::string GruppenadressenText() const;

    int GetObjectType() const override { return Werte.Param[7]; }
    // The six flags of a new object.
    virtual void InitFlags(bool f1, bool f2, bool f3, bool f4, bool f5, bool f6);

    // The link to this sub group becomes the sending (first) one.
    void SetGrpAdrSend(long subGroupId);
    void SetNumberSelectableGrpAdr(int number) { Werte.Param[10] = number; }

    long GetDeviceObjectId() const { return Werte.Param[9]; }
    long GetCommObjectId() const { return Werte.Param[2]; }
    long GetDeviceParamId() const { return Werte.Param[4]; }
    unsigned char GetObjIdent() const { return static_cast<unsigned char>(Werte.Param[8]); }
    void SetCommObjectId(long id) { Werte.Param[2] = static_cast<int>(id); }
    void SetDeviceObjectId(long id) { Werte.Param[9] = static_cast<int>(id); }
    void SetDeviceParamId(long id) { Werte.Param[4] = static_cast<int>(id); }
    long GetEnablingValue() const { return Werte.Param[16]; }
    TEnumEtsObjektArt GetObjektArt() const { return Werte.Param[5]; }
    TEnumIOTyp GetIOTyp() const { return Werte.Param[6]; }
    int GetIndex() const { return Werte.Param[1]; }

protected:
    bool ParamEditierbar(int paramNr) const override;
    bool ParameterGeaendert(int paramNr) override;

private:
    // Appends the links of the continuation records from `next` on; false
    // when no device answers for the records.
    bool LiesKette(int next);
    // A chain that could not be read yet (no device answered while the
    // object was rebuilt); read before the object writes its record.
    int KetteUngelesen_ = 0;
};

// The instance list of data-transport command 9 (the request's Objekt points
// to one; its Wert points to a long that takes the parameter's value).
using TEtsObjektListe = std::list<TEtsObjekt*>;
