// The compile of the largest display device: type 118 with ten keys, every
// function on (each key "Dimmen" with its status object, controller and
// extension unit, IR remote control, the scene function with its eight scenes
// each setting all eight outputs, both time switches with 14 slots each and
// the room-temperature time switch with 28), every communication object
// linked to three group addresses made in the project.
//
// The program's own compile step runs as a download runs it
// (TFormMain::Compiler). Its step 4, the copy of the records the compiler
// works on, is the floor: timed in the same run by the very call the step
// makes. Each round is a request of the host, as a download is. Printed
// (medians of the rounds): records, image size, the time per
// record of the compiler (QeltoCompiler on the inputs the step prepares) and
// of the whole compile step, the parts of the step, and the ratios to the
// floor. Compiles three times and fails when the images differ.
// Argument: how many rounds to time (default 20).
#include "app/DaMo.h"
#include "bench/BenchUtil.h"
#include "device/DevInstQelto.h"
#include "devicedata/DevInst.h"
#include "host/HostProject.h"
#include "mainwindow/Main.h"
#include "platform/basicf/Datentyp.h"
#include "platform/compiler/Compiler.h"
#include "platform/compiler/DeviceImage.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/previewlib/PreviewLib.h"
#include "platform/rtrfktdovra/RtrFunktion.h"
#include "platform/sufktdovra/Schaltuhr.h"
#include "platform/szfktdovra/SzFunktion.h"
#include "platform/tsfktdovra/TsFunktion.h"
#include "platform/ui/Modal.h"
#include "platform/zielsystem/Zielsystem.h"
#include "tests/platform/TempDir.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using benchutil::Clock;
using benchutil::Micros;

bool Fehler(const char* was)
{
    std::printf("compiler benchmark: %s\n", was);
    return false;
}

std::list<TDataBasis*> All(TDeviceInstanz& dev, Datentyp typ)
{
    std::list<TDataBasis*> out;
    dev.GetAllPointerFromDatentyp(typ, &out, nullptr, true);
    return out;
}

// The grid row of a parameter by its name; -1 without one.
int Row(const TDataBasis& object, const std::string& name)
{
    const TParamTabelle& t = object.GetParamTabelle();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].Name == name)
            return static_cast<int>(i);
    return -1;
}

// Every function of the device on, every scene and switching table full.
bool EverythingOn(TDeviceInstanzQelto& dev)
{
    TQeltoSystem* system = dev.GetPointerFromSystem();
    if (!system)
        return Fehler("no system object");
    for (int row : {1, 2, 3, 4, 5})
        if (!system->ParameterEingabe(row, "Ja"))
            return Fehler("a function could not be switched on");
    for (TDataBasis* object : All(dev, dtTsTaste)) {
        auto* key = dynamic_cast<TTsTaste*>(object);
        if (!key || !key->ParameterEingabe(0, "Dimmen") || !key->ParameterEingabe(1, "über Statusobjekt"))
            return Fehler("a key could not be set");
    }
    // Eight scenes, each setting every output to a value of its own.
    TDataBasis* szenenFunktion = dev.GetPointerFromDatenTyp(system, dtSzenenFunktion);
    if (!szenenFunktion)
        return Fehler("no scene function");
    while (All(dev, dtSzene).size() < static_cast<std::size_t>(szfkt::MaxSzenen))
        if (!dev.CreateSzene(szenenFunktion, false))
            return Fehler("a scene could not be made");
    int wert = 0;
    for (TDataBasis* szene : All(dev, dtSzene))
        for (int k = 0; k < szfkt::AnzahlAusgaenge; ++k)
            if (!szene->ParameterEingabe(k, szene->GetParamTabelle()[static_cast<std::size_t>(k)].Auswahl.back()) ||
                !szene->ParameterEingabe(szfkt::AnzahlAusgaenge + k, std::to_string(++wert % 256)))
                return Fehler("a scene could not be set");
    // Full switching tables, written into the records as the editors' OK
    // writes them.
    int uhren = 0;
    for (TDataBasis* object : All(dev, dtSchaltuhr)) {
        auto* uhr = dynamic_cast<TSchaltuhr*>(object);
        if (!uhr)
            return Fehler("no time switch");
        TMapSchaltuhrDaten& tabelle = *uhr->GetPointerMapSchaltDaten();
        for (int s = 1; s <= SchaltuhrSlots; ++s)
            tabelle[s] = {static_cast<uint16_t>(s % 24), static_cast<uint16_t>(s * 4 % 60),
                        static_cast<int16_t>(s % 10 + 1), 0, static_cast<int16_t>(s % 2)};
        uhr->SchaltDatenUebernommen();
        uhr->WriteDatenSatz(dev.GetDatenSatz(uhr));
        ++uhren;
    }
    auto raum = All(dev, dtRaumtemperaturSchaltuhr);
    if (uhren != 2 || raum.size() != 1)
        return Fehler("the time switches are not there");
    auto* rt = dynamic_cast<TRaumtemperaturSchaltuhr*>(raum.front());
    if (!rt || !rt->ParameterEingabe(Row(*rt, "Schaltuhr aktiv"), "Ja"))
        return Fehler("the room-temperature time switch could not be switched on");
    TMapSchaltDaten& tabelle = *rt->GetPointerMapSchaltDaten();
    for (int s = 1; s <= RaumtempSchaltuhrSlots; ++s)
        tabelle[s] = {static_cast<uint16_t>(s % 24), static_cast<uint16_t>(s * 2 % 60), static_cast<int16_t>(s % 10 + 1),
                    0, static_cast<int16_t>(s % 4 + 1)};
    rt->SchaltDatenUebernommen();
    rt->WriteDatenSatz(dev.GetDatenSatz(rt));
    return true;
}

// Every communication object linked to three group addresses of the
// project, through the device as a user links them; answers the links.
int LinkEveryObjectThrice(TDeviceInstanzQelto& dev)
{
    dev.ForgetGrpAdr();
    if (!dev.LoadGrpAdr())
        return -1;
    std::vector<long> subs;
    for (auto& [id, o] : dev.GrpAdrSubMap)
        if (dynamic_cast<TMarvoGrpAdrSub*>(o))
            subs.push_back(id);
    std::sort(subs.begin(), subs.end());
    std::size_t frei = 0;
    int links = 0;
    for (Datentyp typ : {dtEtsObjekt, dtEtsObjekt807})
        for (TDataBasis* object : All(dev, typ))
            for (int i = 0; i < 3; ++i, ++frei) {
                if (frei >= subs.size() || !dev.LinkToSubGroup(static_cast<int>(subs[frei]), object->GetHandle(), true))
                    return -1;
                ++links;
            }
    return links;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;

    TempDir dir;
    ui::Modal().SetScripted(true);
    setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
    setenv("DOVRA_CONFIG_DIR", dir.Path().c_str(), 1);
    auto dm = std::make_unique<TDM>();
    dm->IniFile = dir.File("dovra.ini");
    dm->BlobFileDir = dir.File("BlobFile") + "/";
    dm->FreeGroupAddressIniFile = dir.File("FreeGroupAddress.ini");
    dm->CharSetFile = DOVRA_DEFAULTS_DIR "/Cs01252.mzs";
    dm->DeviceTextFile = DOVRA_DEFAULTS_DIR "/Dl0407.dlg";
    host::ProductData product;
    std::string error;
    host::DemoOptions options;
    options.typeNumber = 118;
    options.keys = 10;
    const std::string project = dir.File("projekt.etsdb");
    if (!product.Load(DOVRA_PRODUCT_DATA, error) || !host::CreateDemoProject(project, product, options, error))
        return Fehler(error.c_str()), 1;
    {
        etsdb::Database db;
        if (!db.Open(project) || !host::FillGroupAddresses(db, 4096, error))
            return Fehler("no group addresses"), 1;
    }
    auto main = std::make_unique<TFormMain>();
    main->LadeTexte();
    main->EtsCdiLink = std::make_unique<TEts2Cdi_Extended1>(nullptr, "244_ID", false, project, "");
    if (!main->SetDevice(1, false))
        return Fehler("the device does not load"), 1;
    auto* dev = dynamic_cast<TDeviceInstanzQelto*>(main->AktDevInst);
    if (!dev || !EverythingOn(*dev))
        return 1;
    const int links = LinkEveryObjectThrice(*dev);
    if (links < 0)
        return Fehler("an object could not be linked"), 1;
    ProcessMessages();
    ui::Modal().ClearLog();

    // The inputs of the compiler as the step prepares them, for the
    // compiler's own figure.
    AssociationTable associations;
    rtl::TMemoryStream s19, converted, output, empty;
    TDatenManager<TDatenStruktur> copy(&empty);
    dev->CopyStrukturDatenToDB(&copy, nullptr);
    if (!dev->GetAssociationTable(&associations) || !LoadS19ToHexStream(&s19, dev->CharSetStream.get()) ||
        !ConvertCharacterData(&converted, &s19) || !main->RebuildCharacterDataHeader(&converted, dev->CharSetStream.get()))
        return Fehler("the compiler's inputs cannot be made"), 1;
    const std::size_t records = copy.Count();

    // The transfer object a download hands the compile; it takes the image.
    TQeltoZielsystem target(main->EtsCdiLink.get(), dev->GetEtsDeviceParam());

    // Alternating, so that the load of the machine falls on all alike.
    std::vector<double> floor, whole, library, table;
    std::string first;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        {
            rtl::TMemoryStream none;
            TDatenManager<TDatenStruktur> step4(&none);
            dev->CopyStrukturDatenToDB(&step4, nullptr);
        }
        floor.push_back(Micros(t0, Clock::now()));

        // Each round is one request of the host, as a download is: the
        // download loads the device in it before the compile, so the link
        // answers the device's parameters from what the request read.
        TEts2Cdi::RequestScope request(*main->EtsCdiLink);
        std::int32_t typ = 0;
        if (dev->GetEtsDeviceParam()->GetDeviceParamData(60, typ) != 0 || typ != 118)
            return Fehler("the device parameters cannot be read"), 1;
        t0 = Clock::now();
        if (!main->Compiler(&target))
            return Fehler("the compile failed"), 1;
        whole.push_back(Micros(t0, Clock::now()));
        const std::string image = dev->CompilerStream->Bytes();
        if (std::string(target.GetDownloadImage().begin(), target.GetDownloadImage().end()) != image)
            return Fehler("the transfer object got another image"), 1;
        if (i == 0)
            first = image;
        else if (i < 3 && image != first) {
            std::printf("compile %d gave another image\n", i + 1);
            return 1;
        }

        t0 = Clock::now();
        if (!QeltoCompiler(&target, &copy, dev->GetEtsDeviceParam(), &associations, &converted,
                           dev->DeviceTextStream.get(), &output))
            return Fehler("the compiler failed"), 1;
        library.push_back(Micros(t0, Clock::now()));
        if (output.Bytes() != first)
            return Fehler("the compiler gave another image than the compile step"), 1;

        t0 = Clock::now();
        AssociationTable again;
        if (!dev->GetAssociationTable(&again))
            return Fehler("no association table"), 1;
        table.push_back(Micros(t0, Clock::now()));
    }
    if (!dvim::CheckImage(reinterpret_cast<const unsigned char*>(first.data()), first.size()))
        return Fehler("the image does not check"), 1;
    // The three full tables end the image: SU1, SU2, RTSU, no slot free.
    const std::size_t tables = 3 * 4 + (2 * SchaltuhrSlots + RaumtempSchaltuhrSlots) * 10;
    if (first.size() < tables || first.compare(first.size() - tables, 4, "SU1 ") != 0 ||
        first.compare(first.size() - 4 - RaumtempSchaltuhrSlots * 10, 4, "RTSU") != 0)
        return Fehler("the switching tables are not in the image"), 1;
    // Medians of the rounds, per record: a round the machine's load slowed
    // does not move them.
    const double n = static_cast<double>(records);
    const double floorPer = Median(floor) / n, libraryPer = Median(library) / n, wholePer = Median(whole) / n,
                 tablePer = Median(table) / n;
    std::printf("compiler: type 118, 10 keys, every function on, 8 full scenes, full switching tables (14, 14, 28),\n"
                "  every communication object on three group addresses of the project\n");
    std::printf("  records %zu, links %d, image %zu bytes, the images of three compiles equal; medians of %d rounds\n",
                records, links, first.size(), rounds);
    std::printf("  floor, step 4 (copy of the records): %.3f us per record\n", floorPer);
    std::printf("    (the floor copies the records the compiler works on; it reads nothing from the project and\n"
                "    builds no image)\n");
    std::printf("  compiler (QeltoCompiler): %.3f us per record (target: under 20); ratio to step 4: %.2f (target: at "
                "most 3)\n",
                libraryPer, libraryPer / floorPer);
    std::printf("  whole compile step (TFormMain::Compiler): %.3f us per record; ratio to step 4: %.2f\n", wholePer,
                wholePer / floorPer);
    std::printf("    of it step 3 (association table read from the project): %.3f us per record\n", tablePer);
    std::printf("    the rest (steps 1, 2, 5 without step 3 and 4): %.3f us per record; ratio to step 4: %.2f\n",
                wholePer - tablePer - floorPer, (wholePer - tablePer - floorPer) / floorPer);
    main->FormDestroy();
    main.reset();
    dm.reset();
    ui::Modal().Reset();
    return 0;
}
