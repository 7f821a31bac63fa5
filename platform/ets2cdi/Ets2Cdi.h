// The link library between the plug-in and the host: reads and writes of the
// host's project database, the plug-in data of the devices, the host's
// information and meter, and (TEts2Cdi_Extended1) the host's requests.
//
// The project database is the SQLite file named by the constructor, else by
// $DOVRA_ETS_PROJECT, or by a request under another name of it (see CdiChannel.h).
// It is opened on first use; a file that cannot be opened is "not reachable": every read answers DAL_ERR (5),
// BlobRead/BlobWrite answer false, the writes answer their failure value.
//
// Reads (int mode, ids and filters, record*) -> int: mode 1 first, 2 next,
// 3 by id (the filters apply too); a filter of -1 is not used; 0 = the record
// is filled, 4 = end (or an unknown id), 5 = error. Each read keeps its own enumeration: mode 1
// starts it, mode 2 goes on until it answers 4. A record that is not filled
// keeps its bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ets2cdi/DalRecords.h"
#include "platform/win/WinApi.h"

class QObject;

namespace rtl {
class TStrings;
}
namespace etsdb {
class Database;
class FileAnchor;
}
namespace cdi {
struct CdiMessage;
struct ChannelObstacle;
}

// Handle of a host meter dialog; 0 = none.
using HMETER = std::intptr_t;

class TEts2Cdi {
public:
    // moduleName: the plug-in's module name (it names the host profile);
    // projectPath: the project database, empty = $DOVRA_ETS_PROJECT.
    explicit TEts2Cdi(const std::string& moduleName = std::string(), const std::string& projectPath = std::string());
    virtual ~TEts2Cdi();
    TEts2Cdi(const TEts2Cdi&) = delete;
    TEts2Cdi& operator=(const TEts2Cdi&) = delete;

    const std::string& ModuleName() const { return moduleName_; }
    const std::string& ProjectPath() const { return projectPath_; }
    // How long a write waits for a lock held by another process (ms).
    void SetBusyTimeout(int milliseconds);
    // Closes the database; the next call opens it again.
    void CloseDatabase();
    // Closes the connection at the end of a request or session; a damage
    // found meanwhile is still answered by ProjectCorrupt().
    void ReleaseDatabase();
    // ReleaseDatabase when no request runs and the connection is not in use;
    // false when it stays open.
    bool ReleaseDatabaseWhenIdle();
    // Folds the project's write-ahead log into the project file, so that the
    // file alone holds what was written (see etsdb::Database::Checkpoint);
    // true when nothing is left in the log. The connection stays open.
    bool CheckpointDatabase();
    // True when SQLite found the project file damaged: on opening it or in a
    // read or write since. Lets a failed write name its real cause.
    bool ProjectCorrupt() const;

    // ---- The project file ----
    // The project is the file the path names when a request of the host
    // begins (BeginHostRequest), known from then on by what it is (device and
    // inode), not by its path: until the next request of the host, every
    // read and write (an edit session's too) goes to that file, also when it
    // was moved or renamed within its file system meanwhile, and never to
    // another file then put at the path. The log SQLite keeps beside the
    // path is never folded into a file it no longer names (changes of the
    // file still in it follow the file when nothing stands at the old path:
    // see etsdb::Database); outside a request each write folds its log in
    // at once as far as no reader holds it, so between a session's writes
    // the log beside the path holds nothing. A file that can no longer be
    // reached (deleted, or moved while changes of it that cannot follow it
    // were still in the log beside its old path) is lost: every write then
    // fails, nothing is written elsewhere (reads are answered from a copy of
    // the file as it stands), and ProjectLost() tells it until the next
    // request.
    void BeginHostRequest();
    bool ProjectLost() const;
    // At the end of a host request: true when every write of the request is
    // in the project file wherever it stands now (the file was moved or
    // renamed meanwhile), false when the file was lost to the request (deleted,
    // or its log cannot be taken along beside it: the writes then wait in the
    // log at the old path).
    bool RequestWritesReachedFile();

    // ---- Requests ----
    // A request of the host runs between BeginRequest and EndRequest (they
    // nest; RequestScope brackets a block). While it runs, the project changes
    // only through this link, so what loading a device reads again and again
    // (the device objects, device parameters and links of a device, the sub,
    // middle and main groups of those links, the parameters and communication
    // objects of the product data) is read in a few set queries on first use
    // and answered from memory until the request ends (the devices' part also
    // until a write goes through this link; their links and groups until a
    // write of links or groups). The answers are exactly those read from the
    // database.
    void BeginRequest();
    void EndRequest();
    bool InRequest() const { return requestDepth_ > 0; }
    class RequestScope {
    public:
        explicit RequestScope(TEts2Cdi& link) : link_(link) { link_.BeginRequest(); }
        ~RequestScope() { link_.EndRequest(); }
        RequestScope(const RequestScope&) = delete;
        RequestScope& operator=(const RequestScope&) = delete;

    private:
        TEts2Cdi& link_;
    };
    // Statements prepared and steps taken on the open connection (zero when
    // none is open).
    std::uint64_t StatementsPrepared() const;
    std::uint64_t StatementSteps() const;
    // Times the open connection waited for another connection.
    std::uint64_t BusyWaits() const;

    // ---- Reads ----
    // Filter: -1.
    int DalGetProjectData(int mode, std::int32_t projectId, DAL_PROJECT* record);
    // Filter: project id.
    int DalGetAreaData(int mode, std::int32_t areaId, std::int32_t projectFilter, DAL_AREA* record);
    // Filter: area id.
    int DalGetLineData(int mode, std::int32_t lineId, std::int32_t areaFilter, DAL_LINE* record);
    // Filters: line id, area id, kind reference, project id.
    int DalGetDeviceData(int mode, std::int32_t deviceId, std::int32_t lineFilter, std::int32_t areaFilter,
                         std::int32_t kindFilter, std::int32_t projectFilter, DAL_DEVICE* record);
    // Filter: device id.
    int DalGetDeviceObjectData(int mode, std::int32_t deviceObjectId, std::int32_t deviceFilter,
                               DAL_DEVICE_OBJECT* record);
    // Filter: device id.
    int DalGetDeviceParamData(int mode, std::int32_t deviceParamId, std::int32_t deviceFilter,
                              DAL_DEVICE_PARAM* record);
    // Filters: display-order number, parameter index.
    int DalGetParameterData(int mode, std::int32_t parameterId, std::int32_t displayOrderFilter,
                            std::int32_t indexFilter, DAL_PARAMETER* record);
    // Filters: parameter id, enabling value.
    int DalGetCommunicationObjectData(int mode, std::int32_t commObjectId, std::int32_t parameterFilter,
                                      std::int32_t enablingValueFilter, DAL_COMM_OBJECT* record);
    // Filters: sub-group id, device-object id; links in link order.
    int DalGetSubgroupToObjectData(int mode, std::int32_t linkId, std::int32_t subGroupFilter,
                                   std::int32_t deviceObjectFilter, DAL_SUB_TO_OBJECT* record);
    // Filter: project id; main groups by number.
    int DalGetMaingroupData(int mode, std::int32_t mainGroupId, std::int32_t projectFilter, DAL_MAINGROUP* record);
    // Filter: main-group id; middle groups by number.
    int DalGetMiddlegroupData(int mode, std::int32_t middleGroupId, std::int32_t mainGroupFilter,
                              DAL_MIDDLEGROUP* record);
    // Filter: middle-group id; sub groups by number.
    int DalGetSubgroupData(int mode, std::int32_t subGroupId, std::int32_t middleGroupFilter, DAL_SUBGROUP* record);

    // ---- The group-address tree of a project, one query per level ----
    // Each calls `row` once per group of the project with the record that
    // the read by id fills, and answers true when every row was read; false
    // when the database cannot be read or `row` answered false (which ends
    // the walk). The walks leave the enumerations of the reads alone.
    // Main groups by number and id.
    bool DalForEachMaingroupOfProject(std::int32_t projectId, const std::function<bool(const DAL_MAINGROUP&)>& row);
    // Middle groups of the project's main groups by id.
    bool DalForEachMiddlegroupOfProject(std::int32_t projectId,
                                        const std::function<bool(const DAL_MIDDLEGROUP&)>& row);
    // Sub groups of the project's middle groups by id.
    bool DalForEachSubgroupOfProject(std::int32_t projectId, const std::function<bool(const DAL_SUBGROUP&)>& row);

    // ---- Plug-in data ----
    // True: *data and *size give the device's plug-in data (size 0 = none yet);
    // the buffer belongs to the library and stays valid until the next
    // BlobRead. False: the database is not reachable or the device unknown.
    bool BlobRead(unsigned char** data, unsigned long* size, std::int32_t deviceId);
    // Stores exactly size bytes as the device's plug-in data, in one
    // transaction; false = not stored (nothing changed).
    bool BlobWrite(const unsigned char* data, unsigned long size, std::int32_t deviceId);

    // ---- Writes ----
    // Links a device object to a sub group at a position (1 = first and
    // sending, -1 = after the object's other links). Answers the new link id;
    // -1 = failed (unknown ids, link exists, a sub group of the address 0,
    // database), -2 = the sub group carries objects of another type code.
    // The sub group takes the object's type code when it had none.
    int CoLinkObjectToSubGroup(std::int32_t deviceObjectId, std::int32_t subGroupId, short position, bool, bool,
                               bool);
    // Removes the link; false when there was none or on failure.
    bool CoUnlinkObjectFromSubGroup(std::int32_t deviceObjectId, std::int32_t subGroupId, bool);
    // The five flags of a device object: 1 = set, 0 = unknown device object, -1 = failure.
    int SqlSetDeviceObjectCommFlag(std::int32_t deviceObjectId, bool value);
    int SqlSetDeviceObjectReadFlag(std::int32_t deviceObjectId, bool value);
    int SqlSetDeviceObjectWriteFlag(std::int32_t deviceObjectId, bool value);
    int SqlSetDeviceObjectTransFlag(std::int32_t deviceObjectId, bool value);
    int SqlSetDeviceObjectUpdateFlag(std::int32_t deviceObjectId, bool value);
    // The sending flag of a link (set: the object's other links lose theirs):
    // 1 = set, 0 = unknown link, -1 = failure.
    int SqlSetSubGroupToObjectSendFlag(std::int32_t linkId, bool value);
    // Sets a device parameter; its device's objects of that parameter are
    // active exactly when their enabling value equals the new value.
    // 1 = done, 0 = unknown device parameter, -1 = failure.
    int CoSetDeviceParameterValueLong(std::int32_t deviceParamId, std::int32_t value, bool, bool);
    // Creates the group address main/middle/sub of the project (missing main
    // and middle groups are made with the name of their number); answers the
    // sub group's id, the existing one when the address exists; -1 = failure
    // (also for 0/0/0, which is no group address).
    std::int32_t CoCreateGroupAddress(std::int32_t projectId, int main, int middle, int sub, const std::string& name);

    // ---- Download through the host ----
    // Stores the physical address programmed into the device.
    bool CoProgramPhysAddress(std::int32_t deviceId, std::uint16_t physAddr);
    // Stores the image downloaded into the device. The host takes only a
    // whole device image (length and CRC of its header hold, DeviceImage.h):
    // a broken one is refused and the stored image stays.
    bool CoDownloadApplication(std::int32_t deviceId, const unsigned char* data, unsigned long size);
    // The programmed address (0 = none) and the downloaded image (empty = none).
    bool CoReadDownloadState(std::int32_t deviceId, std::uint16_t* physAddr, std::vector<unsigned char>* image);

    // ---- Host profile (per module name) ----
    // True when the database was read; found tells whether the entry exists.
    bool CoProfileRead(const std::string& section, const std::string& key, std::string& value, bool& found);
    bool CoProfileWrite(const std::string& section, const std::string& key, const std::string& value);

    // ---- Host information ----
    bool GetEtsInfo(tagETSINFO& info);

    // ---- Meter of the host ----
    HMETER CoMeterDlgOpen(HWND window, unsigned steps);
    void CoMeterSetCaption(HMETER meter, const std::string& text);
    void CoMeterDlgClose(HMETER meter);
    // line 0 = main text, 1 and 2 = the extra lines.
    void CoMeterSetText(HMETER meter, int line, const std::string& text);
    void CoMeterSetPosition(HMETER meter, std::uint16_t position);
    // True once the host's meter was cancelled.
    bool CoMeterGetAbort(HMETER meter);

    // Tests let a write of the project fail as a database that refuses it
    // would: when set, it is asked (with the write's name) before each of
    // the writes below and a false answer fails that write, nothing changed.
    std::function<bool(const char* write)> WriteGate;

    // Completes an unfinished request (1 keep, 0 discard); false when no host
    // is connected. The project file holds what the session wrote before the
    // host hears of its end.
    virtual bool ReturnToEts(int keep);

protected:
    // A call to the host: answers the host's reply, or -1 without a host.
    virtual std::int64_t HostCall(const std::string& what, std::int64_t arg, const std::string& text);
    // Reads and writes the project file under `path` from now on (another
    // name of the same file). False while a request runs or the connection
    // is in use: the name stays then.
    bool ServeProjectAt(const std::string& path);

private:
    struct Cursor {
        std::vector<std::int64_t> ids;
        std::size_t next = 0;
        bool active = false;
    };
    enum ReadKind { kProject, kArea, kLine, kDevice, kDeviceObject, kDeviceParam, kParameter, kCommObject,
                    kSubToObject, kMain, kMiddle, kSub, kReadKinds };
    using FillFn = std::function<int(std::int64_t id)>;
    // The ids a read answers from what the request read (byId: 0 or 1 id);
    // false when that does not know them, and the database is asked.
    using ListFn = std::function<bool(bool byId, std::int64_t id, std::vector<std::int64_t>& ids)>;
    struct RequestData;

    // The connection, opened where the project file stands (see
    // BeginHostRequest); null when it cannot be opened or the file is lost.
    etsdb::Database* Db();
    // The same for a write: also within a request the path is checked first.
    etsdb::Database* WriteDb();
    etsdb::Database* Connect(bool write);
    // A read-only copy of the lost project file.
    etsdb::Database* LostCopy();
    int Read(ReadKind kind, int mode, std::int32_t id, const char* idsSql, std::initializer_list<std::int32_t> filters,
             void* record, const FillFn& fill, const ListFn& list = nullptr);
    // What the request read, read now where needed; null outside a request.
    RequestData* Known();
    // Called by every write: what the request read of the devices is read
    // again; their links and the groups of those too when `links` (a write
    // of links or groups).
    void Forget(bool links);
    int SetFlag(const char* column, std::int32_t deviceObjectId, bool value);
    bool ResolveHostDir(const std::string& dir, std::string& out) const;

    std::string moduleName_;
    std::string projectPath_;
    int busyTimeoutMs_;
    std::unique_ptr<etsdb::Database> db_;
    std::unique_ptr<etsdb::FileAnchor> anchor_;  // the project file, held
    bool lost_ = false;  // the project file cannot be reached (ProjectLost)
    bool openCorrupt_ = false;  // the last open failed on a damaged file
    Cursor cursors_[kReadKinds];
    int requestDepth_ = 0;
    std::unique_ptr<RequestData> known_;
    std::vector<unsigned char> blobBuffer_;
    HMETER localMeter_ = 0;
};

// The twelve requests of the host. The first two arguments are the
// out-parameters: the finished flag (1 = complete, 0 = completed later by
// ReturnToEts) and the result (1 success, 0 failure). "long" arguments are
// signed 32-bit.
using TCdiCreateDeviceEvent = std::function<void(unsigned char& finished, int& result, std::int32_t,
                                                 std::int32_t createCode, std::int32_t deviceId, const std::string&)>;
using TCdiDeleteDeviceEvent = std::function<void(unsigned char& finished, int& result, std::int32_t,
                                                 std::int32_t deviceId)>;
using TCdiEditParametersEvent = TCdiDeleteDeviceEvent;
using TWmUserSvStopEvent = std::function<void(unsigned char& finished, int& result, std::int32_t)>;
using TCdiDoDownload2Event = std::function<void(unsigned char& finished, int& result, tagCDI_DOWNLOAD_REQUEST request)>;
using TCdiLinkObjToSubGroupEvent =
    std::function<void(unsigned char& finished, int& result, std::int32_t, std::int32_t, std::int32_t deviceId,
                       short objectNumber, std::int32_t subGroupId)>;
using TCdiUnlinkObjFromSubGroupEvent = TCdiLinkObjToSubGroupEvent;
using TCdiEditObjectEvent = std::function<void(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                               std::int32_t deviceObjectId)>;
using TCdiExportDeviceEvent = std::function<void(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                                 std::int32_t deviceId, rtl::TStrings* fileList)>;
using TCdiImportDeviceEvent = std::function<void(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                                 std::int32_t deviceId)>;
using TCdiCopyDeviceEvent =
    std::function<void(unsigned char& finished, int& result, std::int32_t, std::int32_t, std::int32_t newDeviceId,
                       std::int32_t sourceDeviceId, bool flag)>;
using TCdiDoReconstructEvent =
    std::function<void(unsigned char& finished, int& result, std::int32_t, std::int32_t, std::int32_t deviceId,
                       std::int32_t argument, std::int32_t mode, const char* fileName)>;

// The link object of the plug-in program: receives the host's requests on the
// channel named by $DOVRA_ETS_CHANNEL (needs a running Qt event loop) and
// calls the bound events.
class TEts2Cdi_Extended1 : public TEts2Cdi {
public:
    TEts2Cdi_Extended1(QObject* owner, const std::string& moduleName, bool, const std::string& projectPath = {},
                       const std::string& channelName = {});
    ~TEts2Cdi_Extended1() override;

    TCdiCreateDeviceEvent OnCdiCreateDevice;
    TCdiDeleteDeviceEvent OnCdiDeleteDevice;
    TCdiEditParametersEvent OnCdiEditParameters;
    TWmUserSvStopEvent OnWmUserSvStop;
    TCdiDoDownload2Event OnCdiDoDownload2;
    TCdiLinkObjToSubGroupEvent OnCdiLinkObjToSubGroup;
    TCdiUnlinkObjFromSubGroupEvent OnCdiUnlinkObjFromSubGroup;
    TCdiEditObjectEvent OnCdiEditObject;
    TCdiExportDeviceEvent OnCdiExportDevice;
    TCdiImportDeviceEvent OnCdiImportDevice;
    TCdiCopyDeviceEvent OnCdiCopyDevice;
    TCdiDoReconstructEvent OnCdiDoReconstruct;

    // True while the channel is listening.
    bool Listening() const;
    // True when another live plug-in holds the channel: this one never
    // listens and should end.
    bool ChannelTakenByOther() const;
    // True when a channel and a project were named but the file at the
    // project's path is not the one the channel is keyed by (none stands
    // there, or another: it was moved, renamed or replaced while the
    // program started). It never listens and should end.
    bool ProjectFileGone() const;
    // True when a channel was named but this plug-in cannot listen on it
    // though no other holds it: the folder or the name of its socket is
    // unusable, or no lock can be had for it (ChannelObstacleFound says
    // which). It never listens and should end.
    bool ChannelUnusable() const;
    // What keeps the channel unusable.
    const cdi::ChannelObstacle& ChannelObstacleFound() const;

    // A request names the project file as the host knows it: the plug-in
    // serves it there when it is the file of its channel (the file it was
    // started on, by device and inode, also under another name). A request
    // naming another file is refused (failure, finished), reaches no event
    // and is told here with the name it gave. A stop is never refused for
    // the file it names: it changes no file and ends the plug-in (but see
    // StopIsForItsFile).
    std::function<void(const std::string& requested)> OnForeignProject;
    // True from a request answered unfinished until ReturnToEts; requests are
    // then refused at once.
    bool EditSessionOpen() const;
    // The program ends: it takes no request from now on. The request that
    // runs is answered; the hosts of every other one, never taken, go to
    // the next program (see CdiChannel.h).
    void EndServing();
    // Calls the event of one request and fills the answer (finished, result,
    // file list). False for an unknown request or wrong arguments (the answer
    // then carries result 0, finished 1).
    bool DeliverRequest(const cdi::CdiMessage& request, cdi::CdiMessage& answer);
    // Whether the request's project (when it names one) is the file of the
    // channel, which is then served under that name; false for another file
    // (told to OnForeignProject) or while the file cannot change its name.
    bool ServesProjectOf(const cdi::CdiMessage& request);
    // Whether a stop is for this program. Every stop is, but the one the
    // host sends on the channel of a file that stood at the request's path
    // before the one there now (cdi::kStopForFileBefore): it is only when
    // this program's file stands there still or this program last served
    // it under that name. Otherwise the file it serves stands at another
    // name now (moved away and asked for there), or another file took over
    // the freed inode and with it the channel: another project, whose
    // program goes on (answered cdi::kServesAnother, reaching no event).
    bool StopIsForItsFile(const cdi::CdiMessage& request) const;

    bool ReturnToEts(int keep) override;

protected:
    std::int64_t HostCall(const std::string& what, std::int64_t arg, const std::string& text) override;

private:
    struct Channel;
    std::unique_ptr<Channel> channel_;
};
