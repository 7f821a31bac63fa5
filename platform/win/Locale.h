// Locale names as the platform gives them to a German user interface.
#pragma once

#include <ctime>
#include <string>

namespace win {

// The localized language name of a locale id ("Deutsch (Deutschland)" for
// 1031); 0 stands for the system's default locale (1031 here); "" when the
// platform does not know the id.
std::string GetLocaleLanguageName(int lcid);

// A date and time as they read in German: "15. Dezember 2026, 12:29" (day,
// full month name, year, 24-hour time), whatever the process's locale.
std::string LongDateTimeText(const std::tm& time);
// The time a file was last written, in that form; empty when there is no
// such file.
std::string FileTimeText(const std::string& file);

}  // namespace win
