// The copied configuration of one key on its way through the clipboard: the
// record lines as the clipboard holds them (each line ended by CR LF, then
// one NUL), and the check of copied lines before any of them is pasted.
#pragma once

#include "platform/rtl/Classes.h"

#include <cstddef>
#include <string>

namespace kopierdaten {

// More than this many bytes on the clipboard is no copied key.
constexpr std::size_t MaxBytes = 512 * 1024;

// The clipboard bytes of the lines: every line, then CR LF, then one NUL.
std::string Inhalt(const rtl::TStrings& lines);

// Splits clipboard bytes into lines; false (lines emptied) when the bytes
// are no such content: larger than MaxBytes, no NUL at the end or one
// before it, a line not ended by CR LF, or a CR or LF alone.
bool Zeilen(const char* data, std::size_t size, rtl::TStrings& lines);

// True when the lines are a copied subtree that can be pasted onto an
// object of `zielTyp`: every line a record; the first one of `zielTyp`;
// handles positive and unique; every other record below a copied one; every
// continuation chain ending without a cycle at records that are there.
// `grund` gets the reason otherwise.
bool Pruefen(const rtl::TStrings& lines, short zielTyp, std::string& grund);

}  // namespace kopierdaten
