// Value codes shared by the parameter tables of the function libraries.
#pragma once

namespace T_DB_EnumDataBasis {
// A "Nein"/"Ja" parameter.
enum TEnumBool : int { Nein = 0, Ja = 1 };
}  // namespace T_DB_EnumDataBasis
