// The display device: version check and conversion of stored device data,
// and the checks of the character set and the device texts.
#include "device/DevInstQelto.h"

#include "app/Consts.h"
#include "app/DaMo.h"
#include "app/FehlerText.h"
#include "app/TextCatalogue.h"
#include "platform/basicf/DataBasis.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/errreport/ErrReport.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/previewlib/PreviewLib.h"
#include "platform/rtrfktdovra/RtrFunktion.h"
#include "platform/tsfktdovra/TsFunktion.h"
#include "platform/ui/Modal.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace {

// Forwards the function name and level to the log start call, together with this source file and
// line, so each traced method here logs under its own name.
void Trace(const char* function, int level)
{
    logfkt::LogFktStart(function, level, 0, __FILE__, __LINE__);
}

// One renumbering rule of the conversion of older-family data.
struct Rule {
    int displayOrder;   // Param16 of the record
    bool enabledOnly;   // Param17 must be 1
    int oldNr, newNr;   // Param4
    int newDisplayOrder;  // 0: unchanged
};

// One conversion step: the parent record is found by parentTyp, and the rules are applied to the
// ETS object records that are children of that parent.
struct Step {
    short parentTyp;
    int schaltuhr;  // 0, else Param3 of the time switch
    std::vector<Rule> rules;
};

// The table is built once on the first call, as a function-local static, and then shared by every
// conversion. The two dtSchaltuhr steps differ only in schaltuhr, so each of them picks a
// different time switch by its Param3.
const std::vector<Step>& ConversionSteps()
{
    static const std::vector<Step> steps = {
        {dtQeltoSystem, 0, {{3300, false, 52, 57, 0}, {3305, false, 53, 58, 0}, {3400, true, 68, 73, 4100}}},
        {dtRaumtemperaturSchaltuhr, 0, {{3350, true, 58, 63, 3600}}},
        {dtReglerRaumtemperaturMessung, 0, {{3500, true, 69, 79, 4500}, {3550, true, 70, 80, 4550}}},
        {dtSzenenFunktion,
         0,
         {{4010, false, 59, 64, 0},
          {4020, false, 60, 65, 0},
          {4030, false, 61, 66, 0},
          {4040, false, 62, 67, 0},
          {4050, false, 63, 68, 0},
          {4060, false, 64, 69, 0},
          {4070, false, 65, 70, 0},
          {4080, false, 66, 71, 0},
          {4000, true, 67, 72, 4090}}},
        {dtSchaltuhr, 1, {{3310, false, 54, 59, 3510}, {3320, true, 55, 60, 3520}}},
        {dtSchaltuhr, 2, {{3330, false, 56, 61, 3530}, {3340, true, 57, 62, 3540}}},
    };
    return steps;
}

}  // namespace

// The version string is compared with two keys built from the device type number: the current key
// and the older-family key. An exact current version passes unchanged, while older-family data are
// converted. Any other result builds a warning text and returns false.
bool TDeviceInstanzQelto::VersionCheck(TDatenManager<TDatenStruktur>* records, const std::string& version,
                                       bool showMessages)
{
    Trace("TDeviceInstanzQelto::VersionCheck", 1024);
    int major = -1;
    int minor = -1;
    tagRecDeviceEtsInfo info;
    GetDeviceEtsInfo(info);
    const std::string currentKey = "MARVO/Dovra_" + info.TypeNumberText;
    const std::string familyKey = "marvo/Qelto_" + info.TypeNumberText;
    const std::string expected = GetVersion();
    const std::string expectedText = LoadCatalogueText(9245) + ":\n" + expected;

    std::string message;
    if (version.empty() || version == "0") {
        message = LoadCatalogueText(9118) + "\n" + expectedText;
    } else {
        char typ[256] = {};
        // major and minor keep -1 when they are not parsed. minor is read as at most two digits.
        // Only a result of 3 counts as a full match, so a string without "Typ:" falls through to
        // the format message.
        const int fields = std::sscanf(version.c_str(), "SX Version:%d.%2d Typ:%255s", &major, &minor, typ);
        // typ is zero-initialised, so key is empty whenever the type field was not read.
        const std::string key = typ;
        const std::string numbers = std::to_string(major) + "." + std::to_string(minor);
        if (fields < 3) {
            message = LoadCatalogueText(9128) + "\n" + version + "\n" + expectedText;
        } else if (key == currentKey) {
            if (major == VersionMajor && minor == VersionMinor)
                return true;
            // VersionConvertDBData returns false without touching the records, so a current-key
            // string with another version always ends in the version message.
            if (VersionConvertDBData(records, major, minor))
                return true;
            message = LoadCatalogueText(9318) + ": " + numbers + "\n" + expectedText;
        } else if (key == familyKey) {
            if (VersionConvertQeltoDBData(records, major, minor)) {
                // Setting the flag makes ConvertAfterTakeOver run the template-import conversion
                // on the next imported take-over.
                if (DM)
                    DM->ConvertAfterImport = true;
                return true;
            }
            message = LoadCatalogueText(9318) + ": " + numbers + "\n" + LoadCatalogueText(9245) + ":" + expected;
        } else {
            // Which type the data are for, and which the device is.
            message = LoadCatalogueText(9127) + "\n" +
                      TextWithValues(LoadCatalogueText(32930), "%s", {MaskierteDaten(key), currentKey}) +
                      "\n" + expectedText;
        }
    }
    // The message is only shown on request. The result is false either way.
    if (showMessages)
        ui::MessageBox(message, LoadCatalogueText(9244), ui::MB_OK | ui::MB_ICONWARNING);
    return false;
}

// Returns false for every input and leaves records, major and minor as they are.
bool TDeviceInstanzQelto::VersionConvertDBData(TDatenManager<TDatenStruktur>*, int&, int&)
{
    Trace("TDeviceInstanzQelto::VersionConvertDBData", 1536);
    return false;
}

bool TDeviceInstanzQelto::VersionConvertQeltoDBData(TDatenManager<TDatenStruktur>* records, int& major, int& minor)
{
    Trace("TDeviceInstanzQelto::VersionConvertQeltoDBData", 1536);
    if (!records)
        return false;
    // On the early returns the records are untouched and major and minor keep their values.
    if (major != 0 && minor != 1)
        return false;
    try {
        for (const Step& step : ConversionSteps()) {
            int parent = -1;
            // A step without a time switch takes the first record of the parent type. A step with
            // a time switch takes the first record of that type whose Param3 equals schaltuhr.
            if (step.schaltuhr == 0) {
                TDatenStruktur found;
                if (records->GetDatenSatzByFeld("Typ", step.parentTyp, found))
                    parent = found.Handle;
            } else {
                // The filtered managers are owned here and deleted once the step is done with
                // them.
                TDatenManager<TDatenStruktur>* switches = records->FilterFeldName("Typ", step.parentTyp);
                for (TDatenStruktur* r = switches->GetFirst(); r; r = switches->GetNext()) {
                    if (r->Param3 == step.schaltuhr) {
                        parent = r->Handle;
                        break;
                    }
                }
                delete switches;
            }
            // If no parent was found, parent stays -1 and the filter runs with that value.
            TDatenManager<TDatenStruktur>* children = records->FilterFeldName("Parent", parent);
            if (children->Count() > 0) {
                TDatenManager<TDatenStruktur>* objects = children->FilterFeldName("Typ", dtEtsObjekt);
                for (TDatenStruktur* r = objects->GetFirst(); r; r = objects->GetNext()) {
                    for (const Rule& rule : step.rules) {
                        // Only the first rule whose display order matches, and whose Param17
                        // equals 1 where the rule requires it, is applied. The break stops later
                        // rules from acting on the same record. Example: a child of the system
                        // with Param16 3400, Param17 1 and Param4 68 becomes Param4 73 and Param16
                        // 4100. If its Param17 is 0, no rule of that step changes it.
                        if (r->Param16 != rule.displayOrder || (rule.enabledOnly && r->Param17 != 1))
                            continue;
                        if (r->Param4 == rule.oldNr)
                            r->Param4 = rule.newNr;
                        // The display order is replaced even when Param4 did not equal oldNr.
                        if (rule.newDisplayOrder != 0)
                            r->Param16 = rule.newDisplayOrder;
                        break;
                    }
                }
                delete objects;
            }
            delete children;
        }
    } catch (const std::exception&) {
        return false;
    }
    // The caller's version is set to 0.5 to report that the conversion succeeded.
    major = 0;
    minor = 5;
    return true;
}

bool TDeviceInstanzQelto::ConvertAfterTakeOver(bool import)
{
    // Returns true, with nothing to do, unless this is an import and the version check set the
    // flag.
    if (!import || !DM || !DM->ConvertAfterImport)
        return true;
    // The flag is cleared before converting, so the conversion runs once even if it fails.
    DM->ConvertAfterImport = false;
    return ConvertDBDataAfterTemplateImport();
}

bool TDeviceInstanzQelto::ConvertDBDataAfterTemplateImport()
{
    Trace("TDeviceInstanzQelto::ConvertDBDataAfterTemplateImport", 1536);
    // Clearing the list first means a roll-back only takes back links stored during this run.
    KonvertierteLinks.clear();
    // A conversion that stops part-way takes its links in the project back:
    // nothing half converted stays.
    auto zurueck = [this] {
        // The pairs are walked in reverse, so the newest link is undone first.
        for (auto it = KonvertierteLinks.rbegin(); it != KonvertierteLinks.rend(); ++it)
            UnLinkFromSubGroup(it->first, it->second);
        KonvertierteLinks.clear();
        return false;
    };
    try {
        // In handle order, as registered before the first conversion: linking
        // a status object registers nothing the walk must see.
        std::vector<TDataBasis*> objekte;
        // A null entry returns false before anything has been converted, so there is nothing to
        // take back.
        for (auto& [handle, object] : PointerList) {
            if (!object)
                return false;
            objekte.push_back(object);
        }
        for (TDataBasis* object : objekte) {
            // The results for System, Display and Sollwerte are not checked. Objects whose
            // dynamic_cast fails are skipped.
            switch (object->GetDatentyp()) {
            case dtQeltoSystem:
                if (auto* system = dynamic_cast<TQeltoSystem*>(object))
                    system->ConvertAfterTemplateImport();
                break;
            case dtQeltoDisplay:
                if (auto* display = dynamic_cast<TQeltoDisplay*>(object))
                    display->ConvertAfterTemplateImport();
                break;
            case dtTsTaste:
                // A status object that could not be linked fails the import,
                // which then takes back everything it stored.
                if (auto* taste = dynamic_cast<TTsTaste*>(object); taste && !taste->ConvertAfterTemplateImport())
                    return zurueck();
                break;
            case dtTsWippeStatus:
                if (auto* status = dynamic_cast<TTsWippeStatus*>(object);
                    status && !status->ConvertAfterTemplateImport())
                    return zurueck();
                break;
            case dtReglerSollwerte:
                if (auto* sollwerte = dynamic_cast<TReglerSollwerte*>(object))
                    sollwerte->ConvertAfterTemplateImport();
                break;
            default:
                break;
            }
        }
        // The data are synchronised and written only after every object has converted. Clearing
        // the list afterwards keeps a later roll-back from undoing links that are already stored.
        DatenAbgleich(true, true);
        WriteAll();
        KonvertierteLinks.clear();
        return true;
    } catch (const std::exception&) {
        return zurueck();
    }
}

// ------------------------------------------------ character set, device texts

bool TDeviceInstanzQelto::VersionCheckCharData(rtl::TStream* stream)
{
    // A null stream fails without a message.
    if (!stream)
        return false;
    if (LoadS19StreamToMap(stream, CharMap))
        return true;
    std::string product;
    try {
        // If GetDeviceName throws, ProductName is used in the message instead.
        product = GetDeviceName();
    } catch (const std::exception&) {
        product = ProductName;
    }
    ShowDetailMessageBox(LoadCatalogueText(9254), product, LoadCatalogueText(9255), __FILE__, __LINE__,
                         "TDeviceInstanzQelto::VersionCheckCharData", ui::MB_ICONWARNING);
    return false;
}

bool TDeviceInstanzQelto::VersionCheckDeviceText(rtl::TStream* stream)
{
    if (!DM || !stream)
        return false;
    rtl::TStringList lines;
    // The stream is rewound so the lines are read from its start, whatever its position was.
    stream->SetPosition(0);
    lines.LoadFromStream(*stream);
    // A stream with no lines, or with an empty first line, fails without a message.
    if (lines.Count() == 0 || lines[0].empty())
        return false;
    const std::string& first = lines[0];
    int major = -1, minor = -1, cpid = -1;
    unsigned lcid = 0;
    char typ[256] = {}, device[256] = {};
    // All six fields must be read. The LCID is taken as up to four hex digits after "0x".
    const int fields = std::sscanf(first.c_str(), "SX Version:%2d.%2d Typ:%255s Device:%255s LCID:0x%4X CPID:%5d",
                                   &major, &minor, typ, device, &lcid, &cpid);
    if (fields < 6) {
        ui::MessageBox(LoadCatalogueText(9128) + "\n" + first, LoadCatalogueText(9263),
                       ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    const std::string deviceWord = device;
    // A family file is rejected without a message, and its stream is emptied. A memory stream is
    // cleared, and any other stream is truncated to size 0.
    if (deviceWord == ProductFamily) {
        stream->SetPosition(0);
        if (auto* memory = dynamic_cast<rtl::TMemoryStream*>(stream))
            memory->Clear();
        else
            stream->SetSize(0);
        return false;
    }
    if (deviceWord != ProductCode) {
        ui::MessageBox(LoadCatalogueText(9264) + "\n", LoadCatalogueText(9263), ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    if (std::string(typ) != ProfileKeyDeviceText) {
        ui::MessageBox(LoadCatalogueText(9127) + "\n" + LoadCatalogueText(9245) + ":\n" + GetVersion(),
                       LoadCatalogueText(9244), ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    // Only version 1.0 of the device texts is accepted.
    if (major != 1 || minor != 0) {
        ui::MessageBox(LoadCatalogueText(9318) + ": " + std::to_string(major) + "." + std::to_string(minor) + "\n" +
                           LoadCatalogueText(9245) + ":\n" + GetVersion(),
                       LoadCatalogueText(9244), ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    // The LCID is stored only after all checks have passed.
    DM->DeviceTextLcid = static_cast<int>(lcid);
    return true;
}
