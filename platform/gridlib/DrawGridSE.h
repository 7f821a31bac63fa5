// TDrawGridSE: the parameter grid. Column 0 holds the parameter names, column
// 1 the values with their in-place editors (text, number with range and
// step, choice list, check box, read-only); a global-parameter grid has a
// third column with the transfer marks. Business objects fill it through
// IParameterGrid; the windows set its look from the data module's settings.
#pragma once

#include "platform/basicf/ParameterGrid.h"
#include "platform/gridlib/Cell.h"

#include <QColor>
#include <QComboBox>
#include <QTableWidget>

#include <functional>
#include <memory>
#include <vector>

// The choice box of a cell.
class TGridComboBox : public QComboBox, public IAuswahlFeld {
public:
    using QComboBox::QComboBox;
    int GetItemIndex() const override { return currentIndex(); }
};

// The look of the grid, as the data module keeps it.
struct TGridEinstellungen {
    QColor ColorCommon = QColor(Qt::white);         // grid background
    QColor ColorTitle = QColor(0xd4, 0xd0, 0xc8);   // fixed (title) cells
    QColor ColorCell = QColor(Qt::white);           // editable cells
    QColor ColorCellReadOnly = QColor(0xf0, 0xf0, 0xf0);
    int Gitternetzlinien = 1;                       // grid-line width: 1 lines, 0 none
    bool AutoSize = true;                           // column widths follow the contents
    int ColDefSize = 150;                           // default column width without AutoSize
};

class TDrawGridSE : public QTableWidget, public IParameterGrid {
public:
    // sender (the grid or the choice box), the cell, column, row.
    using TCellEvent = std::function<void(QObject* sender, TCell* cell, int column, int row)>;

    explicit TDrawGridSE(QWidget* parent = nullptr);
    ~TDrawGridSE() override;

    // IParameterGrid.
    void Clear() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void SetParameterOwner(IParameterOwner* owner, std::weak_ptr<void> alive) override;
    int AddParameterZeile(const TParamZeile& zeile) override;
    void SetActiveCell(int column, int row) override;

    // The cell at column, row; NULL outside the grid.
    TCell* GetCell(int column, int row);
    // The active cell (the one with an open editor); false when none.
    bool GetActiveCell(int& column, int& row) const;
    // Closes the in-place editor; what was typed is taken over first.
    void DeleteZellenKomponente();
    // Fits the open editor to its cell again.
    void ResizeAktivFeld();
    QWidget* GetEditor() const { return Editor_; }

    // Layout.
    void SetRowCount(int rows);
    void SetColCount(int columns);
    void SetFixedCols(int columns);

    // Look.
    void LoadColor(const QColor& common, const QColor& cell, const QColor& title, const QColor& readOnly,
                   int lineWidth);
    void LoadSize(bool autoSize, int columnWidth);
    void SetEinstellungen(const TGridEinstellungen& e);
    const TGridEinstellungen& GetEinstellungen() const { return Look_; }
    bool GetAutoSize() const { return Look_.AutoSize; }
    int GetDefaultColWidth() const { return Look_.ColDefSize; }

    // Hooks.
    TCellEvent OnEnterCell;
    TCellEvent OnComboBoxChange;
    // Clears every hook except, when asked, the enter-cell hook.
    void ClearHooks(bool keepEnterCell);

    // Takes over a text for the cell as if the user had typed it; false
    // when the owner refused it (the cell then shows the kept value).
    bool ZelleUebernehmen(int column, int row, const std::string& text);
    // Presses the button of the row's value cell (a Knopf cell); false when
    // the row has none or the owner did nothing. The cell then shows the
    // owner's value.
    bool KnopfDruecken(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ZelleAnzeigen(int column, int row);
    // The button of a Knopf cell, at the right of its text.
    void KnopfAnlegen(int row);
    void OeffneEditor(int column, int row);
    void SchliesseEditor(bool uebernehmen);
    void Anordnen();
    void Betreten(int column, int row);
    void Schritt(int richtung);

    std::vector<std::vector<TCell>> Zellen_;  // [row][column]
    IParameterOwner* Owner_ = nullptr;
    std::weak_ptr<void> OwnerLebt_;
    TGridEinstellungen Look_;
    int Update_ = 0;
    QWidget* Editor_ = nullptr;
    int EditorSpalte_ = -1;
    int EditorZeile_ = -1;
    bool Schliesst_ = false;
};
