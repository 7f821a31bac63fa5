/*
 * Keeps a row-by-column store of TCell values beside a QTableWidget, and copies each cell into a
 * new table item whenever it changes. Values reach the business side only through the owner set by
 * SetParameterOwner. Typed, chosen or toggled text goes to ParameterEingabe, buttons go to
 * ParameterKnopf, and the owner's ParameterText is shown back. At most one in-place editor is
 * open: OeffneEditor closes the previous one first, and SchliesseEditor hands its text on. The
 * calls that run owner or hook code look their cell up again afterwards, since that code may
 * refill the grid and leave older cell pointers dangling.
 */
#include "platform/gridlib/DrawGridSE.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <charconv>

namespace {

// The editor of a number cell: the arrow keys step through the range.
class TZahlEdit : public QLineEdit {
public:
    // Schritt_ receives +1 for Up and -1 for Down; the line edit itself never sees those two keys.
    TZahlEdit(QWidget* parent, std::function<void(int)> schritt) : QLineEdit(parent), Schritt_(std::move(schritt)) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
            Schritt_(e->key() == Qt::Key_Up ? 1 : -1);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    std::function<void(int)> Schritt_;
};

// The two entries of a column-2 choice cell: index 1 is chosen when GlobalWert is nonzero, index 0
// when it is zero.
const std::vector<std::string> kGlobalAuswahl = {"Beibehalten", "Übertragen"};

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TDrawGridSE::TDrawGridSE(QWidget* parent) : QTableWidget(parent)
{
    setColumnCount(2);
    setRowCount(0);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Qt's own item editing stays off: editing happens only through the cell widgets that
    // OeffneEditor places.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Every move of the current cell, by mouse, keys or setCurrentCell, reaches the enter-cell
    // hook; a row or column of -1 means no current cell and is skipped.
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int column, int, int) {
        if (row >= 0 && column >= 0)
            Betreten(column, row);
    });
    // A click on a value check box toggles it between "1" and "0" at once through the owner; any
    // other cell asks for its editor, which OeffneEditor refuses for read-only, flag and button
    // cells.
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) {
        TCell* c = GetCell(column, row);
        if (c == nullptr)
            return;
        if (c->Art == TParamArt::Flag && column == 1)
            ZelleUebernehmen(column, row, c->Text == "1" ? "0" : "1");
        else
            OeffneEditor(column, row);
    });
    Anordnen();
}

TDrawGridSE::~TDrawGridSE()
{
    // The editor's signals must not reach a grid that is going.
    if (Editor_ != nullptr)
        Editor_->disconnect(this);
}

void TDrawGridSE::Clear()
{
    // false: the typed text is dropped, since the cells and owner it would go to are about to
    // vanish.
    SchliesseEditor(false);
    Zellen_.clear();
    QTableWidget::setRowCount(0);
    // Back to the two columns of a plain grid; a later row with a global value widens it to three
    // again.
    QTableWidget::setColumnCount(2);
    Owner_ = nullptr;
    OwnerLebt_.reset();
}

void TDrawGridSE::BeginUpdate()
{
    // Nested calls count up and only the outermost turns painting off: with Begin, Begin, End,
    // End, painting returns and the layout is redone only at the second End.
    if (Update_++ == 0)
        setUpdatesEnabled(false);
}

void TDrawGridSE::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate finds Update_ at 0 and does nothing.
    if (Update_ > 0 && --Update_ == 0) {
        setUpdatesEnabled(true);
        Anordnen();
    }
}

void TDrawGridSE::SetParameterOwner(IParameterOwner* owner, std::weak_ptr<void> alive)
{
    Owner_ = owner;
    OwnerLebt_ = std::move(alive);
}

int TDrawGridSE::AddParameterZeile(const TParamZeile& z)
{
    // The new row's index is the number of rows stored so far, so rows are numbered 0, 1, 2 in the
    // order they are added.
    const int row = static_cast<int>(Zellen_.size());
    std::vector<TCell> zeile(2);
    zeile[0].Spalte = 0;
    zeile[0].Zeile = row;
    zeile[0].Text = z.Name;
    zeile[0].Art = TParamArt::Anzeige;
    zeile[0].ParamNr = z.ParamNr;
    zeile[0].HilfeId = z.HilfeId;
    TCell& w = zeile[1];
    w.Spalte = 1;
    w.Zeile = row;
    w.Text = z.Wert;
    w.Art = z.Art;
    w.Min = z.Min;
    w.Max = z.Max;
    w.Schritt = z.Schritt;
    w.Auswahl = z.Auswahl;
    w.MaxLaenge = z.MaxLaenge;
    w.ParamNr = z.ParamNr;
    w.HilfeId = z.HilfeId;
    // A negative GlobalWert leaves the row without a column-2 cell, and GetCell(2, row) then
    // returns null for it.
    if (z.GlobalWert >= 0) {
        TCell g;
        g.Spalte = 2;
        g.Zeile = row;
        g.Art = TParamArt::Auswahl;
        g.Auswahl = kGlobalAuswahl;
        g.Max = 1;
        g.Text = kGlobalAuswahl[z.GlobalWert ? 1 : 0];
        g.ParamNr = z.ParamNr;
        g.HilfeId = z.HilfeId;
        zeile.push_back(g);
        if (columnCount() < 3)
            QTableWidget::setColumnCount(3);
    }
    Zellen_.push_back(std::move(zeile));
    QTableWidget::setRowCount(row + 1);
    for (int c = 0; c < static_cast<int>(Zellen_[static_cast<std::size_t>(row)].size()); ++c)
        ZelleAnzeigen(c, row);
    if (z.Art == TParamArt::Knopf)
        KnopfAnlegen(row);
    if (Update_ == 0)
        Anordnen();
    return row;
}

TCell* TDrawGridSE::GetCell(int column, int row)
{
    // Any column or row outside the stored cells gives null, including a row that SetRowCount
    // added empty.
    if (row < 0 || row >= static_cast<int>(Zellen_.size()))
        return nullptr;
    auto& zeile = Zellen_[static_cast<std::size_t>(row)];
    if (column < 0 || column >= static_cast<int>(zeile.size()))
        return nullptr;
    return &zeile[static_cast<std::size_t>(column)];
}

void TDrawGridSE::ZelleAnzeigen(int column, int row)
{
    TCell* c = GetCell(column, row);
    if (c == nullptr)
        return;
    // A new item replaces the old one each time; setItem hands it to the table, which deletes the
    // item it held before.
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (c->Art == TParamArt::Flag && column == 1) {
        // Only a flag's value cell shows a check box: "1" is checked and any other text unchecked.
        item->setCheckState(c->Text == "1" ? Qt::Checked : Qt::Unchecked);
    } else {
        item->setText(Q(c->Text));
    }
    // The background is set per item, so new colours show only once LoadColor redraws every cell.
    item->setBackground(c->IsReadOnly() ? Look_.ColorCellReadOnly : Look_.ColorCell);
    setItem(row, column, item);
}

void TDrawGridSE::KnopfAnlegen(int row)
{
    // The cell's text shows through: only the button takes the mouse.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the button to the right edge, so the cell's text stays visible at its
    // left.
    layout->addStretch(1);
    auto* knopf = new QToolButton(box);
    knopf->setText(QStringLiteral("..."));
    // NoFocus keeps the keyboard on the table, where Return, Enter or F2 press the button through
    // keyPressEvent.
    knopf->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(knopf);
    // Pressed once the click is over: what the owner does may refill the
    // grid, which takes this button away.
    connect(knopf, &QToolButton::clicked, this,
            [this, row] { QMetaObject::invokeMethod(this, [this, row] { KnopfDruecken(row); }, Qt::QueuedConnection); });
    setCellWidget(row, 1, box);
}

bool TDrawGridSE::KnopfDruecken(int row)
{
    TCell* c = GetCell(1, row);
    // Nothing happens and false is returned when there is no owner, the owner has expired, or the
    // row's value cell is not a button.
    if (c == nullptr || c->Art != TParamArt::Knopf || Owner_ == nullptr || OwnerLebt_.expired())
        return false;
    // An open editor hands over its text first, so the owner sees it before the button acts.
    SchliesseEditor(true);
    IParameterOwner* owner = Owner_;
    const int paramNr = c->ParamNr;
    const bool ok = owner->ParameterKnopf(paramNr);
    // What the owner did may have refilled or cleared the grid.
    c = GetCell(1, row);
    // The refreshed text is written only for the same, still living owner and the same parameter
    // in that row; otherwise the row now belongs to something else.
    if (c != nullptr && Owner_ == owner && !OwnerLebt_.expired() && c->ParamNr == paramNr) {
        c->Text = owner->ParameterText(paramNr);
        ZelleAnzeigen(1, row);
    }
    return ok;
}

void TDrawGridSE::SetActiveCell(int column, int row)
{
    if (GetCell(column, row) == nullptr)
        return;
    OeffneEditor(column, row);
}

bool TDrawGridSE::GetActiveCell(int& column, int& row) const
{
    // Reports the editor's cell, not the table's current cell: a selected cell without an open
    // editor gives false.
    if (Editor_ == nullptr)
        return false;
    column = EditorSpalte_;
    row = EditorZeile_;
    return true;
}

void TDrawGridSE::OeffneEditor(int column, int row)
{
    // Closing with takeover first keeps at most one editor open and lets the previous text reach
    // the owner.
    SchliesseEditor(true);
    TCell* c = GetCell(column, row);
    if (c == nullptr)
        return;
    setCurrentCell(row, column);
    c = GetCell(column, row);  // the enter-cell hook may have refilled the grid
    // Read-only, flag and button cells become current but get no editor.
    if (c == nullptr || c->IsReadOnly() || c->Art == TParamArt::Flag || c->Art == TParamArt::Knopf)
        return;

    QWidget* editor = nullptr;
    if (c->Art == TParamArt::Auswahl) {
        auto* box = new TGridComboBox(this);
        for (const std::string& s : c->Auswahl)
            box->addItem(Q(s));
        // A text missing from the list gives index -1, which leaves the box with no selection.
        box->setCurrentIndex(box->findText(Q(c->Text)));
        connect(box, &QComboBox::activated, this, [this, box](int) {
            // A box that was already closed or replaced ignores late activations.
            if (Editor_ != box)
                return;
            if (OnComboBoxChange) {
                TCell* cell = GetCell(EditorSpalte_, EditorZeile_);
                if (cell != nullptr)
                    OnComboBoxChange(box, cell, EditorSpalte_, EditorZeile_);
            }
            // A choice closes the box at once, so the chosen text is taken over the way Return
            // takes over a line edit.
            SchliesseEditor(true);
        });
        editor = box;
    } else {
        // Number cells get Up/Down stepping within Min..Max; every other kind gets a plain line
        // edit.
        QLineEdit* edit = c->Art == TParamArt::Zahl ? new TZahlEdit(this, [this](int r) { Schritt(r); })
                                                     : new QLineEdit(this);
        edit->setText(Q(c->Text));
        if (c->Art == TParamArt::Text && c->MaxLaenge > 0)
            edit->setMaxLength(c->MaxLaenge);
        connect(edit, &QLineEdit::returnPressed, this, [this, edit] {
            if (Editor_ == edit)
                SchliesseEditor(true);
        });
        editor = edit;
    }
    Editor_ = editor;
    EditorSpalte_ = column;
    EditorZeile_ = row;
    setCellWidget(row, column, editor);
    editor->setFocus();
}

void TDrawGridSE::SchliesseEditor(bool uebernehmen)
{
    // Schliesst_ makes a nested call return while the text is being taken over, so owner code
    // cannot close the same editor twice.
    if (Editor_ == nullptr || Schliesst_)
        return;
    Schliesst_ = true;
    QWidget* editor = Editor_;
    const int column = EditorSpalte_;
    const int row = EditorZeile_;
    std::string text;
    if (auto* box = dynamic_cast<QComboBox*>(editor))
        text = box->currentText().toStdString();
    else if (auto* edit = dynamic_cast<QLineEdit*>(editor))
        text = edit->text().toStdString();
    // The grid forgets the editor before anything can call back in, so a re-entered OeffneEditor
    // or SchliesseEditor finds none open.
    Editor_ = nullptr;
    EditorSpalte_ = EditorZeile_ = -1;
    // Its returnPressed or activated signals can no longer reach the grid.
    editor->disconnect(this);
    removeCellWidget(row, column);  // the table deletes it later
    TCell* c = GetCell(column, row);
    if (c != nullptr) {
        // Unchanged text is not sent to the owner; the cell is only redrawn so that its item shows
        // again where the editor was.
        if (uebernehmen && text != c->Text)
            ZelleUebernehmen(column, row, text);
        else
            ZelleAnzeigen(column, row);
    }
    Schliesst_ = false;
}

void TDrawGridSE::DeleteZellenKomponente() { SchliesseEditor(true); }

void TDrawGridSE::ResizeAktivFeld()
{
    if (Editor_ != nullptr)
        Editor_->setGeometry(visualRect(model()->index(EditorZeile_, EditorSpalte_)));
}

bool TDrawGridSE::ZelleUebernehmen(int column, int row, const std::string& text)
{
    TCell* c = GetCell(column, row);
    // Read-only cells refuse any text, also from callers outside the grid.
    if (c == nullptr || c->IsReadOnly())
        return false;
    if (column == 2) {  // transfer mark of the global-parameter grid
        // Column-2 text stays in the grid; the owner never sees it.
        c->Text = text;
        ZelleAnzeigen(column, row);
        return true;
    }
    // Without a living owner the text is not taken and the cell keeps its old value.
    if (Owner_ == nullptr || OwnerLebt_.expired())
        return false;
    IParameterOwner* owner = Owner_;
    const int paramNr = c->ParamNr;
    const bool ok = owner->ParameterEingabe(paramNr, text);
    // The edit may have refilled or cleared the grid, or removed the owner.
    c = GetCell(column, row);
    if (c != nullptr && Owner_ == owner && !OwnerLebt_.expired() && c->ParamNr == paramNr) {
        // The cell shows what the owner kept, not what was typed, so a refused or reformatted
        // value appears as the owner has it.
        c->Text = owner->ParameterText(paramNr);
        ZelleAnzeigen(column, row);
    }
    return ok;
}

void TDrawGridSE::Betreten(int column, int row)
{
    if (!OnEnterCell)
        return;
    TCell* c = GetCell(column, row);
    if (c != nullptr) {
        TCell kopie = *c;  // the hook may refill the grid
        OnEnterCell(this, &kopie, column, row);
    }
}

void TDrawGridSE::Schritt(int richtung)
{
    auto* edit = dynamic_cast<QLineEdit*>(Editor_);
    TCell* c = GetCell(EditorSpalte_, EditorZeile_);
    if (edit == nullptr || c == nullptr)
        return;
    // from_chars leaves v at Min when the text does not start with a number or is out of range;
    // leading digits count, so "12x" reads as 12.
    const std::string t = edit->text().trimmed().toStdString();
    long long v = c->Min;
    std::from_chars(t.data(), t.data() + t.size(), v);
    v += static_cast<long long>(richtung) * c->Schritt;
    // Clamped to Min..Max: with Min 0, Max 63, step 1 and text "63", Up gives 64 and then 63; the
    // text "abc" with Up gives 1.
    v = std::max<long long>(c->Min, std::min<long long>(c->Max, v));
    edit->setText(QString::number(v));
}

void TDrawGridSE::keyPressEvent(QKeyEvent* e)
{
    const int row = currentRow();
    const int column = currentColumn();
    TCell* c = GetCell(column, row);
    // On a button's value cell, Return, Enter or F2 press the button instead of opening an editor.
    if (c != nullptr && c->Art == TParamArt::Knopf && column == 1 &&
        (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_F2)) {
        KnopfDruecken(row);
        return;
    }
    // On every other cell these keys open the editor, which OeffneEditor withholds from read-only
    // and flag cells.
    if (c != nullptr && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_F2)) {
        OeffneEditor(column, row);
        return;
    }
    // Space toggles a flag value the way a click does.
    if (c != nullptr && e->key() == Qt::Key_Space && c->Art == TParamArt::Flag && column == 1) {
        ZelleUebernehmen(column, row, c->Text == "1" ? "0" : "1");
        return;
    }
    QTableWidget::keyPressEvent(e);
}

void TDrawGridSE::SetRowCount(int rows)
{
    // The open editor's cell may be among the removed rows, so it closes without taking over its
    // text.
    SchliesseEditor(false);
    // New rows hold no cells, so GetCell gives null for them.
    Zellen_.resize(static_cast<std::size_t>(std::max(0, rows)));
    QTableWidget::setRowCount(std::max(0, rows));
}

void TDrawGridSE::SetColCount(int columns) { QTableWidget::setColumnCount(std::max(1, columns)); }

// Only the row header's visibility follows: a positive count shows it, zero or less hides it.
void TDrawGridSE::SetFixedCols(int columns) { verticalHeader()->setVisible(columns > 0); }

void TDrawGridSE::LoadColor(const QColor& common, const QColor& cell, const QColor& title, const QColor& readOnly,
                            int lineWidth)
{
    Look_.ColorCommon = common;
    Look_.ColorCell = cell;
    Look_.ColorTitle = title;
    Look_.ColorCellReadOnly = readOnly;
    Look_.Gitternetzlinien = lineWidth;
    for (int r = 0; r < static_cast<int>(Zellen_.size()); ++r)
        for (int c = 0; c < static_cast<int>(Zellen_[static_cast<std::size_t>(r)].size()); ++c)
            ZelleAnzeigen(c, r);
    Anordnen();
    viewport()->update();
}

void TDrawGridSE::LoadSize(bool autoSize, int columnWidth)
{
    Look_.AutoSize = autoSize;
    // With AutoSize the stored width becomes 1, so GetDefaultColWidth then reports 1 and the
    // caller's width is dropped.
    Look_.ColDefSize = autoSize ? 1 : columnWidth;
    Anordnen();
}

void TDrawGridSE::SetEinstellungen(const TGridEinstellungen& e)
{
    LoadColor(e.ColorCommon, e.ColorCell, e.ColorTitle, e.ColorCellReadOnly, e.Gitternetzlinien);
    LoadSize(e.AutoSize, e.ColDefSize);
}

void TDrawGridSE::ClearHooks(bool keepEnterCell)
{
    if (!keepEnterCell)
        OnEnterCell = nullptr;
    OnComboBoxChange = nullptr;
}

void TDrawGridSE::Anordnen()
{
    // Any positive line width only turns grid lines on; the width itself is not used for drawing.
    setShowGrid(Look_.Gitternetzlinien > 0);
    QPalette p = palette();
    p.setColor(QPalette::Base, Look_.ColorCommon);
    p.setColor(QPalette::Window, Look_.ColorCommon);
    p.setColor(QPalette::Button, Look_.ColorTitle);
    setPalette(p);
    horizontalHeader()->setPalette(p);
    verticalHeader()->setPalette(p);
    if (Look_.AutoSize) {
        resizeColumnsToContents();
        // The contents decide the widths, and the last column fills what is left.
        horizontalHeader()->setStretchLastSection(true);
    } else {
        horizontalHeader()->setStretchLastSection(false);
        for (int c = 0; c < columnCount(); ++c)
            setColumnWidth(c, std::max(1, Look_.ColDefSize));
    }
}
