// The compile of the largest display device: type 118 with ten keys, every
// function on (scenes and both time switches too), every communication object
// on three group addresses. Prints the records, the image size, the time per
// record of the image and of the compile's copy of the records (its step 4),
// and their ratio; compiles three times and fails when the images differ.
// Argument: how many rounds to time (default 20).
#include "bench/BenchProject.h"
#include "bench/BenchUtil.h"
#include "platform/basicf/Datentyp.h"
#include "platform/basicf/ParamTable.h"
#include "platform/compiler/Compiler.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/previewlib/PreviewLib.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using benchutil::Clock;
using benchutil::Micros;

// Every communication object of the copy gets three links: its first in its
// record, two more in continuation records, each on an address of its own.
void LinkEveryObjectThrice(TDatenManager<TDatenStruktur>& records, std::map<long, unsigned short>& table)
{
    std::vector<TDatenStruktur> objects;
    int handle = 0;
    for (TDatenStruktur* r = records.GetFirst(); r; r = records.GetNext()) {
        handle = std::max(handle, r->Handle);
        if (r->Typ == dtEtsObjekt || r->Typ == dtEtsObjekt807)
            objects.push_back(*r);
    }
    std::vector<TDatenStruktur> rewritten;
    long subGroup = 900000;
    for (TDatenStruktur& object : objects) {
        object.Param14 = static_cast<int>(++subGroup);
        table[subGroup] = static_cast<unsigned short>(subGroup & 0xFFFF);
        object.Next = handle + 1;
        for (int i = 0; i < 2; ++i) {
            TDatenStruktur more;
            more.Handle = ++handle;
            more.Typ = 1;
            more.Parent = object.Handle;
            more.Param14 = static_cast<int>(++subGroup);
            more.Next = i == 0 ? handle + 1 : 0;
            table[subGroup] = static_cast<unsigned short>(subGroup & 0xFFFF);
            records.AddDatensatz(&more);
        }
        rewritten.push_back(object);
    }
    for (const TDatenStruktur& object : rewritten)
        for (TDatenStruktur* r = records.GetFirst(); r; r = records.GetNext())
            if (r->Handle == object.Handle) {
                *r = object;
                break;
            }
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    BenchProject p;
    if (!p.Open(118, 10, "compiler"))
        return 1;
    TQeltoSystem* system = p.dev->GetPointerFromSystem();
    if (!system)
        return 1;
    // Scenes and both time switches on, as stored data have them.
    TDatenStruktur r = *p.dev->GetDatenSatz(system);
    for (TFeld f : {TFeld::Param9, TFeld::Param10, TFeld::Param11})
        SetFeldInt(r, f, 1);
    system->ReadDatenSatz(r);
    system->WriteDatenSatz(p.dev->GetDatenSatz(system));
    if (!system->ParameterEingabe(1, "Ja") || !system->ParameterEingabe(2, "Ja"))
        return 1;

    // The inputs as the compile step makes them.
    rtl::TMemoryStream bytes, characters;
    if (!LoadS19ToHexStream(&bytes, p.dev->CharSetStream.get()) || !ConvertCharacterData(&characters, &bytes))
        return 1;
    const std::string header = p.dev->CharSetStream->Bytes().substr(0, p.dev->CharSetStream->Bytes().find('\r'));
    const std::string characterData = header + '\0' + characters.Bytes();
    const std::string deviceTexts = p.dev->DeviceTextStream->Bytes();
    compiler::TDeviceParams params{118, 10};

    double copy = 0, compile = 0;
    std::size_t records = 0;
    std::vector<unsigned char> first;
    for (int i = 0; i < rounds; ++i) {
        rtl::TMemoryStream empty;
        auto t0 = Clock::now();
        TDatenManager<TDatenStruktur> container(&empty);
        p.dev->CopyStrukturDatenToDB(&container, nullptr);
        copy += Micros(t0, Clock::now());
        std::map<long, unsigned short> table;
        LinkEveryObjectThrice(container, table);
        records = container.Count();
        t0 = Clock::now();
        const std::vector<unsigned char> image =
            compiler::BuildImage(container, params, table, characterData, deviceTexts);
        compile += Micros(t0, Clock::now());
        if (i == 0)
            first = image;
        else if (i < 3 && image != first) {
            std::printf("compile %d gave another image\n", i + 1);
            return 1;
        }
    }
    const double perRecord = compile / rounds / static_cast<double>(records);
    const double copyPerRecord = copy / rounds / static_cast<double>(records);
    std::printf("compiler: type 118, 10 keys, every function on, every object on three group addresses\n");
    std::printf("  records %zu, image %zu bytes, %d rounds\n", records, first.size(), rounds);
    std::printf("  image: %.2f us per record (target: under 20)\n", perRecord);
    std::printf("  copy of the records (step 4): %.2f us per record\n", copyPerRecord);
    std::printf("  ratio image / copy: %.2f (target: at most 3)\n", perRecord / copyPerRecord);
    return 0;
}
