// What a business object needs of a parameter grid. The grid library's
// TDrawGridSE implements it; the objects never see a widget.
#pragma once

#include "platform/basicf/ParamTable.h"

#include <memory>
#include <string>
#include <vector>

// One parameter as the grid shows it: the name in column 0, the value cell
// in column 1.
struct TParamZeile {
    std::string Name;
    TParamArt Art = TParamArt::Anzeige;
    std::string Wert;                  // the shown text (flag: "1"/"0")
    int Min = 0;
    int Max = 0;
    int Schritt = 1;
    std::vector<std::string> Auswahl;
    int MaxLaenge = 0;
    int ParamNr = -1;                  // the owner's number of the parameter
    int HilfeId = 0;                   // quick-help id
    int GlobalWert = -1;               // global-parameter mark: -1 none, 0 keep, 1 transfer
};

// Takes the edits of the grid.
class IParameterOwner {
public:
    virtual ~IParameterOwner() = default;
    // The user entered `text` for the parameter; false when it was refused
    // (the owner has told the user why) and the cell keeps the old value.
    virtual bool ParameterEingabe(int paramNr, const std::string& text) = 0;
    // The text the cell shows now.
    virtual std::string ParameterText(int paramNr) const = 0;
    // The button of the parameter's cell (TParamArt::Knopf) was pressed;
    // true when the owner did what it stands for.
    virtual bool ParameterKnopf(int paramNr)
    {
        (void)paramNr;
        return false;
    }
};

class IParameterGrid {
public:
    virtual ~IParameterGrid() = default;
    virtual void Clear() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // The owner of the rows that follow; `alive` expires when the owner is
    // destroyed, after which the grid forwards no edit.
    virtual void SetParameterOwner(IParameterOwner* owner, std::weak_ptr<void> alive) = 0;
    // Appends a row; returns its index.
    virtual int AddParameterZeile(const TParamZeile& zeile) = 0;
    virtual void SetActiveCell(int column, int row) = 0;
};

// The choice box of a cell, as far as a business object reads it.
class IAuswahlFeld {
public:
    virtual ~IAuswahlFeld() = default;
    virtual int GetItemIndex() const = 0;
};
