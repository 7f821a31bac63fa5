// A parameter grid without widgets: keeps the rows the objects add.
#pragma once

#include "platform/basicf/ParameterGrid.h"

#include <vector>

// Keeps in memory what the objects send to a grid. Rows collects the added rows, and
// SetParameterOwner stores the owner with its liveness token. Updates rises on BeginUpdate and
// falls on EndUpdate, so 0 means the calls were balanced.
class FakeGrid : public IParameterGrid {
public:
    std::vector<TParamZeile> Rows;
    IParameterOwner* Owner = nullptr;
    std::weak_ptr<void> Alive;
    int Updates = 0;
    int ActiveColumn = -1, ActiveRow = -1;

    void Clear() override { Rows.clear(); }
    void BeginUpdate() override { ++Updates; }
    void EndUpdate() override { --Updates; }
    void SetParameterOwner(IParameterOwner* owner, std::weak_ptr<void> alive) override
    {
        Owner = owner;
        Alive = std::move(alive);
    }
    int AddParameterZeile(const TParamZeile& zeile) override
    {
        Rows.push_back(zeile);
        // The index of the row just added, counted from 0.
        return static_cast<int>(Rows.size()) - 1;
    }
    void SetActiveCell(int column, int row) override
    {
        ActiveColumn = column;
        ActiveRow = row;
    }
    // What the grid does when the user finishes an edit of a row.
    bool Edit(int row, const std::string& text)
    {
        // The expired token stops an edit from reaching an object that no longer exists. row must
        // be a valid index into Rows.
        if (Alive.expired() || Owner == nullptr)
            return false;
        const bool ok = Owner->ParameterEingabe(Rows[static_cast<std::size_t>(row)].ParamNr, text);
        // The row then shows the owner's current text, whether the input was accepted or refused.
        Rows[static_cast<std::size_t>(row)].Wert = Owner->ParameterText(Rows[static_cast<std::size_t>(row)].ParamNr);
        return ok;
    }
};
