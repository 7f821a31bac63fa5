// Reading the group ranges of an ETS4 group-address export and of the range
// file made from it. Exports come from outside and are treated as hostile:
// no DTD, no entities but the five of XML itself, a bounded size and depth,
// attributes checked before use. A fault ends the reading with the line and
// a German description; what was read before it stays with the caller.
#pragma once

#include <functional>
#include <string>

namespace grpadr {

// A file larger than this is refused before it is parsed: a real export of
// a full project (65,536 addresses with names) stays well below.
inline constexpr long long kMaxGaExportBytes = 64LL * 1024 * 1024;
// Element depth at which reading stops: exports nest ranges two or three
// deep below a few frame elements.
inline constexpr int kMaxGaXmlDepth = 64;

struct TGaXmlFehler {
    bool Ok = true;
    long long Zeile = 0;  // 0: the file as a whole
    std::string Text;     // German, from the catalogue
};

// One "GroupRange" element.
struct TGaXmlBereich {
    std::string Name;
    unsigned short Start = 0;
    unsigned short End = 0;
    long long Zeile = 0;
};

// Callbacks of a walk. Bereich: a range begins (its parent is the range of
// the innermost enclosing "GroupRange" element); false means the range was
// not taken: the rest of the enclosing element, this range's content
// included, is passed over. BereichEnde: the range taken last ends.
struct TGaXmlWalk {
    std::function<bool(const TGaXmlBereich&)> Bereich;
    std::function<void()> BereichEnde;
};

// Walks the document; answers the first fault.
TGaXmlFehler WalkGaRanges(const std::string& xml, const TGaXmlWalk& walk);
// The same walk by the general XML reader alone (WalkGaRanges reads a plain
// range file without it, with the same result): for comparing the two.
TGaXmlFehler WalkGaRangesGeneral(const std::string& xml, const TGaXmlWalk& walk);

// The range file of an export: the export without its "GroupAddress"
// elements, written element by element, so it stays well-formed whatever the
// line layout or the names hold. The export is checked as WalkGaRanges
// checks it; on a fault `out` is left empty.
TGaXmlFehler FilterGaExport(const std::string& xml, std::string& out);

// Reads a file for the walks: false with the fault when it cannot be read or
// is too large.
bool ReadGaFile(const std::string& path, std::string& bytes, TGaXmlFehler& fehler);

// The one message of a fault: 31300 (import: earlier ranges stay) or 31301
// (export check: the view stays), naming the file, the line and the fault.
std::string GaXmlMeldung(int textId, const std::string& file, const TGaXmlFehler& fehler);

}  // namespace grpadr
