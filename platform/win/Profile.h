// Ini files with the profile semantics of the original platform:
// - sections and keys are found ignoring letter case (first match wins when a
//   file holds a section or key twice);
// - a value is the text after the first '=', blanks around it removed, and
//   one pair of enclosing quotes removed;
// - reads through a buffer of `bufferSize` characters deliver at most
//   bufferSize - 1 of them;
// - writes create the file and the section when missing, update the first
//   occurrence of a key in place and keep every other line as it was.
// Files are written to a temporary name and renamed, so a failed write leaves
// the old file intact. Files that are not valid UTF-8 are read as
// Windows-1252.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace win {

constexpr int kProfileBufferSize = 1024;

// The value of a key, or `def` when the file, the section or the key is
// missing; cut to bufferSize - 1 characters (bytes).
std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& file, int bufferSize = kProfileBufferSize);

// The value of a key as a signed decimal integer (leading blanks, a sign and
// the digits that follow; anything else ends the number, no digits give 0);
// `def` when the key is missing.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int def, const std::string& file);

// The lines of a section ("key=value", as stored), each ended by a NUL, the
// whole ended by a second NUL when it is not empty; cut to fit a buffer of
// `bufferSize` characters. The result's size() is the platform's character
// count (without the final NUL).
std::string GetPrivateProfileSection(const std::string& section, const std::string& file, int bufferSize);

// Writes one value. A missing value (nullopt) deletes the key. False when the
// file could not be written.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::optional<std::string>& value, const std::string& file);

// Deletes a whole section (first occurrence). False when the file could not be written.
bool DeletePrivateProfileSection(const std::string& section, const std::string& file);

// The names of the sections of a file, in file order (duplicates once).
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file);

}  // namespace win
