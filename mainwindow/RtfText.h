// The text of a rich-text (RTF) file, and the sections of the quick-help
// file.
//
// The reader keeps the text and its line structure (\par, \line, \tab),
// decodes \'hh as Windows-1252 and \uN as Unicode (skipping the \ucN
// fallback characters), and drops the destinations that hold no text
// (font and colour tables, style sheet, document info, pictures, and every
// group starting with \*). The result is UTF-8 with "\n" line ends. The
// character formatting the quick help uses (\b, \i, \ul and their ends,
// \plain) is kept per run of text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct RtfRun {
    std::string text;
    bool bold = false, italic = false, underline = false;
};

// The text as runs of one formatting each; joined they give RtfToText.
std::vector<RtfRun> RtfToRuns(const std::string& rtf);
std::string RtfToText(const std::string& rtf);

// The lines of a quick-help section. A section starts with a line "#id"
// followed by its help id in decimal and ends before the next line starting
// with "#id" or at the end. The id is matched whole: "#id5" never opens the
// section "#id50". Letter case and blanks around the marker line are
// ignored. found is false when the file has no such section (no lines).
std::vector<std::string> QuickHelpSection(const std::string& text, int helpId, bool* found = nullptr);
// The same section as a range of the text: [begin, end) from the line after
// the marker up to the start of the next marker line (or the end). False
// (and an empty range at the end) when there is no such section.
bool QuickHelpSectionRange(const std::string& text, int helpId, std::size_t& begin, std::size_t& end);
