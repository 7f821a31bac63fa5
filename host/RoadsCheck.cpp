#include "host/RoadsCheck.h"

#include "devicedata/DatenStruktur.h"
#include "devicedata/TaggedStream.h"
#include "platform/ets2cdi/EtsDatabase.h"

#include <sstream>

namespace roads {

namespace {

// Record types of the stored data: a communication object, and the
// continuation record that holds one further link of it.
constexpr Datentyp kCommObject = 806;
constexpr Datentyp kContinuation = 1;

std::string Join(const std::vector<std::int64_t>& v)
{
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i)
        out += (i ? " " : "") + std::to_string(v[i]);
    return out + "]";
}

std::vector<std::int64_t> SubGroups(const ProjectObject& o)
{
    std::vector<std::int64_t> out;
    for (const ProjectLink& l : o.links)
        out.push_back(l.subGroup);
    return out;
}

std::string Name(int number, std::int64_t deviceObject)
{
    return "Objekt " + std::to_string(number) + " (Geräteobjekt " + std::to_string(deviceObject) + ")";
}

// The communication objects of the data's record section, each with its
// link chain.
void ReadData(const std::string& bytes, std::map<std::int64_t, DataObject>& out)
{
    const datastream::SectionSpan span =
        datastream::ScanSection(bytes, datastream::OpenTag("DB"), datastream::CloseTag("DB"));
    if (!span.complete)
        return;
    std::map<int, TDatenStruktur> records;
    std::string_view content(bytes.data() + span.start, span.ContentSize());
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#' || line.rfind("Handle,", 0) == 0)
            continue;
        TDatenStruktur r;
        try {
            r.Fill(line);
        } catch (const E_DatenStruktur&) {
            continue;
        }
        records.emplace(r.Handle, r);
    }
    for (const auto& [handle, r] : records) {
        if (r.Typ != kCommObject)
            continue;
        DataObject& o = out[r.Param10];
        o.number = r.Param4;
        if (r.Param15 > 0)
            o.links.push_back(r.Param14);
        std::set<int> seen{handle};
        for (int next = r.Next; next > 0 && seen.insert(next).second;) {
            const auto it = records.find(next);
            if (it == records.end() || it->second.Typ != kContinuation)
                break;
            if (it->second.Param15 > 0)
                o.links.push_back(it->second.Param14);
            next = it->second.Next;
        }
    }
}

}  // namespace

bool OpenReadOnly(etsdb::Database& db, const std::string& projectFile)
{
    return db.Open(projectFile, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly);
}

std::set<std::pair<int, std::int64_t>> DeviceView::ProjectLinkSet() const
{
    std::set<std::pair<int, std::int64_t>> out;
    for (const auto& [id, o] : project)
        for (const ProjectLink& l : o.links)
            out.insert({o.number, l.subGroup});
    return out;
}

std::set<std::pair<int, std::int64_t>> DeviceView::DataLinkSet() const
{
    std::set<std::pair<int, std::int64_t>> out;
    for (const auto& [id, o] : data)
        for (std::int64_t s : o.links)
            out.insert({o.number, s});
    return out;
}

bool DeviceView::ProjectHolds(int number, std::int64_t subGroup) const
{
    return ProjectLinkSet().count({number, subGroup}) > 0;
}

bool DeviceView::DataHold(int number, std::int64_t subGroup) const
{
    return DataLinkSet().count({number, subGroup}) > 0;
}

bool ReadDevice(const std::string& projectFile, int device, DeviceView& out, std::string& error)
{
    out = DeviceView{};
    etsdb::Database db;
    if (!OpenReadOnly(db, projectFile)) {
        error = "Projektdatei nicht lesbar: " + projectFile;
        return false;
    }
    {
        etsdb::Statement b(db, "SELECT blob FROM device WHERE id = ?1");
        b.Bind(1, device);
        if (!b.Step()) {
            error = "Gerät " + std::to_string(device) + " fehlt in " + projectFile;
            return false;
        }
        const auto bytes = b.Blob(0);
        out.blob.assign(bytes.begin(), bytes.end());
        out.hasData = !b.IsNull(0) && !bytes.empty();
    }
    etsdb::Statement q(db, "SELECT d.id, c.object_number, d.active, l.sub_group_id, l.position, l.sending "
                           "FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
                           "LEFT JOIN sub_to_object l ON l.device_object_id = d.id WHERE d.device_id = ?1 "
                           "ORDER BY d.id, l.position, l.id");
    q.Bind(1, device);
    while (q.Step()) {
        ProjectObject& o = out.project[q.Int(0)];
        o.number = static_cast<int>(q.Int(1));
        o.active = q.Int(2) > 0;
        if (!q.IsNull(3))
            o.links.push_back({q.Int(3), q.Int(4), q.Int(5) != 0});
    }
    if (q.Failed()) {
        error = "Projekt nicht lesbar: " + db.LastError();
        return false;
    }
    if (out.hasData)
        ReadData(out.blob, out.data);
    return true;
}

bool DevicesWithData(const std::string& projectFile, std::vector<int>& out, std::string& error)
{
    out.clear();
    etsdb::Database db;
    if (!OpenReadOnly(db, projectFile)) {
        error = "Projektdatei nicht lesbar: " + projectFile + " (" + db.LastError() + ")";
        return false;
    }
    etsdb::Statement q(db, "SELECT id FROM device WHERE length(blob) > 0 ORDER BY id");
    while (q.Step())
        out.push_back(static_cast<int>(q.Int(0)));
    if (q.Failed()) {
        error = "Keine lesbare Projektdatei: " + projectFile + " (" + db.LastError() + ")";
        return false;
    }
    return true;
}

std::string ObjectDifference(const DeviceView& v)
{
    for (const auto& [id, o] : v.project) {
        if (o.active && !v.data.count(id))
            return Name(o.number, id) + " ist im Projekt aktiv, die Daten haben es nicht";
        if (!o.active && !o.links.empty())
            return Name(o.number, id) + " ist im Projekt nicht aktiv und hat Verbindungen " + Join(SubGroups(o));
    }
    for (const auto& [id, o] : v.data) {
        const auto it = v.project.find(id);
        if (it == v.project.end() || !it->second.active)
            return Name(o.number, id) + " steht in den Daten, ist im Projekt " +
                   (it == v.project.end() ? "nicht vorhanden" : "nicht aktiv");
    }
    return {};
}

std::string LinkDifference(const DeviceView& v)
{
    for (const auto& [id, o] : v.project) {
        if (!o.active)
            continue;
        const auto d = v.data.find(id);
        if (d == v.data.end())
            continue;  // ObjectDifference names it
        const std::vector<std::int64_t> project = SubGroups(o);
        if (project != d->second.links)
            return Name(o.number, id) + ": Verbindungen im Projekt " + Join(project) + ", in den Daten " +
                   Join(d->second.links);
        for (std::size_t i = 0; i < o.links.size(); ++i)
            if (o.links[i].sending != (i == 0))
                return Name(o.number, id) + ": im Projekt sendet " +
                       (o.links[i].sending ? "die Verbindung " + std::to_string(o.links[i].subGroup) + " an Stelle " +
                                                 std::to_string(i + 1)
                                           : "nicht die erste Verbindung " + std::to_string(o.links[i].subGroup)) +
                       ", in den Daten sendet die erste " + Join(d->second.links);
    }
    return {};
}

std::string ProjectDump(const std::string& projectFile)
{
    etsdb::Database db;
    if (!OpenReadOnly(db, projectFile))
        return "(nicht lesbar)";
    std::vector<std::string> tables;
    {
        etsdb::Statement t(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (t.Step())
            tables.push_back(t.Text(0));
    }
    std::ostringstream out;
    for (const std::string& table : tables) {
        std::vector<std::string> columns;
        {
            const std::string info = "PRAGMA table_info(\"" + table + "\")";
            etsdb::Statement c(db, info.c_str());
            while (c.Step())
                columns.push_back(c.Text(1));
        }
        std::string sql = "SELECT ''";
        for (const std::string& c : columns)
            sql += " || ',' || quote(\"" + c + "\")";
        sql += " FROM \"" + table + "\" ORDER BY rowid";
        etsdb::Statement q(db, sql.c_str());
        while (q.Step())
            out << table << q.Text(0) << '\n';
    }
    return out.str();
}

std::string DeviceState(const std::string& projectFile, int device)
{
    etsdb::Database db;
    if (!OpenReadOnly(db, projectFile))
        return "(nicht lesbar)";
    etsdb::Statement q(db,
                       "SELECT 'P ' || parameter_id || '=' || value FROM device_param WHERE device_id = ?1 "
                       "UNION ALL SELECT 'O ' || id || ' ' || active || flag_comm || flag_read || flag_write || "
                       "flag_trans || flag_update FROM device_object WHERE device_id = ?1 "
                       "UNION ALL SELECT 'L ' || l.device_object_id || ' ' || l.sub_group_id || ' ' || l.position || "
                       "' ' || l.sending FROM sub_to_object l JOIN device_object d ON d.id = l.device_object_id "
                       "WHERE d.device_id = ?1 ORDER BY 1");
    q.Bind(1, device);
    std::ostringstream out;
    while (q.Step())
        out << q.Text(0) << '\n';
    return out.str();
}

std::string LinkText(const std::set<std::pair<int, std::int64_t>>& links)
{
    std::string out;
    for (const auto& [number, sub] : links)
        out += (out.empty() ? "" : " ") + std::to_string(number) + ">" + std::to_string(sub);
    return "{" + out + "}";
}

}  // namespace roads
