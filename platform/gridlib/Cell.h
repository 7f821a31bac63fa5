// One cell of the parameter grid: what it shows, how it is edited and which
// parameter it belongs to. No widgets.
#pragma once

#include "platform/basicf/ParamTable.h"

#include <string>
#include <vector>

class TCell {
public:
    int Spalte = 0;
    int Zeile = 0;
    std::string Text;
    TParamArt Art = TParamArt::Anzeige;  // editor kind; Anzeige: read-only
    int Min = 0;
    int Max = 0;
    int Schritt = 1;
    std::vector<std::string> Auswahl;
    int MaxLaenge = 0;
    int ParamNr = -1;   // the business object's number of the parameter
    int HilfeId = 0;    // quick-help id

    const std::string& GetText() const { return Text; }
    int GetParamNr() const { return ParamNr; }
    int GetHilfeId() const { return HilfeId; }
    bool IsReadOnly() const { return Art == TParamArt::Anzeige; }
};
