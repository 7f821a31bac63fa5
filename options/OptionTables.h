// The lookup tables of the product profile file and the small rules the
// options dialog builds on: file texts, firmware entries, language names and
// the files of a folder. No widgets.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace options {

// GetPrivateProfileSection reads a whole lookup section into a buffer of
// this many characters; a result of the size less 2 means the buffer was too
// small and the section is refused rather than used cut.
constexpr int kLookupBufferSize = 32767;

// Reads a section of the product profile file: its lines, or false when the
// section is missing, empty or does not fit the buffer.
bool ReadLookupSection(const std::string& file, const std::string& section, std::vector<std::string>& lines);

// "%d=%s" lines: decimal key, "=", one word (a file text, ending at the first
// blank). Lines of another form, keys beyond int and repeated keys (the
// first counts) are ignored. The map is emptied first.
void ParseTextLines(const std::vector<std::string>& lines, std::map<int, std::string>& map);
// "%d=%d" lines, the same rules.
void ParseNumberLines(const std::vector<std::string>& lines, std::map<int, int>& map);

// The file-name part of a file text (its first word, without a folder).
std::string FileNamePart(const std::string& fileText);
// Whether a file text names the file: whole file-name parts, letter case ignored.
bool NamesFile(const std::string& fileText, const std::string& fileName);

// The first key, in ascending order, whose file text names the file; -1 when
// none or the name is empty.
int KeyOfFile(const std::string& fileName, const std::map<int, std::string>& map);
// The file text of a key; "" when none or the key is negative.
std::string FileOfKey(int key, const std::map<int, std::string>& map);
// The highest key; -1 for an empty map.
int LastKey(const std::map<int, std::string>& map);

// Firmware ids are 16-bit: the version text shows the high byte and bits 7
// to 4 ("v%X.%X"); bits 3 to 0 are a build number the user never sees. Ids
// outside 0 to 65535 have an empty version text.
std::string VersionTextFromId(int id);
// "%s [%d]": version text and decimal id.
std::string FirmwareEntryText(int id);
// The id between "[" and "]" of an entry; -1 when there is none.
int IdFromEntryText(const std::string& entry);

// The language name of a locale id: the platform's name up to the first
// "(", without surrounding blanks; "" when the platform does not know it.
std::string LanguageFromLCID(int lcid);

// The names of the regular files of a folder with that extension (any
// letter case), sorted by name with letter case ignored.
std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext);

// The path of the regular file of a folder whose name equals `name` with
// letter case ignored (the profile's texts come from a platform whose file
// names ignore it); the folder and the name as given when there is none.
std::string PathInFolder(const std::string& dir, const std::string& name);

}  // namespace options
