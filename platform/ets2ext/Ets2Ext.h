// The extension library on top of the link library: device parameters by
// index, name and display order, the project's group-address tree, the host
// profile and the host's meter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ets2cdi/Ets2Cdi.h"

using TEtsObjectInfoList = std::list<tagDAL_OBJECT_INFO>;

// Result bytes of the device-parameter calls.
constexpr unsigned char ETS_PARAM_OK = 0;
constexpr unsigned char ETS_PARAM_NOT_FOUND = 1;
constexpr unsigned char ETS_PARAM_CREATE_ERROR = 2;
constexpr unsigned char ETS_PARAM_ERROR = 3;

// The device parameters of one device.
class TEtsDeviceParam {
public:
    TEtsDeviceParam(TEts2Cdi* link, std::int32_t deviceId);

    std::int32_t GetDeviceId() const { return deviceId_; }

    // A parameter by index (60 device type number, 61 number of keys).
    // 0 = ok, 1 = not found, 3 = not readable.
    unsigned char GetDeviceParamData(short index, std::int32_t& value);
    // The parameter of a display-order number: its value, and the objects its
    // value enables appended to `objects`. 0 done, 1 not found, 2 an enabled
    // object is missing in the device, 3 other error.
    unsigned char GetDeviceParamData(short displayOrder, std::int32_t& value, TEtsObjectInfoList& objects);
    // Sets the parameter of a display-order number: exactly the objects that
    // value enables become active, the parameter's other objects inactive; the
    // enabled objects are appended to `objects`. Results as above.
    unsigned char SetDeviceParamData(short displayOrder, std::int32_t value, TEtsObjectInfoList& objects);
    // The objects the parameter of a display-order number would enable at
    // a value, without setting it. Results as above.
    unsigned char GetEnabledObjects(short displayOrder, std::int32_t value, TEtsObjectInfoList& objects);
    // Sets a parameter by its name. 0 done, 1 not found, 3 not readable or not stored.
    unsigned char SetDeviceParamData(const std::string& name, std::int32_t value);

private:
    // Finds the device parameter of a parameter id: 0, 1 or 3.
    unsigned char FindDeviceParam(std::int32_t parameterId, DAL_DEVICE_PARAM& record);
    unsigned char FindParameter(std::int32_t displayOrder, std::int32_t index, DAL_PARAMETER& record);
    // The communication objects a value of a parameter enables, in the
    // link's order: 0 or 3.
    unsigned char FindCommObjects(std::int32_t parameterId, std::int32_t value,
                                  const std::vector<DAL_COMM_OBJECT>*& comms);
    unsigned char ListEnabled(std::int32_t parameterId, std::int32_t value, TEtsObjectInfoList& objects);
    // The device's parameters (by parameter id) and objects (by communication
    // object) are made with the device and stay as long as it exists, so
    // they are looked up once instead of walking all of them (hundreds of
    // reads) on every call; the values are read anew each time. A parameter
    // is noted when a walk passes it; the objects are indexed on the first
    // call that needs them. An id the index lacks, or one the project no
    // longer knows, is looked for again before it is answered as missing.
    unsigned char ReadIndex();
    bool indexed_ = false;
    std::unordered_map<std::int32_t, std::int32_t> deviceParamOf_;
    std::unordered_map<std::int32_t, std::int32_t> deviceObjectOf_;
    // The product data (parameters and the communication objects their
    // values enable) never change while the device is edited, and no write of
    // the link touches them: each is read once, on the first call that needs
    // it, instead of again on every call (a switch asks for the same display
    // order several times, and once more for each object it makes).
    struct PairHash {
        std::size_t operator()(const std::pair<std::int32_t, std::int32_t>& k) const {
            return std::hash<std::int64_t>()((static_cast<std::int64_t>(k.first) << 32) ^
                                             static_cast<std::uint32_t>(k.second));
        }
    };
    std::unordered_map<std::pair<std::int32_t, std::int32_t>, DAL_PARAMETER, PairHash> parameterOf_;
    std::unordered_map<std::pair<std::int32_t, std::int32_t>, std::vector<DAL_COMM_OBJECT>, PairHash> commsOf_;

    TEts2Cdi* link_;
    std::int32_t deviceId_;
};

#pragma pack(push, 1)
// Byte layouts of the group classes (the fields the program reads at fixed
// offsets). Packed like the link library's records: a field goes to a
// reference only as a copy (see platform/ets2cdi/DalRecords.h).
struct EtsSubGroupData {
    unsigned char Reserved0[16];
    std::int16_t ObjectType;   // 16: type code of its objects, -1 = none
    std::int32_t EtsId;        // 18
    char Name[100];            // 22
    std::uint16_t Address;     // 122: the full 16-bit group address
    std::int32_t SubNumber;    // 124: three levels: sub; two levels: middle * 256 + sub
};
struct EtsMiddleGroupData {
    unsigned char Reserved0[30];
    std::int32_t EtsId;        // 30
    char Name[100];            // 34
    unsigned char Reserved134[4];
    std::int32_t Number;       // 138
};
struct EtsMainGroupData {
    unsigned char Reserved0[62];
    std::int32_t EtsId;        // 62
    char Name[100];            // 66
    std::int32_t Number;       // 166
};
#pragma pack(pop)
static_assert(offsetof(EtsSubGroupData, ObjectType) == 16);
static_assert(offsetof(EtsSubGroupData, EtsId) == 18);
static_assert(offsetof(EtsSubGroupData, Address) == 122);
static_assert(offsetof(EtsMiddleGroupData, EtsId) == 30);
static_assert(offsetof(EtsMiddleGroupData, Number) == 138);
static_assert(offsetof(EtsMainGroupData, EtsId) == 62);
static_assert(offsetof(EtsMainGroupData, Number) == 166);

class TEtsSubGroup {
public:
    EtsSubGroupData Data{};  // first member: the fixed byte layout
    std::int32_t GetEtsId() const { return Data.EtsId; }
    std::uint16_t GetGrpAddr() const { return Data.Address; }
    std::int16_t GetObjectType() const { return Data.ObjectType; }
    std::int32_t GetSubNumber() const { return Data.SubNumber; }
    std::string GetName() const { return Data.Name; }
    std::int32_t GetMiddleGroupId() const { return middleId_; }

    // Kept by the tree (public only so that the class keeps its byte layout).
    std::int32_t middleId_ = 0;
};

class TEtsMiddleGroup {
public:
    EtsMiddleGroupData Data{};
    std::int32_t GetEtsId() const { return Data.EtsId; }
    std::int32_t GetGrpAddr() const { return Data.Number; }
    std::string GetName() const { return Data.Name; }
    std::int32_t GetMainGroupId() const { return mainId_; }
    TEtsSubGroup* GetSubGroupFirst();
    TEtsSubGroup* GetSubGroupNext();

    // Kept by the tree (public only so that the class keeps its byte layout).
    std::int32_t mainId_ = 0;
    std::vector<TEtsSubGroup*> subs_;
    std::size_t next_ = 0;
};

class TEtsMainGroup {
public:
    EtsMainGroupData Data{};
    std::int32_t GetEtsId() const { return Data.EtsId; }
    std::int32_t GetGrpAddr() const { return Data.Number; }
    std::string GetName() const { return Data.Name; }
    TEtsMiddleGroup* GetMiddleGroupFirst();
    TEtsMiddleGroup* GetMiddleGroupNext();

    // Kept by the tree (public only so that the class keeps its byte layout).
    std::vector<TEtsMiddleGroup*> middles_;
    std::size_t next_ = 0;
};

static_assert(std::is_standard_layout_v<TEtsSubGroup> && offsetof(TEtsSubGroup, Data) == 0);
static_assert(std::is_standard_layout_v<TEtsMiddleGroup> && offsetof(TEtsMiddleGroup, Data) == 0);
static_assert(std::is_standard_layout_v<TEtsMainGroup> && offsetof(TEtsMainGroup, Data) == 0);

namespace etsext {

// Groups of one kind by ETS id: they never move (blocks of many at a time,
// so that a project of 65,536 sub groups takes a few allocations), and the
// index by id is a sorted vector (ids mostly arrive in ascending order).
template <class T>
class TGroupStore {
public:
    T* Find(std::int32_t id) const {
        const auto it = std::lower_bound(index_.begin(), index_.end(), id,
                                         [](const Entry& e, std::int32_t v) { return e.first < v; });
        return it != index_.end() && it->first == id ? it->second : nullptr;
    }
    // The group of an id, made (empty) when the store has none yet.
    T* Get(std::int32_t id) {
        auto it = index_.end();
        if (!index_.empty() && index_.back().first >= id) {
            it = std::lower_bound(index_.begin(), index_.end(), id,
                                  [](const Entry& e, std::int32_t v) { return e.first < v; });
            if (it != index_.end() && it->first == id) return it->second;
        }
        if (used_ == size_) {
            // Blocks grow with the store: small projects stay small.
            size_ = std::min<std::size_t>(1024, std::max<std::size_t>(16, index_.size()));
            blocks_.push_back(std::make_unique<T[]>(size_));
            used_ = 0;
        }
        T* group = &blocks_.back()[used_++];
        index_.insert(it, Entry{id, group});
        return group;
    }

private:
    using Entry = std::pair<std::int32_t, T*>;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    std::vector<Entry> index_;
};

}  // namespace etsext

// The group addresses of the project of a device. Group objects live as long
// as the tree: a reload updates them in place and adds new ones, so pointers
// that the caller keeps stay valid. Every group is found by its ETS id in
// constant time, and each level of the tree is read with one query, so that a
// project of the whole address space (65,536 sub groups) loads at once.
class TEtsGruppenAdressen {
public:
    TEtsGruppenAdressen(TEts2Cdi* link, std::int32_t deviceId);
    ~TEtsGruppenAdressen();

    void SetThreeLevel(bool threeLevel) { threeLevel_ = threeLevel; }
    bool GetThreeLevel() const { return threeLevel_; }

    // Loads the main groups of the device's project; false when the device or
    // the database cannot be read.
    bool LoadAllMainGroups(std::int32_t deviceId);
    // Loads the middle and sub groups of the loaded main groups.
    bool LoadMidSubGroups();

    TEtsMainGroup* GetMainGroupFirst();
    TEtsMainGroup* GetMainGroupNext();
    TEtsMiddleGroup* GetMiddleGroupFirst(TEtsMainGroup* main);
    TEtsMiddleGroup* GetMiddleGroupNext(TEtsMainGroup* main);
    TEtsSubGroup* GetSubGroupFirst(TEtsMiddleGroup* middle);
    TEtsSubGroup* GetSubGroupNext(TEtsMiddleGroup* middle);

    // Creates the group address in the project (missing main and middle
    // groups too) and answers its sub group; false when a number is out of
    // range or the database refuses.
    bool CreateGroupAddress(TEtsSubGroup*& subGroup, short main, short middle, short sub, const std::string& name);
    // The full 16-bit address of a sub group; 0 when it is unknown.
    std::uint16_t GetGrpAddr(std::int32_t subGroupId);
    // The address text of a sub group: "m/m/s" with three levels, "m/s" with
    // two; empty when it is unknown.
    std::string GrpAddrString(std::int32_t subGroupId);
    TEtsSubGroup* FindSubGroup(std::int32_t subGroupId);

private:
    bool LoadMains();
    TEtsSubGroup* ReadSubGroup(std::int32_t subGroupId);
    void SetSubNumber(TEtsSubGroup& sub) const;
    void TakeOver(TEtsSubGroup& group, const DAL_SUBGROUP& s) const;

    TEts2Cdi* link_;
    std::int32_t deviceId_;
    std::int32_t projectId_ = -1;
    bool threeLevel_ = true;
    // Every group ever read, by ETS id.
    etsext::TGroupStore<TEtsMainGroup> allMains_;
    etsext::TGroupStore<TEtsMiddleGroup> allMiddles_;
    etsext::TGroupStore<TEtsSubGroup> allSubs_;
    std::vector<TEtsMainGroup*> mains_;
    std::size_t next_ = 0;
};

// The host's profile of the plug-in's module (sections and keys ignore
// letter case). Reads deliver the stored value or the default and answer true;
// false only when the database cannot be read (or a stored number is no
// number). Writes answer true when stored.
class TEtsProfile {
public:
    explicit TEtsProfile(TEts2Cdi* link) : link_(link) {}

    bool Read(const std::string& section, const std::string& key, int def, int& value);
    bool Read(const std::string& section, const std::string& key, bool def, bool& value);
    bool Read(const std::string& section, const std::string& key, const std::string& def, std::string& value);
    bool Read(const std::string& section, const std::string& key, const char* def, std::string& value) {
        return Read(section, key, std::string(def ? def : ""), value);
    }
    bool Read(const std::string& section, const std::string& key, unsigned char def, unsigned char& value);
    bool Write(const std::string& section, const std::string& key, int value);
    bool Write(const std::string& section, const std::string& key, bool value);
    bool Write(const std::string& section, const std::string& key, const std::string& value);
    bool Write(const std::string& section, const std::string& key, const char* value) {
        return Write(section, key, std::string(value ? value : ""));
    }
    bool Write(const std::string& section, const std::string& key, unsigned long value);

private:
    bool ReadNumber(const std::string& section, const std::string& key, long long def, long long& value);
    TEts2Cdi* link_;
};

// The host's meter dialog opened by CoMeterDlgOpen. The abort flag stays set
// once the host reported a cancel.
class TEtsProgressDialog {
public:
    TEtsProgressDialog(TEts2Cdi* link, HMETER meter) : link_(link), meter_(meter) {}

    void EtsMeterSetPosition(unsigned short position);
    void EtsMeterSetText(const std::string& text);
    void EtsMeterSetText1(const std::string& text);
    void EtsMeterSetText2(const std::string& text);
    bool EtsGetAbortFlag();

private:
    TEts2Cdi* link_;
    HMETER meter_;
    bool aborted_ = false;
};
