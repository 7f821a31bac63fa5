/*
 * Reads the product data text and fills three lists from it: device types ("T" lines), parameters
 * ("P") and communication objects ("O"), one per line with fields split at '|'. Load reads the
 * whole file and hands its bytes to Parse, which checks each line as it goes and stops at the
 * first bad one with a German message naming the line. Objects are checked against the parameters
 * read before them, so the order of lines matters. FindType and FindDisplayOrder then search the
 * filled lists.
 */
#include "host/ProductData.h"

#include "platform/win/FileIo.h"

#include <QString>
#include <QStringList>
#include <set>
#include <utility>

namespace host {

namespace {

// Trims the field first; with allowDash a lone "-" gives -1, and an empty or non-numeric field
// fails.
bool ToInt(const QString& field, int& out, bool allowDash = false) {
    const QString t = field.trimmed();
    if (allowDash && t == QLatin1String("-")) {
        out = -1;
        return true;
    }
    bool ok = false;
    out = t.toInt(&ok);
    return ok;
}

}  // namespace

bool ProductData::Load(const std::string& path, std::string& error) {
    std::string bytes;
    if (int why = 0; !win::ReadWholeFile(path, bytes, &why)) {
        error = "Produktdaten nicht lesbar: " + path;
        // A pipe or device would never end or never come: the name is
        // refused, and why.
        if (why == win::kNotRegularFile)
            error += " (keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein Socket)";
        return false;
    }
    return Parse(bytes, error);
}

// The lists are cleared first; on failure they keep what was read before the bad line.
bool ProductData::Parse(const std::string& text, std::string& error) {
    types.clear();
    parameters.clear();
    objects.clear();
    std::set<int> typeNumbers, displayOrders, indexes;
    std::set<std::string> names;
    std::set<std::pair<int, int>> objectKeys;  // (display order * 65536 + value, object number)
    // Split at LF only; the trim below drops the CR of CR LF files, and lineNo counts blank and
    // comment lines too, so messages name real file lines.
    const QStringList lines = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split(QLatin1Char('\n'));
    int lineNo = 0;
    for (QString line : lines) {
        ++lineNo;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        QStringList f = line.split(QLatin1Char('|'));
        // A trailing field starting with '#' is a comment: "T|116|Name|# note" counts as three
        // fields.
        if (!f.isEmpty() && f.last().trimmed().startsWith(QLatin1Char('#'))) f.removeLast();
        const std::string where = "Produktdaten, Zeile " + std::to_string(lineNo) + ": ";
        const QString kind = f.value(0).trimmed();
        if (kind == QLatin1String("T") && f.size() == 3) {
            ProductType t;
            // insert(...).second is false for a type number already seen, so duplicates are
            // refused like out-of-range ones.
            if (!ToInt(f[1], t.typeNumber) || t.typeNumber < 0 || t.typeNumber > 255 ||
                !typeNumbers.insert(t.typeNumber).second) {
                error = where + "ungültige oder doppelte Typnummer";
                return false;
            }
            t.name = f[2].trimmed().toStdString();
            types.push_back(t);
        } else if (kind == QLatin1String("P") && f.size() == 5) {
            ProductParameter p;
            if (!ToInt(f[1], p.displayOrder, true) || !ToInt(f[2], p.index, true) || !ToInt(f[4], p.defaultValue) ||
                p.displayOrder < -1 || p.displayOrder > 32767 || p.index < -1 || p.index > 32767) {
                error = where + "ungültiger Parameter";
                return false;
            }
            p.name = f[3].trimmed().toStdString();
            // Display order and index of -1 (none) skip the duplicate check, so several parameters
            // may lack either.
            if (p.name.empty() || !names.insert(p.name).second ||
                (p.displayOrder >= 0 && !displayOrders.insert(p.displayOrder).second) ||
                (p.index >= 0 && !indexes.insert(p.index).second)) {
                error = where + "doppelter oder leerer Parameter";
                return false;
            }
            parameters.push_back(p);
        } else if (kind == QLatin1String("O") && f.size() == 7) {
            ProductObject o;
            if (!ToInt(f[1], o.displayOrder) || !ToInt(f[2], o.value) || !ToInt(f[3], o.objectNumber) ||
                !ToInt(f[4], o.typeCode) || o.value < 1 || o.objectNumber < 0 || o.objectNumber > 32767 ||
                o.typeCode < 0 || o.typeCode > 15) {
                error = where + "ungültiges Kommunikationsobjekt";
                return false;
            }
            // The set holds only parameters read so far: an object line must come after the
            // parameter line of its display order.
            if (!displayOrders.count(o.displayOrder)) {
                error = where + "Objekt ohne Parameter dieser Anzeigereihenfolge";
                return false;
            }
            // Key for display order 3 and value 2 is 3 * 65536 + 2 = 196610, paired with the
            // object number.
            if (!objectKeys.insert({o.displayOrder * 65536 + o.value, o.objectNumber}).second) {
                error = where + "doppeltes Kommunikationsobjekt";
                return false;
            }
            o.name = f[5].trimmed().toStdString();
            o.functionText = f[6].trimmed().toStdString();
            objects.push_back(o);
        } else {
            error = where + "unbekannter Eintrag";
            return false;
        }
    }
    // A file of only comments or blank lines passes the loop but is refused here.
    if (types.empty() || parameters.empty()) {
        error = "Produktdaten ohne Gerätetypen oder Parameter";
        return false;
    }
    return true;
}

// Linear search, first match; the pointer stays valid until the list changes, for instance by
// another Parse.
const ProductType* ProductData::FindType(int typeNumber) const {
    for (const auto& t : types)
        if (t.typeNumber == typeNumber) return &t;
    return nullptr;
}

const ProductParameter* ProductData::FindDisplayOrder(int displayOrder) const {
    for (const auto& p : parameters)
        if (p.displayOrder == displayOrder) return &p;
    return nullptr;
}

}  // namespace host
