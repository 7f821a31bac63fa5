/*
 * Creates and changes host project databases through the etsdb wrapper. A demo project is filled
 * inside a transaction in a hidden temporary file beside the target and then hard-linked into
 * place, followed by its host folder. Further functions add group addresses in bulk, add devices
 * with their parameter and object rows, and link or unlink device objects and sub groups with an
 * undo record that takes the device's stored plug-in data into account. Multi-row changes run in a
 * transaction (a savepoint for AddDevice) and return before Commit on the first failed step, with
 * a German message in the caller's string. Small parsers and a formatter handle version words and
 * physical addresses.
 */
#include "host/HostProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

#include "devicedata/DatenStruktur.h"
#include "devicedata/TaggedStream.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/win/FileIo.h"

// The bytes FillHostFolder writes unchanged as the product profile file.
extern const unsigned char kProductProfileData[];
extern const std::size_t kProductProfileSize;

namespace host {

namespace {

// The product profile file's name in the host's profile folder.
const std::string kProfileName = "Dovra";

struct GroupSeed {
    int main;
    const char* mainName;
    int middle;
    const char* middleName;
    int sub;
    const char* subName;
};

// One row per sub group; FillProject makes each main and middle group once, at the first row
// naming it, e.g. the first row becomes 1/0/1.
const GroupSeed kDemoGroups[] = {
    {1, "Beleuchtung", 0, "Erdgeschoss", 1, "Flur Schalten"},
    {1, "Beleuchtung", 0, "Erdgeschoss", 2, "Flur Dimmen"},
    {1, "Beleuchtung", 0, "Erdgeschoss", 3, "Küche Schalten"},
    {1, "Beleuchtung", 1, "Obergeschoss", 1, "Bad Schalten"},
    {2, "Heizung", 0, "Wohnen", 1, "Basis-Sollwert"},
    {2, "Heizung", 0, "Wohnen", 2, "Ist-Temperatur"},
    {3, "Zentral", 0, "Systemzeit", 1, "Datum"},
    {3, "Zentral", 0, "Systemzeit", 2, "Uhrzeit"},
};

// Integers bind from ?1 on in their order, texts from firstText on, so firstText must be one more
// than the number of integers, e.g. two integers and firstText 3.
bool Insert(etsdb::Database& db, const char* sql, std::initializer_list<std::int64_t> ints,
            std::initializer_list<std::string> texts, int firstText) {
    etsdb::Statement st(db, sql);
    int i = 1;
    for (auto v : ints) st.Bind(i++, v);
    i = firstText;
    for (const auto& t : texts) st.Bind(i++, t);
    return st.Run();
}

bool FillProject(etsdb::Database& db, const ProductData& product, const DemoOptions& options,
                 const std::string& baseName, std::string& error) {
    // Every row of the demo project is written in this one transaction, so a failure returns
    // before Commit with nothing committed.
    etsdb::Transaction tx(db);
    if (!tx.Ok()) {
        error = "Transaktion nicht möglich: " + db.LastError();
        return false;
    }
    bool ok = Insert(db,
                     "INSERT INTO host_info(id, version_ms, version_ls, host_dir, profile_name, profile_dir, "
                     "module_name) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6)",
                     {kDefaultVersionMS, kDefaultVersionLS},
                     {baseName + ".host", kProfileName, baseName + ".host/Profile", kDefaultModuleName}, 3);
    for (const auto& t : product.types)
        ok = ok && Insert(db, "INSERT INTO product(type_number, name) VALUES (?1, ?2)", {t.typeNumber}, {t.name}, 2);
    std::map<int, std::int64_t> paramByDon;
    for (const auto& p : product.parameters) {
        etsdb::Statement st(db,
                            "INSERT INTO parameter(name, display_order, param_index, default_value) "
                            "VALUES (?1, ?2, ?3, ?4)");
        st.Bind(1, p.name);
        // A negative display order or index is stored as NULL; only parameters with a display
        // order are entered in paramByDon for the objects below.
        if (p.displayOrder >= 0) st.Bind(2, p.displayOrder); else st.BindNull(2);
        if (p.index >= 0) st.Bind(3, p.index); else st.BindNull(3);
        st.Bind(4, p.defaultValue);
        ok = ok && st.Run();
        // Maps the display order to the new row id, which the communication objects name as their
        // parameter.
        if (p.displayOrder >= 0) paramByDon[p.displayOrder] = db.LastInsertId();
    }
    for (const auto& o : product.objects)
        ok = ok && Insert(db,
                          "INSERT INTO comm_object(parameter_id, enabling_value, object_number, type_code, name, "
                          "function_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                          {paramByDon[o.displayOrder], o.value, o.objectNumber, o.typeCode},
                          {o.name, o.functionText}, 5);
    const std::int64_t projectId = options.projectId;
    ok = ok && Insert(db, "INSERT INTO project(id, name) VALUES (?1, ?2)", {projectId}, {"Demo-Projekt"}, 2);
    // The demo area and line get the fixed id 1, which the line insert uses as its area and
    // AddDevice finds as the first line.
    ok = ok && Insert(db, "INSERT INTO area(id, project_id, number, name) VALUES (1, ?1, 1, ?2)", {projectId},
                      {"Bereich 1"}, 2);
    ok = ok && Insert(db, "INSERT INTO line(id, area_id, number, name) VALUES (1, 1, 1, ?1)", {}, {"Linie 1"}, 1);
    std::map<int, std::int64_t> mains;
    std::map<std::pair<int, int>, std::int64_t> middles;
    for (const auto& g : kDemoGroups) {
        // Main and middle groups are inserted on first sight only; their new ids come from
        // LastInsertId right after the insert.
        if (!mains.count(g.main)) {
            ok = ok && Insert(db, "INSERT INTO main_group(project_id, number, name) VALUES (?1, ?2, ?3)",
                              {projectId, g.main}, {g.mainName}, 3);
            mains[g.main] = db.LastInsertId();
        }
        if (!middles.count({g.main, g.middle})) {
            ok = ok && Insert(db, "INSERT INTO middle_group(main_group_id, number, name) VALUES (?1, ?2, ?3)",
                              {mains[g.main], g.middle}, {g.middleName}, 3);
            middles[{g.main, g.middle}] = db.LastInsertId();
        }
        ok = ok && Insert(db, "INSERT INTO sub_group(middle_group_id, number, name) VALUES (?1, ?2, ?3)",
                          {middles[{g.main, g.middle}], g.sub}, {g.subName}, 3);
    }
    if (!ok) {
        error = "Projekt konnte nicht angelegt werden: " + db.LastError();
        return false;
    }
    const ProductType* type = product.FindType(options.typeNumber);
    // The demo device is number 1 on the first line; its name is the product type's name, or empty
    // when the type is not found.
    const std::int64_t id =
        AddDevice(db, options.typeNumber, options.keys, 1, type ? type->name : std::string(), "Demo-Gerät");
    if (id < 0) {
        error = "Gerät konnte nicht angelegt werden: " + db.LastError();
        return false;
    }
    if (!tx.Commit()) {
        error = "Projekt konnte nicht gespeichert werden: " + db.LastError();
        return false;
    }
    return true;
}

}  // namespace

std::int64_t AddDeviceRows(etsdb::Database& db, int typeNumber, int keys, int deviceNumber, const std::string& name,
                           const std::string& comment, std::int64_t lineId);

// Raises the number of sub groups of the first project to `count`, filling free three-level
// addresses from 1 upward and making missing main and middle groups with numbered names. Existing
// sub groups count toward `count`, so a project holding enough already gets nothing new.
bool FillGroupAddresses(etsdb::Database& db, int count, std::string& error) {
    if (count < 1 || count > kMaxGroupAddresses) {
        error = "Anzahl der Gruppenadressen muss zwischen 1 und " + std::to_string(kMaxGroupAddresses) + " liegen";
        return false;
    }
    etsdb::Transaction tx(db);
    if (!tx.Ok()) {
        error = "Transaktion nicht möglich: " + db.LastError();
        return false;
    }
    // The project with the lowest id is the one filled.
    const auto project = db.QueryInt("SELECT min(id) FROM project");
    if (!project) {
        error = "Das Projekt hat keinen Projekteintrag";
        return false;
    }
    // What the project has: main groups by number, middle groups by main and
    // middle number, and the addresses of its sub groups.
    std::map<int, std::int64_t> mains;
    std::map<std::pair<int, int>, std::int64_t> middles;
    // One flag per address value, indexed by the 16-bit value.
    std::vector<bool> used(kMaxGroupAddresses + 1, false);
    int have = 0;
    {
        etsdb::Statement st(db, "SELECT id, number FROM main_group WHERE project_id = ?1");
        st.Bind(1, *project);
        while (st.Step()) mains.emplace(static_cast<int>(st.Int(1)), st.Int(0));
        etsdb::Statement mid(db,
                             "SELECT mid.id, mg.number, mid.number FROM middle_group mid JOIN main_group mg ON "
                             "mg.id = mid.main_group_id WHERE mg.project_id = ?1");
        mid.Bind(1, *project);
        while (mid.Step()) middles.emplace(std::pair{static_cast<int>(mid.Int(1)), static_cast<int>(mid.Int(2))}, mid.Int(0));
        etsdb::Statement sub(db,
                             "SELECT mg.number, mid.number, sg.number FROM sub_group sg JOIN middle_group mid ON "
                             "mid.id = sg.middle_group_id JOIN main_group mg ON mg.id = mid.main_group_id "
                             "WHERE mg.project_id = ?1");
        sub.Bind(1, *project);
        while (sub.Step()) {
            ++have;
            const std::int64_t m = sub.Int(0), mi = sub.Int(1), s = sub.Int(2);
            // A sub group with numbers out of the three-level ranges still counts toward `have`
            // but marks no address. Example: 1/2/3 marks (1<<11)|(2<<8)|3 = 2563.
            if (m >= 0 && m < 32 && mi >= 0 && mi < 8 && s >= 0 && s < 256) used[(m << 11) | (mi << 8) | s] = true;
        }
        if (st.Failed() || mid.Failed() || sub.Failed()) {
            error = "Gruppenadressen nicht lesbar: " + db.LastError();
            return false;
        }
    }
    etsdb::Statement insMain(db, "INSERT INTO main_group(project_id, number, name) VALUES (?1, ?2, ?3)");
    etsdb::Statement insMiddle(db, "INSERT INTO middle_group(main_group_id, number, name) VALUES (?1, ?2, ?3)");
    etsdb::Statement insSub(db, "INSERT INTO sub_group(middle_group_id, number, name) VALUES (?1, ?2, ?3)");
    // Each insert statement is prepared once and reset after every run so it can be bound again
    // for the next address.
    auto run = [](etsdb::Statement& st) {
        const bool ok = st.Run();
        st.Reset();
        return ok;
    };
    // Starts at 1, so 0/0/0 is never made; stops at the top address or once `have` reaches
    // `count`.
    for (int a = 1; a <= kMaxGroupAddresses && have < count; ++a) {
        if (used[a]) continue;
        // Example: a = 2563 gives main 1, middle 2, sub 3.
        const int m = a >> 11, mi = (a >> 8) & 7, s = a & 0xFF;
        auto main = mains.find(m);
        if (main == mains.end()) {
            insMain.Bind(1, *project).Bind(2, m).Bind(3, "Hauptgruppe " + std::to_string(m));
            // A failed insert stops the loop; `have` then stays below `count` and the error below
            // reports it.
            if (!run(insMain)) break;
            main = mains.emplace(m, db.LastInsertId()).first;
        }
        auto middle = middles.find({m, mi});
        if (middle == middles.end()) {
            insMiddle.Bind(1, main->second).Bind(2, mi).Bind(3, "Mittelgruppe " + std::to_string(mi));
            if (!run(insMiddle)) break;
            middle = middles.emplace(std::pair{m, mi}, db.LastInsertId()).first;
        }
        const std::string address = std::to_string(m) + "/" + std::to_string(mi) + "/" + std::to_string(s);
        insSub.Bind(1, middle->second).Bind(2, s).Bind(3, "Gruppenadresse " + address);
        if (!run(insSub)) break;
        ++have;
    }
    // Also reached when the free addresses run out before `count` is reached.
    if (have < count) {
        error = "Gruppenadressen nicht angelegt: " + db.LastError();
        return false;
    }
    if (!tx.Commit()) {
        error = "Gruppenadressen nicht gespeichert: " + db.LastError();
        return false;
    }
    return true;
}

std::int64_t AddDevice(etsdb::Database& db, int typeNumber, int keys, int deviceNumber, const std::string& name,
                       const std::string& comment, std::int64_t lineId) {
    // A savepoint makes the device whole or not at all, inside or outside a transaction.
    if (!db.Exec("SAVEPOINT add_device")) return -1;
    const std::int64_t id = AddDeviceRows(db, typeNumber, keys, deviceNumber, name, comment, lineId);
    if (id < 0) {
        // Rolling back to the savepoint drops the device's partial rows, and releasing it removes
        // the savepoint, so an enclosing transaction goes on without them.
        db.Exec("ROLLBACK TO add_device");
        db.Exec("RELEASE add_device");
        return -1;
    }
    // A failed release counts as failure even though the rows were written.
    return db.Exec("RELEASE add_device") ? id : -1;
}

std::int64_t AddDeviceRows(etsdb::Database& db, int typeNumber, int keys, int deviceNumber, const std::string& name,
                           const std::string& comment, std::int64_t lineId) {
    const auto product = db.QueryInt("SELECT id FROM product WHERE type_number = ?1", {typeNumber});
    // A line id of 0 or below takes the line with the lowest id.
    const auto line = lineId > 0 ? std::optional<std::int64_t>(lineId) : db.QueryInt("SELECT min(id) FROM line");
    // Fails without writing when the product type or a line is unknown or the device number lies
    // outside 0 to 255.
    if (!product || !line || deviceNumber < 0 || deviceNumber > 255) return -1;
    // A negative key count takes the low three bits of the type number, e.g. type 13 gives 5 keys.
    if (keys < 0) keys = typeNumber & 7;
    const auto project = db.QueryInt("SELECT a.project_id FROM line l JOIN area a ON a.id = l.area_id WHERE l.id = ?1",
                                     {*line});
    if (!project) return -1;
    etsdb::Statement dev(db,
                         "INSERT INTO device(project_id, line_id, product_id, device_number, name, comment) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    dev.Bind(1, *project).Bind(2, *line).Bind(3, *product).Bind(4, deviceNumber).Bind(5, name).Bind(6, comment);
    if (!dev.Run()) return -1;
    const std::int64_t id = db.LastInsertId();
    // One value for every parameter of the table: index 60 takes the type number, index 61 the key
    // count, all others their default.
    etsdb::Statement params(db,
                            "INSERT INTO device_param(device_id, parameter_id, value) SELECT ?1, id, "
                            "CASE param_index WHEN 60 THEN ?2 WHEN 61 THEN ?3 ELSE default_value END FROM parameter");
    params.Bind(1, id).Bind(2, typeNumber).Bind(3, keys);
    if (!params.Run()) return -1;
    // An object is active when its enabling value equals the device's value of its parameter;
    // objects whose parameter has no value row of this device get no row, as the join drops them.
    etsdb::Statement objects(db,
                             "INSERT INTO device_object(device_id, comm_object_id, active) "
                             "SELECT ?1, c.id, CASE WHEN c.enabling_value = dp.value THEN 1 ELSE 0 END "
                             "FROM comm_object c JOIN device_param dp ON dp.parameter_id = c.parameter_id "
                             "AND dp.device_id = ?1");
    objects.Bind(1, id);
    if (!objects.Run()) return -1;
    return id;
}

// Wraps the type, key count and model device into a NewDevice without name, comment or address.
std::int64_t AddProjectDevice(etsdb::Database& db, int typeNumber, int keys, std::int64_t likeId, std::string& error)
{
    NewDevice d;
    d.typeNumber = typeNumber;
    d.keys = keys;
    d.likeId = likeId;
    return AddProjectDevice(db, d, error);
}

// Each "\r", "\n" or "\r\n" becomes one "\r\n": "a\nb\r\nc\r" gives "a\r\nb\r\nc\r\n".
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// Strict area.line.device: one to four digits per part, dots only, no blanks or signs, nothing
// left over. "1.1.10" gives 1, 1, 10; "01.02.003" is taken too; "1.1.256" fails. The outputs are
// set only on success.
bool ParseDeviceAddress(const std::string& text, int& area, int& line, int& device)
{
    int v[3] = {-1, -1, -1};
    std::size_t p = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p >= text.size() || text[p] != '.') return false;
            ++p;
        }
        std::size_t digits = 0;
        int n = 0;
        // Four digits at most keep n below 10,000, so the range checks below see the typed value
        // without overflow.
        while (p < text.size() && text[p] >= '0' && text[p] <= '9' && digits < 4) {
            n = n * 10 + (text[p] - '0');
            ++p;
            ++digits;
        }
        if (digits == 0) return false;
        v[i] = n;
    }
    if (p != text.size() || v[0] > 15 || v[1] > 15 || v[2] > 255) return false;
    area = v[0];
    line = v[1];
    device = v[2];
    return true;
}

// Adds one device in a transaction. With likeId above 0 it takes type, name and comment from that
// device and later copies its parameter values and object states; otherwise the type must be a
// known product and keys must be -1 or 1 to 10. A given address makes its area and line when
// missing and refuses a taken device number; without one the next number on the first line is
// used.
std::int64_t AddProjectDevice(etsdb::Database& db, const NewDevice& nd, std::string& error)
{
    etsdb::Transaction tx(db);
    if (!tx.Ok()) {
        error = "Transaktion nicht möglich: " + db.LastError();
        return -1;
    }
    int typeNumber = nd.typeNumber;
    const int keys = nd.keys;
    const std::int64_t likeId = nd.likeId;
    std::string name, comment;
    if (likeId > 0) {
        etsdb::Statement like(db,
                              "SELECT p.type_number, d.name, d.comment FROM device d JOIN product p ON "
                              "p.id = d.product_id WHERE d.id = ?1");
        like.Bind(1, likeId);
        if (!like.Step()) {
            error = "Gerät nicht gefunden: " + std::to_string(likeId);
            return -1;
        }
        typeNumber = static_cast<int>(like.Int(0));
        name = like.Text(1);
        comment = like.Text(2);
    } else {
        etsdb::Statement product(db, "SELECT name FROM product WHERE type_number = ?1");
        product.Bind(1, typeNumber);
        if (!product.Step()) {
            error = "Unbekannter Gerätetyp: " + std::to_string(typeNumber);
            return -1;
        }
        name = product.Text(0);
        // Keys are checked only for a new type; -1 leaves the count to AddDeviceRows, which
        // derives it from the type number.
        if (keys != -1 && (keys < 1 || keys > 10)) {
            error = "Ungültige Anzahl Tasten: " + std::to_string(keys);
            return -1;
        }
    }
    // A given name or comment replaces the one taken from the model device or product, with its
    // line ends made "\r\n".
    if (nd.hasName) name = WithCrLf(nd.name);
    if (nd.hasComment) comment = WithCrLf(nd.comment);
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> number;
    if (nd.hasAddress) {
        const std::string address =
            std::to_string(nd.area) + "." + std::to_string(nd.line) + "." + std::to_string(nd.device);
        const auto project = db.QueryInt("SELECT min(id) FROM project");
        if (!project) {
            error = "Das Projekt hat keinen Projekteintrag";
            return -1;
        }
        // The area of that number in the first project is made when missing and named "Bereich"
        // with its number.
        auto area = db.QueryInt("SELECT min(id) FROM area WHERE project_id = ?1 AND number = ?2", {*project, nd.area});
        if (!area) {
            etsdb::Statement ins(db, "INSERT INTO area(project_id, number, name) VALUES (?1, ?2, ?3)");
            ins.Bind(1, *project).Bind(2, nd.area).Bind(3, "Bereich " + std::to_string(nd.area));
            if (!ins.Run()) {
                error = "Bereich konnte nicht angelegt werden: " + db.LastError();
                return -1;
            }
            area = db.LastInsertId();
        }
        line = db.QueryInt("SELECT min(id) FROM line WHERE area_id = ?1 AND number = ?2", {*area, nd.line});
        if (!line) {
            etsdb::Statement ins(db, "INSERT INTO line(area_id, number, name) VALUES (?1, ?2, ?3)");
            ins.Bind(1, *area).Bind(2, nd.line).Bind(3, "Linie " + std::to_string(nd.area) + "." + std::to_string(nd.line));
            if (!ins.Run()) {
                error = "Linie konnte nicht angelegt werden: " + db.LastError();
                return -1;
            }
            line = db.LastInsertId();
        }
        // A device already holding that number on the line stops the request before any device row
        // is written.
        if (db.QueryInt("SELECT id FROM device WHERE line_id = ?1 AND device_number = ?2", {*line, nd.device})) {
            error = "Die physikalische Adresse " + address + " ist bereits vergeben; es wurde kein Gerät angelegt";
            return -1;
        }
        number = nd.device;
    } else {
        // The next number is the highest on the first line plus one: devices 1, 2 and 7 give 8, an
        // empty line gives 1; above 255 is refused.
        line = db.QueryInt("SELECT min(id) FROM line");
        number = line ? db.QueryInt("SELECT coalesce(max(device_number), 0) + 1 FROM device WHERE line_id = ?1",
                                    {*line})
                      : std::nullopt;
        if (!number || *number > 255) {
            error = "Auf der Linie ist kein Platz für ein weiteres Gerät";
            return -1;
        }
    }
    // AddDevice's savepoint nests inside this transaction.
    const std::int64_t id = AddDevice(db, typeNumber, keys, static_cast<int>(*number), name, comment, *line);
    if (id < 0) {
        error = "Gerät konnte nicht angelegt werden: " + db.LastError();
        return -1;
    }
    if (likeId > 0) {
        // Only parameters the model device has a value for are overwritten; the others keep the
        // defaults AddDeviceRows gave.
        etsdb::Statement params(db,
                                "UPDATE device_param SET value = (SELECT s.value FROM device_param s WHERE "
                                "s.device_id = ?2 AND s.parameter_id = device_param.parameter_id) WHERE device_id = ?1 "
                                "AND parameter_id IN (SELECT parameter_id FROM device_param WHERE device_id = ?2)");
        params.Bind(1, id).Bind(2, likeId);
        // Object states and flags are copied only for communication objects the model device has a
        // row for.
        etsdb::Statement objects(db,
                                 "UPDATE device_object SET (active, flag_comm, flag_read, flag_write, flag_trans, "
                                 "flag_update) = (SELECT s.active, s.flag_comm, s.flag_read, s.flag_write, s.flag_trans, "
                                 "s.flag_update FROM device_object s WHERE s.device_id = ?2 AND s.comm_object_id = "
                                 "device_object.comm_object_id) WHERE device_id = ?1 AND comm_object_id IN (SELECT "
                                 "comm_object_id FROM device_object WHERE device_id = ?2)");
        objects.Bind(1, id).Bind(2, likeId);
        if (!params.Run() || !objects.Run()) {
            error = "Gerät konnte nicht angelegt werden: " + db.LastError();
            return -1;
        }
    }
    if (!tx.Commit()) {
        error = "Gerät konnte nicht gespeichert werden: " + db.LastError();
        return -1;
    }
    return id;
}

// An empty or absolute host folder is returned as stored; a relative one is taken from the folder
// of the project file.
std::string HostFolder(etsdb::Database& db, const std::string& projectPath)
{
    etsdb::Statement st(db, "SELECT host_dir FROM host_info WHERE id = 1");
    if (!st.Step())
        return {};
    const std::string dir = st.Text(0);
    if (dir.empty() || dir[0] == '/')
        return dir;
    return QFileInfo(QString::fromStdString(projectPath)).absolutePath().toStdString() + "/" + dir;
}

// The upper bound of bounded() is exclusive, so ids run from 2 to 0x7FFFFFFE and fit a positive
// int32.
std::int32_t NewProjectId()
{
    // 2 and above: the id 1 stays with projects made before ids were drawn.
    return static_cast<std::int32_t>(QRandomGenerator::system()->bounded(2u, 0x7FFFFFFFu));
}

// Refuses an existing file, an unknown product type and a key count other than -1 or 1 to 10
// before anything is made. The project is filled in a temporary file in the same folder and
// published only by a hard link, so the target name never shows a half-filled project.
bool CreateDemoProject(const std::string& path, const ProductData& product, const DemoOptions& options,
                       std::string& error) {
    const QFileInfo info(QString::fromStdString(path));
    if (info.exists()) {
        error = "Die Projektdatei existiert bereits: " + path;
        return false;
    }
    if (!product.FindType(options.typeNumber)) {
        error = "Unbekannter Gerätetyp: " + std::to_string(options.typeNumber);
        return false;
    }
    if (options.keys != -1 && (options.keys < 1 || options.keys > 10)) {
        error = "Ungültige Anzahl Tasten: " + std::to_string(options.keys);
        return false;
    }
    const QString dir = info.absolutePath();
    if (!QDir().mkpath(dir)) {
        error = "Ordner nicht anlegbar: " + dir.toStdString();
        return false;
    }
    const std::string baseName = info.completeBaseName().toStdString();
    // The temporary name is hidden and lies beside the target, e.g. "/p/demo.db" gives
    // "/p/.demo.db.neu", so link() stays on one file system.
    const std::string temp = (dir + QStringLiteral("/.") + info.fileName() + QStringLiteral(".neu")).toStdString();
    // Leftovers of an earlier attempt, the file and its WAL and SHM logs, are removed before the
    // new file is created.
    QFile::remove(QString::fromStdString(temp));
    QFile::remove(QString::fromStdString(temp + "-wal"));
    QFile::remove(QString::fromStdString(temp + "-shm"));
    {
        etsdb::Database db;
        if (!db.Create(temp)) {
            error = "Projektdatei nicht anlegbar: " + temp;
            return false;
        }
        // A fill failure closes the database before removing the temporary file; the message comes
        // from FillProject.
        if (!FillProject(db, product, options, baseName, error)) {
            db.Close();
            QFile::remove(QString::fromStdString(temp));
            return false;
        }
        // Fold the journal into the file before it is renamed.
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        db.Exec("PRAGMA journal_mode=DELETE");
        db.Close();
    }
    // SQLite takes a log it finds beside a file for that file's: a log left
    // where no file stands belongs to another one (a file moved away while
    // a program had it open, or killed in a write), so no new file is put
    // beside it.
    if (QFileInfo walInfo(QString::fromStdString(path + "-wal"));
        !QFileInfo::exists(QString::fromStdString(path)) && walInfo.exists() && walInfo.size() > 0) {
        QFile::remove(QString::fromStdString(temp));
        error = "Die Projektdatei ist nicht anlegbar: neben ihr liegt das Protokoll einer anderen Datei: " + path +
                "-wal";
        return false;
    }
    // link() refuses an existing target, so a file made meanwhile is kept.
    if (::link(temp.c_str(), path.c_str()) != 0) {
        QFile::remove(QString::fromStdString(temp));
        error = "Die Projektdatei existiert bereits oder ist nicht anlegbar: " + path;
        return false;
    }
    // After the link the target name holds the file, so removing the temporary name leaves the
    // project in place.
    QFile::remove(QString::fromStdString(temp));
    // "<dir>/<base>.host" matches the host_dir "<base>.host" that FillProject wrote, read relative
    // by HostFolder.
    return FillHostFolder((dir + QLatin1Char('/') + QString::fromStdString(baseName) + QStringLiteral(".host")).toStdString(),
                          error);
}

bool FillHostFolder(const std::string& folder, std::string& error) {
    const QString hostDir = QString::fromStdString(folder);
    // mkpath also makes the host folder itself and succeeds when the folders exist already.
    if (!QDir().mkpath(hostDir + QStringLiteral("/Profile"))) {
        error = "Ordner nicht anlegbar: " + folder + "/Profile";
        return false;
    }
    const QString ini = hostDir + QStringLiteral("/Ets20.ini");
    // Written only when missing; the result is not checked, unlike the profile file below.
    if (!QFile::exists(ini)) win::WriteWholeFileAtomic(ini.toStdString(), "[Common]\r\nGroupAddressLevels=3\r\n");
    // The product profile file <ProfileDir><ProfileName>.ini with the lookup
    // tables of the files the program ships; one made meanwhile is kept.
    const QString profile = hostDir + QStringLiteral("/Profile/") + QString::fromStdString(kProfileName) + ".ini";
    if (!QFile::exists(profile) &&
        !win::WriteWholeFileAtomic(profile.toStdString(),
                                   std::string(reinterpret_cast<const char*>(kProductProfileData), kProductProfileSize))) {
        error = "Produktprofil nicht anlegbar: " + profile.toStdString();
        return false;
    }
    return true;
}

// Rows in device id order; a device whose line, area or product row is gone is left out by the
// inner joins. The address is formatted as "01.01.005".
bool ListDevices(etsdb::Database& db, std::vector<DeviceRow>& rows) {
    etsdb::Statement st(db,
                        "SELECT d.id, a.number, l.number, d.device_number, p.type_number, d.name FROM device d "
                        "JOIN line l ON l.id = d.line_id JOIN area a ON a.id = l.area_id "
                        "JOIN product p ON p.id = d.product_id ORDER BY d.id");
    rows.clear();
    while (st.Step()) {
        DeviceRow r;
        r.id = st.Int(0);
        r.address = FormatPhysAddr(static_cast<int>(st.Int(1)), static_cast<int>(st.Int(2)), static_cast<int>(st.Int(3)));
        r.typeNumber = static_cast<int>(st.Int(4));
        r.name = st.Text(5);
        rows.push_back(r);
    }
    return !st.Failed();
}

namespace {

// Where the project would take a link: the active device object of the
// number, its object type, the sub group's (-1: none yet) and how many links
// the object has.
struct LinkPlace {
    // subType -1 means the sub group has no object type yet and takes any; links is used as the
    // position count for appending.
    std::int64_t deviceObjectId = 0, typeCode = 0, subType = -1, links = 0;
};

// Finds where the project takes the link; NotPossible or NoAddress (with
// `message`) when it does not, Failed when the project could not be read.
LinkChange FindLinkPlace(etsdb::Database& db, std::int64_t deviceId, int objectNumber, std::int64_t subGroupId,
                         LinkPlace& place, std::string& message) {
    // Checks in order: address 0, an active object of the number, the sub group, an existing link,
    // the object type; the first that stops gives the result and message.
    const std::string what = "Objekt " + std::to_string(objectNumber) + " des Geräts " + std::to_string(deviceId);
    // A sub group of the address 0 (an earlier etshost filled projects from
    // 0/0/0 on) is refused whatever the object: the data could not hold it.
    if (etsdb::SubGroupAddress(db, subGroupId) == std::optional<std::uint16_t>(0)) {
        message = "die Untergruppe " + std::to_string(subGroupId) +
                  " hat die Gruppenadresse 0/0/0, mit der nichts verbunden werden kann";
        return LinkChange::NoAddress;
    }
    // Of several active device objects of that number the one with the lowest id takes the link.
    etsdb::Statement object(db,
                            "SELECT d.id, c.type_code FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
                            "WHERE d.device_id = ?1 AND c.object_number = ?2 AND d.active > 0 ORDER BY d.id LIMIT 1");
    object.Bind(1, deviceId).Bind(2, objectNumber);
    if (!object.Step()) {
        if (object.Failed()) return LinkChange::Failed;
        message = "kein aktives " + what;
        // A device the program never wrote has none active: its objects
        // come with the create request, as the engineering tool asks it
        // for a device it adds.
        etsdb::Statement any(db, "SELECT 1 FROM device_object WHERE device_id = ?1 AND active > 0 LIMIT 1");
        any.Bind(1, deviceId);
        if (!any.Step()) {
            if (any.Failed()) return LinkChange::Failed;
            message += "; das Gerät hat noch keine aktiven Objekte, das Programm legt sie mit „request create " +
                       std::to_string(deviceId) + "“ an";
        }
        return LinkChange::NotPossible;
    }
    place.deviceObjectId = object.Int(0);
    place.typeCode = object.Int(1);
    etsdb::Statement sub(db, "SELECT object_type FROM sub_group WHERE id = ?1");
    sub.Bind(1, subGroupId);
    if (!sub.Step()) {
        if (sub.Failed()) return LinkChange::Failed;
        message = "keine Untergruppe " + std::to_string(subGroupId);
        return LinkChange::NotPossible;
    }
    place.subType = sub.Int(0);
    // count(*) gives the number of links the object has, sum counts those already going to this
    // sub group.
    etsdb::Statement links(db,
                           "SELECT count(*), sum(sub_group_id = ?2) FROM sub_to_object WHERE device_object_id = ?1");
    links.Bind(1, place.deviceObjectId).Bind(2, subGroupId);
    if (!links.Step()) return LinkChange::Failed;
    place.links = links.Int(0);
    if (links.Int(1) > 0) {
        message = what + " ist schon mit der Untergruppe " + std::to_string(subGroupId) + " verbunden";
        return LinkChange::Unchanged;
    }
    // A typed sub group takes only objects of its type; -1 takes any.
    if (place.subType != -1 && place.subType != place.typeCode) {
        message = what + " hat einen anderen Objekttyp als die Untergruppe " + std::to_string(subGroupId);
        return LinkChange::NotPossible;
    }
    return LinkChange::Done;
}

// The project's link of an object of that number (an active one first) to
// the sub group.
struct UnlinkPlace {
    std::int64_t position = 0, deviceObjectId = 0, sending = 0;
};

// Finds the link to remove: the first active holder, else the lowest device object id.
LinkChange FindUnlinkPlace(etsdb::Database& db, std::int64_t deviceId, int objectNumber, std::int64_t subGroupId,
                           UnlinkPlace& place, std::string& message) {
    etsdb::Statement find(db,
                          "SELECT l.position, l.device_object_id, l.sending FROM sub_to_object l "
                          "JOIN device_object d ON d.id = l.device_object_id "
                          "JOIN comm_object c ON c.id = d.comm_object_id "
                          "WHERE d.device_id = ?1 AND c.object_number = ?2 AND l.sub_group_id = ?3 "
                          "ORDER BY d.active DESC, d.id LIMIT 1");
    find.Bind(1, deviceId).Bind(2, objectNumber).Bind(3, subGroupId);
    if (!find.Step()) {
        if (find.Failed()) return LinkChange::Failed;
        // Removed already (a request repeated) where the project would take
        // that link; an object it holds inactive or of another type than the
        // sub group's was never the project's to link.
        LinkPlace linkPlace;
        std::string why;
        const LinkChange takes = FindLinkPlace(db, deviceId, objectNumber, subGroupId, linkPlace, why);
        if (takes == LinkChange::Failed) return LinkChange::Failed;
        message = "Objekt " + std::to_string(objectNumber) + " des Geräts " + std::to_string(deviceId) +
                  " ist nicht mit der Untergruppe " + std::to_string(subGroupId) + " verbunden";
        // The reason text of FindLinkPlace is dropped: Done there means the project would take
        // this link, so its absence counts as Unchanged; any other outcome is NotPossible.
        return takes == LinkChange::Done ? LinkChange::Unchanged : LinkChange::NotPossible;
    }
    place.position = find.Int(0);
    place.deviceObjectId = find.Int(1);
    place.sending = find.Int(2);
    return LinkChange::Done;
}

// An object's link to a sub group put in at `position` (1 = first); the links
// from there on move down one place.
bool InsertLink(etsdb::Database& db, std::int64_t deviceObjectId, std::int64_t subGroupId, std::int64_t position,
                std::int64_t sending) {
    // Shift first, then insert, so the new link is not moved itself: links at 1, 2, 3 and position
    // 2 give 1, 3, 4 and the new one at 2.
    etsdb::Statement shift(db, "UPDATE sub_to_object SET position = position + 1 WHERE device_object_id = ?1 "
                               "AND position >= ?2");
    shift.Bind(1, deviceObjectId).Bind(2, position);
    etsdb::Statement ins(db,
                         "INSERT INTO sub_to_object(sub_group_id, device_object_id, position, sending) "
                         "VALUES (?1, ?2, ?3, ?4)");
    ins.Bind(1, subGroupId).Bind(2, deviceObjectId).Bind(3, position).Bind(4, sending);
    return shift.Run() && ins.Run();
}

// The device objects of that number of the device that hold a link to the
// sub group.
bool HoldersOfLink(etsdb::Database& db, std::int64_t deviceId, int objectNumber, std::int64_t subGroupId,
                   std::vector<std::int64_t>& holders) {
    // DISTINCT gives each holding device object once, also when it holds the link more than once.
    holders.clear();
    etsdb::Statement q(db,
                       "SELECT DISTINCT l.device_object_id FROM sub_to_object l "
                       "JOIN device_object d ON d.id = l.device_object_id "
                       "JOIN comm_object c ON c.id = d.comm_object_id "
                       "WHERE d.device_id = ?1 AND c.object_number = ?2 AND l.sub_group_id = ?3");
    q.Bind(1, deviceId).Bind(2, objectNumber).Bind(3, subGroupId);
    while (q.Step()) holders.push_back(q.Int(0));
    return !q.Failed();
}

// The device objects on which the device's stored plug-in data hold a link
// to the sub group: each communication-object record (type 806, its device
// object in Param10) with its own link and those of its chain of
// continuation records (type 1), a link being its sub group (Param14) with
// an address (Param15). Nothing for a device without data or for data that
// cannot be read.
bool StoredHoldersOfLink(etsdb::Database& db, std::int64_t deviceId, std::int64_t subGroupId,
                         std::set<std::int64_t>& holders) {
    // Reads the device blob, finds its "DB" section and parses each record line; both a missing
    // device and an incomplete section answer true with an empty set, only a failed query answers
    // false.
    holders.clear();
    etsdb::Statement b(db, "SELECT blob FROM device WHERE id = ?1");
    b.Bind(1, deviceId);
    if (!b.Step()) return !b.Failed();
    const auto raw = b.Blob(0);
    const std::string bytes(raw.begin(), raw.end());
    const datastream::SectionSpan span =
        datastream::ScanSection(bytes, datastream::OpenTag("DB"), datastream::CloseTag("DB"));
    if (!span.complete) return true;
    std::map<int, TDatenStruktur> records;
    for (const std::string_view line : datastream::RecordLines(bytes, span)) {
        TDatenStruktur r;
        try {
            // A line that does not parse as a record is skipped, not an error.
            r.Fill(line);
        } catch (const E_DatenStruktur&) {
            continue;
        }
        // emplace keeps the first record of a handle when a handle appears twice.
        records.emplace(r.Handle, r);
    }
    const auto holds = [&](const TDatenStruktur& r) { return r.Param15 > 0 && r.Param14 == subGroupId; };
    for (const auto& [handle, r] : records) {
        if (r.Typ != 806) continue;
        bool held = holds(r);
        std::set<int> seen{handle};
        // Follows the chain until a link is found, the next handle is 0 or below, or a handle
        // comes again; seen stops a cycle.
        for (int next = r.Next; !held && next > 0 && seen.insert(next).second;) {
            const auto it = records.find(next);
            // A missing continuation or one of another type ends the chain without a link.
            if (it == records.end() || it->second.Typ != 1) break;
            held = holds(it->second);
            next = it->second.Next;
        }
        if (held) holders.insert(r.Param10);
    }
    return true;
}

// The send flag of an object's link to a sub group.
bool SetSending(etsdb::Database& db, std::int64_t deviceObjectId, std::int64_t subGroupId, std::int64_t sending) {
    // Sets the flag on every link of that object to that sub group.
    etsdb::Statement set(db, "UPDATE sub_to_object SET sending = ?3 WHERE device_object_id = ?1 AND sub_group_id = ?2");
    set.Bind(1, deviceObjectId).Bind(2, subGroupId).Bind(3, sending);
    return set.Run();
}

}  // namespace

// A dry run without a transaction or writes: the same checks as the real change give the result
// and message.
LinkChange TakesLinkChange(etsdb::Database& db, bool link, std::int64_t deviceId, int objectNumber,
                           std::int64_t subGroupId, std::string& message) {
    LinkPlace linkPlace;
    UnlinkPlace unlinkPlace;
    const LinkChange change = link ? FindLinkPlace(db, deviceId, objectNumber, subGroupId, linkPlace, message)
                                   : FindUnlinkPlace(db, deviceId, objectNumber, subGroupId, unlinkPlace, message);
    if (change == LinkChange::Failed) message = "Projekt nicht lesbar: " + db.LastError();
    return change;
}

LinkChange LinkDeviceObject(etsdb::Database& db, std::int64_t deviceId, int objectNumber, std::int64_t subGroupId,
                            std::string& message, LinkUndo* undo) {
    auto failed = [&] {
        message = "Verbindung nicht gespeichert: " + db.LastError();
        return LinkChange::Failed;
    };
    etsdb::Transaction tx(db);
    if (!tx.Ok()) return failed();
    LinkPlace place;
    if (const LinkChange found = FindLinkPlace(db, deviceId, objectNumber, subGroupId, place, message);
        found != LinkChange::Done)
        return found == LinkChange::Failed ? failed() : found;
    // Appended: position behind the others; an object's only link sends.
    if (!InsertLink(db, place.deviceObjectId, subGroupId, place.links + 1, place.links == 0 ? 1 : 0)) return failed();
    // A sub group without type takes the object's type; the undo record keeps that, so the type
    // can be reset.
    if (place.subType == -1) {
        etsdb::Statement type(db, "UPDATE sub_group SET object_type = ?1 WHERE id = ?2");
        type.Bind(1, place.typeCode).Bind(2, subGroupId);
        if (!type.Run()) return failed();
    }
    std::vector<std::int64_t> heldBefore;
    // Read after the insert and before Commit: the objects of this number holding the link when
    // the request ends, which the undo spares.
    if (!HoldersOfLink(db, deviceId, objectNumber, subGroupId, heldBefore) || !tx.Commit()) return failed();
    if (undo)
        *undo = LinkUndo{true, place.deviceObjectId, subGroupId, 0, 0, place.subType == -1, 0, deviceId, objectNumber,
                         heldBefore};
    return LinkChange::Done;
}

LinkChange UnlinkDeviceObject(etsdb::Database& db, std::int64_t deviceId, int objectNumber, std::int64_t subGroupId,
                              std::string& message, LinkUndo* undo) {
    auto failed = [&] {
        message = "Verbindung nicht gelöscht: " + db.LastError();
        return LinkChange::Failed;
    };
    etsdb::Transaction tx(db);
    if (!tx.Ok()) return failed();
    UnlinkPlace place;
    if (const LinkChange found = FindUnlinkPlace(db, deviceId, objectNumber, subGroupId, place, message);
        found != LinkChange::Done)
        return found == LinkChange::Failed ? failed() : found;
    // An object's first link is its sending one: when the sending link
    // goes, the first of those left takes its flag, as the device's data
    // send on it.
    std::int64_t sendingTakenBy = 0;
    if (!etsdb::RemoveObjectLink(db, place.deviceObjectId, subGroupId, &sendingTakenBy)) return failed();
    if (!tx.Commit()) return failed();
    if (undo)
        *undo = LinkUndo{false, place.deviceObjectId, subGroupId, place.position, place.sending, false, sendingTakenBy,
                         deviceId, objectNumber, {}};
    return LinkChange::Done;
}

// Reverts a link change recorded by LinkDeviceObject or UnlinkDeviceObject in one transaction,
// guided by what the project and the device's stored data hold now. A link is taken back only
// where stored data do not hold it; an unlink is restored only on an object that is still active.
bool UndoLinkChange(etsdb::Database& db, const LinkUndo& undo, std::string& message) {
    auto failed = [&] {
        message = "Verbindung nicht zurückgesetzt: " + db.LastError();
        return false;
    };
    etsdb::Transaction tx(db);
    if (!tx.Ok()) return failed();
    etsdb::Statement find(db, "SELECT 1 FROM sub_to_object WHERE device_object_id = ?1 AND sub_group_id = ?2");
    find.Bind(1, undo.deviceObjectId).Bind(2, undo.subGroupId);
    const bool linked = find.Step();
    if (find.Failed()) return failed();
    // Reset so the statement holds no open read while the writes below run.
    find.Reset();
    message = undo.link ? "die Verbindung der Anfrage ist im Projekt zurückgenommen"
                        : "die Verbindung der Anfrage ist im Projekt wiederhergestellt";
    if (undo.link) {
        // A link the device's stored data hold stays, also on the request's
        // own object: the load put it back from those data (a project out of
        // line with them, or a key given its stored function again), and
        // project and data agree on it.
        std::set<std::int64_t> stored;
        if (!StoredHoldersOfLink(db, undo.deviceId, undo.subGroupId, stored)) return failed();
        // Removed only while still linked and not held by the stored data of that object.
        if (linked && !stored.count(undo.deviceObjectId) &&
            !etsdb::RemoveObjectLink(db, undo.deviceObjectId, undo.subGroupId))
            return failed();
        // The plug-in's load moved the link to the object of its number it
        // left active: it goes there too, not from an object that held it
        // before the request, nor from one whose stored data hold it.
        std::vector<std::int64_t> holders;
        if (!HoldersOfLink(db, undo.deviceId, undo.objectNumber, undo.subGroupId, holders)) return failed();
        // Other holders of the number lose the link unless they are the request's object, stored
        // data hold it there, or they held it when the request ended.
        for (const std::int64_t holder : holders) {
            if (holder == undo.deviceObjectId || stored.count(holder) ||
                std::find(undo.heldBefore.begin(), undo.heldBefore.end(), holder) != undo.heldBefore.end())
                continue;
            if (!etsdb::RemoveObjectLink(db, holder, undo.subGroupId)) return failed();
        }
    } else if (!linked) {
        // An object the plug-in's load switched off takes no link: made
        // again there, it would be a link the device's data lack.
        etsdb::Statement active(db, "SELECT active FROM device_object WHERE id = ?1");
        active.Bind(1, undo.deviceObjectId);
        // A missing device object counts as not active.
        const bool on = active.Step() && active.Int(0) > 0;
        if (active.Failed()) return failed();
        active.Reset();
        if (!on)
            message = "die Verbindung der Anfrage ist nicht wiederhergestellt: ihr Objekt ist im Projekt nicht mehr "
                      "aktiv";
        else if (!InsertLink(db, undo.deviceObjectId, undo.subGroupId, undo.position, undo.sending) ||
                 (undo.sendingTakenBy != 0 && !SetSending(db, undo.deviceObjectId, undo.sendingTakenBy, 0)))
            return failed();
    }
    // The object type the link gave the sub group goes with it, also when
    // the plug-in has removed the link already (it was on an object the
    // plug-in's load switched off, and no object of its type took it).
    if (undo.link && undo.typeTaken) {
        etsdb::Statement type(db, "UPDATE sub_group SET object_type = -1 WHERE id = ?1 AND NOT EXISTS "
                                  "(SELECT 1 FROM sub_to_object WHERE sub_group_id = ?1)");
        type.Bind(1, undo.subGroupId);
        if (!type.Run()) return failed();
    }
    // A failed Commit sets the message through failed() and answers false.
    return tx.Commit() || failed();
}

// Exactly one row, id 1 of host_info, must change; a project without it answers false before
// Commit.
bool SetVersionWords(etsdb::Database& db, std::uint32_t ms, std::uint32_t ls) {
    etsdb::Transaction tx(db);
    if (!tx.Ok()) return false;
    etsdb::Statement st(db, "UPDATE host_info SET version_ms = ?1, version_ls = ?2 WHERE id = 1");
    st.Bind(1, static_cast<std::int64_t>(ms)).Bind(2, static_cast<std::int64_t>(ls));
    if (!st.Run() || db.Changes() != 1) return false;
    return tx.Commit();
}

// "1.2" gives 0x00010002 = 65538, each half 0 to 0xFFFF; text without a dot is read with base 0,
// so "0x10002" is hexadecimal too.
bool ParseVersionWord(const std::string& text, std::uint32_t& word) {
    const QString t = QString::fromStdString(text).trimmed();
    bool ok1 = false, ok2 = false;
    if (t.contains(QLatin1Char('.'))) {
        const QStringList parts = t.split(QLatin1Char('.'));
        if (parts.size() != 2) return false;
        const uint hi = parts[0].toUInt(&ok1), lo = parts[1].toUInt(&ok2);
        if (!ok1 || !ok2 || hi > 0xFFFF || lo > 0xFFFF) return false;
        word = (hi << 16) | lo;
        return true;
    }
    const qulonglong v = t.toULongLong(&ok1, 0);
    if (!ok1 || v > 0xFFFFFFFFull) return false;
    word = static_cast<std::uint32_t>(v);
    return true;
}

// "1.1.10" gives (1<<12)|(1<<8)|10 = 4362; text without a dot is read with base 0 up to 0xFFFF.
// The output is set only on success.
bool ParsePhysAddr(const std::string& text, std::uint16_t& addr) {
    const QString t = QString::fromStdString(text).trimmed();
    bool ok = false;
    if (!t.contains(QLatin1Char('.'))) {
        const uint v = t.toUInt(&ok, 0);
        if (!ok || v > 0xFFFF) return false;
        addr = static_cast<std::uint16_t>(v);
        return true;
    }
    const QStringList p = t.split(QLatin1Char('.'));
    if (p.size() != 3) return false;
    bool a = false, b = false, c = false;
    const uint area = p[0].toUInt(&a), line = p[1].toUInt(&b), dev = p[2].toUInt(&c);
    if (!a || !b || !c || area > 15 || line > 15 || dev > 255) return false;
    addr = static_cast<std::uint16_t>((area << 12) | (line << 8) | dev);
    return true;
}

// Zero-padded fields: 1, 1, 5 gives "01.01.005".
std::string FormatPhysAddr(int area, int line, int device) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%03d", area, line, device);
    return buf;
}

}  // namespace host
