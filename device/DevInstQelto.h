// The device instance of the display device: builds the object tree of a new
// device, rebuilds it from the stored records, writes it back, answers the
// requests of the business objects, resets it and checks stored data of older
// versions. The device functions (push-button sensor, room-temperature
// controller, controller extension unit, scenes, time switches, IR remote
// control) each add a request handler pair in their own source.
#pragma once

#include "devicedata/DevInst.h"
#include "groupaddress/GaCheck.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

class IFormMain;
class IFormVerw;
class TDataBasis;
class TQeltoDisplay;
class TQeltoSystem;
class TSchaltuhr;
class TRaumtemperaturSchaltuhr;

class TDeviceInstanzQelto;

// The group-address check of an import (TFDlgGaCheck::CheckGaConsistence on
// the device's mirrored main and sub groups): fills, per group address the
// imported communication objects and their continuation records use, the
// address its links are to use (Ziel; 0: the links are dropped), and the
// addresses to create in the order to create them. Answers 1 to go on;
// anything else stops the import with nothing changed. The main window
// installs the check dialog; while none is installed every address stays
// as it is.
using TImportGaCheck = std::function<int(TDeviceInstanzQelto& device, TDatenManager<TDatenStruktur>* records,
                                         bool threeLevels, bool freeView, TGaCheckMap* usedAddresses,
                                         TNewGroupAddrList* toCreate)>;
extern TImportGaCheck RunImportGaCheck;

class TDeviceInstanzQelto : public TDeviceInstanz {
public:
    TDeviceInstanzQelto(IFormMain* mainForm, const DAL_DEVICE* dalDevice, IFormVerw* formVerw);
    ~TDeviceInstanzQelto() override;

    // ---- Virtual operations of the base ----
    bool DeviceRessourceCheckVerbindungen(int handle, bool link) override;
    bool CreateNewDevice(HWND mainWindow) override;
    bool UserDeviceMessage(HWND mainWindow, tagRecUserDeviceMessage* request) override;
    bool WmUserDatenTransport(HWND mainWindow, tagRecDatenTransport* request) override;
    std::string GetVersion() override;
    std::string GetDeviceName() override;
    bool VersionCheck(TDatenManager<TDatenStruktur>* records, const std::string& version,
                      bool showMessages) override;
    bool VersionCheckCharData(rtl::TStream* stream) override;
    bool VersionCheckDeviceText(rtl::TStream* stream) override;
    bool GetCopyData(TDataBasis* object, rtl::TStrings* lines) override;
    void InitDataMainStruktur() override;
    bool Einfuegen(TDataBasis* object, rtl::TStrings* lines) override;
    bool CopyDBDatenToStruktur(std::list<int>* handles) override;
    void CopyStrukturDatenToDB(TDatenManager<TDatenStruktur>* records, rtl::TStream* stream) override;
    bool CheckForDeleteGlobalDeviceObjects(bool ask) override;
    bool Reset(bool withProgress) override;
    TDataBasis* GetPointerFromHandle(int handle) override;
    void RequestPreviewUpdate() override;
    bool DatenAbgleich(bool a, bool b) override;
    void SetModus(std::uint8_t modus) override;
    void SetInitFileCreate(const std::string& file) override;
    void SetInitFileCreateUser(const std::string& file) override;
    std::uint8_t GetModus() override;
    std::string GetInitFileCreate() override;
    std::string GetInitFileCreateUser() override;
    TImportErgebnis MarvoImport(rtl::TStream* data, bool withGroupAddresses) override;
    bool TakeOverFits() override;

    // ---- Request handler pairs of the device functions ----
    // Each answers true when it handled the request and then sets *result.
    virtual bool UserDeviceMessage_TastsensorFunktion(HWND mainWindow, tagRecUserDeviceMessage* request, bool* result);
    virtual bool WmUserDatenTransport_TastsensorFunktion(HWND mainWindow, tagRecDatenTransport* request, bool* result);
    virtual bool UserDeviceMessage_RaumtemperaturReglerFunktion(HWND mainWindow, tagRecUserDeviceMessage* request,
                                                                bool* result);
    virtual bool WmUserDatenTransport_RaumtemperaturReglerFunktion(HWND mainWindow, tagRecDatenTransport* request,
                                                                   bool* result);
    virtual bool UserDeviceMessage_ReglernebenstellenFunktion(HWND mainWindow, tagRecUserDeviceMessage* request,
                                                              bool* result);
    virtual bool WmUserDatenTransport_ReglernebenstellenFunktion(HWND mainWindow, tagRecDatenTransport* request,
                                                                 bool* result);
    virtual bool UserDeviceMessage_SzenenFunktion(HWND mainWindow, tagRecUserDeviceMessage* request, bool* result);
    virtual bool WmUserDatenTransport_SzenenFunktion(HWND mainWindow, tagRecDatenTransport* request, bool* result);
    virtual bool UserDeviceMessage_Schaltuhr(HWND mainWindow, tagRecUserDeviceMessage* request, bool* result);
    virtual bool WmUserDatenTransport_Schaltuhr(HWND mainWindow, tagRecDatenTransport* request, bool* result);
    virtual bool UserDeviceMessage_IrFernbedienung(HWND mainWindow, tagRecUserDeviceMessage* request, bool* result);
    virtual bool WmUserDatenTransport_IrFernbedienung(HWND mainWindow, tagRecDatenTransport* request, bool* result);
    // Deletes one object with its subtree and its records.
    virtual bool DeleteInstanz(TDataBasis* object, HWND mainWindow, bool notify);

    // ---- Identity and small services ----
    bool GetDefaultName(TDataBasis* object, std::string* name);

    // ---- Default object tree ----
    bool CreateDisplay(HWND mainWindow, TDataBasis* parent, bool withNodes);
    bool CreateDatumUhrzeitSenden(HWND mainWindow, TDataBasis* parent, bool withNodes);

    // ---- Rebuilding and writing back ----
    // Lets one object write itself into its record.
    bool WriteData(TDataBasis* object);

    // ---- Requests ----
    bool ModifyEnableCellFlagStatus(int objectNr, bool flag);

    // ---- Reset, alignment, deletion, system flags ----
    bool DeleteAllChildsFromDatentyp(TDataBasis* object, short datentyp, HWND mainWindow, bool notify);
    TQeltoSystem* GetPointerFromSystem();
    TQeltoDisplay* GetPointerFromDisplay();
    // The six flags: transfer all, user device parameters, scenes,
    // room-temperature time switch, time switch 1, time switch 2.
    void GetSystemFlags(bool& allTransfer, bool& userDeviceParam, bool& szenen, bool& raumtempSchaltuhr,
                        bool& schaltuhr1, bool& schaltuhr2);
    void SetSystemFlags(bool allTransfer, bool userDeviceParam, bool szenen, bool raumtempSchaltuhr, bool schaltuhr1,
                        bool schaltuhr2);
    bool SetDbDataUserDeviceParam(bool value);
    bool SetDbDataSzenen(bool value);
    bool SetDbDataRaumtempSchaltuhr(bool value);
    bool SetDbDataSchaltuhr1(bool value);
    bool SetDbDataSchaltuhr2(bool value);

    // ---- Copy and paste of key functions (DevInstQelto_KopierenEinfuegen.cpp) ----
    // Appends the lines of all child records below the object, depth first:
    // each record, its continuation records, then its own subtree.
    void GetAllChildData(TDataBasis* object, rtl::TStrings* lines);
    // Pastes onto every child object below the object, depth first; false
    // when a child found no copied record or refused it (the others are
    // pasted all the same).
    bool PasteDataToAllChilds(TDataBasis* object, TDatenManager<TDatenStruktur>* records, std::string& fehler);
    // The same, each child taking its record among the copied children of
    // `kopieParent` (any copied record when negative).
    bool PasteKinder(TDataBasis* object, TDatenManager<TDatenStruktur>& records, int kopieParent,
                     std::string& fehler);

    // ---- Import of device data (DevInstQelto_Import.cpp) ----
    // Creates the group addresses in the project in list order; false (after
    // the message of the one that failed) at the first that cannot be made.
    bool ImportCreateNewGroupAddresses(TNewGroupAddrList list);
    // The device's number of keys as the project gives it (the stored count
    // when the project cannot say): imported data must have as many.
    int AnzahlTastenDesGeraets();
    // The count of keys the project gives the device (device parameter 61,
    // as a new device takes it); 0 when the project does not answer.
    int TastenImProjekt();
    // Main group bits 15 to 11; three levels: middle bits 10 to 8 and sub
    // bits 7 to 0; two levels: middle 0 and sub bits 10 to 0.
    static void GetMainMiddleAndSubGroupAddr(int address, bool threeLevels, short& main, short& middle,
                                             short& sub);
    // Makes the imported records the device's data: the project's objects
    // and links follow them, the device is rebuilt from them. All or
    // nothing: false when a step failed, and then the project was set back
    // and the device keeps its data (the records are the caller's).
    bool MarvoImportAbgleich(TDatenManager<TDatenStruktur>* records, bool withGroupAddresses);

    // ---- Version check and conversion of stored data ----
    bool VersionConvertDBData(TDatenManager<TDatenStruktur>* records, int& major, int& minor);
    bool VersionConvertQeltoDBData(TDatenManager<TDatenStruktur>* records, int& major, int& minor);
    bool ConvertDBDataAfterTemplateImport();
    // The host's import of older-family data ends with the same conversion.
    bool ConvertAfterTakeOver(bool import) override;
    // The links the conversion made in the project (sub group, device
    // object), taken back when it fails part-way.
    std::vector<std::pair<long, long>> KonvertierteLinks;

    // ---- The device-function units ----
    // Each unit fills its links in its own source; until then a link makes
    // nothing and takes no request.
    // Push-button sensor (DevInstQelto_TastsensorFunktion.cpp).
    // The branch stays while one of the six device functions it serves is
    // on: the sensor itself, the controller, the extension unit, the scenes
    // and the two time switches. Every unit asks this one rule.
    static bool BrauchtTastsensorFunktion(const TQeltoSystem* system);
    // 0 failed, 1 created, 2 already present.
    int CreateTastsensorFunktion(HWND mainWindow, TDataBasis* system, bool withNodes);
    bool CreateTsSperrverhalten(HWND mainWindow, TDataBasis* funktion, bool withNodes);
    bool CreateTsBetaetigung(HWND mainWindow, TDataBasis* funktion, bool withNodes);
    bool CreateTsTaste(HWND mainWindow, TDataBasis* betaetigung, int nummer, bool funktionEin, bool withNodes);
    bool CreateTsWippe(HWND mainWindow, TDataBasis* betaetigung, int nummer, bool funktionEin, bool withNodes);
    bool CreateTsTasteStatus(HWND mainWindow, TDataBasis* taste, int nummer, bool withNodes);
    bool CreateTsWippeStatus(HWND mainWindow, TDataBasis* wippe, int nummer, bool withNodes);
    bool DeleteTastsensorFunktion(TDataBasis* system);
    bool DeleteTsSperrverhalten(TDataBasis* funktion);
    bool DeleteTsBetaetigung(TDataBasis* funktion);
    // 0 not done, 1 done, 2 the user declined the deletion.
    std::uint8_t DeleteTastenPaar(TDataBasis* betaetigung, int a, int b, bool check);
    bool DeleteTsTaste(TDataBasis* betaetigung, int nummer);
    bool DeleteTsTasteStatus(TDataBasis* taste, bool check);
    std::uint8_t DeleteTsWippe(TDataBasis* betaetigung, int nummer, bool check);
    bool DeleteTsWippeStatus(TDataBasis* wippe);
    bool ModifyTastsensorFunktion(HWND mainWindow, TDataBasis* system);
    bool ModifyTsBetaetigung(HWND mainWindow, TDataBasis* betaetigung);
    bool ModifyTastenStatus(HWND mainWindow, TDataBasis* taste, bool check);
    // Adapt the key and rocker functions (or their values) to the device
    // functions; false when a function refused or the user said No.
    bool CheckTastenWippenFkt(bool ask);
    bool CheckTastenWippenFktValues(bool ask);
    bool ModifyTastenWippenFunktion(bool ask);
    bool ModifyTastenWippenFunktionValues(bool ask);
    // The key and rocker adaptation split in two, so that an edit asks every
    // question before it changes anything: the question "Funktion der
    // Tasten/Wippen anpassen?" when a function must give way (false: No, or
    // a function refused; nothing changed), with the blocks of the functions
    // that will go added to `bloecke` for the one deletion check; then the
    // change itself.
    bool FrageTastenWippenFkt(std::list<int>& bloecke);
    bool AnpassenTastenWippenFkt();
    // Switching a device function off: the adaptation question, one deletion
    // check over everything that goes (the function's objects, the sensor
    // branch's unless `sensorBleibt`, the adapted keys' blocks), and only
    // then the changes. A function the stored data lack is switched off all
    // the same: `ohneDaten` clears what its removal would clear.
    bool SchalteFunktionAus(TDataBasis* funktion, bool sensorBleibt, const std::function<bool()>& entferne,
                            const std::function<void()>& ohneDaten = {});
    bool CheckCreateKeyFunction(std::intptr_t wert);
    bool ConvertTastenStatusObjectGrpAddrAfterTemplateImport(TDataBasis* taste);
    bool ConvertWippenStatusObjectGrpAddrAfterTemplateImport(TDataBasis* wippeStatus);
    bool InitDaten_TastsensorFunktion(const TDatenStruktur& record);
    // Room-temperature controller (DevInstQelto_RaumtemperaturReglerFunktion.cpp).
    // Makes the maker's object of a controller or extension-unit Datentyp;
    // NULL for any other Datentyp.
    virtual TDataBasis* NeuesReglerObjekt(short datentyp, HWND mainWindow, int systemHandle, int parentHandle,
                                          const std::string& name, int handle);
    bool CreateReglerFunktion(HWND mainWindow, TDataBasis* system, bool withNodes);
    bool CreateReglerSollwerte(HWND mainWindow, TDataBasis* regler, bool withNodes);
    bool CreateReglerFunktionalitaet(HWND mainWindow, TDataBasis* regler, bool withNodes);
    bool CreateReglerRaumtemperaturMessung(HWND mainWindow, TDataBasis* regler, bool withNodes);
    bool CreateReglerStellgroessenStatusAusgabe(HWND mainWindow, TDataBasis* regler, bool withNodes);
    bool CreateRaumtempSchaltuhr(HWND mainWindow, TDataBasis* regler, bool withNodes);
    bool DeleteReglerFunktion(TDataBasis* system);
    bool DeleteReglerSollwerte(TDataBasis* regler);
    bool DeleteReglerFunktionalitaet(TDataBasis* regler);
    bool DeleteReglerRaumtemperaturMessung(TDataBasis* regler);
    bool DeleteReglerStellgroessenStatusAusgabe(TDataBasis* regler);
    bool DeleteRaumtempSchaltuhr(TDataBasis* regler);
    bool ModifyReglerFunktion(HWND mainWindow, TDataBasis* system);
    // The first room-temperature time switch of the device, NULL when none.
    TRaumtemperaturSchaltuhr* GetPointerRaumtempSchaltuhr();
    // The set-points changed (the controller's set-point object).
    bool ModifyValueAenderungSollwerte(TDataBasis* sollwerte, bool value);
    bool InitDaten_RaumtemperaturReglerFunktion(const TDatenStruktur& record);
    // The parts follow the controller function's rows.
    bool UpdateTableRaumtemperaturMessung(TDataBasis* sender, bool flag);
    bool UpdateTableSollwerte(TDataBasis* sender, bool flag);
    bool UpdateTableStellgroessenStatusAusgabe(TDataBasis* sender, bool flag);
    bool ModifyRaumtempSchaltuhrAktivValue(std::uint8_t value);
    bool ModifyWertigkeitStufeSollwertverschiebungValue(std::uint8_t value);
    std::uint8_t GetValueOfZugriffAufBedienebenen();
    // Controller extension unit (DevInstQelto_ReglernebenstellenFunktion.cpp).
    bool CreateReglernebenstellenFunktion(HWND mainWindow, TDataBasis* system, bool withNodes);
    bool CreateReglernebenstellenRaumtemperaturMessung(HWND mainWindow, TDataBasis* funktion, bool withNodes);
    bool DeleteReglernebenstellenFunktion(TDataBasis* system);
    bool DeleteReglernebenstellenRaumtemperaturMessung(TDataBasis* funktion);
    bool ModifyReglernebenstellenFunktion(HWND mainWindow, TDataBasis* system);
    bool InitDaten_ReglernebenstellenFunktion(const TDatenStruktur& record);
    // Scenes (DevInstQelto_SzenenFunktion.cpp).
    bool CreateSzenenFunktion(HWND mainWindow, TDataBasis* parent, bool withNodes);
    bool CreateSzene(TDataBasis* szenenFunktion, bool withNodes);
    // The number of scene records below the scene function; the first free
    // scene number in `ersteFreie`.
    int GetTreePosSzene(TDataBasis* szenenFunktion, int& ersteFreie);
    // The first free number for the numbers in use (as stored, unchecked).
    static int ErsteFreieSzenenNummer(std::vector<int> nummern);
    bool CreateSzenenInstanz(TDataBasis* szenenFunktion);
    bool DeleteSzenenFunktion(TDataBasis* parent);
    bool DeleteSzenenInstanzen(TDataBasis* szenenFunktion);
    bool ModifySzenenFunktion(HWND mainWindow, TDataBasis* system);
    bool ModifyDefaultValueSzenenAusgaenge(TDataBasis* szenenFunktion, int ausgang, bool flag);
    // True when the change of the output may go ahead (the user is asked
    // when scenes use it).
    bool AskUserBeforModifyDatentyp(TDataBasis* szenenFunktion, int ausgang);
    bool AskUserBeforModifyWerteTyp(TDataBasis* szenenFunktion, int ausgang);
    bool InitDaten_SzenenFunktion(const TDatenStruktur& record);
    // Time switches 1 and 2 (DevInstQelto_Schaltuhr.cpp).
    bool CreateSchaltuhr(HWND mainWindow, TDataBasis* parent, int nummer, bool withNodes);
    bool DeleteSchaltuhr(TDataBasis* parent, int nummer);
    // Time switch n below the parent; NULL for a number other than 1 and 2.
    TSchaltuhr* GetSchaltuhr(TDataBasis* parent, int nummer);
    // The same for the main window and the time-switch editor.
    TSchaltuhr* GetPointerSchaltuhr(TDataBasis* parent, int nummer);
    bool ModifySchaltuhr(HWND mainWindow, TDataBasis* system, int nummer);
    bool InitDaten_Schaltuhr(const TDatenStruktur& record);
    // IR remote control (DevInstQelto_IrFernbedienung.cpp).
    bool CreateIrFernbedienung(HWND mainWindow, TDataBasis* parent, bool withNodes);
    bool InitDaten_IrFernbedienung(const TDatenStruktur& record);

    // ---- Members ----
    int VersionMajor = 0;
    int VersionMinor = 5;
    std::string VersionFormat = "SX Version:%d.%02d Typ:%s";
    std::string InitFileCreate;
    std::string InitFileCreateUser;
    std::uint8_t Modus = 0;
};
