/*
 * Reads one device of a project file in two ways and reports the first place where they disagree.
 * ReadDevice opens the file read only and fills a DeviceView from the project's tables: objects,
 * links, sub-group addresses and display-order parameter values. It then parses the device's
 * stored blob with ReadData into DataObjects keyed by device object id. Difference runs
 * UnreadableData, ObjectDifference, AddressDifference and, when asked, LinkDifference in that
 * order; each returns German text for the first mismatch, or an empty string. ProjectDump and
 * DeviceState render the whole file, or one device, as ordered text, so two snapshots can be
 * compared as strings.
 */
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

// Gives "[]" for an empty vector; otherwise the values are separated by single spaces, e.g. {4, 9}
// gives "[4 9]".
std::string Join(const std::vector<std::int64_t>& v)
{
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i)
        out += (i ? " " : "") + std::to_string(v[i]);
    return out + "]";
}

// The sub groups in the order the links were read, which ReadDevice sorts by position and then by
// link id.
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
// link chain; what cannot be read (a record, a chain) goes to `error`.
void ReadData(const std::string& bytes, std::map<std::int64_t, DataObject>& out, std::string& error)
{
    // Only the first failure is kept, so dataError names the earliest problem; reading still goes
    // on after it, and the parts that did read stay in `out`.
    auto fail = [&](const std::string& why) {
        if (error.empty())
            error = why;
    };
    // An opened but unclosed section is told apart from a missing one; in either case nothing is
    // parsed.
    const datastream::SectionSpan span =
        datastream::ScanSection(bytes, datastream::OpenTag("DB"), datastream::CloseTag("DB"));
    if (!span.complete) {
        fail(span.opened ? "der Abschnitt DB der Daten ist nicht abgeschlossen" : "die Daten haben keinen Abschnitt DB");
        return;
    }
    // The records are keyed by handle, so the loop below meets them in ascending handle order. For
    // a duplicate handle, emplace keeps the first record and drops the later one.
    std::map<int, TDatenStruktur> records;
    for (const std::string_view line : datastream::RecordLines(bytes, span)) {
        TDatenStruktur r;
        try {
            r.Fill(line);
        } catch (const E_DatenStruktur& e) {
            fail("Datensatz nicht lesbar (" + e.Message + "): " + std::string(line.substr(0, 80)));
            continue;
        }
        if (!records.emplace(r.Handle, r).second)
            fail("zwei Datensätze mit der Nummer " + std::to_string(r.Handle));
    }
    // Only communication-object records start an object; continuation records are reached only
    // through an object's Next chain.
    for (const auto& [handle, r] : records) {
        if (r.Typ != kCommObject)
            continue;
        // `out` is keyed by the device object id in Param10. Because handles come in ascending
        // order, the record with the lower handle wins and the later one is only reported.
        if (out.count(r.Param10)) {
            fail("zwei Objekte der Daten nennen Geräteobjekt " + std::to_string(r.Param10));
            continue;
        }
        DataObject& o = out[r.Param10];
        o.number = r.Param4;
        o.displayOrder = r.Param16;
        o.enablingValue = r.Param17;
        // The record's own slot holds a link only when its address (Param15) is positive; the link
        // pairs sub group Param14 with that address.
        o.ownLink = r.Param15 > 0;
        if (r.Param15 > 0)
            o.links.push_back({r.Param14, r.Param15});
        // `seen` starts with the object's own handle, so a chain that leads back to the object
        // itself is caught as a loop.
        std::set<int> seen{handle};
        for (int next = r.Next; next > 0;) {
            const std::string chain = "die Verbindungskette von Objekt " + std::to_string(r.Param4) + " (Datensatz " +
                                      std::to_string(handle) + ") ";
            if (!seen.insert(next).second) {
                fail(chain + "läuft im Kreis (Datensatz " + std::to_string(next) + ")");
                break;
            }
            const auto it = records.find(next);
            if (it == records.end()) {
                fail(chain + "nennt Datensatz " + std::to_string(next) + ", den es nicht gibt");
                break;
            }
            // A step is only followed when it is a continuation record whose Parent is this
            // object's handle; any other record ends the chain with an error.
            if (it->second.Typ != kContinuation || it->second.Parent != handle) {
                fail(chain + "nennt Datensatz " + std::to_string(next) + ", der kein Folgedatensatz des Objekts ist");
                break;
            }
            // A continuation with address 0 adds no link, but the chain still goes on through its
            // Next.
            if (it->second.Param15 > 0)
                o.links.push_back({it->second.Param14, it->second.Param15});
            next = it->second.Next;
        }
    }
}

}  // namespace

bool OpenReadOnly(etsdb::Database& db, const std::string& projectFile)
{
    return db.Open(projectFile, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly);
}

// Pairs use the object number, not the device object id, so two objects sharing a number merge
// their links. Duplicates and link order are lost in the set.
std::set<std::pair<int, std::int64_t>> DeviceView::ProjectLinkSet() const
{
    std::set<std::pair<int, std::int64_t>> out;
    for (const auto& [id, o] : project)
        for (const ProjectLink& l : o.links)
            out.insert({o.number, l.subGroup});
    return out;
}

std::vector<std::int64_t> DataObject::SubGroups() const
{
    std::vector<std::int64_t> out;
    for (const DataLink& l : links)
        out.push_back(l.subGroup);
    return out;
}

std::set<std::pair<int, std::int64_t>> DeviceView::DataLinkSet() const
{
    std::set<std::pair<int, std::int64_t>> out;
    for (const auto& [id, o] : data)
        for (const DataLink& l : o.links)
            out.insert({o.number, l.subGroup});
    return out;
}

// Rebuilds the whole set on each call; the same holds for DataHold.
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
    // `out` is reset first, so after a failure it holds only what was read up to that point.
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
        // A NULL or empty blob leaves hasData false; ReadData is then skipped and `data` stays
        // empty.
        out.hasData = !b.IsNull(0) && !bytes.empty();
    }
    // The LEFT JOIN yields one row with a NULL sub group for an object without links. Ordering by
    // d.id and then l.position keeps each object's links in place order.
    etsdb::Statement q(db, "SELECT d.id, c.object_number, d.active, l.sub_group_id, l.position, l.sending "
                           "FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
                           "LEFT JOIN sub_to_object l ON l.device_object_id = d.id WHERE d.device_id = ?1 "
                           "ORDER BY d.id, l.position, l.id");
    q.Bind(1, device);
    while (q.Step()) {
        // operator[] creates the object on its first row; later rows for the same id only append
        // links.
        ProjectObject& o = out.project[q.Int(0)];
        o.number = static_cast<int>(q.Int(1));
        o.active = q.Int(2) > 0;
        if (!q.IsNull(3))
            o.links.push_back({q.Int(3), q.Int(4), q.Int(5) != 0});
    }
    etsdb::Statement a(db, "SELECT sg.id, mg.number, mid.number, sg.number FROM sub_group sg JOIN middle_group mid "
                           "ON mid.id = sg.middle_group_id JOIN main_group mg ON mg.id = mid.main_group_id");
    // Packs main, middle and sub group as main<<11 | middle<<8 | sub, e.g. 1/0/3 gives 2048 + 0 +
    // 3 = 2051. AddressText reverses this packing.
    while (a.Step())
        out.addresses[a.Int(0)] = static_cast<int>((a.Int(1) << 11) | (a.Int(2) << 8) | a.Int(3));
    etsdb::Statement p(db, "SELECT p.display_order, d.value FROM device_param d JOIN parameter p ON "
                           "p.id = d.parameter_id WHERE d.device_id = ?1 AND p.display_order IS NOT NULL");
    p.Bind(1, device);
    // Keyed by display order, so when two parameters share one display order, the row read last
    // wins.
    while (p.Step())
        out.displayOrderValues[static_cast<int>(p.Int(0))] = p.Int(1);
    // Failures of the three statements are checked only after all of them have run.
    if (q.Failed() || a.Failed() || p.Failed()) {
        error = "Projekt nicht lesbar: " + db.LastError();
        return false;
    }
    if (out.hasData)
        ReadData(out.blob, out.data, out.dataError);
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
    // length(blob) > 0 leaves out both NULL and empty blobs, matching the hasData test in
    // ReadDevice.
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
    // The project side is checked first, then the data side; the first mismatch found is returned.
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
        if (it->second.number != o.number)
            return Name(it->second.number, id) + " hat in den Daten die Nummer " + std::to_string(o.number);
        // A display order of 0 or less means the data object needs no enabling parameter, so it
        // gets no value check.
        if (o.displayOrder <= 0)
            continue;
        const auto value = v.displayOrderValues.find(o.displayOrder);
        if (value == v.displayOrderValues.end())
            return Name(o.number, id) + ": das Projekt hat keinen Wert des Parameters der Anzeigereihenfolge " +
                   std::to_string(o.displayOrder);
        // For example, display order 12 with project value 0 while the data need 1 is reported as
        // a mismatch.
        if (value->second != o.enablingValue)
            return Name(o.number, id) + ": der Parameter der Anzeigereihenfolge " + std::to_string(o.displayOrder) +
                   " hat im Projekt den Wert " + std::to_string(value->second) + ", die Daten brauchen " +
                   std::to_string(o.enablingValue);
    }
    return {};
}

std::string UnreadableData(const DeviceView& v)
{
    return v.dataError.empty() ? std::string() : "Daten nicht lesbar: " + v.dataError;
}

std::string AddressDifference(const DeviceView& v)
{
    // A link is only reported as 0/0/0 when its sub group is in `addresses`; a missing sub group
    // is not named here.
    for (const auto& [id, o] : v.project)
        for (const ProjectLink& l : o.links)
            if (const auto a = v.addresses.find(l.subGroup); a != v.addresses.end() && a->second == 0)
                return Name(o.number, id) + " ist im Projekt mit der Gruppenadresse 0/0/0 verbunden (Untergruppe " +
                       std::to_string(l.subGroup) + ")";
    for (const auto& [id, o] : v.data) {
        // The data hold continuation links while the object's own slot is empty.
        if (!o.ownLink && !o.links.empty())
            return Name(o.number, id) + ": in den Daten hält der Datensatz des Objekts keine (sendende) Verbindung, "
                                        "seine Kette hält " +
                   Join(o.SubGroups());
        for (const DataLink& l : o.links) {
            const auto a = v.addresses.find(l.subGroup);
            if (a == v.addresses.end())
                return Name(o.number, id) + ": die Daten verbinden die Untergruppe " + std::to_string(l.subGroup) +
                       ", die das Projekt nicht hat";
            if (a->second != l.address)
                return Name(o.number, id) + ": die Daten speichern zur Untergruppe " + std::to_string(l.subGroup) +
                       " die Gruppenadresse " + AddressText(l.address) + ", das Projekt hat " +
                       AddressText(a->second);
        }
    }
    return {};
}

std::string LinkDifference(const DeviceView& v)
{
    // Inactive objects and objects absent from the data are skipped here, since ObjectDifference
    // covers them.
    for (const auto& [id, o] : v.project) {
        if (!o.active)
            continue;
        const auto d = v.data.find(id);
        if (d == v.data.end())
            continue;  // ObjectDifference names it
        const std::vector<std::int64_t> project = SubGroups(o);
        // The vectors are compared whole, so the order of links and any duplicates count.
        if (project != d->second.SubGroups())
            return Name(o.number, id) + ": Verbindungen im Projekt " + Join(project) + ", in den Daten " +
                   Join(d->second.SubGroups());
        // Exactly the first link must send. For links [5 7] with sending false, true, the check
        // fails at i = 0 and names the first link, 5.
        for (std::size_t i = 0; i < o.links.size(); ++i)
            if (o.links[i].sending != (i == 0))
                return Name(o.number, id) + ": im Projekt sendet " +
                       (o.links[i].sending ? "die Verbindung " + std::to_string(o.links[i].subGroup) + " an Stelle " +
                                                 std::to_string(i + 1)
                                           : "nicht die erste Verbindung " + std::to_string(o.links[i].subGroup)) +
                       ", in den Daten sendet die erste " + Join(d->second.SubGroups());
    }
    return {};
}

std::string Difference(const DeviceView& v, bool links)
{
    // An unreadable blob is reported before any comparison of the partly read data; LinkDifference
    // runs only when the other three checks find nothing.
    for (auto* check : {&UnreadableData, &ObjectDifference, &AddressDifference})
        if (std::string d = check(v); !d.empty())
            return d;
    return links ? LinkDifference(v) : std::string();
}

std::string AddressText(int address)
{
    // Masks 5, 3 and 8 bits, so 2051 gives "1/0/3".
    return std::to_string((address >> 11) & 31) + "/" + std::to_string((address >> 8) & 7) + "/" +
           std::to_string(address & 255);
}

std::string ProjectDump(const std::string& projectFile)
{
    etsdb::Database db;
    if (!OpenReadOnly(db, projectFile))
        return "(nicht lesbar)";
    std::vector<std::string> tables;
    {
        // Table names come back sorted, so the dump has the same order on every run.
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
        // Each row becomes one line: the table name followed by ",value" for each column in SQL
        // quote() form, e.g. "device,1,'Taster'". Rows are listed in rowid order.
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
    // Produces P (parameter), O (object) and L (link) lines, sorted as text by ORDER BY 1. In an O
    // line, `active` and the five flags are joined without separators.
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
    // Gives "{3>12 4>15}" for two links, and "{}" for none.
    for (const auto& [number, sub] : links)
        out += (out.empty() ? "" : " ") + std::to_string(number) + ">" + std::to_string(sub);
    return "{" + out + "}";
}

}  // namespace roads
