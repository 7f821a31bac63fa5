/*
 * Holds the helpers and the transfer behind the global-parameter wizard. It measures and pads
 * UTF-8 text for tables, formats physical addresses, sorts devices, checks a stored blob's version
 * and rewrites the blob's DB section. TEtsGlobalParamZiel carries the link's reads, writes,
 * backups and parameter settings, and TGlobalParamTransfer drives them device by device.
 * Vorbereite reads, backs up and rewrites each device and holds the result in an Offen. Once about
 * 32 MiB are held, and again at the end, Schreibe syncs the backups in one call and writes only
 * the devices whose backup is durable, recording status and message on each device. TBericht and
 * FillMemoWitchDeviceStatus build the report as font runs and output it as plain text or RTF.
 */
#include "options/GlobalParameter.h"

#include "app/FehlerText.h"
#include "app/TextCatalogue.h"
#include "devicedata/DatenManager.h"
#include "devicedata/DatenStruktur.h"
#include "devicedata/StoredData.h"
#include "devicedata/TaggedStream.h"
#include "platform/basicf/DataBasis.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"
#include "platform/ui/Modal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#ifndef DOVRA_FILE_VERSION
// Without a build definition the version fields that TFileInfo fills stay empty.
#define DOVRA_FILE_VERSION ""
#endif

namespace globalparam {
namespace {

// A UTF-8 continuation byte has the bit pattern 10xxxxxx, so counting the other bytes counts
// characters.
bool Folgebyte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The byte length of the first n characters.
std::size_t BytesVon(const std::string& text, std::size_t n)
{
    // Steps over one lead byte and then its continuation bytes, per character, until n characters
    // or the end. For "äb" (ä is two bytes) and n = 1, the answer is 2.
    std::size_t i = 0;
    for (std::size_t z = 0; i < text.size() && z < n; ++z) {
        ++i;
        while (i < text.size() && Folgebyte(static_cast<unsigned char>(text[i])))
            ++i;
    }
    return i;
}

// The format must take int, string, int, string, int in that order. The 64-byte buffer lets
// snprintf truncate longer output.
std::string Fmt(const char* format, int a, const std::string& sep, int b, int c)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, sep.c_str(), b, sep.c_str(), c);
    return buf;
}

// A stored version text is user data: at most this much of it is read or shown.
constexpr std::size_t kVersionTextMax = 255;

// Reads "SX Version:%2d.%2d Typ:%s" from at most kVersionTextMax bytes.
bool LiesVersion(const std::string& text, int& major, int& minor)
{
    // The typ buffer has room for %255s plus its terminator. The answer is true only when all
    // three fields are read, so a text without a "Typ:" word does not count as a version.
    const std::string kurz = text.substr(0, kVersionTextMax);
    char typ[kVersionTextMax + 1] = {};
    return std::sscanf(kurz.c_str(), "SX Version:%2d.%2d Typ:%255s", &major, &minor, typ) == 3;
}

// The value of "Version=" in the Version section; false when there is none.
// Read in place: the data are not copied for one line.
bool GespeicherteVersion(const std::string& blob, std::string& wert)
{
    // Without both Version tags there is no stored version.
    const datastream::SectionSpan span =
        datastream::ScanSection(blob, datastream::OpenTag("Version"), datastream::CloseTag("Version"));
    if (!span.complete)
        return false;
    // Splits the content at LF and drops a trailing CR, so CRLF and LF files read alike. The first
    // line whose key is exactly "Version" decides, and an empty value gives false without looking
    // further.
    std::string_view rest(blob.data() + span.start, span.ContentSize());
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        std::string_view zeile = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        if (!zeile.empty() && zeile.back() == '\r')
            zeile.remove_suffix(1);
        const std::size_t eq = zeile.find('=');
        if (eq != std::string_view::npos && zeile.substr(0, eq) == "Version") {
            wert = zeile.substr(eq + 1);
            return !wert.empty();
        }
    }
    return false;
}

// The parts of a message kept for the report.
std::string Nachricht(const std::string& text) { return text.substr(0, BytesVon(text, 255)); }

}  // namespace

// ---------------------------------------------------------------- texts

std::size_t Zeichen(const std::string& text)
{
    // Stray or broken bytes count as characters when they are not continuation bytes.
    std::size_t n = 0;
    for (unsigned char c : text)
        if (!Folgebyte(c))
            ++n;
    return n;
}

// Cuts to n characters and then pads with blanks, so the result is n characters long. For example
// "abcdef" with 3 gives "abc", and "ab" with 4 gives "ab  ".
std::string SetNewStringLength(const std::string& text, int n)
{
    if (n <= 0)
        return {};
    std::string out = text.substr(0, BytesVon(text, static_cast<std::size_t>(n)));
    return Auffuellen(out, n);
}

std::string Auffuellen(const std::string& text, int n)
{
    // Only pads: a text already n characters or longer comes back as it is.
    const std::size_t z = Zeichen(text);
    if (n <= 0 || z >= static_cast<std::size_t>(n))
        return text;
    return text + std::string(static_cast<std::size_t>(n) - z, ' ');
}

// Builds a character-aligned table of at most three columns. Four or more answers false with no
// lines, and a negative count acts as 0. For {{"a","bb","c"}} with 3 columns the lines are
// "+-+--+-+", "|a|bb|c|", "+-+--+-+".
bool TextTabelle(const std::vector<std::vector<std::string>>& zellen, int spalten, std::vector<std::string>& zeilen)
{
    zeilen.clear();
    if (spalten >= 4)
        return false;
    spalten = std::max(spalten, 0);
    int breite[3] = {0, 0, 0};
    auto zelle = [&](const std::vector<std::string>& zeile, int c) -> const std::string& {
        // A static empty string, so the reference returned for a missing cell stays valid.
        static const std::string leer;
        return c < static_cast<int>(zeile.size()) ? zeile[static_cast<std::size_t>(c)] : leer;
    };
    // Each width is the widest cell of its column counted in characters, with missing cells
    // counting as empty.
    for (const auto& zeile : zellen)
        for (int c = 0; c < spalten; ++c)
            breite[c] = std::max(breite[c], static_cast<int>(Zeichen(zelle(zeile, c))));
    std::string rand = "+";
    for (int b : breite)
        rand += std::string(static_cast<std::size_t>(b), '-') + "+";
    zeilen.push_back(rand);
    for (const auto& zeile : zellen) {
        std::string z = "|";
        for (int c = 0; c < spalten; ++c)
            z += SetNewStringLength(zelle(zeile, c), breite[c]) + "|";
        zeilen.push_back(z);
        zeilen.push_back(rand);
    }
    // An empty table still gets a closing border, two border lines in all.
    if (zellen.empty())
        zeilen.push_back(rand);
    return true;
}

// ---------------------------------------------------------------- devices

std::string PhysAddressToString(std::uint16_t address, const std::string& separator)
{
    // Address 0 is shown as a catalogue text instead of digits.
    if (address == 0)
        return LoadCatalogueText(9312);
    // The area is in the top 4 bits, the line in the next 4 and the device in the low 8. For
    // example 0x1203 with "." gives "01.02.003".
    return Fmt("%02d%s%02d%s%03d", address >> 12, separator, (address >> 8) & 0xF, address & 0xFF);
}

std::uint16_t PhysAddressToWord(int area, int line, int device)
{
    // Each part is masked, so out-of-range values wrap: area 17 packs as area 1.
    return static_cast<std::uint16_t>(((area & 0xF) << 12) | ((line & 0xF) << 8) | (device & 0xFF));
}

std::string StatusToString(unsigned char status)
{
    switch (status) {
    case StatusNichtBearbeitet: return LoadCatalogueText(9302);
    case StatusNichtKompatibel: return LoadCatalogueText(9301);
    case StatusKeinDatensatz: return LoadCatalogueText(9307);
    case StatusOk: return LoadCatalogueText(9304);
    // Every other status byte, including StatusFehler and StatusLeer, shares one text.
    default: return LoadCatalogueText(9303);
    }
}

std::string OhneZeilenumbruch(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CRLF pair becomes one blank, and a lone CR or LF also becomes a blank, so the text
        // fits on one line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        out += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    }
    return out;
}

std::string BackupBaseName(std::uint16_t address, int deviceId)
{
    // Uses the same digits as PhysAddressToString with "_" separators, followed by the id. For
    // example 0x1203 and id 57 give "01_02_003_57". Address 0 gives digits here, not the catalogue
    // text.
    return Fmt("%02d%s%02d%s%03d", address >> 12, "_", (address >> 8) & 0xF, address & 0xFF) + "_" +
           std::to_string(deviceId);
}

std::string BackupFileName(const std::string& folder, std::uint16_t address, int deviceId,
                           const std::function<bool(const std::string&)>& exists)
{
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    const std::string base = dir + BackupBaseName(address, deviceId);
    std::string name = base + ".gps";
    // Tries base.gps, then base_1.gps, base_2.gps and so on until exists says no. Without a
    // callback the plain name is taken even if that file exists.
    for (int n = 1; exists && exists(name); ++n)
        name = base + "_" + std::to_string(n) + ".gps";
    return name;
}

int CompareDevices(const SDeviceData& a, const SDeviceData& b, int key, bool descending)
{
    int r = 0;
    // Key 0 orders by the numeric address, key 1 by Name and any other key by Description.
    // Descending only negates the result.
    if (key == 0) {
        r = a.PhysAddress == b.PhysAddress ? 0 : (a.PhysAddress > b.PhysAddress ? 1 : -1);
    } else {
        const std::string& x = key == 1 ? a.Name : a.Description;
        const std::string& y = key == 1 ? b.Name : b.Description;
        // CompareText: bytes compared without regard to the case of ASCII letters.
        auto klein = [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b >= 'A' && b <= 'Z' ? b + 32 : static_cast<int>(b);
        };
        // Bytes at or above 0x80 compare by their value. When one text is a prefix of the other,
        // the shorter sorts first, so "ab" comes before "abc".
        for (std::size_t i = 0; i < x.size() && i < y.size() && r == 0; ++i)
            r = klein(x[i]) < klein(y[i]) ? -1 : (klein(x[i]) > klein(y[i]) ? 1 : 0);
        if (r == 0 && x.size() != y.size())
            r = x.size() < y.size() ? -1 : 1;
    }
    return descending ? -r : r;
}

void SortDevices(std::vector<SDeviceData*>& list, int key, bool descending)
{
    // A stable sort, so devices with equal keys keep their previous order, which lets an earlier
    // sort act as the secondary key.
    std::stable_sort(list.begin(), list.end(), [&](const SDeviceData* a, const SDeviceData* b) {
        return a && b && CompareDevices(*a, *b, key, descending) < 0;
    });
}

// ---------------------------------------------------------------- versions

bool CheckBlobVersion(const std::string& blob, const std::string& currentVersion, bool showWarning)
{
    int major = 0, minor = 0;
    // An unreadable current version makes every blob fail, with no warning.
    if (!LiesVersion(currentVersion, major, minor))
        return false;
    std::string stored;
    if (!GespeicherteVersion(blob, stored))
        return false;
    int sMajor = 0, sMinor = 0;
    // Only major and minor must match: "SX Version: 2.10 Typ:A" accepts a stored "SX Version: 2.10
    // Typ:B".
    if (LiesVersion(stored, sMajor, sMinor))
        return sMajor == major && sMinor == minor;
    // The warning appears only when the stored text cannot be read as a version; a readable but
    // different version fails silently. The warning shows at most 80 characters, followed by "..."
    // when cut.
    if (showWarning) {
        std::string gezeigt = stored.substr(0, BytesVon(stored, 80));
        if (gezeigt.size() < stored.size())
            gezeigt += "...";
        ui::MessageBox(LoadCatalogueText(9128) + "\n" + gezeigt + "\n" + LoadCatalogueText(9245) + ":\n" +
                           currentVersion,
                       LoadCatalogueText(9244), ui::MB_OK | ui::MB_ICONWARNING);
    }
    return false;
}

std::string GetFormatedVersion(const std::string& version, int parts)
{
    // Asks for 1 to 4 parts; anything else, or an empty text, gives an empty result.
    if (version.empty() || parts <= 0 || parts > 4)
        return {};
    // As "%d.%d.%d.%d" reads the text with ".0.0.0" appended: blanks and a
    // sign before each number; numbers beyond an int make no version.
    const std::string text = version.substr(0, kVersionTextMax) + ".0.0.0";
    int zahl[4] = {};
    std::size_t p = 0;
    // The appended ".0.0.0" fills missing parts: "3.2" reads as 3, 2, 0, 0, so 3 parts give
    // "3.2.0". A non-digit where a number belongs, such as in "7.x", gives an empty result. Text
    // after the fourth number is ignored.
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p >= text.size() || text[p] != '.')
                return {};
            ++p;
        }
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
            ++p;
        const char* anfang = text.data() + p;
        // from_chars takes a leading '-' but not '+', so a plus sign is stepped over by hand.
        if (p < text.size() && text[p] == '+')
            ++anfang;
        const auto [ende, ec] = std::from_chars(anfang, text.data() + text.size(), zahl[i]);
        if (ec != std::errc())
            return {};
        p = static_cast<std::size_t>(ende - text.data());
    }
    std::string out = std::to_string(zahl[0]);
    for (int i = 1; i < parts; ++i)
        out += "." + std::to_string(zahl[i]);
    return out;
}

std::string MakeDateTimeStamp()
{
    const std::time_t jetzt = std::time(nullptr);
    std::tm t{};
    // localtime_r is the POSIX thread-safe form and fills t with local time.
    localtime_r(&jetzt, &t);
    char buf[80];  // room for any int the fields may hold
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

TFileInfo::TFileInfo(const std::string& fileName)
{
    ReadVersionInfo(fileName);
}

bool TFileInfo::ReadVersionInfo(const std::string& fileName)
{
    // An empty name sets nothing and answers false, and the constructor ignores that answer. Only
    // indices 0, 2, 3, 4, 6, 7 and 8 are filled; the others keep what they held.
    if (fileName.empty())
        return false;
    Werte_[0] = fileName;
    Werte_[2] = "Projektierung des Qelto-Displays";
    Werte_[3] = DOVRA_FILE_VERSION;
    Werte_[4] = "dovra";
    Werte_[6] = "dovra";
    Werte_[7] = "Dovra";
    Werte_[8] = DOVRA_FILE_VERSION;
    return true;
}

std::string TFileInfo::GetInfo(int index) const
{
    // Indices outside 0..10 give an empty text.
    return index >= 0 && index <= 10 ? Werte_[index] : std::string();
}

// ---------------------------------------------------------------- transfer

int WriteGlobalParam(std::string& blob, TDataBasis* object, const std::string& currentVersion, std::string& message,
                     bool showWarning)
{
    std::string neu;
    // The caller's blob is replaced only on a positive result. For 0 or a negative code it stays
    // as it was.
    const int r = WriteGlobalParam(blob, neu, object, currentVersion, message, showWarning);
    if (r > 0)
        blob = std::move(neu);
    return r;
}

int WriteGlobalParam(const std::string& blob, std::string& neu, TDataBasis* object, const std::string& currentVersion,
                     std::string& message, bool showWarning)
{
    // The remaining codes mean: missing means, a version mismatch or a blob that will not rewrite.
    // A positive result, or 0 when there is no record, comes from the object's writer.
    if (object == nullptr || currentVersion.empty())
        return WgpOhneMittel;
    // A version mismatch stops before any record is parsed.
    if (!CheckBlobVersion(blob, currentVersion, showWarning))
        return WgpVersion;
    // The records are read where they stand; the new data are put together
    // once, around the rewritten records.
    const datastream::SectionSpan db =
        datastream::ScanSection(blob, datastream::OpenTag("DB"), datastream::CloseTag("DB"));
    int r = 0;
    std::string zeilen;
    try {
        // Parses the records straight from the DB section's bytes. The object's record is the
        // first one of its data type whose Param1 equals its position id.
        TDatenManager<TDatenStruktur> daten(blob.data() + db.start, static_cast<int>(db.ContentSize()));
        {
            // The filtered view writes its records back when it goes.
            std::unique_ptr<TDatenManager<TDatenStruktur>> gefiltert(
                daten.Filter("Typ", static_cast<short>(object->GetDatentyp())));
            TDatenStruktur* gefunden = nullptr;
            for (TDatenStruktur* d = gefiltert ? gefiltert->GetFirst() : nullptr; d; d = gefiltert->GetNext())
                if (d->Param1 == object->GetPosId()) {
                    gefunden = d;
                    break;
                }
            // With no matching record, r stays 0 and the function returns 0 without touching neu.
            if (gefunden)
                r = object->WriteGlobalParameter(&daten, gefunden, message);
        }
        // A negative writer result becomes WgpFehlerhaft. In both cases neu is left as it was.
        if (r <= 0)
            return r < 0 ? WgpFehlerhaft : 0;
        // The records as the device's own writer puts them between the tags.
        daten.SchreibeDatensaetze(zeilen);
    } catch (const E_DatenManager& e) {
        // Exceptions from either layer become one catalogue text plus the error text flattened to
        // a single line.
        message = LoadCatalogueText(31960) + " " + OhneZeilenumbruch(FehlerText(e.Message));
        return WgpFehlerhaft;
    } catch (const E_DatenStruktur& e) {
        message = LoadCatalogueText(31960) + " " + OhneZeilenumbruch(FehlerText(e.Message));
        return WgpFehlerhaft;
    }
    // As ReplaceData: an empty or unclosed DB section takes no records.
    if (db.ContentSize() == 0) {
        message = LoadCatalogueText(31961);
        return WgpFehlerhaft;
    }
    // The records take the place of the section's content with the line end
    // before its closing tag: each of them ends its own line, the last one
    // right before the tag, as the writer leaves them.
    std::size_t zuTag = db.end;
    // Takes in one CRLF or LF at the content's end, so the records' own final line end is not
    // doubled before the closing tag.
    if (blob.compare(zuTag, 2, "\r\n") == 0)
        zuTag += 2;
    else if (zuTag < blob.size() && blob[zuTag] == '\n')
        ++zuTag;
    // The "GlobalParam" section is added when the new data hold no whole
    // one, at their end on a line of its own, as the writer adds it.
    const std::string leer = datastream::EmptySectionText("GlobalParam");
    neu.clear();
    neu.reserve(blob.size() - (zuTag - db.start) + zeilen.size() + leer.size() + 2);
    // The text before the section start, then the new records, then everything from zuTag on.
    neu.append(blob, 0, db.start).append(zeilen).append(blob, zuTag, std::string::npos);
    // Adds an empty GlobalParam section when none is complete, first adding a CRLF if the data do
    // not already end with a line end.
    if (!datastream::ScanSection(neu, datastream::OpenTag("GlobalParam"), datastream::CloseTag("GlobalParam"))
             .complete) {
        if (!neu.empty() && neu.back() != '\n' && neu.back() != '\r')
            neu.append("\r\n");
        neu.append(leer);
    }
    return r;
}

TEtsGlobalParamZiel::TEtsGlobalParamZiel(TEts2Cdi* cdi, BackupWriter backup) : Cdi_(cdi), Backup_(std::move(backup))
{
    // One request of the link: what it reads of the product data and of a
    // device is read in a few queries and kept until a write.
    if (Cdi_)
        Cdi_->BeginRequest();
}

TEtsGlobalParamZiel::~TEtsGlobalParamZiel()
{
    if (Cdi_)
        Cdi_->EndRequest();
}

int TEtsGlobalParamZiel::ParameterId(const std::string& name)
{
    // The scan's result is cached per name, including 0 for a name not found. A failed scan
    // answers -1 and is not cached, so it runs again next time.
    if (auto it = Parameter_.find(name); it != Parameter_.end())
        return it->second;
    DAL_PARAMETER p{};
    p.Size = sizeof p;
    int id = 0;
    for (int mode = DAL_FIRST;; mode = DAL_NEXT) {
        const int r = Cdi_->DalGetParameterData(mode, -1, -1, -1, &p);
        if (r == DAL_END)
            break;
        if (r != DAL_OK)
            return -1;
        // strnlen bounds the name by its array, since the field may fill it without a terminator.
        if (name == std::string(p.Name, strnlen(p.Name, sizeof p.Name))) {
            id = p.ParameterId;
            break;
        }
    }
    Parameter_[name] = id;
    return id;
}

bool TEtsGlobalParamZiel::BlobRead(int deviceId, std::string& bytes)
{
    std::optional<std::string> stored = ReadStoredData(Cdi_, deviceId);
    // When nothing is stored the answer is false and bytes keeps its old contents.
    if (!stored)
        return false;
    bytes = std::move(*stored);
    return true;
}

bool TEtsGlobalParamZiel::BlobWrite(int deviceId, const std::string& bytes)
{
    return Cdi_ && Cdi_->BlobWrite(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), deviceId);
}

int TEtsGlobalParamZiel::SetDeviceParam(int deviceId, const std::string& name, int value)
{
    // The answers of TEtsDeviceParam::SetDeviceParamData: 0 done, 1 not
    // found, 3 not readable or not stored.
    if (!Cdi_)
        return 3;
    // ParameterId answers -1 when the scan fails, which gives 3, and 0 when the name is unknown,
    // which gives 1.
    const int parameter = ParameterId(name);
    if (parameter <= 0)
        return parameter == 0 ? 1 : 3;
    // Each device-parameter id is found once per device and parameter and then cached. Only ids
    // that are found are cached.
    auto it = DeviceParam_.find({deviceId, parameter});
    if (it == DeviceParam_.end()) {
        DAL_DEVICE_PARAM dp{};
        dp.Size = sizeof dp;
        int found = 0;
        for (int mode = DAL_FIRST;; mode = DAL_NEXT) {
            const int r = Cdi_->DalGetDeviceParamData(mode, -1, deviceId, &dp);
            if (r == DAL_END)
                break;
            if (r != DAL_OK)
                return 3;
            if (dp.ParameterId == parameter) {
                found = dp.DeviceParamId;
                break;
            }
        }
        if (found == 0)
            return 1;
        it = DeviceParam_.emplace(std::pair{deviceId, parameter}, found).first;
    }
    // The link's answer 1 becomes 0 (done) and 0 becomes 1 (not found); anything else becomes 3.
    const int r = Cdi_->CoSetDeviceParameterValueLong(it->second, value, false, false);
    return r == 1 ? 0 : (r == 0 ? 1 : 3);
}

bool TEtsGlobalParamZiel::SaveBackup(const std::string& bytes, const std::string& fileName, int& error)
{
    error = 0;
    // With no backup writer set, the answer is false with error 0.
    return Backup_ && Backup_(bytes, fileName, error);
}

std::vector<bool> TEtsGlobalParamZiel::BackupsDurable(const std::vector<std::string>& fileNames)
{
    // One answer per file is expected. Schreibe treats files without an answer as not durable.
    return win::SyncFiles(fileNames);
}

bool TEtsGlobalParamZiel::FileExists(const std::string& fileName) { return win::FileExists(fileName); }

// Ziel_ is held by reference, so the target must outlive the transfer.
TGlobalParamTransfer::TGlobalParamTransfer(IGlobalParamZiel& ziel, TDataBasis* object, std::string currentVersion,
                                           std::string backupFolder)
    : Ziel_(ziel), Object_(object), Version_(std::move(currentVersion)), Folder_(std::move(backupFolder))
{
}

// A device read, backed up and rewritten, waiting for its backup to be on disk.
struct TGlobalParamTransfer::Offen {
    SDeviceData* Device = nullptr;
    std::string Original;  // as read: what a failed "DeviceId" write puts back
    std::string Neu;
    std::string File;
    std::string Message;   // of the rewrite
};

namespace {

// The data held for the devices waiting: at most this much before their
// backups are made durable and they are written (a few syncs for a project
// of large devices, one for most).
constexpr std::size_t kOffenMax = 32u << 20;

}  // namespace

// The cancel callback is checked before each device. A cancel stops the loop, but devices already
// prepared still go through Schreibe below.
void TGlobalParamTransfer::EditDevicesFromList(const std::vector<SDeviceData*>& list)
{
    std::vector<Offen> offen;
    std::size_t gehalten = 0;
    int position = 0;
    for (SDeviceData* device : list) {
        if (Abgebrochen && Abgebrochen())
            break;
        // Null entries still count, so the progress position matches the list index plus one.
        ++position;
        if (device == nullptr)
            continue;
        if (Fortschritt)
            Fortschritt(position, device->Name + " [" + PhysAddressToString(device->PhysAddress, ".") + "]");
        Offen o;
        if (Vorbereite(*device, o)) {
            // Both copies of each blob stay in memory until written. kOffenMax is 32 << 20 =
            // 33,554,432 bytes, and reaching it flushes what is held.
            gehalten += o.Original.size() + o.Neu.size();
            offen.push_back(std::move(o));
            if (gehalten >= kOffenMax) {
                Schreibe(offen);
                gehalten = 0;
            }
        }
        if (Fortschritt)
            Fortschritt(position, "");
    }
    // The devices before a cancel are finished.
    Schreibe(offen);
}

bool TGlobalParamTransfer::Vorbereite(SDeviceData& device, Offen& offen)
{
    std::string message;
    // Each failing step records its status and message on the device through ende and returns
    // false.
    unsigned char status = StatusFehler;
    auto ende = [&] {
        device.Status = status;
        device.Message = Nachricht(message);
        return false;
    };
    std::string blob;
    if (!Ziel_.BlobRead(device.DeviceId, blob))
        return ende();
    // From here a failure is reported as StatusLeer unless a later step sets another status.
    status = StatusLeer;
    if (blob.empty()) {
        message = LoadCatalogueText(32900);
        return ende();
    }
    // The backup comes first: a device without one is not touched.
    const std::string file = BackupFileName(Folder_, device.PhysAddress, device.DeviceId,
                                            [this](const std::string& f) { return Ziel_.FileExists(f); });
    if (int error = 0; !Ziel_.SaveBackup(blob, file, error)) {
        status = StatusFehler;
        // The reason before the name, which may be cut off with the message.
        const std::string grund = SchreibGrund(error);
        message = LoadCatalogueText(9130) + " " + (grund.empty() ? "" : grund + " ") + file;
        return ende();
    }
    std::string neu;
    const int r = WriteGlobalParam(blob, neu, Object_, Version_, message);
    // A blob that would not rewrite is reported as StatusNichtGeschrieben.
    if (r == WgpFehlerhaft) {
        status = StatusNichtGeschrieben;
        return ende();
    }
    if (r <= 0) {
        // -9 and -8 as a byte: 247 and 248.
        status = static_cast<unsigned char>(r);
        return ende();
    }
    // Holds a pointer to the caller's device, so the list's devices must stay alive until Schreibe
    // has run.
    offen.Device = &device;
    offen.Original = std::move(blob);
    offen.Neu = std::move(neu);
    offen.File = file;
    offen.Message = std::move(message);
    return true;
}

void TGlobalParamTransfer::Schreibe(std::vector<Offen>& offen)
{
    if (offen.empty())
        return;
    std::vector<std::string> files;
    files.reserve(offen.size());
    for (const Offen& o : offen)
        files.push_back(o.File);
    // All pending backups are synced in one call before any device is written.
    const std::vector<bool> durable = Ziel_.BackupsDurable(files);
    for (std::size_t i = 0; i < offen.size(); ++i) {
        if (i < durable.size() && durable[i]) {
            Schreibe(offen[i]);
        } else {
            // Not on disk: as if it had not been written.
            offen[i].Device->Status = StatusFehler;
            offen[i].Device->Message = Nachricht(LoadCatalogueText(9130) + " " + offen[i].File);
        }
    }
    // Cleared so the caller can go on filling the same vector after a flush.
    offen.clear();
}

void TGlobalParamTransfer::Schreibe(Offen& offen)
{
    SDeviceData& device = *offen.Device;
    std::string message = std::move(offen.Message);
    // If the write fails nothing has changed on the device, so its original data need not be put
    // back.
    if (!Ziel_.BlobWrite(device.DeviceId, offen.Neu)) {
        device.Status = StatusNichtGeschrieben;
        device.Message = Nachricht(LoadCatalogueText(31962));
        return;
    }
    device.Status = StatusOk;
    bool zurueckZuSetzen = false;
    if (!ResetParameterFlag(device.DeviceId, message, &zurueckZuSetzen)) {
        // The host would not see the change: the device goes back to its
        // data before the transfer.
        device.Status = StatusNichtGeschrieben;
        // The original data go back only after the new data were written but the DeviceId flag
        // could not be reset.
        const bool zurueck = Ziel_.BlobWrite(device.DeviceId, offen.Original);
        // After a 1 was written, a "DeviceId" that cannot be set back keeps
        // it; loading the device writes its id again. Said before the
        // backup's name, which may be cut off with the message.
        if (Ziel_.SetDeviceParam(device.DeviceId, "DeviceId", device.DeviceId) != 0 && zurueckZuSetzen)
            message += " " + LoadCatalogueText(32905);
        if (!zurueck)
            message += " " + LoadCatalogueText(31963) + " " + offen.File;
    }
    device.Message = Nachricht(message);
}

bool TGlobalParamTransfer::ResetParameterFlag(int deviceId, std::string& message, bool* einsGeschrieben)
{
    if (einsGeschrieben)
        *einsGeschrieben = false;
    // An id of 0 or below has no flag to reset and counts as done.
    if (deviceId <= 0)
        return true;
    // Writes 1 and then the device's own id. The first failure stops with a message that names not
    // found (9106) or any other failure (9107). einsGeschrieben turns true once the write of 1 has
    // succeeded.
    for (int wert : {1, deviceId}) {
        const int r = Ziel_.SetDeviceParam(deviceId, "DeviceId", wert);
        if (r != 0) {
            message += " Clear Par-Flag " + LoadCatalogueText(r == 1 ? 9106 : 9107) + " [DeviceId]";
            return false;
        }
        if (einsGeschrieben)
            *einsGeschrieben = true;
    }
    return true;
}

// ---------------------------------------------------------------- report

void TBericht::OutText(const std::string& text, const TSchrift& schrift)
{
    // Empty text adds no run. A text in the same font as the last run is appended to that run, so
    // a report is a list of runs in alternating fonts.
    if (text.empty())
        return;
    if (!Laeufe_.empty() && Laeufe_.back().Schrift == schrift)
        Laeufe_.back().Text += text;
    else
        Laeufe_.push_back({text, schrift});
}

std::string TBericht::Text() const
{
    std::string out;
    for (const auto& l : Laeufe_)
        out += l.Text;
    return out;
}

namespace {

// The code point at i (advancing i); U+FFFD for a broken sequence.
char32_t NaechstesZeichen(const std::string& s, std::size_t& i)
{
    // A lead byte from 0xF0 takes 3 continuation bytes, from 0xE0 two and from 0xC0 one. A stray
    // continuation byte gives U+FFFD. For example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    const auto b = static_cast<unsigned char>(s[i++]);
    int folge = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = folge == 3 ? (b & 0x07) : folge == 2 ? (b & 0x0F) : folge == 1 ? (b & 0x1F) : b;
    if (b >= 0x80 && folge == 0)
        return 0xFFFD;
    for (; folge > 0; --folge) {
        // On a short sequence i stays at the offending byte, so that byte is read again as the
        // next character.
        if (i >= s.size() || !Folgebyte(static_cast<unsigned char>(s[i])))
            return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return c;
}

void RtfZeichen(std::string& out, char32_t c)
{
    auto u = [&out](int v) { out += "\\u" + std::to_string(static_cast<std::int16_t>(v)) + "?"; };
    if (c == '\\' || c == '{' || c == '}') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c == '\t') {
        out += "\\tab ";
    } else if (c < 0x20) {
        // other control characters have no place in the report
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x10000) {
        u(static_cast<int>(c));
    } else {
        const char32_t v = c - 0x10000;
        u(static_cast<int>(0xD800 + (v >> 10)));
        u(static_cast<int>(0xDC00 + (v & 0x3FF)));
    }
}

}  // namespace

std::string TBericht::Rtf() const
{
    // The base font is entry 0 to match \deff0, and the three report colours come first. Runs add
    // new fonts and colours as they appear.
    std::vector<std::string> fonts{Grund_.Name};
    std::vector<std::uint32_t> farben{FarbeSchwarz, FarbeGruen, FarbeRot};
    auto index = [](auto& liste, const auto& wert) {
        auto it = std::find(liste.begin(), liste.end(), wert);
        if (it == liste.end())
            it = liste.insert(liste.end(), wert);
        return static_cast<int>(it - liste.begin());
    };
    std::string body;
    for (const auto& l : Laeufe_) {
        // \fs counts half-points, so size 10 becomes \fs20. \cf is the index plus one because the
        // colour table starts with an empty entry.
        body += "{\\f" + std::to_string(index(fonts, l.Schrift.Name)) + "\\fs" + std::to_string(l.Schrift.Groesse * 2) +
                "\\cf" + std::to_string(index(farben, l.Schrift.Farbe) + 1);
        if (l.Schrift.Fett)
            body += "\\b";
        if (l.Schrift.Unterstrichen)
            body += "\\ul";
        body += ' ';
        const std::string& t = l.Text;
        for (std::size_t i = 0; i < t.size();) {
            // CRLF, a lone CR and a lone LF each become one \par.
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
                body += "\\par\n";
                i += 2;
            } else if (t[i] == '\r' || t[i] == '\n') {
                body += "\\par\n";
                ++i;
            } else {
                RtfZeichen(body, NaechstesZeichen(t, i));
            }
        }
        body += "}";
    }
    // The header is assembled after the body because the body is what fills the font and colour
    // tables.
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        // "Courier New" is declared a modern (fixed-pitch) family; every other font is declared
        // swiss.
        out += "{\\f" + std::to_string(i) + (fonts[i] == "Courier New" ? "\\fmodern" : "\\fswiss") + " ";
        std::string name;
        for (std::size_t k = 0; k < fonts[i].size();)
            RtfZeichen(name, NaechstesZeichen(fonts[i], k));
        out += name + ";}";
    }
    out += "}\n{\\colortbl ;";
    for (std::uint32_t f : farben)
        out += "\\red" + std::to_string(f & 0xFF) + "\\green" + std::to_string((f >> 8) & 0xFF) + "\\blue" +
               std::to_string((f >> 16) & 0xFF) + ";";
    out += "}\n" + body + "\n}\n";
    return out;
}

void AddDeviceStatus(TBericht& bericht, const SDeviceData& device, const TSchrift& schrift,
                     const TSchrift& statusSchrift)
{
    // Names shorter than 20 characters are padded so the status column lines up; longer names are
    // not cut.
    bericht.OutText(PhysAddressToString(device.PhysAddress, ".") + " " + Auffuellen(device.Name, 20) + "  ",
                    schrift);
    bericht.OutText(StatusToString(device.Status) + "  " + device.Message + "\r\n", statusSchrift);
}

bool FillMemoWitchDeviceStatus(TBericht& bericht, const TBerichtKopf* kopf, const std::string& objektName,
                               const std::vector<std::string>* tabelle, const std::vector<SDeviceData*>& geraete)
{
    // Devices with StatusOk go to the changed list and all others to the second list; null entries
    // are skipped.
    std::vector<const SDeviceData*> geaendert, andere;
    for (const SDeviceData* d : geraete)
        if (d)
            (d->Status == StatusOk ? geaendert : andere).push_back(d);
    // A fixed-pitch font at the base size keeps the table and the address columns aligned.
    TSchrift schrift;
    schrift.Name = "Courier New";
    schrift.Groesse = bericht.Grund().Groesse;
    TSchrift titel = schrift;
    titel.Fett = titel.Unterstrichen = true;
    titel.Groesse = 14;
    bericht.OutLine(LoadCatalogueText(9288), titel);
    bericht.Leerzeile();
    // The header block appears only when a header is given, and the table only when one is given.
    if (kopf) {
        TSchrift fett = schrift;
        fett.Fett = true;
        bericht.OutLine(kopf->Zeitstempel, fett);
        bericht.Leerzeile();
        bericht.OutLine(LoadCatalogueText(9226) + ": " + kopf->Projekt, fett);
        bericht.OutLine(LoadCatalogueText(9037) + ": " + kopf->Geraet, fett);
        // The comment is flattened to one line and shown as "-" when empty.
        const std::string kommentar = OhneZeilenumbruch(kopf->Kommentar);
        bericht.OutLine(LoadCatalogueText(9299) + ": " + (kommentar.empty() ? std::string("-") : kommentar), fett);
        bericht.OutLine(LoadCatalogueText(9243) + ": " + kopf->Version, fett);
        bericht.OutLine(kopf->DatenVersion, fett);
        bericht.Leerzeile();
        bericht.Leerzeile();
    }
    TSchrift objekt = schrift;
    objekt.Fett = objekt.Unterstrichen = true;
    bericht.OutLine(objektName, objekt);
    bericht.Leerzeile();
    if (tabelle) {
        for (const std::string& z : *tabelle)
            bericht.OutLine(z, schrift);
        bericht.Leerzeile();
        bericht.Leerzeile();
    }
    // List headings use the base font, forced to black.
    TSchrift ueberschrift = bericht.Grund();
    ueberschrift.Farbe = FarbeSchwarz;
    ueberschrift.Fett = ueberschrift.Unterstrichen = true;
    auto liste = [&](int textId, const std::vector<const SDeviceData*>& ds, std::uint32_t farbe) {
        bericht.OutLine(LoadCatalogueText(textId), ueberschrift);
        if (ds.empty()) {
            bericht.OutLine("---", schrift);
        } else {
            TSchrift status = schrift;
            status.Farbe = farbe;
            for (const SDeviceData* d : ds)
                AddDeviceStatus(bericht, *d, schrift, status);
        }
        bericht.Leerzeile();
        bericht.Leerzeile();
    };
    liste(9306, geaendert, FarbeGruen);
    liste(9305, andere, FarbeRot);
    return !bericht.Leer();
}

bool AlsText(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    // Takes the extension only from a dot after the last '/'. The comparison is case-sensitive, so
    // "a.TXT" does not count as text.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return fileName.compare(dot + 1, std::string::npos, "txt") == 0;
}

std::string BerichtDateiName(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    std::size_t dot = fileName.find_last_of('.');
    // Replaces the extension or appends one when there is none: "bericht" gives "bericht.rtf",
    // "x.txt" stays "x.txt" and "x.doc" becomes "x.rtf".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = fileName.size();
    return fileName.substr(0, dot) + (AlsText(fileName) ? ".txt" : ".rtf");
}

std::string BerichtNameZumTyp(const std::string& fileName, int filterIndex)
{
    const std::size_t slash = fileName.find_last_of('/');
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // Drops the folder. Filter 2 forces .rtf and filter 3 forces .txt; other filters keep the name
    // as it is. A name without a dot keeps its whole text and gets the extension appended.
    if (filterIndex != 2 && filterIndex != 3)
        return name;
    const std::size_t dot = name.find_last_of('.');
    return name.substr(0, dot) + (filterIndex == 2 ? ".rtf" : ".txt");
}

}  // namespace globalparam
