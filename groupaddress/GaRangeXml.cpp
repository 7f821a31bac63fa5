#include "groupaddress/GaRangeXml.h"

#include "app/TextCatalogue.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileIo.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>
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
std::optional<unsigned short> Address(std::string_view s)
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

// What a walk is told of the elements, whichever reader found them.
class TWalker {
public:
    explicit TWalker(const TGaXmlWalk* walk) : walk_(walk) {}

    // The depth of the open elements.
    int Depth() const { return static_cast<int>(rangeOpen_.size()); }

    // An element begins: a range (or another element, NULL).
    void Start(const TGaXmlBereich* range)
    {
        bool taken = false;
        if (range && passOverBelow_ < 0 && walk_ && walk_->Bereich) {
            taken = walk_->Bereich(*range);
            if (!taken)
                passOverBelow_ = Depth();
        }
        rangeOpen_.push_back(taken);
    }

    void End()
    {
        if (!rangeOpen_.empty()) {
            if (rangeOpen_.back() && walk_ && walk_->BereichEnde)
                walk_->BereichEnde();
            rangeOpen_.pop_back();
        }
        if (passOverBelow_ >= 0 && Depth() < passOverBelow_)
            passOverBelow_ = -1;
    }

private:
    const TGaXmlWalk* walk_;
    std::vector<bool> rangeOpen_;  // per open element: a taken range began there
    int passOverBelow_ = -1;       // >= 0: pass over ranges until the depth drops below this
};

// One pass over the document: checks it, tells the walk its ranges and,
// with a writer, copies it without the "GroupAddress" elements.
TGaXmlFehler Run(const std::string& xml, const TGaXmlWalk* walk, QXmlStreamWriter* writer)
{
    QXmlStreamReader r(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    TWalker walker(walk);
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType token = r.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            return Fault(r.lineNumber(), LoadCatalogueText(31313));
        case QXmlStreamReader::EntityReference:
            return Fault(r.lineNumber(), Fill(LoadCatalogueText(31314), {Excerpt(r.name().toString().toStdString())}));
        case QXmlStreamReader::StartElement: {
            if (walker.Depth() + 1 > kMaxGaXmlDepth)
                return Fault(r.lineNumber(), Fill(LoadCatalogueText(31315), {std::to_string(kMaxGaXmlDepth)}));
            // A group address holds no range: its content is passed over in
            // both passes, so the range file and the export hold the same ranges.
            if (r.name() == QLatin1String("GroupAddress")) {
                r.skipCurrentElement();
                continue;
            }
            if (r.name() == QLatin1String("GroupRange")) {
                TGaXmlBereich b;
                if (TGaXmlFehler f = ReadRange(r, b); !f.Ok)
                    return f;
                walker.Start(&b);
            } else {
                walker.Start(nullptr);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            walker.End();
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

// ---- plain range files

// The kinds of a character, one table lookup each: a file of 65,536
// ranges holds some millions of them.
enum : unsigned char {
    kNameStart = 1,
    kNameChar = 2,
    // A character of a value taken as it stands: printable ASCII but the
    // start of a reference or a tag, and the quote that ends the value.
    kPlainInDouble = 4,
    kPlainInSingle = 8,
};
struct Kinds {
    unsigned char of[256] = {};
    constexpr Kinds()
    {
        for (int c = 0; c < 256; ++c) {
            const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            const bool name = start || (c >= '0' && c <= '9') || c == '.' || c == '-';
            const bool plain = c >= 0x20 && c < 0x7F && c != '&' && c != '<';
            of[c] = static_cast<unsigned char>((start ? kNameStart : 0) | (name ? kNameChar : 0) |
                                               (plain && c != '"' ? kPlainInDouble : 0) |
                                               (plain && c != '\'' ? kPlainInSingle : 0));
        }
    }
};
constexpr Kinds kKinds{};

// A range file as this program writes it is read without the general XML
// reader, which takes a good part of a second for a file of 65,536 ranges:
// elements with plain names, attributes in quotes (with the five named
// references of XML itself and character numbers), comments and blanks
// between the elements, at most the usual XML declaration and a default
// namespace. Anything else (a DTD, other references, text, CDATA, a carriage
// return, a group address, a fault of any kind) leaves the file to the
// general reader: what it accepts, the plain reading finds alike.
class TPlainReader {
public:
    explicit TPlainReader(std::string_view xml) : s_(xml) {}

    // Reads the whole text and tells the walker (if any) its elements;
    // false when the text is not a plain range file.
    bool Read(TWalker* walker)
    {
        pos_ = 0;
        line_ = 1;
        if (!Declaration())
            return false;
        std::vector<std::string_view> open;
        bool rootDone = false;
        for (;;) {
            Blanks();
            if (pos_ == s_.size())
                return rootDone;
            if (s_[pos_] != '<')
                return false;
            if (s_.compare(pos_, 4, "<!--") == 0) {
                if (!Comment())
                    return false;
                continue;
            }
            if (rootDone)
                return false;
            ++pos_;
            if (pos_ < s_.size() && s_[pos_] == '/') {
                ++pos_;
                const std::string_view name = Name();
                Blanks();
                if (name.empty() || open.empty() || name != open.back() || !Take('>'))
                    return false;
                open.pop_back();
                if (walker)
                    walker->End();
                rootDone = open.empty();
                continue;
            }
            const std::string_view name = Name();
            if (name.empty() || name == "GroupAddress" || static_cast<int>(open.size()) + 1 > kMaxGaXmlDepth)
                return false;
            bool empty = false;
            if (!Attributes(empty))
                return false;
            const bool range = name == "GroupRange";
            TGaXmlBereich b;
            if (range && !Range(b, walker != nullptr))
                return false;
            if (walker)
                walker->Start(range ? &b : nullptr);
            if (empty) {
                if (walker)
                    walker->End();
                rootDone = open.empty();
            } else {
                open.push_back(name);
            }
        }
    }

private:
    // A value is the text between its quotes where it holds nothing to
    // replace (the usual case: a file of 65,536 ranges holds three times as
    // many values), else its replaced form.
    struct Attribute {
        std::string_view name;
        std::string_view raw;
        bool replaced = false;
        std::string replacedValue;
        std::string_view Value() const { return replaced ? std::string_view(replacedValue) : raw; }
    };

    bool Take(char c)
    {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Blanks (no carriage return); true when there were any.
    bool Blanks()
    {
        const std::size_t from = pos_;
        std::size_t i = pos_;
        for (; i < s_.size(); ++i) {
            const char c = s_[i];
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t')
                break;
        }
        pos_ = i;
        return pos_ != from;
    }

    // The end of the run of characters of the kind from `i` on.
    std::size_t RunEnd(std::size_t i, unsigned char kind) const
    {
        const char* const p = s_.data();
        const std::size_t n = s_.size();
        while (i < n && Is(p[i], kind))
            ++i;
        return i;
    }

    static bool Is(char c, unsigned char kind) { return (kKinds.of[static_cast<unsigned char>(c)] & kind) != 0; }
    static bool NameStart(char c) { return Is(c, kNameStart); }
    static bool NameChar(char c) { return Is(c, kNameChar); }

    // A plain name (ASCII, no prefix); empty when there is none.
    std::string_view Name()
    {
        const std::size_t from = pos_;
        if (pos_ < s_.size() && NameStart(s_[pos_]))
            pos_ = RunEnd(pos_ + 1, kNameChar);
        return s_.substr(from, pos_ - from);
    }

    // The declaration, if the file begins with one: only the usual forms.
    bool Declaration()
    {
        if (s_.compare(0, 5, "<?xml") != 0)
            return true;
        for (const char* d : {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                              "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
                              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>",
                              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"}) {
            const std::string_view decl(d);
            if (s_.compare(0, decl.size(), decl) == 0) {
                pos_ = decl.size();
                return true;
            }
        }
        return false;
    }

    // The length of one UTF-8 sequence at pos_ that is a character XML
    // allows (from U+00A0, no surrogate, no non-character); 0 when it is none.
    std::size_t Utf8() const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(s_.data()) + pos_;
        const std::size_t left = s_.size() - pos_;
        std::size_t n = 0;
        unsigned cp = 0;
        if (p[0] >= 0xC2 && p[0] <= 0xDF) {
            n = 2;
            cp = p[0] & 0x1Fu;
        } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
            n = 3;
            cp = p[0] & 0x0Fu;
        } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
            n = 4;
            cp = p[0] & 0x07u;
        } else {
            return 0;
        }
        if (left < n)
            return 0;
        for (std::size_t i = 1; i < n; ++i) {
            if ((p[i] & 0xC0u) != 0x80u)
                return 0;
            cp = (cp << 6) | (p[i] & 0x3Fu);
        }
        const bool shortest = n == 2 ? cp >= 0x80 : n == 3 ? cp >= 0x800 : cp >= 0x10000;
        const bool allowed = cp >= 0xA0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) &&
                             !(cp >= 0xFDD0 && cp <= 0xFDEF) && (cp & 0xFFFEu) != 0xFFFEu;
        return shortest && allowed ? n : 0;
    }

    // A character XML allows, as UTF-8 (a reference's value).
    static bool AppendChar(unsigned long cp, std::string& out)
    {
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0x7E) ||
                             (cp >= 0xA0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) &&
                              !(cp >= 0xFDD0 && cp <= 0xFDEF) && (cp & 0xFFFEu) != 0xFFFEu);
        if (!allowed)
            return false;
        win::AppendUtf8(out, static_cast<char32_t>(cp));
        return true;
    }

    // A reference at pos_ ("&"): the five of XML itself or a character
    // number, its character appended.
    bool Reference(std::string& out)
    {
        const std::size_t semi = s_.find(';', pos_);
        if (semi == std::string::npos || semi - pos_ > 10)
            return false;
        const std::string_view ref = std::string_view(s_).substr(pos_ + 1, semi - pos_ - 1);
        pos_ = semi + 1;
        static const std::pair<std::string_view, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [name, c] : named)
            if (ref == name) {
                out += c;
                return true;
            }
        if (ref.size() < 2 || ref[0] != '#')
            return false;
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 7)
            return false;
        unsigned long cp = 0;
        for (const char c : digits) {
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0)
                return false;
            cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        }
        return AppendChar(cp, out);
    }

    // The attributes up to the end of the start tag (`empty`: "/>"), their
    // values as the general reader gives them (references replaced, a tab
    // or line break as a blank). A default namespace is taken as it does:
    // no attribute.
    bool Attributes(bool& empty)
    {
        attributes_.clear();
        bool namespaceSeen = false;
        for (;;) {
            const bool blank = Blanks();
            if (Take('>'))
                return true;
            if (pos_ + 1 < s_.size() && s_[pos_] == '/' && s_[pos_ + 1] == '>') {
                pos_ += 2;
                empty = true;
                return true;
            }
            const std::string_view name = Name();
            if (!blank || name.empty())
                return false;
            Blanks();
            if (!Take('='))
                return false;
            Blanks();
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\''))
                return false;
            const char quote = s_[pos_++];
            const unsigned char plainKind = quote == '"' ? kPlainInDouble : kPlainInSingle;
            Attribute a;
            a.name = name;
            const std::size_t from = pos_;
            std::string& out = a.replacedValue;
            while (pos_ < s_.size() && s_[pos_] != quote) {
                // A run of characters that stand as written.
                const std::size_t run = pos_;
                pos_ = RunEnd(pos_, plainKind);
                if (a.replaced)
                    out.append(s_, run, pos_ - run);
                if (pos_ >= s_.size() || s_[pos_] == quote)
                    break;
                const auto c = static_cast<unsigned char>(s_[pos_]);
                if (c >= 0x80) {
                    const std::size_t n = Utf8();
                    if (n == 0)
                        return false;
                    if (a.replaced)
                        out.append(s_, pos_, n);
                    pos_ += n;
                    continue;
                }
                if (c != '&' && c != '\t' && c != '\n')
                    return false;  // another control character or a '<'
                if (!a.replaced) {
                    out.assign(s_, from, pos_ - from);
                    a.replaced = true;
                }
                if (c == '&') {
                    if (!Reference(out))
                        return false;
                } else {
                    line_ += c == '\n';
                    out += ' ';
                    ++pos_;
                }
            }
            if (pos_ >= s_.size())
                return false;
            a.raw = s_.substr(from, pos_ - from);
            ++pos_;
            const std::string_view value = a.Value();
            if (name == "xmlns") {
                // Only a plain name of a namespace (not one of XML's own).
                if (namespaceSeen || value.empty() || value.find("w3.org") != std::string_view::npos)
                    return false;
                for (const char c : value)
                    if (!NameChar(c) && c != ':' && c != '/' && c != '#')
                        return false;
                namespaceSeen = true;
                continue;
            }
            if (name.substr(0, 5) == "xmlns")
                return false;
            for (const Attribute& other : attributes_)
                if (other.name == name)
                    return false;
            attributes_.push_back(std::move(a));
        }
    }

    // A comment at pos_ ("<!--"), passed over; false when it is not a plain
    // one.
    bool Comment()
    {
        const std::size_t end = s_.find("--", pos_ + 4);
        if (end == std::string::npos || end + 2 >= s_.size() || s_[end + 2] != '>')
            return false;
        for (pos_ += 4; pos_ < end;) {
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c >= 0x80) {
                const std::size_t n = Utf8();
                if (n == 0)
                    return false;
                pos_ += n;
            } else if (c == '\n') {
                ++line_;
                ++pos_;
            } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
                return false;
            } else {
                ++pos_;
            }
        }
        pos_ = end + 3;
        return true;
    }

    // The range of a "GroupRange" element; false when it is not sound (the
    // general reader then names the fault). The name only when wanted.
    bool Range(TGaXmlBereich& b, bool withName)
    {
        const Attribute* name = nullptr;
        const Attribute* start = nullptr;
        const Attribute* end = nullptr;
        for (const Attribute& a : attributes_) {
            if (a.name == "Name")
                name = &a;
            else if (a.name == "RangeStart")
                start = &a;
            else if (a.name == "RangeEnd")
                end = &a;
        }
        if (!name || !start || !end)
            return false;
        const auto s = Address(start->Value());
        const auto e = Address(end->Value());
        if (!s || !e || *s > *e)
            return false;
        if (withName)
            b.Name = name->Value();
        b.Start = *s;
        b.End = *e;
        b.Zeile = line_;
        return true;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    long long line_ = 1;
    std::vector<Attribute> attributes_;
};

}  // namespace

TGaXmlFehler WalkGaRanges(const std::string& xml, const TGaXmlWalk& walk)
{
    // The plain reading is checked whole before the walk hears of a range:
    // a file it does not take is read by the general reader from the start.
    TPlainReader plain(xml);
    if (!plain.Read(nullptr))
        return Run(xml, &walk, nullptr);
    TWalker walker(&walk);
    plain.Read(&walker);
    return {};
}

TGaXmlFehler WalkGaRangesGeneral(const std::string& xml, const TGaXmlWalk& walk)
{
    return Run(xml, &walk, nullptr);
}

TGaXmlFehler FilterGaExport(const std::string& xml, std::string& out)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    TGaXmlFehler f = Run(xml, nullptr, &writer);
    out = f.Ok ? bytes.toStdString() : std::string();
    // An export the reader takes can still hold what the range file cannot
    // carry (characters XML forbids, from a declared encoding the reader
    // decodes loosely): a range file that would not read back is refused
    // now, not at the next load.
    if (f.Ok) {
        TGaXmlFehler zurueck = Run(out, nullptr, nullptr);
        if (!zurueck.Ok) {
            zurueck.Zeile = 0;
            out.clear();
            return zurueck;
        }
    }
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
