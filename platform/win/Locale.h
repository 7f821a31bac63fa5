// Locale names as the platform gives them to a German user interface.
#pragma once

#include <string>

namespace win {

// The localized language name of a locale id ("Deutsch (Deutschland)" for
// 1031); 0 stands for the system's default locale (1031 here); "" when the
// platform does not know the id.
std::string GetLocaleLanguageName(int lcid);

}  // namespace win
