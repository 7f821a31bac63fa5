// The text of a rich-text (RTF) file, and the sections of the quick-help
// file.
//
// The reader keeps the text and its line structure (\par, \line, \tab),
// decodes \'hh as Windows-1252 and \uN as Unicode (skipping the \ucN
// fallback characters), and drops the destinations that hold no text
// (font and colour tables, style sheet, document info, pictures, and every
// group starting with \*). The result is UTF-8 with "\n" line ends.
#pragma once

#include <string>
#include <vector>

std::string RtfToText(const std::string& rtf);

// The lines of a quick-help section. A section starts with a line "#id"
// followed by its help id in decimal and ends before the next line starting
// with "#id" or at the end. The id is matched whole: "#id5" never opens the
// section "#id50". Letter case and blanks around the marker line are
// ignored. found is false when the file has no such section (no lines).
std::vector<std::string> QuickHelpSection(const std::string& text, int helpId, bool* found = nullptr);
