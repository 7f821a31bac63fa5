// The link library's answers on the demo project of the largest device (type
// 118, ten keys) and a second device, as a table of calls: every read in every
// mode with its filters, the device-parameter calls of the extension library,
// writes between the reads and enumerations that a write interrupts. Each
// call's result and the bytes of its record are compared with the answers
// kept in link_answers.txt, which were taken before the link library learnt to
// keep statements and to read a device in a few set queries; the answers must
// not change by that, inside a request or outside of one.
//
// DOVRA_WRITE_LINK_ANSWERS=1 writes the current answers into the file instead.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostProject.h"
#include "host/ProductData.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/ets2ext/Ets2Ext.h"

namespace {

// Record bytes, readable and exact: runs of printable characters quoted, runs
// of zero bytes as "0*N", other bytes in hex.
std::string Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::ostringstream out;
    static const char* const kHex = "0123456789abcdef";
    std::size_t i = 0;
    while (i < size) {
        std::size_t j = i;
        while (j < size && p[j] == 0) ++j;
        if (j - i >= 4) {
            out << " 0*" << (j - i);
            i = j;
            continue;
        }
        j = i;
        while (j < size && p[j] >= 0x20 && p[j] < 0x7F && p[j] != '"') ++j;
        if (j - i >= 3) {
            out << " \"" << std::string(reinterpret_cast<const char*>(p + i), j - i) << '"';
            i = j;
            continue;
        }
        out << ' ' << kHex[p[i] >> 4] << kHex[p[i] & 15];
        ++i;
    }
    return out.str();
}

// The answers, one line per call; a record seen before is written as the
// number of the line that showed it first ("=L12").
struct Answers {
    std::ostringstream out;
    int lines = 0;
    std::map<std::string, int> shown;

    template <class R>
    void Record(const std::string& call, int result, const R& record) {
        std::string text = call + " -> " + std::to_string(result);
        if (result == DAL_OK) {
            const std::string bytes = Bytes(&record, sizeof record);
            const auto [it, added] = shown.try_emplace(bytes, lines + 1);
            text += added ? " |" + bytes : " =L" + std::to_string(it->second);
        }
        Line(text);
    }
    void Line(const std::string& text) {
        out << text << '\n';
        ++lines;
    }
};

std::string Args(std::initializer_list<std::int64_t> values) {
    std::string s;
    for (auto v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}

// A read with the id and up to four filters; records of kind R.
template <class R>
using Read = std::function<int(TEts2Cdi&, int mode, std::int32_t id, const std::vector<std::int32_t>& f, R* r)>;

template <class R>
std::vector<std::int32_t> Enumerate(Answers& a, TEts2Cdi& link, const char* name, const Read<R>& read,
                                    const std::vector<std::int32_t>& filters, std::size_t idOffset) {
    std::vector<std::int32_t> ids;
    std::string f;
    for (auto v : filters) f += "," + std::to_string(v);
    for (int mode = DAL_FIRST;; mode = DAL_NEXT) {
        auto r = std::make_unique<R>();
        std::memset(r.get(), 0xA5, sizeof(R));
        const int result = read(link, mode, -1, filters, r.get());
        a.Record(std::string(name) + "(" + std::to_string(mode) + ",-1" + f + ")", result, *r);
        if (result != DAL_OK || ids.size() > 5000) break;
        std::int32_t id = 0;
        std::memcpy(&id, reinterpret_cast<const char*>(r.get()) + idOffset, sizeof id);
        ids.push_back(id);
    }
    auto r = std::make_unique<R>();
    a.Record(std::string(name) + "(next after end)", read(link, DAL_NEXT, -1, filters, r.get()), *r);
    return ids;
}

template <class R>
void ById(Answers& a, TEts2Cdi& link, const char* name, const Read<R>& read, std::int32_t id,
          const std::vector<std::int32_t>& filters) {
    auto r = std::make_unique<R>();
    std::memset(r.get(), 0xA5, sizeof(R));
    std::string f;
    for (auto v : filters) f += "," + std::to_string(v);
    a.Record(std::string(name) + "(3," + std::to_string(id) + f + ")", read(link, DAL_BY_ID, id, filters, r.get()),
             *r);
}

// Every read of one kind: enumerated with each set of filters; by id every
// record of the first set, and with each other set one record it takes and
// one it does not; unknown ids.
template <class R>
void AllOf(Answers& a, TEts2Cdi& link, const char* name, const Read<R>& read,
           const std::vector<std::vector<std::int32_t>>& filterSets, std::size_t idOffset) {
    std::vector<std::vector<std::int32_t>> found;
    for (const auto& filters : filterSets) found.push_back(Enumerate(a, link, name, read, filters, idOffset));
    std::set<std::int32_t> all;
    for (const auto& ids : found) all.insert(ids.begin(), ids.end());
    for (auto id : found.front()) ById(a, link, name, read, id, filterSets.front());
    for (std::size_t i = 1; i < filterSets.size(); ++i) {
        const std::set<std::int32_t> taken(found[i].begin(), found[i].end());
        if (!found[i].empty()) ById(a, link, name, read, found[i].back(), filterSets[i]);
        for (auto id : all)
            if (!taken.count(id)) {
                ById(a, link, name, read, id, filterSets[i]);
                break;
            }
    }
    ById(a, link, name, read, 987654, filterSets.front());
    ById(a, link, name, read, -1, filterSets.front());
}

const Read<DAL_PROJECT> kProject = [](TEts2Cdi& l, int m, std::int32_t id, const std::vector<std::int32_t>&,
                                      DAL_PROJECT* r) { return l.DalGetProjectData(m, id, r); };
const Read<DAL_AREA> kArea = [](TEts2Cdi& l, int m, std::int32_t id, const std::vector<std::int32_t>& f,
                                DAL_AREA* r) { return l.DalGetAreaData(m, id, f[0], r); };
const Read<DAL_LINE> kLine = [](TEts2Cdi& l, int m, std::int32_t id, const std::vector<std::int32_t>& f,
                                DAL_LINE* r) { return l.DalGetLineData(m, id, f[0], r); };
const Read<DAL_DEVICE> kDevice = [](TEts2Cdi& l, int m, std::int32_t id, const std::vector<std::int32_t>& f,
                                    DAL_DEVICE* r) { return l.DalGetDeviceData(m, id, f[0], f[1], f[2], f[3], r); };
const Read<DAL_DEVICE_OBJECT> kObject = [](TEts2Cdi& l, int m, std::int32_t id, const std::vector<std::int32_t>& f,
                                           DAL_DEVICE_OBJECT* r) { return l.DalGetDeviceObjectData(m, id, f[0], r); };
const Read<DAL_DEVICE_PARAM> kDeviceParam = [](TEts2Cdi& l, int m, std::int32_t id,
                                               const std::vector<std::int32_t>& f, DAL_DEVICE_PARAM* r) {
    return l.DalGetDeviceParamData(m, id, f[0], r);
};
const Read<DAL_PARAMETER> kParameter = [](TEts2Cdi& l, int m, std::int32_t id, const std::vector<std::int32_t>& f,
                                          DAL_PARAMETER* r) { return l.DalGetParameterData(m, id, f[0], f[1], r); };
const Read<DAL_COMM_OBJECT> kComm = [](TEts2Cdi& l, int m, std::int32_t id, const std::vector<std::int32_t>& f,
                                       DAL_COMM_OBJECT* r) {
    return l.DalGetCommunicationObjectData(m, id, f[0], f[1], r);
};
const Read<DAL_SUB_TO_OBJECT> kLink = [](TEts2Cdi& l, int m, std::int32_t id, const std::vector<std::int32_t>& f,
                                         DAL_SUB_TO_OBJECT* r) {
    return l.DalGetSubgroupToObjectData(m, id, f[0], f[1], r);
};
const Read<DAL_MAINGROUP> kMain = [](TEts2Cdi& l, int m, std::int32_t id, const std::vector<std::int32_t>& f,
                                     DAL_MAINGROUP* r) { return l.DalGetMaingroupData(m, id, f[0], r); };
const Read<DAL_MIDDLEGROUP> kMiddle = [](TEts2Cdi& l, int m, std::int32_t id, const std::vector<std::int32_t>& f,
                                         DAL_MIDDLEGROUP* r) { return l.DalGetMiddlegroupData(m, id, f[0], r); };
const Read<DAL_SUBGROUP> kSub = [](TEts2Cdi& l, int m, std::int32_t id, const std::vector<std::int32_t>& f,
                                   DAL_SUBGROUP* r) { return l.DalGetSubgroupData(m, id, f[0], r); };

void ObjectInfos(Answers& a, const std::string& call, unsigned char result, std::int32_t value,
                 const TEtsObjectInfoList& list) {
    a.Line(call + " -> " + std::to_string(result) + " value=" + std::to_string(value) +
           " objects=" + std::to_string(list.size()));
    for (const auto& info : list) a.Record("  info", DAL_OK, info);
}

// The display orders of the product data that enable objects.
std::vector<short> DisplayOrders(TEts2Cdi& link) {
    std::vector<short> dons;
    DAL_PARAMETER p{};
    for (int m = DAL_FIRST; link.DalGetParameterData(m, -1, -1, -1, &p) == DAL_OK; m = DAL_NEXT)
        if (p.DisplayOrder >= 0) dons.push_back(static_cast<short>(p.DisplayOrder));
    return dons;
}

// The highest enabling value of a display order's objects (0 without objects).
std::int32_t TopValue(TEts2Cdi& link, short don) {
    DAL_PARAMETER p{};
    if (link.DalGetParameterData(DAL_FIRST, -1, don, -1, &p) != DAL_OK) return 0;
    std::int32_t top = 0;
    DAL_COMM_OBJECT c{};
    for (int m = DAL_FIRST; link.DalGetCommunicationObjectData(m, -1, p.ParameterId, -1, &c) == DAL_OK; m = DAL_NEXT)
        top = std::max(top, std::int32_t{c.EnablingValue});
    return top;
}

void ReadEverything(Answers& a, TEts2Cdi& link, std::int32_t second) {
    AllOf(a, link, "project", kProject, {{}}, 2);
    AllOf(a, link, "area", kArea, {{-1}, {1}, {2}}, 2);
    AllOf(a, link, "line", kLine, {{-1}, {1}, {2}}, 2);
    AllOf(a, link, "device", kDevice,
          {{-1, -1, -1, -1}, {1, -1, -1, -1}, {-1, 1, -1, -1}, {-1, -1, 1, -1}, {-1, -1, -1, 1}, {-1, -1, -1, 2}}, 2);
    AllOf(a, link, "deviceobject", kObject, {{-1}, {1}, {second}, {987654}}, 1016);
    AllOf(a, link, "deviceparam", kDeviceParam, {{-1}, {1}, {second}}, 6);
    std::vector<std::vector<std::int32_t>> parameterFilters = {{-1, -1}, {-1, 60}, {-1, 61}, {-1, 99}, {99999, -1}};
    for (short don : DisplayOrders(link)) parameterFilters.push_back({don, -1});
    AllOf(a, link, "parameter", kParameter, parameterFilters, 2);
    std::vector<std::vector<std::int32_t>> commFilters = {{-1, -1}, {-1, 0}, {-1, 1}, {-1, 2}, {-1, 8}};
    DAL_PARAMETER p{};
    for (int m = DAL_FIRST; link.DalGetParameterData(m, -1, -1, -1, &p) == DAL_OK; m = DAL_NEXT)
        for (std::int32_t v : {-1, 2}) commFilters.push_back({p.ParameterId, v});
    AllOf(a, link, "commobject", kComm, commFilters, 2);
    AllOf(a, link, "link", kLink, {{-1, -1}}, 2);
    AllOf(a, link, "main", kMain, {{-1}, {1}, {2}}, 2);
    AllOf(a, link, "middle", kMiddle, {{-1}, {1}, {2}}, 2);
    AllOf(a, link, "sub", kSub, {{-1}, {1000001}, {1000002}}, 6);
}

void DeviceParams(Answers& a, TEts2Cdi& link, std::int32_t device) {
    TEtsDeviceParam param(&link, device);
    for (short index : {60, 61, 62, 99, -1}) {
        std::int32_t value = -7;
        const unsigned char r = param.GetDeviceParamData(index, value);
        a.Line("index(" + Args({device, index}) + ") -> " + std::to_string(r) + " value=" + std::to_string(value));
    }
    for (short don : DisplayOrders(link)) {
        TEtsObjectInfoList list;
        std::int32_t value = -7;
        const unsigned char r = param.GetDeviceParamData(don, value, list);
        ObjectInfos(a, "get(" + Args({device, don}) + ")", r, value, list);
    }
}

// What a session of the program does between its reads: parameters set and
// read back, links made and undone, flags; each followed by reads.
void Writes(Answers& a, TEts2Cdi& link, std::int32_t second) {
    TEtsDeviceParam param(&link, 1);
    const std::vector<short> dons = DisplayOrders(link);
    for (std::size_t i = 0; i < dons.size(); ++i) {
        const short don = dons[i];
        const std::int32_t value = i % 3 == 2 ? 0 : TopValue(link, don) - static_cast<std::int32_t>(i % 2);
        TEtsObjectInfoList set, got;
        const unsigned char r = param.SetDeviceParamData(don, value, set);
        ObjectInfos(a, "set(1," + Args({don, value}) + ")", r, value, set);
        std::int32_t now = -7;
        const unsigned char g = param.GetDeviceParamData(don, now, got);
        ObjectInfos(a, "get(1," + Args({don}) + ")", g, now, got);
    }
    {
        TEtsObjectInfoList list;
        ObjectInfos(a, "set(1,9999,1)", param.SetDeviceParamData(9999, 1, list), 1, list);
    }
    a.Line("setname(DeviceId,77) -> " + std::to_string(param.SetDeviceParamData(std::string("DeviceId"), 77)));
    a.Line("setname(Unbekannt,1) -> " + std::to_string(param.SetDeviceParamData(std::string("Unbekannt"), 1)));

    // Links of the first active objects of device 1 to the sub groups.
    std::vector<std::int32_t> active;
    DAL_DEVICE_OBJECT o{};
    for (int m = DAL_FIRST; link.DalGetDeviceObjectData(m, -1, 1, &o) == DAL_OK; m = DAL_NEXT)
        if (o.Activity > 0) active.push_back(std::int32_t{o.DeviceObjectId});
    std::vector<std::int32_t> subs;
    DAL_SUBGROUP s{};
    for (int m = DAL_FIRST; link.DalGetSubgroupData(m, -1, -1, &s) == DAL_OK; m = DAL_NEXT) subs.push_back(std::int32_t{s.SubGroupId});
    std::vector<int> links;
    for (std::size_t i = 0; i < active.size() && i < 12; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int32_t sub = subs[(i + k * 3) % subs.size()];
            const int l = link.CoLinkObjectToSubGroup(active[i], sub, static_cast<short>(k == 2 ? 1 : -1), false,
                                                      true, true);
            a.Line("link(" + Args({active[i], sub}) + ") -> " + std::to_string(l));
            if (l > 0) links.push_back(l);
        }
        a.Line("flags(" + Args({active[i]}) + ") -> " +
               Args({link.SqlSetDeviceObjectReadFlag(active[i], i % 2 == 0),
                     link.SqlSetDeviceObjectUpdateFlag(active[i], true),
                     link.SqlSetDeviceObjectCommFlag(active[i], i % 3 != 0),
                     link.SqlSetDeviceObjectWriteFlag(active[i], false),
                     link.SqlSetDeviceObjectTransFlag(active[i], i % 2 == 1)}));
    }
    if (!links.empty())
        a.Line("send(" + Args({links.back()}) + ") -> " + std::to_string(link.SqlSetSubGroupToObjectSendFlag(links.back(), true)));
    AllOf(a, link, "deviceobject", kObject, {{1}}, 1016);
    AllOf(a, link, "link", kLink, {{-1, -1}}, 2);
    // The links of single objects (what the compile reads), of an object
    // that is not there, and of an object on one sub group.
    std::vector<std::vector<std::int32_t>> objectLinks = {{-1, 987654}};
    for (std::size_t i = 0; i < active.size() && i < 13; ++i) objectLinks.push_back({-1, active[i]});
    if (!active.empty()) objectLinks.push_back({subs[0], active[0]});
    AllOf(a, link, "link", kLink, objectLinks, 2);
    DeviceParams(a, link, 1);
    if (!active.empty()) {
        a.Line("unlink(" + Args({active[0], subs[0]}) + ") -> " +
               std::to_string(link.CoUnlinkObjectFromSubGroup(active[0], subs[0], true)));
        // Read again after the write, before anything else of the device.
        AllOf(a, link, "link", kLink, {{-1, active[0]}, {-1, active[1 % active.size()]}}, 2);
    }
    a.Line("create(1,5,6,7) -> " + std::to_string(link.CoCreateGroupAddress(1, 5, 6, 7, "Neu")));
    AllOf(a, link, "sub", kSub, {{-1}}, 6);
    AllOf(a, link, "deviceobject", kObject, {{1}, {second}}, 1016);

    // Enumerations that a write interrupts see each record as it is now.
    const std::int32_t firstDon = dons.empty() ? 0 : dons.front();
    DAL_PARAMETER p{};
    link.DalGetParameterData(DAL_FIRST, -1, firstDon, -1, &p);
    std::int32_t deviceParam = -1;
    DAL_DEVICE_PARAM dp{};
    for (int m = DAL_FIRST; link.DalGetDeviceParamData(m, -1, 1, &dp) == DAL_OK; m = DAL_NEXT)
        if (dp.ParameterId == p.ParameterId) deviceParam = dp.DeviceParamId;
    for (std::int32_t value : {0, 2, 1}) {
        auto r = std::make_unique<DAL_DEVICE_OBJECT>();
        a.Record("deviceobject(1,-1,1)", link.DalGetDeviceObjectData(DAL_FIRST, -1, 1, r.get()), *r);
        a.Line("setvalue(" + Args({deviceParam, value}) + ") -> " +
               std::to_string(link.CoSetDeviceParameterValueLong(deviceParam, value, false, false)));
        for (int i = 0; i < 5000; ++i) {
            const int result = link.DalGetDeviceObjectData(DAL_NEXT, -1, 1, r.get());
            a.Record("deviceobject(2,-1,1)", result, *r);
            if (result != DAL_OK) break;
        }
        auto d = std::make_unique<DAL_DEVICE_PARAM>();
        a.Record("deviceparam(1,-1,1)", link.DalGetDeviceParamData(DAL_FIRST, -1, 1, d.get()), *d);
        a.Line("setvalue(" + Args({deviceParam, value + 1}) + ") -> " +
               std::to_string(link.CoSetDeviceParameterValueLong(deviceParam, value + 1, false, false)));
        for (int i = 0; i < 5000; ++i) {
            const int result = link.DalGetDeviceParamData(DAL_NEXT, -1, 1, d.get());
            a.Record("deviceparam(2,-1,1)", result, *d);
            if (result != DAL_OK) break;
        }
    }
    // Enumerations of two kinds side by side.
    {
        auto r = std::make_unique<DAL_DEVICE_OBJECT>();
        DAL_COMM_OBJECT c{};
        for (int m = DAL_FIRST, i = 0; i < 300; m = DAL_NEXT, ++i) {
            const int x = link.DalGetDeviceObjectData(m, -1, second, r.get());
            a.Record("deviceobject(" + Args({m}) + ",-1,2)", x, *r);
            if (x == DAL_OK) {
                a.Record("commobject(3," + Args({r->CommObjectId}) + ",-1,-1)",
                         link.DalGetCommunicationObjectData(DAL_BY_ID, r->CommObjectId, -1, -1, &c), c);
                a.Record("commobject(" + Args({m}) + ",-1,-1,1)",
                         link.DalGetCommunicationObjectData(m, -1, -1, 1, &c), c);
            } else {
                break;
            }
        }
    }
    // Plug-in data, profile and host information.
    const unsigned char blob[] = {1, 0, 2, 0, 3};
    a.Line("blobwrite(1) -> " + std::to_string(link.BlobWrite(blob, sizeof blob, 1)));
    unsigned char* data = nullptr;
    unsigned long size = 0;
    const bool read = link.BlobRead(&data, &size, 1);
    a.Line("blobread(1) -> " + std::to_string(read) + (read ? Bytes(data, size) : std::string()));
    a.Line("profilewrite -> " + std::to_string(link.CoProfileWrite("Abschnitt", "Schluessel", "Wert")));
    std::string value;
    bool found = false;
    // The read comes first: the operands of one expression have no order.
    const bool profileRead = link.CoProfileRead("abschnitt", "SCHLUESSEL", value, found);
    a.Line("profileread -> " + std::to_string(profileRead) + " " + std::to_string(found) + " " + value);
    AllOf(a, link, "deviceparam", kDeviceParam, {{1}}, 6);
    AllOf(a, link, "project", kProject, {{}}, 2);
}

class LinkAnswersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("answers.etsdb")).toStdString();
        std::string error;
        host::ProductData product;
        ASSERT_TRUE(product.Load(DOVRA_PRODUCT_DATA_FILE, error)) << error;
        host::DemoOptions options;
        options.typeNumber = 118;
        options.keys = 10;
        ASSERT_TRUE(host::CreateDemoProject(path_, product, options, error)) << error;
        etsdb::Database db;
        ASSERT_TRUE(db.Open(path_));
        second_ = static_cast<std::int32_t>(host::AddDevice(db, 84, 6, 2, "Zweites Gerät", "Kommentar"));
        ASSERT_GT(second_, 0);
    }

    std::string Run(TEts2Cdi& link) {
        Answers a;
        ReadEverything(a, link, second_);
        DeviceParams(a, link, 1);
        DeviceParams(a, link, second_);
        Writes(a, link, second_);
        return a.out.str();
    }

    // Compares with the kept answers; names the first lines that differ.
    void Expect(const std::string& answers) {
        const std::string file = DOVRA_LINK_ANSWERS_FILE;
        if (const char* w = std::getenv("DOVRA_WRITE_LINK_ANSWERS"); w && std::string(w) == "1") {
            std::ofstream(file, std::ios::binary) << answers;
            GTEST_SKIP() << "answers written to " << file;
        }
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        std::stringstream kept;
        kept << in.rdbuf();
        if (kept.str() == answers) return;
        std::istringstream want(kept.str()), got(answers);
        std::string w, g;
        for (int line = 1, shown = 0; shown < 5; ++line) {
            const bool hw = static_cast<bool>(std::getline(want, w)), hg = static_cast<bool>(std::getline(got, g));
            if (!hw && !hg) break;
            if (w != g || hw != hg) {
                ADD_FAILURE() << "line " << line << "\n kept: " << (hw ? w : "<end>") << "\n  now: "
                              << (hg ? g : "<end>");
                ++shown;
            }
        }
    }

    QTemporaryDir dir_;
    std::string path_;
    std::int32_t second_ = 0;
};

TEST_F(LinkAnswersTest, AnswersOutsideARequestStayAsKept) {
    TEts2Cdi link("244_ID", path_);
    Expect(Run(link));
}

TEST_F(LinkAnswersTest, AnswersInsideARequestStayAsKept) {
    TEts2Cdi link("244_ID", path_);
    TEts2Cdi::RequestScope request(link);
    Expect(Run(link));
}

// Within a request, the device-parameter calls of a business object's check
// ask the database nothing once the device was read; a write through the link
// is seen at once, a write of another connection after the request.
TEST_F(LinkAnswersTest, ARequestReadsTheDeviceOnceAndSeesWrites) {
    TEts2Cdi link("244_ID", path_);
    TEtsDeviceParam param(&link, 1);
    const std::vector<short> dons = DisplayOrders(link);
    auto objects = [&](short don) {
        TEtsObjectInfoList list;
        std::int32_t value = -1;
        EXPECT_EQ(param.GetDeviceParamData(don, value, list), ETS_PARAM_OK) << don;
        return std::make_pair(value, list.size());
    };
    {
        TEts2Cdi::RequestScope request(link);
        objects(dons.front());
        const auto prepared = link.StatementsPrepared(), steps = link.StatementSteps();
        for (short don : dons) objects(don);
        EXPECT_EQ(link.StatementsPrepared(), prepared);
        EXPECT_EQ(link.StatementSteps(), steps);

        TEtsObjectInfoList set;
        ASSERT_EQ(param.SetDeviceParamData(3300, 2, set), ETS_PARAM_OK);
        EXPECT_EQ(objects(3300), std::make_pair(std::int32_t{2}, std::size_t{2}));
    }
    {
        // Another connection (the host) changes the parameter between requests.
        etsdb::Database db;
        ASSERT_TRUE(db.Open(path_));
        etsdb::Statement st(db,
                            "UPDATE device_param SET value = 1 WHERE device_id = 1 AND parameter_id = "
                            "(SELECT id FROM parameter WHERE display_order = 3300)");
        ASSERT_TRUE(st.Run());
    }
    TEts2Cdi::RequestScope request(link);
    EXPECT_EQ(objects(3300).first, 1);
}

// Within a request, the links of the objects of a device read once are
// answered from memory (the compile reads those of every object); a link that
// another connection makes between requests is seen in the next one.
TEST_F(LinkAnswersTest, ARequestReadsTheLinksOfADeviceOnce) {
    TEts2Cdi link("244_ID", path_);
    std::vector<std::int32_t> objects;
    DAL_DEVICE_OBJECT o{};
    for (int m = DAL_FIRST; link.DalGetDeviceObjectData(m, -1, 1, &o) == DAL_OK; m = DAL_NEXT)
        objects.push_back(std::int32_t{o.DeviceObjectId});
    ASSERT_GE(objects.size(), 2u);
    DAL_SUBGROUP sub{};
    ASSERT_EQ(link.DalGetSubgroupData(DAL_FIRST, -1, -1, &sub), DAL_OK);
    auto links = [&](std::int32_t object) {
        std::vector<std::int32_t> subs;
        DAL_SUB_TO_OBJECT l{};
        for (int m = DAL_FIRST; link.DalGetSubgroupToObjectData(m, -1, -1, object, &l) == DAL_OK; m = DAL_NEXT)
            subs.push_back(std::int32_t{l.SubGroupId});
        return subs;
    };
    std::vector<std::vector<std::int32_t>> before;
    {
        TEts2Cdi::RequestScope request(link);
        links(objects[0]);
        const auto steps = link.StatementSteps();
        for (std::int32_t object : objects) before.push_back(links(object));
        EXPECT_EQ(link.StatementSteps(), steps);
    }
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(path_));
        etsdb::Statement st(db, "INSERT INTO sub_to_object(sub_group_id, device_object_id, position, sending) "
                                "VALUES (?1, ?2, 99, 0)");
        st.Bind(1, static_cast<std::int64_t>(sub.SubGroupId)).Bind(2, static_cast<std::int64_t>(objects[1]));
        ASSERT_TRUE(st.Run());
    }
    TEts2Cdi::RequestScope request(link);
    std::vector<std::int32_t> expected = before[1];
    expected.push_back(std::int32_t{sub.SubGroupId});
    EXPECT_EQ(links(objects[1]), expected);
    EXPECT_EQ(links(objects[0]), before[0]);
}

// Loading a device asks for the sub, middle and main group of each of its
// links by id: within a request those of the links read with the device are
// answered from memory, with the bytes and filters of the database's answers;
// a write through the link is seen at once.
TEST_F(LinkAnswersTest, ARequestReadsTheGroupsOfADevicesLinksWithThem) {
    TEts2Cdi link("244_ID", path_);
    std::vector<std::int32_t> objects;
    DAL_DEVICE_OBJECT o{};
    for (int m = DAL_FIRST; link.DalGetDeviceObjectData(m, -1, 1, &o) == DAL_OK && objects.size() < 2; m = DAL_NEXT)
        if (o.TypeCode == 0) objects.push_back(std::int32_t{o.DeviceObjectId});
    ASSERT_EQ(objects.size(), 2u);
    {
        // What the program does for objects that its parameters switch on.
        etsdb::Database db;
        ASSERT_TRUE(db.Open(path_));
        ASSERT_TRUE(db.Exec(("UPDATE device_object SET active = 1 WHERE id IN (" + Args({objects[0], objects[1]}) +
                             ")").c_str()));
    }
    std::vector<DAL_SUBGROUP> subs;
    DAL_SUBGROUP s{};
    for (int m = DAL_FIRST; link.DalGetSubgroupData(m, -1, -1, &s) == DAL_OK; m = DAL_NEXT) subs.push_back(s);
    ASSERT_GE(subs.size(), 6u);
    // Every sub group but the last two linked, the first of them to two objects.
    const std::vector<DAL_SUBGROUP> linked(subs.begin(), subs.end() - 2);
    for (std::size_t i = 0; i < linked.size(); ++i)
        ASSERT_GT(link.CoLinkObjectToSubGroup(objects[i % 2], linked[i].SubGroupId, -1, false, true, true), 0);
    ASSERT_GT(link.CoLinkObjectToSubGroup(objects[1], linked[0].SubGroupId, -1, false, true, true), 0);

    // Each group by id without filter, with its own and with another
    // parent; sub groups of the device and the others.
    auto groups = [&] {
        Answers a;
        for (const DAL_SUBGROUP& sub : subs) {
            const std::int32_t otherMiddle = sub.MiddleGroupId == subs.front().MiddleGroupId
                                                 ? subs.back().MiddleGroupId
                                                 : subs.front().MiddleGroupId;
            for (std::int32_t f : {-1, sub.MiddleGroupId, otherMiddle}) {
                auto r = std::make_unique<DAL_SUBGROUP>();
                std::memset(r.get(), 0xA5, sizeof *r);
                a.Record("sub(3," + Args({sub.SubGroupId, f}) + ")",
                         kSub(link, DAL_BY_ID, sub.SubGroupId, {f}, r.get()), *r);
            }
            DAL_MIDDLEGROUP middle{};
            const int found = link.DalGetMiddlegroupData(DAL_BY_ID, sub.MiddleGroupId, -1, &middle);
            a.Record("middle(3," + Args({sub.MiddleGroupId, -1}) + ")", found, middle);
            for (std::int32_t f : {middle.MainGroupId, 987654}) {
                auto r = std::make_unique<DAL_MIDDLEGROUP>();
                std::memset(r.get(), 0xA5, sizeof *r);
                a.Record("middle(3," + Args({sub.MiddleGroupId, f}) + ")",
                         kMiddle(link, DAL_BY_ID, sub.MiddleGroupId, {f}, r.get()), *r);
            }
            for (std::int32_t f : {-1, 1, 987654}) {
                auto r = std::make_unique<DAL_MAINGROUP>();
                std::memset(r.get(), 0xA5, sizeof *r);
                a.Record("main(3," + Args({middle.MainGroupId, f}) + ")",
                         kMain(link, DAL_BY_ID, middle.MainGroupId, {f}, r.get()), *r);
            }
        }
        return a.out.str();
    };
    auto readLinks = [&] {
        DAL_SUB_TO_OBJECT l{};
        for (std::int32_t object : objects)
            for (int m = DAL_FIRST; link.DalGetSubgroupToObjectData(m, -1, -1, object, &l) == DAL_OK; m = DAL_NEXT) {
            }
    };
    const std::string outside = groups();
    {
        TEts2Cdi::RequestScope request(link);
        readLinks();
        EXPECT_EQ(groups(), outside);
        // The groups of the linked sub groups ask the database nothing.
        const auto steps = link.StatementSteps();
        for (const DAL_SUBGROUP& linkedSub : linked) {
            DAL_SUBGROUP sub{};
            DAL_MIDDLEGROUP middle{};
            DAL_MAINGROUP main{};
            EXPECT_EQ(link.DalGetSubgroupData(DAL_BY_ID, linkedSub.SubGroupId, -1, &sub), DAL_OK);
            EXPECT_EQ(link.DalGetMiddlegroupData(DAL_BY_ID, sub.MiddleGroupId, -1, &middle), DAL_OK);
            EXPECT_EQ(link.DalGetMaingroupData(DAL_BY_ID, middle.MainGroupId, -1, &main), DAL_OK);
        }
        EXPECT_EQ(link.StatementSteps(), steps);
        // A write that changes no link keeps them.
        ASSERT_EQ(link.SqlSetDeviceObjectReadFlag(objects[0], true), 1);
        readLinks();
        EXPECT_EQ(groups(), outside);
    }

    // A link made in the request is seen in its sub group's object type: the
    // groups are read again after a write of links. The sub group lost its
    // type between requests, so that the link gives it one.
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(path_));
        ASSERT_TRUE(db.Exec(("UPDATE sub_group SET object_type = -1 WHERE id = " +
                             std::to_string(linked.back().SubGroupId)).c_str()));
    }
    TEts2Cdi::RequestScope request(link);
    readLinks();
    DAL_SUBGROUP before{};
    ASSERT_EQ(link.DalGetSubgroupData(DAL_BY_ID, linked.back().SubGroupId, -1, &before), DAL_OK);
    EXPECT_EQ(std::int16_t{before.ObjectType}, -1);
    ASSERT_GT(link.CoLinkObjectToSubGroup(objects[linked.size() % 2], linked.back().SubGroupId, -1, false, true, true),
              0);
    DAL_SUBGROUP after{};
    ASSERT_EQ(link.DalGetSubgroupData(DAL_BY_ID, linked.back().SubGroupId, -1, &after), DAL_OK);
    EXPECT_EQ(std::int16_t{after.ObjectType}, 0);
}

}  // namespace
