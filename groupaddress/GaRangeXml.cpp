#include "groupaddress/GaRangeXml.h"

#include "app/TextCatalogue.h"
#include "platform/win/FileIo.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <vector>

namespace grpadr {

namespace {

// The catalogue text with its markers (%s, %d) filled in order; a value
// that holds a marker itself stays as it is.
std::string Fill(const std::string& text, std::initializer_list<std::string> values)
{
    std::string r;
    auto v = values.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') && v != values.end()) {
            r += *v++;
            ++i;
        } else {
            r += text[i];
        }
    }
    return r;
}

// A value from the file, shortened and with control characters as '?': the
// message must stay readable whatever the file holds.
std::string Excerpt(const std::string& v)
{
    std::string r;
    for (unsigned char c : v.substr(0, 40))
        r += c < 0x20 ? '?' : static_cast<char>(c);
    return v.size() > 40 ? r + "..." : r;
}

TGaXmlFehler Fault(long long line, const std::string& text) { return {false, line, text}; }

// Plain decimal digits of 0 to 65535.
std::optional<unsigned short> Address(const std::string& s)
{
    if (s.empty() || s.size() > 5)
        return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 65535)
        return std::nullopt;
    return static_cast<unsigned short>(v);
}

// The attributes of a "GroupRange" element, checked.
TGaXmlFehler ReadRange(const QXmlStreamReader& r, TGaXmlBereich& b)
{
    const long long line = r.lineNumber();
    const QXmlStreamAttributes a = r.attributes();
    for (const char* key : {"Name", "RangeStart", "RangeEnd"})
        if (!a.hasAttribute(QLatin1String(key)))
            return Fault(line, Fill(LoadCatalogueText(31316), {key}));
    b.Name = a.value(QLatin1String("Name")).toString().toStdString();
    b.Zeile = line;
    const std::string start = a.value(QLatin1String("RangeStart")).toString().toStdString();
    const std::string end = a.value(QLatin1String("RangeEnd")).toString().toStdString();
    const auto s = Address(start);
    if (!s)
        return Fault(line, Fill(LoadCatalogueText(31317), {"RangeStart", Excerpt(start)}));
    const auto e = Address(end);
    if (!e)
        return Fault(line, Fill(LoadCatalogueText(31317), {"RangeEnd", Excerpt(end)}));
    if (*s > *e)
        return Fault(line, Fill(LoadCatalogueText(31318), {start, end}));
    b.Start = *s;
    b.End = *e;
    return {};
}

// Copies a token as it was written: names with their prefixes and the
// namespace declarations as plain attributes, so that a copy of a copy is
// the same text.
void Copy(const QXmlStreamReader& r, QXmlStreamReader::TokenType token, QXmlStreamWriter& w)
{
    switch (token) {
    case QXmlStreamReader::StartElement:
        w.writeStartElement(r.qualifiedName().toString());
        for (const QXmlStreamNamespaceDeclaration& ns : r.namespaceDeclarations())
            w.writeAttribute(ns.prefix().isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + ns.prefix().toString(),
                             ns.namespaceUri().toString());
        for (const QXmlStreamAttribute& a : r.attributes())
            if (!a.isDefault())
                w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        break;
    case QXmlStreamReader::EndElement:
        w.writeEndElement();
        break;
    case QXmlStreamReader::Invalid:
    case QXmlStreamReader::NoToken:
        break;
    default:
        w.writeCurrentToken(r);
        break;
    }
}

// One pass over the document: checks it, tells the walk its ranges and,
// with a writer, copies it without the "GroupAddress" elements.
TGaXmlFehler Run(const std::string& xml, const TGaXmlWalk* walk, QXmlStreamWriter* writer)
{
    QXmlStreamReader r(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    std::vector<bool> rangeOpen;  // per open element: a taken range began there
    int passOverBelow = -1;       // >= 0: pass over ranges until the depth drops below this
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType token = r.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            return Fault(r.lineNumber(), LoadCatalogueText(31313));
        case QXmlStreamReader::EntityReference:
            return Fault(r.lineNumber(), Fill(LoadCatalogueText(31314), {Excerpt(r.name().toString().toStdString())}));
        case QXmlStreamReader::StartElement: {
            const int depth = static_cast<int>(rangeOpen.size()) + 1;
            if (depth > kMaxGaXmlDepth)
                return Fault(r.lineNumber(), Fill(LoadCatalogueText(31315), {std::to_string(kMaxGaXmlDepth)}));
            // A group address holds no range: its content is passed over in
            // both passes, so the range file and the export hold the same ranges.
            if (r.name() == QLatin1String("GroupAddress")) {
                r.skipCurrentElement();
                continue;
            }
            bool taken = false;
            if (r.name() == QLatin1String("GroupRange")) {
                TGaXmlBereich b;
                if (TGaXmlFehler f = ReadRange(r, b); !f.Ok)
                    return f;
                if (passOverBelow < 0 && walk && walk->Bereich) {
                    taken = walk->Bereich(b);
                    if (!taken)
                        passOverBelow = depth - 1;
                }
            }
            rangeOpen.push_back(taken);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!rangeOpen.empty()) {
                if (rangeOpen.back() && walk && walk->BereichEnde)
                    walk->BereichEnde();
                rangeOpen.pop_back();
            }
            if (passOverBelow >= 0 && static_cast<int>(rangeOpen.size()) < passOverBelow)
                passOverBelow = -1;
            break;
        default:
            break;
        }
        if (writer)
            Copy(r, token, *writer);
    }
    if (r.hasError()) {
        if (r.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return Fault(r.lineNumber(), LoadCatalogueText(31312));
        // An entity the document does not declare: named, as an entity
        // that is declared is refused with its DTD.
        static const QRegularExpression undeclared(QStringLiteral("^Entity '(.*)' not declared"));
        if (const auto m = undeclared.match(r.errorString()); m.hasMatch())
            return Fault(r.lineNumber(), Fill(LoadCatalogueText(31314), {Excerpt(m.captured(1).toStdString())}));
        return Fault(r.lineNumber(), LoadCatalogueText(31311));
    }
    return {};
}

}  // namespace

TGaXmlFehler WalkGaRanges(const std::string& xml, const TGaXmlWalk& walk) { return Run(xml, &walk, nullptr); }

TGaXmlFehler FilterGaExport(const std::string& xml, std::string& out)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    TGaXmlFehler f = Run(xml, nullptr, &writer);
    out = f.Ok ? bytes.toStdString() : std::string();
    return f;
}

bool ReadGaFile(const std::string& path, std::string& bytes, TGaXmlFehler& fehler)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > static_cast<std::uintmax_t>(kMaxGaExportBytes)) {
        fehler = Fault(0, Fill(LoadCatalogueText(31319), {std::to_string(kMaxGaExportBytes / (1024 * 1024))}));
        return false;
    }
    if (ec || !win::ReadWholeFile(path, bytes)) {
        fehler = Fault(0, LoadCatalogueText(31310));
        return false;
    }
    return true;
}

std::string GaXmlMeldung(int textId, const std::string& file, const TGaXmlFehler& fehler)
{
    std::string detail = fehler.Text;
    if (fehler.Zeile > 0)
        detail = Fill(LoadCatalogueText(31302), {std::to_string(fehler.Zeile), fehler.Text});
    return Fill(LoadCatalogueText(textId), {file, detail});
}

}  // namespace grpadr
