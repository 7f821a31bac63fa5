// Text encodings at the edges of the program: texts are UTF-8 in memory and in
// every file we write; data from older installations may come as Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace win {

bool IsValidUtf8(std::string_view bytes);
// Appends one code point as UTF-8 (nothing for values beyond Unicode).
void AppendUtf8(std::string& out, char32_t codePoint);
// Windows-1252 bytes to UTF-8; the five unassigned codes become the C1
// control characters of the same value, as the platform's conversion does.
std::string Cp1252ToUtf8(std::string_view bytes);
// Text read from a file or from the host: kept when it is valid UTF-8,
// otherwise decoded as Windows-1252.
std::string DecodeExternalText(std::string_view bytes);
// UTF-8 to Windows-1252; characters without a code become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

}  // namespace win
