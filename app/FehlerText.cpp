
/*
 * Turns developer-written error messages and errno values into texts for the user. FehlerText
 * sends a record's too-few-fields message (one that starts with kFill) to Satzfehler, which picks
 * one of three catalogue texts by which parts of the line are present. Any other message goes
 * through OhneNamen, which drops qualified function names, and then through masking and trimming.
 * SchreibGrund and LeseGrund map errno values to catalogue texts and hand any other value to
 * SystemGrund. No state is shared between calls.
 */
#include "app/FehlerText.h"
#include "app/TextCatalogue.h"
#include "platform/win/FileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// How a record reports a line with too few fields (its message is the
// developers': the function, then the line's first two items).
constexpr std::string_view kFill = "TDatenStruktur::Fill(String Datensatz)";
constexpr std::string_view kHandle = "\nHandle: ";
constexpr std::string_view kName = "\nName  : ";

// Our own texts: why a file could not be written.
constexpr int kTxtOrdnerGeschuetzt = 32950;  // no right to write in the folder
constexpr int kTxtNurLesen = 32951;          // a read-only file system
constexpr int kTxtOrdnerFehlt = 32952;
constexpr int kTxtKeinOrdner = 32953;        // a part of the path is a file
constexpr int kTxtVoll = 32954;
constexpr int kTxtNameZuLang = 32955;
constexpr int kTxtOrdnerStattDatei = 31843;  // "An Stelle der Datei steht ein Ordner."
// Why a file could not be read.
constexpr int kTxtDateiFehlt = 32961;
constexpr int kTxtNichtLesbar = 32962;  // no right to read the file
constexpr int kTxtKeineDatei = 33000;   // a pipe, a device or a socket

bool IdentAnfang(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IdentZeichen(char c) { return IdentAnfang(c) || (c >= '0' && c <= '9'); }

std::size_t IdentEnde(std::string_view s, std::size_t i)
{
    while (i < s.size() && IdentZeichen(s[i]))
        ++i;
    return i;
}

std::string Satzfehler(std::string_view rest)
{
    // What follows kFill must start with the handle label; if it does not, a fixed catalogue text
    // is returned and the message itself is not shown.
    if (rest.substr(0, kHandle.size()) != kHandle)
        return LoadCatalogueText(32901);
    rest.remove_prefix(kHandle.size());
    // The handle runs up to the name label or to the end. With npos, substr takes the whole rest.
    // Example: "\nHandle: 12\nName  : X" gives handle "12" and name "X".
    const std::size_t name = rest.find(kName);
    const std::string handle = MaskierteDaten(rest.substr(0, name));
    if (name == std::string_view::npos)
        return TextWithValue(LoadCatalogueText(32902), "%s", handle);
    // Both parts are masked before they go into the text's "%s" places, handle first.
    return TextWithValues(LoadCatalogueText(32903), "%s", {handle, MaskierteDaten(rest.substr(name + kName.size()))});
}

// The message without "Klasse::Funktion(...)" and the separator after it.
std::string OhneNamen(std::string_view m)
{
    std::string out;
    out.reserve(m.size());
    std::size_t i = 0;
    while (i < m.size()) {
        // Only an identifier start that no identifier character precedes can begin a name. In
        // "9ab::f" the 'a' follows '9', so it is copied like any other character.
        if (!IdentAnfang(m[i]) || (i > 0 && IdentZeichen(m[i - 1]))) {
            out += m[i++];
            continue;
        }
        std::size_t j = IdentEnde(m, i);
        bool qualifiziert = false;
        // Every "::" followed by a letter, '_' or '~' extends the name, so "A::B::~C" is consumed
        // whole. "std::x" is removed too.
        while (j + 2 < m.size() && m[j] == ':' && m[j + 1] == ':' && (IdentAnfang(m[j + 2]) || m[j + 2] == '~')) {
            j = IdentEnde(m, j + 3);
            qualifiziert = true;
        }
        // A plain identifier with no "::" is kept as it is.
        if (!qualifiziert) {
            out.append(m, i, j - i);
            i = j;
            continue;
        }
        // A parameter list is skipped by counting nested parentheses. If it is unbalanced, j stays
        // on '(' and the rest of the message is kept from there.
        if (j < m.size() && m[j] == '(') {
            int tiefe = 0;
            std::size_t k = j;
            for (; k < m.size(); ++k) {
                if (m[k] == '(')
                    ++tiefe;
                else if (m[k] == ')' && --tiefe == 0)
                    break;
            }
            if (k < m.size())
                j = k + 1;
        }
        // After the name come spaces, then either one colon and its spaces or one line break.
        // Example: "TA::F(int): boom" becomes "boom".
        while (j < m.size() && m[j] == ' ')
            ++j;
        if (j < m.size() && m[j] == ':') {
            ++j;
            while (j < m.size() && m[j] == ' ')
                ++j;
        } else if (j < m.size() && m[j] == '\n') {
            ++j;
        }
        i = j;
    }
    return out;
}

}  // namespace

std::string MaskierteDaten(std::string_view daten)
{
    std::string out;
    out.reserve(daten.size());
    for (const char c : daten) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            // Five bytes hold "\xNN" and the terminating zero.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FehlerText(std::string_view meldung)
{
    if (meldung.substr(0, kFill.size()) == kFill)
        return Satzfehler(meldung.substr(kFill.size()));
    std::string ohne = OhneNamen(meldung);
    // Line breaks stay; CR LF is one.
    std::string text;
    // A CR is dropped only before an LF. A lone CR is masked as "\x0D".
    for (std::size_t i = 0; i < ohne.size(); ++i) {
        if (ohne[i] == '\r' && i + 1 < ohne.size() && ohne[i + 1] == '\n')
            continue;
        if (ohne[i] == '\n' || ohne[i] == '\t')
            text += ohne[i];
        else
            text += MaskierteDaten(std::string_view(&ohne[i], 1));
    }
    // Spaces, line breaks and tabs are trimmed at both ends. A message of only such characters
    // becomes empty and takes catalogue text 9265.
    const std::size_t a = text.find_first_not_of(" \n\t");
    text = a == std::string::npos ? std::string() : text.substr(a, text.find_last_not_of(" \n\t") - a + 1);
    return text.empty() ? LoadCatalogueText(9265) : text;
}

std::string FehlerText(const std::exception& e)
{
    // dynamic_cast also matches types derived from bad_alloc. Those get a fixed text, and what()
    // is not used.
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return LoadCatalogueText(32904);
    return FehlerText(std::string_view(e.what()));
}

std::string SystemGrund(int error)
{
    // The system's text fills "%s" first, then the number as a decimal string fills "%d".
    return TextWithValue(TextWithValue(LoadCatalogueText(32956), "%s", std::strerror(error)), "%d",
                         std::to_string(error));
}

std::string SchreibGrund(int error)
{
    switch (error) {
    // 0 gives the empty text, so a caller can leave the reason out.
    case 0:
        return {};
    case EACCES:
    case EPERM:
        return LoadCatalogueText(kTxtOrdnerGeschuetzt);
    case EROFS:
        return LoadCatalogueText(kTxtNurLesen);
    case ENOENT:
        return LoadCatalogueText(kTxtOrdnerFehlt);
    case ENOTDIR:
        return LoadCatalogueText(kTxtKeinOrdner);
    case EISDIR:
        return LoadCatalogueText(kTxtOrdnerStattDatei);
    case ENOSPC:
    case EDQUOT:
        return LoadCatalogueText(kTxtVoll);
    case ENAMETOOLONG:
        return LoadCatalogueText(kTxtNameZuLang);
    default:
        return SystemGrund(error);
    }
}

std::string LeseGrund(int error)
{
    switch (error) {
    case 0:
        return {};
    case ENOENT:
        return LoadCatalogueText(kTxtDateiFehlt);
    case EACCES:
    case EPERM:
        return LoadCatalogueText(kTxtNichtLesbar);
    case EISDIR:
        return LoadCatalogueText(kTxtOrdnerStattDatei);
    case ENOTDIR:
        return LoadCatalogueText(kTxtKeinOrdner);
    // The platform's non-regular-file code is matched here alongside the standard errno values.
    case win::kNotRegularFile:
        return LoadCatalogueText(kTxtKeineDatei);
    default:
        return SystemGrund(error);
    }
}
