// The business-object classes of the base libraries, for table-driven tests.
#pragma once

#include "platform/basicf/DataBasis.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One row per business-object class: the class name for traces, its Datentyp code, a factory
// taking the shared arguments, and whether the class is mirrored by a record.
struct KlassenFall {
    std::string Klasse;
    short Datentyp;
    // Constructs with the documented argument order: main window, system,
    // parent, name, (count / class arguments), own handle.
    std::function<std::unique_ptr<TDataBasis>(HWND, int system, int parent, const std::string& name, int handle)> Neu;
    bool Gespeichert;  // mirrored by a stored record
};

// Builds a new list on each call. The factories fill the class-specific arguments with fixed
// values. The three TMarvoGrpAdr factories drop the handle argument, and all four group-address
// rows are marked as not stored, so tests never rebuild them with a given handle.
inline std::vector<KlassenFall> AlleKlassen()
{
    return {
        {"TQeltoSystem", dtQeltoSystem,
         [](HWND w, int s, int p, const std::string& n, int h) {
             return std::make_unique<TQeltoSystem>(w, s, p, n, 4711, -1, h, false);
         },
         true},
        {"TEtsObjekt", dtEtsObjekt,
         [](HWND w, int s, int p, const std::string& n, int h) {
             return std::make_unique<TEtsObjekt>(w, s, p, n, 100, 200, 57, 300, 3300, 1, 0, 8, 2, 0, h);
         },
         true},
        {"TQeltoDisplay", dtQeltoDisplay,
         [](HWND w, int s, int p, const std::string& n, int h) { return std::make_unique<TQeltoDisplay>(w, s, p, n, h); },
         true},
        {"TQeltoDatumUhrzeitSenden", dtQeltoDatumUhrzeitSenden,
         [](HWND w, int s, int p, const std::string& n, int h) {
             return std::make_unique<TQeltoDatumUhrzeitSenden>(w, s, p, n, h);
         },
         true},
        {"TGrpAdrOrdner", dtGrpAdrOrdner,
         [](HWND w, int s, int p, const std::string& n, int h) { return std::make_unique<TGrpAdrOrdner>(w, s, p, n, 1, h); },
         false},
        {"TMarvoGrpAdrMain", dtMarvoGrpAdrMain,
         [](HWND w, int s, int p, const std::string& n, int) {
             // TGrpAdrDaten fields, in order: EtsId, GrpAddr, KomplettGrpAdr, Name, SubAdrTyp.
             return std::make_unique<TMarvoGrpAdrMain>(w, s, p, n, 1, nullptr, TGrpAdrDaten{11, 3, 0, "Licht", -1});
         },
         false},
        {"TMarvoGrpAdrMiddle", dtMarvoGrpAdrMiddle,
         [](HWND w, int s, int p, const std::string& n, int) {
             // The full address puts the main group at bit 11 and the middle group at bit 8, so
             // 3/2 is (3<<11)|(2<<8) = 6656.
             return std::make_unique<TMarvoGrpAdrMiddle>(w, s, p, n, 1, nullptr,
                                                         TGrpAdrDaten{12, 2, (3 << 11) | (2 << 8), "EG", -1});
         },
         false},
        {"TMarvoGrpAdrSub", dtMarvoGrpAdrSub,
         [](HWND w, int s, int p, const std::string& n, int) {
             // 3/2/7 adds the sub group in the low bits: 6656 + 7 = 6663.
             return std::make_unique<TMarvoGrpAdrSub>(w, s, p, n, 1, nullptr,
                                                      TGrpAdrDaten{13, 7, (3 << 11) | (2 << 8) | 7, "Flur", 0});
         },
         false},
    };
}
