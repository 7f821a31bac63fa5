// What the main window prepares for a project report, without its windows:
// the run description, the character-table description with the glyph
// bitmaps, the header text, the file dialog's filter and the rule for the
// file name's extension.
#pragma once

#include "platform/reportlib/MarvoReport.h"

#include <optional>
#include <string>

struct RecSxVersionInfo;
namespace rtl {
class TStream;
}

namespace report {

// The run description of a command: preview, file name (empty for the
// printer and the preview), device name still empty; every other field as
// every run passes it.
TRecReportInfo ReportInfo(bool preview, const std::string& fileName);

// "Zeichensatz, Version <major>.<minor>, CPID: <cpid>", "*" appended when
// the header's CBU flag is set; empty when the header could not be read
// (NULL).
std::string CharTableText(const RecSxVersionInfo* header);
// The character-table description around that text.
TRecCharTabInfo CharTabInfo(const std::string& text);

// "Projekt: <project>", a line break, "Gerät: <device>, Phys.Adr.: <address>";
// with a comment a third line "[<comment>]" whose line breaks ("\r\n")
// became blanks. Lines are separated by "\n".
std::string HeaderText(const std::string& project, const std::string& device, const std::string& physAdr,
                       const std::string& comment);

// The filter of the print-to-file dialog for the device type text:
// "Alle Dateien (*.*)|*.*|Dovra_<type> (*.pdf)|*.pdf": pairs of name and
// pattern, the PDF files second.
std::string PrintFileFilter(const std::string& typeText);

// The chosen name as the file is written: ".pdf" appended unless the name
// ends in ".pdf" in any letter case, and that extension in small letters.
std::string PdfFileName(const std::string& chosen);

// The glyphs of a character set (S-record text, read from its start) as
// 6 x 8 bitmaps, black on white, under running keys 0, 1, 2, ... in
// ascending code order, each with its code. False (bitmaps unchanged) when
// there is no stream or it cannot be read.
bool BuildCharBitmaps(rtl::TStream* charSet, TCharBitmaps& bitmaps);

}  // namespace report
