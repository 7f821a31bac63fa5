// The text catalogue: the program's user texts by catalogue id. The texts
// are compiled into the program (resources/texts/catalogue_de.txt); the
// catalogue units (Spredit, Sprkmxmarvoetsh, ...) hold one global Txt<id>
// per id, loaded before main() runs.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

// Texts of our own used in several places.
// Every handle of the device is taken: the operation was cancelled.
constexpr int TextKeinHandle = 30001;

// The text of catalogue id `id`; the empty text when the catalogue has no
// text for it. Safe to call from static initialisers.
std::string LoadCatalogueText(int id);

// The text with its first `marker` ("%s", "%d") replaced by `value`; the
// text unchanged when it has no such marker.
std::string TextWithValue(std::string text, const std::string& marker, const std::string& value);
// Fills the markers from left to right with the values in turn; a value
// that holds the marker itself is never filled again.
std::string TextWithValues(std::string text, const std::string& marker, std::initializer_list<std::string> values);

// Reads catalogue data: one "<id><TAB><text>" line per id, a '*' before the
// id for a text of our own, "\n", "\r", "\t" and "\\" escapes in the text,
// lines starting with '#' and empty lines ignored. Lines that are not of
// this form are skipped; of an id given twice the first text counts.
std::map<int, std::string> ParseCatalogue(std::string_view data);
