// Fuzz target of the group-range import: any bytes as an ETS4 export. The
// walk must end, open and close its ranges in pairs, never pass a range that
// begins behind its end, and the range file of a sound export must hold the
// same ranges and stay the same when made again. The plain reading of range
// files must hear what the general XML reader hears.
#include "groupaddress/GaRangeXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Walked {
    std::vector<std::string> ranges;
    grpadr::TGaXmlFehler fehler;
};

Walked Walk(const std::string& xml, bool refuseSome, bool general = false)
{
    Walked w;
    int open = 0;
    grpadr::TGaXmlWalk walk;
    walk.Bereich = [&](const grpadr::TGaXmlBereich& b) {
        if (b.Start > b.End || open >= grpadr::kMaxGaXmlDepth)
            std::abort();
        if (refuseSome && b.Start % 3 == 0)
            return false;
        w.ranges.push_back(std::to_string(b.Zeile) + ":" + std::to_string(open) + ":" + std::to_string(b.Start) + "-" +
                           std::to_string(b.End) + b.Name);
        ++open;
        return true;
    };
    walk.BereichEnde = [&] {
        if (--open < 0)
            std::abort();
        w.ranges.push_back("end");
    };
    w.fehler = general ? grpadr::WalkGaRangesGeneral(xml, walk) : grpadr::WalkGaRanges(xml, walk);
    if (w.fehler.Ok && open != 0)
        std::abort();
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string xml(reinterpret_cast<const char*>(data), size);
    const Walked first = Walk(xml, false);
    for (const bool refuse : {false, true}) {
        const Walked plain = refuse ? Walk(xml, true) : first;
        const Walked general = Walk(xml, refuse, true);
        if (plain.ranges != general.ranges || plain.fehler.Ok != general.fehler.Ok ||
            plain.fehler.Zeile != general.fehler.Zeile || plain.fehler.Text != general.fehler.Text)
            std::abort();
    }
    std::string rangeFile;
    const grpadr::TGaXmlFehler f = grpadr::FilterGaExport(xml, rangeFile);
    if (!f.Ok) {
        if (!rangeFile.empty())
            std::abort();
        return 0;
    }
    // The lines differ between an export and its range file.
    auto withoutLines = [](std::vector<std::string> ranges) {
        for (std::string& r : ranges)
            r.erase(0, r.find(':') + 1);
        return ranges;
    };
    const Walked copy = Walk(rangeFile, false);
    if (!first.fehler.Ok || !copy.fehler.Ok || withoutLines(copy.ranges) != withoutLines(first.ranges))
        std::abort();
    std::string again;
    if (!grpadr::FilterGaExport(rangeFile, again).Ok || again != rangeFile)
        std::abort();
    return 0;
}
