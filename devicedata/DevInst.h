// The abstract device instance: everything the program knows about one device
// of the project while it works on it: its records and their indexes, the
// business objects built from them, the group-address objects, the data
// streams stored in the device's plug-in data, and the project objects that
// belong to the device. The display device derives the one concrete class.
#pragma once

#include "groupaddress/RecObjektData.h"
#include "devicedata/DatenManager.h"
#include "devicedata/DatenStruktur.h"
#include "platform/basicf/DatenTransport.h"
#include "platform/basicf/EibHandle.h"
#include "platform/ets2cdi/DalRecords.h"
#include "platform/rtl/Classes.h"
#include "platform/win/WinApi.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class IFormMain;
class IFormVerw;
class IGroupAddressRangeMngr;
class TDataBasis;
class TEtsDeviceParam;
class TEtsObjekt;
class TEtsProgressDialog;
class TEtsGruppenAdressen;
class TEts2Cdi;
class TGrpAdrOrdner;
class TMarvoGrpAdrBasis;
class TMarvoGrpAdrSub;
class TDeviceInstanz;
class TObjektBasis;
struct THostStand;
struct THostVerbindung;
class TEtsMainGroup;
class TEtsMiddleGroup;
class TEtsSubGroup;

// One ETS link of a communication object: sub-group id and group address.
struct RecGroupAddress {
    long SubGroupId = 0;
    unsigned short GrpAdr = 0;
    bool operator==(const RecGroupAddress&) const = default;
};
// The association table of the compiler: sub-group id to group address.
using AssociationTable = std::map<long, unsigned short>;


// The outcome of an import of device data. Stopped by the user in the
// group-address check, and failed, both leave the device and the project as
// they were. Refused: the data were refused before anything changed, and a
// box has said why.
enum class TImportErgebnis { Importiert, Abgebrochen, Fehlgeschlagen, Abgelehnt };

// The exception of the device instance.
class E_InstVerw : public E_Basis {
public:
    E_InstVerw(int code, int zeile, const std::string& datei, const std::string& instanz, const std::string& meldung)
        : E_Basis(code, "E_InstVerw", zeile, datei, instanz, meldung)
    {
    }
};

// The description of the device taken from the project.
struct tagRecDeviceEtsInfo {
    std::string DeviceName;
    std::string DeviceComment;
    std::string ProjectName;
    std::string PhysAdr;
    std::string TypeNumberText;
    int TypeNumber = 0;
    int ProjectId = 0;
};

// The version header of the character-set data.
struct RecSxVersionInfo {
    int Major = 0;
    int Minor = 0;
    int Cpid = 0;
    bool Cbu = false;
};

// The physical address as text ("01.02.003") and as number (area << 12 |
// line << 8 | device).
std::string FormatPhysAdr(int area, int line, int device);
std::uint16_t PhysAddrNumber(int area, int line, int device);

// Reads a device of the project by its id; false when the link is missing or
// the project does not know the device.
bool ReadDalDevice(TEts2Cdi* cdi, long deviceId, DAL_DEVICE& record);

// The dialog that chooses the group addresses of a communication object:
// it changes the list of links (the sending one first) and answers whether
// it was left with OK. Unset: cancelled.
using TSelGrpAddrDialog = std::function<bool(TDeviceInstanz& device, TEtsObjekt* object,
                                             std::vector<RecGroupAddress>& links)>;
extern TSelGrpAddrDialog RunSelGrpAddrDialog;

class TDeviceInstanz {
public:
    using RecordMap = std::multimap<int, TDatenStruktur>;  // parent handle -> record
    using ChildRange = std::pair<RecordMap::iterator, RecordMap::iterator>;

    TDeviceInstanz(IFormMain* mainForm, const DAL_DEVICE* dalDevice, IFormVerw* formVerw);
    virtual ~TDeviceInstanz();
    TDeviceInstanz(const TDeviceInstanz&) = delete;
    TDeviceInstanz& operator=(const TDeviceInstanz&) = delete;

    // ---- Virtual operations, in the order of the table ----
    virtual bool DeviceRessourceCheckVerbindungen(int handle, bool link) = 0;
    virtual bool AbgleichEtsObjekt(int handle) { (void)handle; return true; }
    virtual bool CreateNewDevice(HWND mainWindow) = 0;
    virtual bool UserDeviceMessage(HWND mainWindow, tagRecUserDeviceMessage* request) = 0;
    virtual bool WmUserDatenTransport(HWND mainWindow, tagRecDatenTransport* request) = 0;
    virtual std::string GetVersion() = 0;
    virtual std::string GetDeviceName() = 0;
    virtual bool VersionCheck(TDatenManager<TDatenStruktur>* records, const std::string& version,
                              bool showMessages) = 0;
    virtual bool VersionCheckCharData(rtl::TStream* stream) = 0;
    virtual bool VersionCheckDeviceText(rtl::TStream* stream) = 0;
    virtual bool GetCopyData(TDataBasis* object, rtl::TStrings* lines) = 0;
    virtual void InitDataMainStruktur() = 0;
    virtual bool Einfuegen(TDataBasis* object, rtl::TStrings* lines) = 0;
    virtual bool CopyDBDatenToStruktur(std::list<int>* handles) = 0;
    virtual void CopyStrukturDatenToDB(TDatenManager<TDatenStruktur>* records, rtl::TStream* stream) = 0;
    virtual bool CheckForDeleteGlobalDeviceObjects(bool ask) = 0;
    virtual bool Reset(bool withProgress) = 0;
    virtual TDataBasis* GetPointerFromHandle(int handle) = 0;
    virtual void RequestPreviewUpdate() = 0;
    virtual bool DatenAbgleich(bool a, bool b) = 0;
    virtual void SetModus(std::uint8_t modus) = 0;
    virtual void SetInitFileCreate(const std::string& file) = 0;
    virtual void SetInitFileCreateUser(const std::string& file) = 0;
    virtual std::uint8_t GetModus() = 0;
    virtual std::string GetInitFileCreate() = 0;
    virtual std::string GetInitFileCreateUser() = 0;
    virtual int UserDeviceRequest(int wParam, int lParam) { (void)wParam; (void)lParam; return 0; }
    virtual bool ConvertDBDataFromVersion(rtl::TStream* data, const std::string& version)
    {
        (void)data;
        (void)version;
        return false;
    }
    // After the host's import or copy took plug-in data over (objects made,
    // ids and links converted), before it is kept: what the device still
    // owes such data. False refuses the data; the base owes nothing.
    virtual bool ConvertAfterTakeOver(bool import)
    {
        (void)import;
        return true;
    }
    // After the host's import or copy has read the plug-in data, before
    // anything is converted: whether the device can hold them (its keys, its
    // functions). False after the box that names the difference; the base
    // takes any data.
    virtual bool TakeOverFits() { return true; }
    // Takes a device data file (or save copy) into the device, with or
    // without its group addresses; the base takes nothing.
    virtual TImportErgebnis MarvoImport(rtl::TStream* data, bool withGroupAddresses)
    {
        (void)data;
        (void)withGroupAddresses;
        return TImportErgebnis::Fehlgeschlagen;
    }

    // ---- Services of the main window ----
    IGroupAddressRangeMngr* GetGroupAddressRangeMngr();
    HWND GetMainFormHandle();
    TEts2Cdi* EtsCdi();

    // ---- Identity ----
    void SetDevice(TDataBasis* device) { Device = device; }
    TDataBasis* GetDevice() const { return Device; }
    std::string& GetBlobFileName(bool bare, std::string& name);
    std::string& GetPhysAdr(long deviceId, std::string& address);
    // The system object takes the physical address the project gives this
    // device (its grid shows it; stored data may bring another device's).
    void PhysAdrFromProject();
    std::uint16_t GetPhysAddr(long deviceId);
    tagRecDeviceEtsInfo& GetDeviceEtsInfo(tagRecDeviceEtsInfo& info);
    bool GetSxVersionInfo(RecSxVersionInfo& info);

    // ---- Record and object indexes ----
    void ClearDataMaps();
    void FillDataMaps(const TDatenStruktur* record);
    // Puts all records of the container into the indexes in ascending type
    // (of one type in the order read) and appends their handles in that
    // order. Each record leaves the container once it is in the store, so
    // the load never holds the container's copy beside the store's.
    void FillDataMapsByTyp(TDatenManager<TDatenStruktur>& records, std::list<int>* handles);
    // Writes the record text of the store (systems in ascending handle, each
    // in store order) into the stream, the same bytes as a container filled
    // with the store's records writes (SaveToStream), without that copy.
    void WriteRecordText(rtl::TMemoryStream* stream, const rtl::TStrings* before, const rtl::TStrings* after) const;
    // The store's records in the order they are written: systems in ascending
    // handle; below one parent by Typ, in store order within a Typ. That is
    // the order a load puts them in (it reads them sorted by Typ), so records
    // made during a session are written where the next load puts them, and
    // loading and writing again leaves the data as they were.
    std::vector<const TDatenStruktur*> RecordsInWriteOrder() const;
    TDataBasis* FindHandle(int handle) const;
    // True while the object is one of the device's registered objects: a
    // pointer kept from earlier (a posted message, an element of the preview)
    // may name an object a structural change has freed since.
    bool IsLiveObject(const TDataBasis* object) const;
    bool GetDataPointer(int handle, TDataBasis*& object) const;
    TDatenStruktur* GetDatenSatz(int system, int parent, int handle);
    TDatenStruktur* GetDatenSatz(TDataBasis* object);
    void DeleteDatensatz(TDatenStruktur* record);
    void DeleteNextDatenSatz(int system, int parent, int handle);
    void DeleteDatenSatzAndNext(int system, int parent, int handle);
    void DeleteDatenSatzAndNext(TDataBasis* object);
    void DeleteAll();
    ChildRange GetChildIteratorPair(TDataBasis* object);
    void SetPointer2List(TDataBasis* object);
    bool DeletePointerFromList(TDataBasis* object);
    bool GetAllPointerFromDatentyp(short datentyp, std::list<TDataBasis*>* out, TDataBasis* start, bool recursive);
    TDataBasis* GetPointerFromDatenTyp(TDataBasis* start, short datentyp);
    bool GetGrpAdrDataPointer(int etsGroupId, void*& object);
    // The device keeps the group-range objects it is given (false: not
    // taken, the caller keeps it) and frees them on reload and at its end.
    bool RegisterGroupRangeObject(TDataBasis* object);
    bool GetGroupRangesFromParent(short datentyp, std::list<TDataBasis*>* out, TDataBasis* parent);
    void ClearGroupRanges();

    // ---- Group addresses as text, in the view of the project ----
    // The address in the view (free: the number; else three levels or two).
    void GetGroupAddressString(unsigned short address, bool threeLevels, std::string& out) const;
    // The decimal text of a typed address, or the text unchanged (after the
    // box when it is no address).
    std::string StringToGrpAddrNr(const std::string& text) const;
    std::string StringListToGrpAddrNr(const std::string& list) const;
    // The proposal of a new address in the view (empty when every address is
    // in use); levels: TDM::GroupAddressLevels.
    std::string& GetNextHighestAndFreeGrpAddr(int& levels, std::string& out);

    // ---- Tagged data stream ----
    bool ParseData(rtl::TStream* source, rtl::TStream* destination, const std::string& tagName);
    bool ReplaceData(rtl::TStream* stream, rtl::TMemoryStream* content, const std::string& tagName);
    bool ClearDatenStream();
    std::string& GetBlobInfoString(std::string& out);
    bool AddGlobalParamTagToBlob(rtl::TStream* stream);

    // ---- Blob storage and loading ----
    // hostVerbindung: the link or unlink of the request being served, which
    // the host has made in the project already (see EtsParameterAngleichen).
    bool GetDataFromServer(HWND mainWindow, bool buildWindows, const THostVerbindung* hostVerbindung = nullptr);
    bool InitData();
    // True when the project holds the data afterwards; a failure has been
    // shown and the caller must not go on as if they were stored.
    [[nodiscard]] bool WriteBlob();
    bool WriteAll();
    bool CleanUpBlobDataDB();
    bool CleanUpBlob(bool clean);

    // ---- Stored data that cannot all be read ----
    // Why the records of the data stream could not be read (set by the
    // reader, empty when they could): GetDataFromServer then takes the save
    // copy where there is one.
    std::string LeseFehler;
    // The reason text when a section the records depend on is missing or
    // cut; empty when it is whole.
    std::string SectionFault(const std::string& name);
    // The reason text naming the first line of the records that is no record;
    // empty when every line is one.
    std::string BadRecordLine(const rtl::TMemoryStream& records);
    // Notes and shows why the stored data are not opened; answers false.
    bool StoredDataFault(const std::string& reason);
    // Warns, naming them, of the character set and device texts that the
    // data stream lost by being cut; they are then taken from the defaults.
    void WarnCutSideSections();

    // ---- Side data ----
    bool LoadCharSetData(rtl::TStream* source, rtl::TStream* charSet);
    bool LoadDeviceText(rtl::TStream* source, rtl::TStream* deviceText);
    void LoadExpandedTreeNodeData(rtl::TStream* source);
    bool GetStatusFormAllFormVerw();
    // Every project window shows the device's tree: an object's node comes
    // and goes in all of them (made visible only in the device's own window),
    // so no window keeps a node of an object that was deleted.
    void AddNodeInAllWindows(TDataBasis* parent, TDataBasis* object, bool makeVisible);
    void DeleteNodeInAllWindows(TDataBasis* object);

    // ---- Group addresses ----
    // Reads the project's main groups and mirrors them (the middle and sub
    // groups come with LoadGrpAdr); false when they cannot be read, and the
    // mirror is then empty.
    bool GetGrpAdrFromServer();
    // Makes sure the project's group-address tree is loaded completely
    // (main, middle and sub groups), once per instance; NULL without one.
    // Answers NULL when the tree cannot be read or (with a message) when no
    // handle is left for the group-address objects.
    TEtsGruppenAdressen* LoadGrpAdr();
    // The same without the loaded test and the status text: the middle and
    // sub groups are read again and those new since the last load mirrored;
    // NULL when they cannot be read.
    TEtsGruppenAdressen* GetEtsGruppenAdressen();
    // The middle- and sub-group objects of the loaded tree (those missing in
    // GrpAdrSubMap, also below middle groups mirrored before); throws
    // E_KeinHandle when no handle is left (then nothing was added).
    void MakeMidSubAdrGrp();
    // Mirrors one group address of the project and adds its nodes to the
    // windows; NULL groups are looked up by the address.
    bool InsertGrpAddr(unsigned short address, TEtsMainGroup* main, TEtsMiddleGroup* middle, TEtsSubGroup* sub);
    // Creates the group address in the project and mirrors it; NULL (after
    // a message when the project refused or the mirror failed) when it
    // cannot be made, without a tree or with a negative part.
    TMarvoGrpAdrSub* CreateGrpAddr(short main, short middle, short sub, const std::string& name);
    void LinkObjectToGrpAddr(TObjektBasis* object, short main, short middle, short sub, const std::string& name);
    // The group addresses are read again from the project at their next use.
    void ForgetGrpAdr();
    // Sub-group id and address from the project (cached); false with the
    // reason appended to the error text.
    bool GetSubGroupAddressInfo(int subGroupId, std::pair<long, long>& out, std::string& fehler);
    // The address of a sub group as text in the view, respectively as
    // number; false after the detail box.
    bool GetGrpAdrNr(int subGroupId, std::string& out);
    bool GetGrpAdrNrAsZahl(int subGroupId, int& out);
    // Makes the link the object's sending (first) link, or clears its
    // sending flag; false (after a message where the project refused) when
    // it cannot.
    bool GrpAdrSendend(int subGroupId, int deviceObjectId, bool sending);
    // Sets an ETS flag of a device object; false after a message.
    bool ChangeObjektFlag(tagRecObjektFlag* request);
    // Whether an ETS flag of a device object has the value; throws for an
    // unknown kind or when the object cannot be read.
    bool CheckObjektFlag(tagRecObjektFlag* request);
    // The ETS links of a device object, the sending one first; false when
    // an address cannot be found (that link is left out).
    bool GetEtsAssociationTable(int deviceObjectId, std::list<RecGroupAddress>* out, std::string& fehler);
    bool GetAssociationTable(AssociationTable* table);
    // The links of every communication object taken again from the project.
    bool UpdateObjectAssociations();
    // The address of every link of every communication object read again.
    bool UpdateGroupAddressFromId();
    // The communication objects of the project linked to the sub group.
    int GetObjektDataFromSubGroup(TMarvoGrpAdrBasis* subGroup, std::list<RecObjektData>* out);
    // Lets the user choose the object's group addresses and links and
    // unlinks the difference; false when cancelled or a link failed.
    bool OpenDlgGrpAdrToObject(TEtsObjekt* object);

    // ---- Plug-in data the project imported or copied with a device ----
    // The project gives the new device new ids for everything the data refer
    // to; these take the data into the device and give each id its new
    // value. True: the device holds the data so and may write them. False
    // (refused data, a failed step, or a cancel in the meter): the device
    // keeps its records and objects, and the project the links it had.
    bool MarvoCdiImport(rtl::TMemoryStream* data, TEtsProgressDialog* meter);
    bool MarvoCdiCopy(rtl::TMemoryStream* data, TEtsProgressDialog* meter);
    // The ids of the system object and of every communication object; mode
    // 0 (import) takes each link to the sub group of its address, mode 1
    // (copy) drops every link. Links the project holds beyond what an object
    // keeps are removed there after every object is converted.
    bool KonvertEtsIds(int mode, TEtsProgressDialog* meter);
    // The object's links taken to the sub groups of their addresses; a link
    // without a sub group, or whose sub group carries objects of another
    // type, is dropped (with its message) and `unconverted` set. False only
    // without an object.
    bool KonvertEtsGAIds(TEtsObjekt* object, bool& unconverted);
    // Removes in the project every link of the object's device object that
    // the object does not hold; on a refusal those removed go back.
    bool UnlinkUnknownGA(TEtsObjekt* object);
    bool LinkEtsAssociationToObjekt(TEtsObjekt* object);
    // The sub group of the address for an object of the type (ETS code + 1):
    // true when it fits; false with the reason in `message` (the sub group's
    // id is still given when only its type does not fit).
    bool KonvertEtsGAId(long& subGroupId, unsigned short address, int objectType, std::string& message);

    // ---- Communication objects by display order ----
    // The device's parameter access, made on first use.
    TEtsDeviceParam* GetEtsDeviceParam();
    // Appends the device's ETS device objects and device parameters.
    void CreateEtsDBList(std::list<DAL_DEVICE_PARAM>& params, std::list<DAL_DEVICE_OBJECT>& objects);
    bool GetEtsIdFromObjNr(const std::list<DAL_DEVICE_PARAM>& params, const std::list<DAL_DEVICE_OBJECT>& objects,
                           int objectNr, std::int8_t typeCode, long& commObjectId, long& deviceObjectId,
                           long& deviceParamId);
    bool GetObjectNrFromParameterId(long parameterId, long value, int& objectNr,
                                    const std::list<DAL_DEVICE_OBJECT>& objects);
    // True for result 0; otherwise shows the error and answers false.
    bool CheckObjectParamResult(unsigned char result, short displayOrder, long value);
    bool AddEtsObjectByDisplayOrder(short displayOrder, int count, int posIdBase, TDataBasis* parent, bool ask);
    bool GetEtsObjectByDisplayOrder(short displayOrder, long* value, std::list<TEtsObjekt*>* out);
    virtual bool CheckIfDeleteObjectsAllowed(std::list<int> displayOrders);
    bool DeleteObjektInstanzen(const std::list<tagDAL_OBJECT_INFO>& objects);
    bool CreateObjects(const std::list<tagDAL_OBJECT_INFO>& objects, int posIdBase, TDataBasis* parent,
                       int displayOrder);
    // The instances of the listed objects that the device lacks; false when
    // one is missing and there is no parent to make it under.
    bool CreateMissingObjects(const std::list<tagDAL_OBJECT_INFO>& objects, int posIdBase, TDataBasis* parent,
                              int displayOrder);
    // A device object of the device in the project, as the alignments with
    // the data read it.
    struct TProjektObjekt {
        std::int32_t DeviceObjectId = 0;
        std::int32_t CommObjectId = 0;
        int ObjectNumber = 0;
        bool Aktiv = false;
        bool Verbunden = false;  // it has links
        int TypeCode = 0;
    };
    // Every device object of the device in the project, in one walk; false
    // when they cannot be read.
    bool LiesProjektObjekte(std::vector<TProjektObjekt>& objekte);
    // Switches off, in the project, every display-order parameter of the
    // device whose active objects the device holds no instance of (their
    // links in the project go first, without a question): after a default
    // tree is built, the project has active exactly the objects of the data.
    // False when a link or a parameter could not be written (its box shown).
    bool EtsObjekteOhneInstanzAbschalten();
    // The same on the objects read already. With `gesetzt` and `offen`, no
    // box: each parameter set, object switched off and link removed is a
    // line of `gesetzt`, what could not be done a line of `offen` (each
    // line led by a line break).
    bool EtsObjekteOhneInstanzAbschalten(const std::vector<TProjektObjekt>& objekte, std::string* gesetzt,
                                         std::string* offen);
    // Compares the communication objects of the data with those of the
    // project both ways; always true.
    bool EtsObjektCheck();
    // Called by the data alignment for an object that failed its check.
    bool DeleteEtsObjekt(TEtsObjekt* object);
    // The load's alignment of the project with the stored data, both ways:
    // where the project differs from what the stored data hold (an edit
    // session ended by a crash wrote the project but not the data, another
    // writer changed the project, a copy of the project file taken during a
    // session was put back), the stored data decide, as after an import
    // (ProjektNachDaten): the display-order parameters take the values the
    // data's objects need, the active objects the data lack are switched off
    // with their links, and the links of objects no longer active go; one
    // box names each change. A session that did not end left its start
    // beside the save copy (MerkeSitzungsStand): while the stored data are
    // those it started from (datenKennung, DatenKennung of the data read),
    // the project is first set back to that start, flags and links too; the
    // link or unlink of the request being served (hostVerbindung) is the
    // host's, written after the session: it stays. Data the load has just
    // built (the default configuration, `nennen` false) set the project as
    // a create does: what the alignment still changes is not named, and the
    // host's link of the request is left to the request. False when
    // something could not be set.
    bool EtsParameterAngleichen(const std::string& datenKennung, const THostVerbindung* hostVerbindung = nullptr,
                                bool nennen = true);
    // After an import or a copy took new data into the device: the project
    // made to hold what the data hold (ProjektNachDaten), and every object
    // takes the project's links, as the next load would. No box for what
    // was set (that is the import); false when something could not be set,
    // named in a box.
    bool ProjektAufDatenStellen();
    // After the default configuration was built (a create, or the load of a
    // device without data): the project keeps no link on an object the build
    // switched off. The link of a link request being served (hostVerbindung),
    // which the host made on the object of its number active before, follows
    // that number to the object active now, behind its links; every other
    // link of an inactive object goes. False when something could not be
    // read or removed (named in a box).
    bool ProjektNachStandardaufbau(const THostVerbindung* hostVerbindung);
    // Only the set-back of a session that did not end, where the stored data
    // (datenKennung) are still those it started from, for a request that
    // replaces the data without loading them (the host's import): it then
    // starts from the project the stored data expect. False when something
    // could not be set back (named in the same box).
    bool SitzungsStandZuruecksetzen(const std::string& datenKennung);
    // The file of the session's start, written when an edit session opens
    // and removed when it ends with its data stored or discarded.
    std::string SitzungsStandDatei() const;
    static constexpr const char* SitzungsStandEndung = ".sitzung";
    void MerkeSitzungsStand(const THostStand& stand);
    void VergissSitzungsStand();

    // ---- Communication objects and their links ----
    TEtsObjekt* GetObjectFromObjectNr(int objectNr);
    TEtsObjekt* GetObjectFromDeviceObjectId(long deviceObjectId);
    // True when the communication object has a link; throws E_InstVerw for
    // any other kind of object.
    bool CheckObjectVerbunden(TDataBasis* object);
    // Links the communication object of the handle to the sub group, in the
    // project too when asked (ETS made the link itself otherwise); false
    // after a message when it cannot be linked.
    bool LinkToSubGroup(int subGroupId, int handle, bool linkInEts);
    // Removes the link in the project and in the object; false (after a
    // message, the object keeping the link) when the project refused.
    bool UnLinkFromSubGroup(long subGroupId, long deviceObjectId);
    // Every link of a communication object; false for another object and at
    // the first link that cannot be removed.
    bool UnLinkAllSubGroups(TDataBasis* object);
    // Removes the link from the object only.
    void RemoveObjektVerbindung(int subGroupId, int deviceObjectId);
    bool FillDONListWithEtsObjectsRecursivFromParent(std::list<int>* displayOrders, TDataBasis* parent);
    bool SetObjIdentToData(int handle, std::uint8_t ident);

    // ---- Members, in declaration order ----
    bool GrpAdrLoaded = false;
    std::string BlobFileName;
    std::unique_ptr<TEibHandle> EibHandle;
    std::map<int, std::unique_ptr<RecordMap>> DataMapSystem;
    // The records being loaded, by handle: each points at its record in
    // DataMapSystem and is only read while the load lasts (the objects'
    // rebuild empties it), so the load keeps no further copy of them.
    std::map<int, const TDatenStruktur*> DataMapHandle;
    std::multimap<short, TDatenStruktur> DataMapTyp;
    std::multimap<short, TDatenStruktur>::iterator TypCursor;
    std::multimap<short, TDatenStruktur>::iterator TypEnd;
    TEtsDeviceParam* EtsDeviceParam = nullptr;
    std::map<long, long> SubGroupAddressCache;
    bool NoUserQuestions = false;
    bool AskBeforeDeleteLinks = true;
    std::map<int, TDataBasis*> PointerList;
    int SystemExtra = -1;
    std::string InstanzName = "0";
    std::string DatenFileName = "0";
    std::string TagVersion, TagDB, TagCompData, TagCharSet, TagExpandedTreeNodes, TagBlobInfo, TagDeviceText,
        TagGlobalParam;
    TDataBasis* Device = nullptr;
    IFormMain* MainForm = nullptr;
    IFormVerw* FormVerw = nullptr;
    DAL_DEVICE DalDevice{};
    TGrpAdrOrdner* GrpAdrOrdner = nullptr;
    TEtsGruppenAdressen* EtsGruppenAdressen = nullptr;
    std::unique_ptr<rtl::TMemoryStream> DatenStream;
    std::map<int, TMarvoGrpAdrBasis*> GrpAdrMainMap;
    std::map<int, TMarvoGrpAdrBasis*> GrpAdrSubMap;
    long EtsDeviceId = 0;
    std::map<int, std::vector<unsigned long>> CharMap;
    std::unique_ptr<rtl::TMemoryStream> CharSetStream;
    std::unique_ptr<rtl::TMemoryStream> DeviceTextStream;
    std::unique_ptr<rtl::TMemoryStream> CompDataStream;
    std::unique_ptr<rtl::TMemoryStream> CompilerStream;
    std::string StartTagDB, EndTagDB, StartTagVersion, EndTagVersion, StartTagCompData, EndTagCompData,
        StartTagCharSet, EndTagCharSet, StartTagExpandedTreeNodes, EndTagExpandedTreeNodes, StartTagBlobInfo,
        EndTagBlobInfo, StartTagDeviceText, EndTagDeviceText, StartTagGlobalParam, EndTagGlobalParam;
    std::string AutoSaveFile;
    std::string AutoSaveDir;
    std::map<int, TDataBasis*> GroupRangeList;
    std::vector<TDataBasis*> GroupRangeOrder;  // the same objects, as registered

    // The registered objects of the child records of an object, in store order.
    std::vector<TDataBasis*> Children(TDataBasis* parent);

private:
    // How the ETS links of an object were read: whole, without the links
    // whose address is missing, or not at all.
    enum class EtsLinksRead { Whole, AddressMissing, Unreadable };
    EtsLinksRead ReadEtsLinks(int deviceObjectId, std::list<RecGroupAddress>* out, std::string& fehler);
    // The set-back of a session that did not end (EtsParameterAngleichen):
    // what was set and what could not be, each line led by a line break.
    void SitzungZuruecksetzen(TEts2Cdi& cdi, const std::string& datenKennung, const THostVerbindung* hostVerbindung,
                              std::string& gesetzt, std::string& offen);
    // The display-order parameters set to the values the objects of the
    // data need, and the objects whose ids name no enabled object given
    // those of the enabled one (EtsParameterAngleichen). With datenLinks
    // (a load of stored data: their links name this project's sub groups)
    // the objects a parameter set back enables again, and the objects given
    // the ids of an enabled one, take their stored links in the project
    // (DatenLinksZurueck), except the link the request being served removes
    // (hostVerbindung). Without (an import or copy: its data's links may
    // name another project's sub groups) each object has the project's
    // links only, and an object the project held inactive none.
    void ParameterNachDaten(TEts2Cdi& cdi, std::string& gesetzt, std::string& offen, bool datenLinks,
                            const THostVerbindung* hostVerbindung);
    // The project brought into line with the data, for every load and for
    // import and copy: ParameterNachDaten, then the active objects the data
    // lack switched off with their links, and the links of objects no longer
    // active removed, or, on a load, moved to the active object of their
    // number (LinksInaktiverObjekteEntfernen). Each change a line of
    // `gesetzt`, what could not be done a line of `offen`. Where project
    // and data agree it only reads the device's objects once. datenLinks
    // and hostVerbindung: as for ParameterNachDaten.
    void ProjektNachDaten(TEts2Cdi& cdi, std::string& gesetzt, std::string& offen, bool datenLinks,
                          const THostVerbindung* hostVerbindung = nullptr);
    // The project takes again the stored data's links of the objects of
    // display order `don`, whose parameter the alignment has just set back
    // (ParameterNachDaten), but the link the unlink request being served
    // removes (hostVerbindung): a line of `gesetzt` for each link made, one
    // of `offen` for each the project refuses.
    void DatenLinksZurueck(TEts2Cdi& cdi, int don, const THostVerbindung* hostVerbindung, std::string& gesetzt,
                           std::string& offen);
    // Removes in the project every link of the device's objects (objekte,
    // as read) that the project holds inactive: a parameter set to another
    // value switched them off and left their links. Each link removed is a
    // line of `entfernt`, each one that could not be a line of `offen`.
    // With verschieben (a load) a link moves to the active object of that
    // number and type instead where it belongs there: the link of the link
    // request being served (hostVerbindung), which the host made on the
    // object active before, unnamed; and a link the stored data hold on
    // the active object, named. The link an unlink request removes never
    // moves.
    void LinksInaktiverObjekteEntfernen(TEts2Cdi& cdi, const std::vector<TProjektObjekt>& objekte,
                                        std::string& entfernt, std::string& offen, bool verschieben = false,
                                        const THostVerbindung* hostVerbindung = nullptr);
    // The box "Datenabgleich" naming both; true when nothing stayed open.
    bool AbgleichMelden(const std::string& gesetzt, const std::string& offen);
    // One instance of a listed object below the parent, with its place in
    // the list as index.
    void CreateObject(const tagDAL_OBJECT_INFO& entry, int index, int posIdBase, TDataBasis* parent,
                      int displayOrder);

    // Where each record of DataMapSystem lies, by system and handle, so a
    // record is found without walking its parent's records. Every insertion
    // and erasure of a record goes through the operations below, which keep
    // the index in step; of several records of one handle, the lookup takes
    // the one a walk in store order meets first. A record is filed under the
    // handle it has when stored: whoever writes a whole record through its
    // pointer keeps its Handle (an entry whose record lost its handle is
    // noticed and the index built again, but a record that took another
    // handle is found under it only from then on).
    using RecordIndex = std::unordered_multimap<std::uint64_t, RecordMap::iterator>;
    static std::uint64_t RecordKey(int system, int handle)
    {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(system)) << 32 |
               static_cast<std::uint32_t>(handle);
    }

    RecordMap* SystemMap(int system);
    // The index entry of the first record of the handle in store order, under
    // the parent key (any key when the parent is negative); end when none.
    RecordIndex::iterator FindRecord(int system, int parent, int handle);
    void IndexRecord(int system, RecordMap::iterator record);
    void RebuildRecordIndex();

    bool LoadSideData(rtl::TStream* source, rtl::TStream* target, bool charSet);

    // One project link the conversion removed, made again when a later step
    // fails.
    struct RecEntfernteVerbindung {
        long DeviceObjectId = 0;
        long SubGroupId = 0;
        short Position = -1;
        std::string Objekt;
        // The sub group of the device object's sending link before the
        // removals (0: none sent); the flag goes back to it.
        long SendendeSubGroupId = 0;
    };
    bool UnlinkUnknownGA(TEtsObjekt* object, std::vector<RecEntfernteVerbindung>& removed);
    // Makes the removed links again (each at its old place); false after a
    // message naming those that could not be made.
    bool SetzeVerbindungenZurueck(const std::vector<RecEntfernteVerbindung>& removed);
    bool CdiUebernahme(rtl::TMemoryStream* data, TEtsProgressDialog* meter, int mode);
    // The first sub group (ascending id) of the address; NULL without one.
    TMarvoGrpAdrSub* SubGroupOfAddress(unsigned short address) const;
    // While the ids are converted the sub groups do not change: their first
    // of each address is looked up once (a project may hold 65,536).
    const std::unordered_map<unsigned short, TMarvoGrpAdrSub*>* SubGroupsByAddress = nullptr;
    // The reason text when the links of a communication object's record run
    // round in a circle; empty when every chain ends.
    std::string KettenFehler();
    class TGeraeteStand;

    RecordIndex RecordsByHandle;
};
