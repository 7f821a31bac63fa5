/*
 * Serves a plug-in's views of one device and its project through the link object. TEtsDeviceParam
 * reads and sets device parameters and lists the communication objects a value enables; it keeps
 * parameter records, enabled-object lists and device ids, and checks kept ids against fresh reads
 * by id. TEtsGruppenAdressen loads the main, middle and sub groups of the device's project into
 * sorted trees walked with First/Next cursors. TEtsProfile reads and writes profile entries as
 * decimal text, and TEtsProgressDialog forwards meter calls to the link.
 */
#include "platform/ets2ext/Ets2Ext.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

template <std::size_t N>
void CopyText(char (&to)[N], const char* from, std::size_t fromSize) {
    // Copies up to the first NUL within fromSize bytes, and at most N-1 bytes, so the target
    // always ends in NUL. For example, a 40-character name copied into char[33] keeps 32
    // characters.
    const std::size_t n = std::min(N - 1, strnlen(from, fromSize));
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

// ---- TEtsDeviceParam ----------------------------------------------------------

TEtsDeviceParam::TEtsDeviceParam(TEts2Cdi* link, std::int32_t deviceId) : link_(link), deviceId_(deviceId) {}

// Looks a parameter up by display order or by index, the other given as -1, through the link's
// first match. Each found record is kept under that pair, so a repeated call reads nothing. A miss
// is not kept, so it is asked again next time; DAL_END maps to NOT_FOUND and any other failure to
// ERROR.
unsigned char TEtsDeviceParam::FindParameter(std::int32_t displayOrder, std::int32_t index, DAL_PARAMETER& record) {
    if (!link_) return ETS_PARAM_ERROR;
    const auto key = std::make_pair(displayOrder, index);
    if (const auto it = parameterOf_.find(key); it != parameterOf_.end()) {
        record = it->second;
        return ETS_PARAM_OK;
    }
    const int r = link_->DalGetParameterData(DAL_FIRST, -1, displayOrder, index, &record);
    if (r == DAL_OK) {
        parameterOf_.emplace(key, record);
        return ETS_PARAM_OK;
    }
    return r == DAL_END ? ETS_PARAM_NOT_FOUND : ETS_PARAM_ERROR;
}

// Walks every communication object the link returns for the parameter and enabling value. The list
// is kept under that pair even when it is empty, and comms points at the kept list. A read error
// keeps nothing and leaves comms as it was.
unsigned char TEtsDeviceParam::FindCommObjects(std::int32_t parameterId, std::int32_t value,
                                               const std::vector<DAL_COMM_OBJECT>*& comms) {
    const auto key = std::make_pair(parameterId, value);
    if (const auto it = commsOf_.find(key); it != commsOf_.end()) {
        comms = &it->second;
        return ETS_PARAM_OK;
    }
    std::vector<DAL_COMM_OBJECT> found;
    for (int mode = DAL_FIRST;; mode = DAL_NEXT) {
        DAL_COMM_OBJECT c{};
        const int r = link_->DalGetCommunicationObjectData(mode, -1, parameterId, value, &c);
        if (r == DAL_END) break;
        if (r != DAL_OK) return ETS_PARAM_ERROR;
        found.push_back(c);
    }
    comms = &commsOf_.emplace(key, std::move(found)).first->second;
    return ETS_PARAM_OK;
}

unsigned char TEtsDeviceParam::ReadIndex() {
    // The flag is cleared first and set only when the walk reaches DAL_END, so an error leaves the
    // index to be read again by the next ListEnabled.
    indexed_ = false;
    deviceObjectOf_.clear();
    if (!link_) return ETS_PARAM_ERROR;
    // In the order the walk reads them: of two objects of one communication
    // object the later one counts, as it did when every call walked them.
    for (int mode = DAL_FIRST;; mode = DAL_NEXT) {
        auto o = std::make_unique<DAL_DEVICE_OBJECT>();
        const int r = link_->DalGetDeviceObjectData(mode, -1, deviceId_, o.get());
        if (r == DAL_END) break;
        if (r != DAL_OK) return ETS_PARAM_ERROR;
        const std::int32_t commObjectId = o->CommObjectId;
        deviceObjectOf_[commObjectId] = o->DeviceObjectId;
    }
    indexed_ = true;
    return ETS_PARAM_OK;
}

unsigned char TEtsDeviceParam::FindDeviceParam(std::int32_t parameterId, DAL_DEVICE_PARAM& record) {
    if (!link_) return ETS_PARAM_ERROR;
    // A parameter met before is read by its id; the project may have lost it
    // since, which the read tells.
    if (const auto it = deviceParamOf_.find(parameterId); it != deviceParamOf_.end()) {
        DAL_DEVICE_PARAM found{};
        const int r = link_->DalGetDeviceParamData(DAL_BY_ID, it->second, deviceId_, &found);
        // A read by id that answers DAL_END or another parameter id means the kept id no longer
        // belongs to this parameter: the entry is dropped and the walk below looks it up again.
        if (r == DAL_OK && found.ParameterId == parameterId) {
            record = found;
            return ETS_PARAM_OK;
        }
        if (r != DAL_OK && r != DAL_END) return ETS_PARAM_ERROR;
        deviceParamOf_.erase(it);
    }
    // Otherwise the walk, which notes every parameter it passes: the first of
    // the parameter id in walk order is the answer, as before.
    for (int mode = DAL_FIRST;; mode = DAL_NEXT) {
        DAL_DEVICE_PARAM p{};
        const int r = link_->DalGetDeviceParamData(mode, -1, deviceId_, &p);
        if (r == DAL_END) return ETS_PARAM_NOT_FOUND;
        if (r != DAL_OK) return ETS_PARAM_ERROR;
        const std::int32_t walkedId = p.ParameterId;
        const std::int32_t deviceParamId = p.DeviceParamId;
        // try_emplace keeps the first device param id seen for each parameter id, so later
        // duplicates in the walk never replace it. The assignment below stores the match itself,
        // replacing an entry that may have been dropped or stale.
        deviceParamOf_.try_emplace(walkedId, deviceParamId);
        if (walkedId == parameterId) {
            deviceParamOf_[parameterId] = deviceParamId;
            record = p;
            return ETS_PARAM_OK;
        }
    }
}

// Appends one info record to objects per enabled communication object, in the order
// FindCommObjects read them. The records are built in a local list and spliced in only once every
// device object was found, so on any error objects stays unchanged.
unsigned char TEtsDeviceParam::ListEnabled(std::int32_t parameterId, std::int32_t value, TEtsObjectInfoList& objects) {
    // The communication objects that the value enables...
    const std::vector<DAL_COMM_OBJECT>* found = nullptr;
    if (FindCommObjects(parameterId, value, found) != ETS_PARAM_OK) return ETS_PARAM_ERROR;
    const std::vector<DAL_COMM_OBJECT>& comms = *found;
    if (comms.empty()) return ETS_PARAM_OK;
    // ...and their device objects in this device. The index may be older than
    // the project: each object it names is read back (a few reads instead of
    // all of them), and one that is gone reads the index again.
    if (!indexed_ && ReadIndex() != ETS_PARAM_OK) return ETS_PARAM_ERROR;
    std::vector<std::int32_t> ids;
    // At most two passes. The first uses the index as it stands. When any object is absent from
    // it, or the read by id names another communication object, the index is read again and a
    // second pass runs. A miss in that second pass yields ETS_PARAM_CREATE_ERROR.
    for (bool again = true;; again = false) {
        ids.clear();
        bool missing = false;
        for (const auto& c : comms) {
            const std::int32_t commObjectId = c.CommObjectId;
            const auto it = deviceObjectOf_.find(commObjectId);
            if (it == deviceObjectOf_.end()) {
                missing = true;
                break;
            }
            auto o = std::make_unique<DAL_DEVICE_OBJECT>();
            const int r = link_->DalGetDeviceObjectData(DAL_BY_ID, it->second, deviceId_, o.get());
            if (r != DAL_OK && r != DAL_END) return ETS_PARAM_ERROR;
            if (r == DAL_END || o->CommObjectId != commObjectId) {
                missing = true;
                break;
            }
            ids.push_back(it->second);
        }
        if (!missing) break;
        if (!again) return ETS_PARAM_CREATE_ERROR;
        if (ReadIndex() != ETS_PARAM_OK) return ETS_PARAM_ERROR;
    }
    TEtsObjectInfoList infos;
    for (std::size_t i = 0; i < comms.size(); ++i) {
        const DAL_COMM_OBJECT& c = comms[i];
        tagDAL_OBJECT_INFO info{};
        info.Size = sizeof(tagDAL_OBJECT_INFO);
        info.Id = c.Id;
        CopyText(info.Name, c.Name, sizeof c.Name);
        CopyText(info.FunctionText, c.FunctionText, sizeof c.FunctionText);
        info.EnablingValue = c.EnablingValue;
        info.CommObjectId = c.CommObjectId;
        info.ParameterId = c.ParameterId;
        info.ObjectNumber = c.ObjectNumber;
        info.TypeCode = c.TypeCode;
        // ids holds one entry per comms element in the same order, because every pass that ends
        // without a miss pushed exactly one per object.
        info.DeviceObjectId = ids[i];
        infos.push_back(info);
    }
    objects.splice(objects.end(), infos);
    return ETS_PARAM_OK;
}

// Looks the parameter up by index, with display order -1, and gives the device's value of it. A
// negative index is NOT_FOUND without any read.
unsigned char TEtsDeviceParam::GetDeviceParamData(short index, std::int32_t& value) {
    DAL_PARAMETER parameter{};
    if (index < 0) return ETS_PARAM_NOT_FOUND;
    unsigned char r = FindParameter(-1, index, parameter);
    if (r != ETS_PARAM_OK) return r;
    DAL_DEVICE_PARAM dp{};
    r = FindDeviceParam(parameter.ParameterId, dp);
    if (r == ETS_PARAM_OK) value = dp.Value;
    return r;
}

// Looks up by display order, gives the stored value, and appends the objects that this stored
// value enables.
unsigned char TEtsDeviceParam::GetDeviceParamData(short displayOrder, std::int32_t& value,
                                                  TEtsObjectInfoList& objects) {
    DAL_PARAMETER parameter{};
    if (displayOrder < 0) return ETS_PARAM_NOT_FOUND;
    unsigned char r = FindParameter(displayOrder, -1, parameter);
    if (r != ETS_PARAM_OK) return r;
    DAL_DEVICE_PARAM dp{};
    r = FindDeviceParam(parameter.ParameterId, dp);
    if (r != ETS_PARAM_OK) return r;
    value = dp.Value;
    return ListEnabled(parameter.ParameterId, dp.Value, objects);
}

// The value is written first, and the link's write counts only when it returns 1. The objects the
// new value enables are listed afterwards, so a failed listing leaves the value written.
unsigned char TEtsDeviceParam::SetDeviceParamData(short displayOrder, std::int32_t value,
                                                  TEtsObjectInfoList& objects) {
    DAL_PARAMETER parameter{};
    if (displayOrder < 0) return ETS_PARAM_NOT_FOUND;
    unsigned char r = FindParameter(displayOrder, -1, parameter);
    if (r != ETS_PARAM_OK) return r;
    DAL_DEVICE_PARAM dp{};
    r = FindDeviceParam(parameter.ParameterId, dp);
    if (r != ETS_PARAM_OK) return r;
    if (link_->CoSetDeviceParameterValueLong(dp.DeviceParamId, value, false, false) != 1) return ETS_PARAM_ERROR;
    return ListEnabled(parameter.ParameterId, value, objects);
}

// Lists what a given value would enable without writing it. The device must still hold the
// parameter, because its device param is looked up first.
unsigned char TEtsDeviceParam::GetEnabledObjects(short displayOrder, std::int32_t value, TEtsObjectInfoList& objects) {
    DAL_PARAMETER parameter{};
    if (displayOrder < 0) return ETS_PARAM_NOT_FOUND;
    unsigned char r = FindParameter(displayOrder, -1, parameter);
    if (r != ETS_PARAM_OK) return r;
    DAL_DEVICE_PARAM dp{};
    r = FindDeviceParam(parameter.ParameterId, dp);
    if (r != ETS_PARAM_OK) return r;
    return ListEnabled(parameter.ParameterId, value, objects);
}

// Walks all parameters, without the cache, for the first whose name equals name, then writes the
// value. When the loop breaks, parameter holds that match; a name no parameter has gives
// NOT_FOUND.
unsigned char TEtsDeviceParam::SetDeviceParamData(const std::string& name, std::int32_t value) {
    if (!link_) return ETS_PARAM_ERROR;
    DAL_PARAMETER parameter{};
    for (int mode = DAL_FIRST;; mode = DAL_NEXT) {
        const int r = link_->DalGetParameterData(mode, -1, -1, -1, &parameter);
        if (r == DAL_END) return ETS_PARAM_NOT_FOUND;
        if (r != DAL_OK) return ETS_PARAM_ERROR;
        if (name == parameter.Name) break;
    }
    DAL_DEVICE_PARAM dp{};
    const unsigned char r = FindDeviceParam(parameter.ParameterId, dp);
    if (r != ETS_PARAM_OK) return r;
    return link_->CoSetDeviceParameterValueLong(dp.DeviceParamId, value, false, false) == 1 ? ETS_PARAM_OK
                                                                                          : ETS_PARAM_ERROR;
}

// ---- Group classes ----------------------------------------------------------------

TEtsSubGroup* TEtsMiddleGroup::GetSubGroupFirst() {
    next_ = 0;
    return GetSubGroupNext();
}

// First resets the cursor, and Next hands out children in order until it returns nullptr. The
// cursor belongs to the group, so two walks of one group share it.
TEtsSubGroup* TEtsMiddleGroup::GetSubGroupNext() { return next_ < subs_.size() ? subs_[next_++] : nullptr; }

TEtsMiddleGroup* TEtsMainGroup::GetMiddleGroupFirst() {
    next_ = 0;
    return GetMiddleGroupNext();
}

TEtsMiddleGroup* TEtsMainGroup::GetMiddleGroupNext() { return next_ < middles_.size() ? middles_[next_++] : nullptr; }

TEtsGruppenAdressen::TEtsGruppenAdressen(TEts2Cdi* link, std::int32_t deviceId) : link_(link), deviceId_(deviceId) {}

TEtsGruppenAdressen::~TEtsGruppenAdressen() = default;

// Clears the project id, the main groups and the cursor, then reads the device by id to learn its
// project and loads that project's main groups. Middle and sub groups come only from
// LoadMidSubGroups, which needs the project id set here.
bool TEtsGruppenAdressen::LoadAllMainGroups(std::int32_t deviceId) {
    deviceId_ = deviceId;
    projectId_ = -1;
    mains_.clear();
    next_ = 0;
    if (!link_) return false;
    DAL_DEVICE device{};
    device.Size = sizeof device;
    if (link_->DalGetDeviceData(DAL_BY_ID, deviceId, -1, -1, -1, -1, &device) != DAL_OK) return false;
    projectId_ = device.ProjectId;
    // Main groups that cannot be read leave no project: the middle and sub
    // groups are not read below an empty tree as if the project had none.
    if (LoadMains()) return true;
    projectId_ = -1;
    return false;
}

// Collects the main groups in the link's order into a local list. mains_ is replaced only when the
// whole walk succeeds, so a failed read keeps the previous list and its cursor.
bool TEtsGruppenAdressen::LoadMains() {
    std::vector<TEtsMainGroup*> mains;
    const bool ok = link_->DalForEachMaingroupOfProject(projectId_, [&](const DAL_MAINGROUP& m) {
        TEtsMainGroup* group = allMains_.Get(m.MainGroupId);
        group->Data.EtsId = m.MainGroupId;
        group->Data.Number = m.MainNumber;
        CopyText(group->Data.Name, m.Name, sizeof m.Name);
        mains.push_back(group);
        return true;
    });
    if (!ok) return false;
    mains_ = std::move(mains);
    next_ = 0;
    return true;
}

void TEtsGruppenAdressen::SetSubNumber(TEtsSubGroup& sub) const {
    // Address packs main << 11 | middle << 8 | sub. Three levels take the low 8 bits; two levels
    // take the low 11 bits as middle*256+number. For example, 0x0A05 (main 1, middle 2, sub 5)
    // gives 5, or 2*256+5 = 517.
    const int middle = (sub.Data.Address >> 8) & 7;
    const int number = sub.Data.Address & 0xFF;
    sub.Data.SubNumber = threeLevel_ ? number : middle * 256 + number;
}

void TEtsGruppenAdressen::TakeOver(TEtsSubGroup& group, const DAL_SUBGROUP& s) const {
    group.Data.EtsId = s.SubGroupId;
    group.Data.ObjectType = s.ObjectType;
    group.Data.Address = s.Address;
    CopyText(group.Data.Name, s.Name, sizeof s.Name);
    group.middleId_ = s.MiddleGroupId;
    // SubNumber comes from the address through the current level setting, not from the record's
    // own sub number.
    SetSubNumber(group);
}

namespace {

// A group read for its parent, ordered as the reads by parent order them.
template <class T>
struct Child {
    std::int32_t number;
    std::int32_t id;
    T* group;
    // Orders by number, then by id, so that groups with equal numbers still get one fixed order.
    bool operator<(const Child& o) const { return number != o.number ? number < o.number : id < o.id; }
};

}  // namespace

// Reads all middle groups of the project in one walk and all sub groups in another. Each walk
// keeps only the groups whose parent is a loaded main group or a middle group kept by the first
// walk. Each parent's children are then sorted and every cursor is reset.
bool TEtsGruppenAdressen::LoadMidSubGroups() {
    if (!link_ || projectId_ < 0) return false;
    // The middle groups of the loaded main groups; one of a main group added
    // since comes with the next load of the main groups.
    std::unordered_map<std::int32_t, std::vector<Child<TEtsMiddleGroup>>> middlesOf;
    // Gives each loaded main group an entry, possibly empty, so the lookup below can reject other
    // parents and a main group without middle groups ends with an empty list.
    for (TEtsMainGroup* main : mains_) middlesOf[main->GetEtsId()];
    bool ok = link_->DalForEachMiddlegroupOfProject(projectId_, [&](const DAL_MIDDLEGROUP& m) {
        const std::int32_t mainId = m.MainGroupId;
        const auto parent = middlesOf.find(mainId);
        if (parent == middlesOf.end()) return true;
        TEtsMiddleGroup* group = allMiddles_.Get(m.MiddleGroupId);
        group->Data.EtsId = m.MiddleGroupId;
        group->Data.Number = m.MiddleNumber;
        CopyText(group->Data.Name, m.Name, sizeof m.Name);
        group->mainId_ = mainId;
        parent->second.push_back({m.MiddleNumber, m.MiddleGroupId, group});
        return true;
    });
    if (!ok) return false;
    std::unordered_map<std::int32_t, std::vector<Child<TEtsSubGroup>>> subsOf;
    for (TEtsMainGroup* main : mains_) {
        auto& children = middlesOf[main->GetEtsId()];
        std::sort(children.begin(), children.end());
        main->middles_.clear();
        main->middles_.reserve(children.size());
        for (const auto& c : children) {
            main->middles_.push_back(c.group);
            // Makes each kept middle group a parent that the sub group walk accepts.
            subsOf[c.id];
        }
        main->next_ = 0;
    }
    ok = link_->DalForEachSubgroupOfProject(projectId_, [&](const DAL_SUBGROUP& s) {
        const std::int32_t middleId = s.MiddleGroupId;
        const auto parent = subsOf.find(middleId);
        if (parent == subsOf.end()) return true;
        TEtsSubGroup* group = allSubs_.Get(s.SubGroupId);
        TakeOver(*group, s);
        parent->second.push_back({s.SubNumber, s.SubGroupId, group});
        return true;
    });
    if (!ok) return false;
    for (TEtsMainGroup* main : mains_) {
        for (TEtsMiddleGroup* middle : main->middles_) {
            auto& children = subsOf[middle->GetEtsId()];
            std::sort(children.begin(), children.end());
            middle->subs_.clear();
            middle->subs_.reserve(children.size());
            for (const auto& c : children) middle->subs_.push_back(c.group);
            middle->next_ = 0;
        }
    }
    return true;
}

TEtsMainGroup* TEtsGruppenAdressen::GetMainGroupFirst() {
    next_ = 0;
    return GetMainGroupNext();
}

TEtsMainGroup* TEtsGruppenAdressen::GetMainGroupNext() { return next_ < mains_.size() ? mains_[next_++] : nullptr; }

TEtsMiddleGroup* TEtsGruppenAdressen::GetMiddleGroupFirst(TEtsMainGroup* main) {
    return main ? main->GetMiddleGroupFirst() : nullptr;
}
TEtsMiddleGroup* TEtsGruppenAdressen::GetMiddleGroupNext(TEtsMainGroup* main) {
    return main ? main->GetMiddleGroupNext() : nullptr;
}
TEtsSubGroup* TEtsGruppenAdressen::GetSubGroupFirst(TEtsMiddleGroup* middle) {
    return middle ? middle->GetSubGroupFirst() : nullptr;
}
TEtsSubGroup* TEtsGruppenAdressen::GetSubGroupNext(TEtsMiddleGroup* middle) {
    return middle ? middle->GetSubGroupNext() : nullptr;
}

// Loads the main groups first when no project is known, then has the link create the address; a
// negative id means failure. The whole tree is then reloaded, so the new sub group is found by the
// id the link returned.
bool TEtsGruppenAdressen::CreateGroupAddress(TEtsSubGroup*& subGroup, short main, short middle, short sub,
                                             const std::string& name) {
    subGroup = nullptr;
    if (!link_) return false;
    if (projectId_ < 0 && !LoadAllMainGroups(deviceId_)) return false;
    const std::int32_t id = link_->CoCreateGroupAddress(projectId_, main, middle, sub, name);
    if (id < 0) return false;
    if (!LoadMains() || !LoadMidSubGroups()) return false;
    subGroup = FindSubGroup(id);
    return subGroup != nullptr;
}

TEtsSubGroup* TEtsGruppenAdressen::FindSubGroup(std::int32_t subGroupId) {
    return allSubs_.Find(subGroupId);
}

TEtsSubGroup* TEtsGruppenAdressen::ReadSubGroup(std::int32_t subGroupId) {
    // A known sub group is answered from memory, with its number recomputed under the current
    // threeLevel_ setting. Otherwise it is read by id and kept.
    if (TEtsSubGroup* known = FindSubGroup(subGroupId)) {
        SetSubNumber(*known);
        return known;
    }
    if (!link_) return nullptr;
    DAL_SUBGROUP s{};
    if (link_->DalGetSubgroupData(DAL_BY_ID, subGroupId, -1, &s) != DAL_OK) return nullptr;
    TEtsSubGroup* group = allSubs_.Get(s.SubGroupId);
    TakeOver(*group, s);
    return group;
}

std::uint16_t TEtsGruppenAdressen::GetGrpAddr(std::int32_t subGroupId) {
    const TEtsSubGroup* sub = ReadSubGroup(subGroupId);
    // 0 stands for "none", since no group address is 0.
    return sub ? sub->GetGrpAddr() : 0;
}

std::string TEtsGruppenAdressen::GrpAddrString(std::int32_t subGroupId) {
    const TEtsSubGroup* sub = ReadSubGroup(subGroupId);
    if (!sub) return {};
    const int a = sub->GetGrpAddr();
    const int main = a >> 11, middle = (a >> 8) & 7, number = a & 0xFF;
    // Three levels print main/middle/sub and two levels print main/ followed by the low 11 bits.
    // For example, 0x0A05 gives 1/2/5 or 1/517.
    if (threeLevel_) return std::to_string(main) + "/" + std::to_string(middle) + "/" + std::to_string(number);
    return std::to_string(main) + "/" + std::to_string(a & 0x7FF);
}

// ---- TEtsProfile ----------------------------------------------------------------

bool TEtsProfile::ReadNumber(const std::string& section, const std::string& key, long long def, long long& value) {
    std::string text;
    bool found = false;
    if (!link_ || !link_->CoProfileRead(section, key, text, found)) return false;
    if (!found) {
        value = def;
        return true;
    }
    try {
        std::size_t used = 0;
        const long long v = std::stoll(text, &used, 10);
        if (used != text.size()) return false;
        value = v;
        return true;
    } catch (...) {
        return false;
    }
}

bool TEtsProfile::Read(const std::string& section, const std::string& key, int def, int& value) {
    long long v = 0;
    if (!ReadNumber(section, key, def, v)) return false;
    // The cast narrows without a range check: 4294967297 becomes 1 for a 32-bit int.
    value = static_cast<int>(v);
    return true;
}

bool TEtsProfile::Read(const std::string& section, const std::string& key, bool def, bool& value) {
    long long v = 0;
    if (!ReadNumber(section, key, def ? 1 : 0, v)) return false;
    // Any nonzero number reads as true, for example "2"; a bool is written as "1" or "0".
    value = v != 0;
    return true;
}

bool TEtsProfile::Read(const std::string& section, const std::string& key, unsigned char def, unsigned char& value) {
    long long v = 0;
    if (!ReadNumber(section, key, def, v)) return false;
    // The cast keeps the low 8 bits: 300 becomes 44.
    value = static_cast<unsigned char>(v);
    return true;
}

bool TEtsProfile::Read(const std::string& section, const std::string& key, const std::string& def,
                       std::string& value) {
    std::string text;
    bool found = false;
    if (!link_ || !link_->CoProfileRead(section, key, text, found)) return false;
    // Text is taken as it stands, with no parsing; the result is false only when there is no link
    // or its read fails.
    value = found ? text : def;
    return true;
}

bool TEtsProfile::Write(const std::string& section, const std::string& key, int value) {
    return link_ && link_->CoProfileWrite(section, key, std::to_string(value));
}

bool TEtsProfile::Write(const std::string& section, const std::string& key, bool value) {
    return link_ && link_->CoProfileWrite(section, key, value ? "1" : "0");
}

bool TEtsProfile::Write(const std::string& section, const std::string& key, const std::string& value) {
    return link_ && link_->CoProfileWrite(section, key, value);
}

// Numbers are written in decimal, which ReadNumber reads back. A value above the long long range
// makes stoll throw, so reading it back gives false.
bool TEtsProfile::Write(const std::string& section, const std::string& key, unsigned long value) {
    return link_ && link_->CoProfileWrite(section, key, std::to_string(value));
}

// ---- TEtsProgressDialog ---------------------------------------------------------------

void TEtsProgressDialog::EtsMeterSetPosition(unsigned short position) {
    if (link_) link_->CoMeterSetPosition(meter_, position);
}
void TEtsProgressDialog::EtsMeterSetText(const std::string& text) {
    if (link_) link_->CoMeterSetText(meter_, 0, text);
}
void TEtsProgressDialog::EtsMeterSetText1(const std::string& text) {
    if (link_) link_->CoMeterSetText(meter_, 1, text);
}
void TEtsProgressDialog::EtsMeterSetText2(const std::string& text) {
    if (link_) link_->CoMeterSetText(meter_, 2, text);
}
bool TEtsProgressDialog::EtsGetAbortFlag() {
    // Once the link reports an abort, the flag stays set and the link is not asked again.
    if (!aborted_ && link_) aborted_ = link_->CoMeterGetAbort(meter_);
    return aborted_;
}
