/*
 * Runs the first step of a two-step wizard around a data object. When the object has no info
 * window, the dialog lists the object's visible children; otherwise the object fills the grid,
 * whose column 2 holds transfer marks. Combo-box changes and "Alle" write values to the object and
 * then request a rebuild through InitData, either by a message posted to the main window or by a
 * queued call. "Weiter" turns the cell texts into a text table, hides this dialog and runs
 * TDlgSelectDevice modally. The object's dialog-open flag is set for the dialog's lifetime, and
 * ApplyScriptAnswer drives the same methods from a script.
 */
#include "options/DlgGlobalParameter.h"

#include "app/DaMo.h"
#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "mainwindow/CtrlGrid.h"
#include "mainwindow/CtrlListView.h"
#include "options/DlgSelectDevice.h"
#include "options/GlobalParameter.h"
#include "platform/basicf/DataBasis.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/gridlib/DrawGridSE.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Converts the catalogue's std::string for an id into a QString for the Qt widgets.
QString Txt(int id) { return QString::fromStdString(LoadCatalogueText(id)); }

}  // namespace

TDlgGlobalParameter::TDlgGlobalParameter(QWidget* owner, IFormMain* mainForm, TDataBasis* object, int deviceId,
                                         TEts2Cdi* cdi)
    : QDialog(owner), DataObject(object), DeviceId(deviceId), Cdi(cdi), MainForm(mainForm)
{
    // Without a main form, MainHandle stays null. GridComboBoxChange and BtnAllClick then rebuild
    // the view through a queued InitData call instead of a posted message.
    if (MainForm)
        MainHandle = MainForm->Handle();
    // The object shows its global-parameter grid while the dialog lives.
    if (DataObject)
        DataObject->SetDlgGlobalParameterOpen();

    resize(610, 373);
    setMinimumSize(300, 300);
    ListView = new TListView(this);
    PanelButton = new QWidget(this);
    PanelButton->setFixedHeight(42);
    BtnAll = new QPushButton(PanelButton);
    BtnNext = new QPushButton(PanelButton);
    BtnCancel = new QPushButton(PanelButton);
    for (QPushButton* b : {BtnAll, BtnNext, BtnCancel})
        b->setFixedSize(82, 25);
    // Only grid mode can enable "Weiter", and only when the object's ChangeGlobalParameter returns
    // nonzero.
    BtnNext->setEnabled(false);
    auto* buttons = new QHBoxLayout(PanelButton);
    buttons->addWidget(BtnAll);
    buttons->addStretch(1);
    buttons->addWidget(BtnNext);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListView, 1);
    connect(BtnAll, &QPushButton::clicked, this, [this] { BtnAllClick(); });
    // Only mrOk from the device step closes this dialog. mrNone keeps it open for another try.
    connect(BtnNext, &QPushButton::clicked, this, [this] {
        if (BtnNextClick() == ui::mrOk)
            accept();
    });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });

    // FormCreate.
    LadeTexte();
    // Init creates DrawGrid, so the grid can only be added to the layout after this call.
    Init();
    layout->addWidget(DrawGrid, 1);
    layout->addWidget(PanelButton);
    // Builds the first view with column 1, row 0 active. This may widen the dialog to fit the
    // grid.
    InitData(1, 0);
    LoadColor();
}

TDlgGlobalParameter::~TDlgGlobalParameter()
{
    // FormDestroy: the grid goes before its controllers.
    delete DrawGrid;
    // DrawGrid is nulled so that methods testing it see no grid while the controllers are deleted.
    DrawGrid = nullptr;
    delete CtrlGrid;
    delete CtrlListView;
    if (DataObject)
        DataObject->ResetDlgGlobalParameterOpen();
}

void TDlgGlobalParameter::LadeTexte()
{
    setWindowTitle(Txt(9288));
    BtnNext->setText(Txt(9295));
    BtnCancel->setText(Txt(9008));
    BtnAll->setText(Txt(9296));
}

void TDlgGlobalParameter::Init()
{
    CtrlListView = new TCtrlListView(ListView);
    DrawGrid = new TDrawGridSE(this);
    DrawGrid->OnEnterCell = [](QObject*, TCell*, int, int) {};
    CtrlGrid = new TCtrlGrid(DrawGrid);
}

void TDlgGlobalParameter::LoadColor()
{
    // Without DM, no colours are loaded.
    if (CtrlGrid && DM)
        CtrlGrid->LoadColor(DM->ColorGridCommon, DM->ColorGridCell, DM->ColorGridTitle, DM->ColorGridCellReadOnly,
                            DM->Gitternetzlinien);
}

std::string TDlgGlobalParameter::ModalCaption() const { return LoadCatalogueText(9288); }

void TDlgGlobalParameter::InitData(int column, int row)
{
    if (!DataObject)
        return;
    AktualisiereAnsicht(column, row);
    // For example, at width 610 with a 700-pixel header, the dialog becomes 720 wide. With a
    // 500-pixel header it stays 610.
    const int w = GetCellWidth();
    // Widened to the grid, never narrowed.
    if (width() < w)
        resize(w + 20, height());
}

int TDlgGlobalParameter::GetCellWidth() const
{
    if (!DrawGrid)
        return -1;
    return DrawGrid->horizontalHeader()->length();
}

void TDlgGlobalParameter::AktualisiereAnsicht(int column, int row)
{
    if (!DrawGrid || !DataObject)
        return;
    DrawGrid->Clear();
    // Both modes start from an empty grid without hooks, so nothing from the previous view
    // survives a mode switch.
    DrawGrid->ClearHooks(true);
    if (DataObject->HasInfoWindow() == 0) {
        // The object lists its children, as the project window does.
        ListView->BeginUpdate();
        ListView->clear();
        ListView->show();
        DrawGrid->hide();
        ListView->SetDragAutomatic(true);
        // 60 is the minimum text width. Captions of 40 and 120 pixels give a column width of 170.
        int breite = 60;
        // A null child ends the loop. An invisible child is skipped without ending it.
        for (int i = 0;; ++i) {
            TDataBasis* child = DataObject->GetChild(i, true);
            if (!child)
                break;
            if (!child->IsVisible())
                continue;
            const std::string caption = child->GetName(true);
            ListView->AddItem(caption, child->GetImageIndex(), child);
            breite = std::max(breite, ListView->fontMetrics().horizontalAdvance(QString::fromStdString(caption)));
        }
        ListView->SetColumnWidth(breite + 50);
        ListView->EndUpdate();
        BtnNext->setEnabled(false);
        return;
    }
    DrawGrid->BeginUpdate();
    DrawGrid->Clear();
    if (DM)
        DrawGrid->LoadSize(DM->GridAutoSize, DM->GridAutoSize ? 1 : DM->GridColDefSize);
    DrawGrid->show();
    ListView->hide();
    ListView->SetDragAutomatic(false);
    DrawGrid->SetRowCount(0);
    DrawGrid->SetColCount(2);
    DrawGrid->SetFixedCols(0);
    DataObject->BuildInfoWindow(DrawGrid, ListView, true, column, row);
    // Hooks set while the object built the grid are dropped, so the combo-box hook below is the
    // one in effect.
    DrawGrid->ClearHooks(true);
    DrawGrid->OnComboBoxChange = [this](QObject* sender, TCell* cell, int c, int r) {
        GridComboBoxChange(sender, cell, c, r);
    };
    DrawGrid->EndUpdate();
    BtnNext->setEnabled(DataObject->ChangeGlobalParameter() != 0);
}

void TDlgGlobalParameter::GridComboBoxChange(QObject* sender, TCell* cell, int column, int row)
{
    if (!sender || !DataObject || !cell)
        return;
    // Column 2 holds the transfer marks; a choice in the value column is
    // the parameter's value, which the grid hands to the object itself.
    if (column == 2)
        DataObject->SetGlobalParameterValue(cell->GetParamNr(), dynamic_cast<TGridComboBox*>(sender));
    // Rebuilt with that cell active once the box has closed.
    if (MainHandle)
        PostMessage(MainHandle, WM_USER_GLOBALPARAMINITDATA, static_cast<WPARAM>(column), static_cast<LPARAM>(row));
    else
        QMetaObject::invokeMethod(this, [this, column, row] { InitData(column, row); }, Qt::QueuedConnection);
}

void TDlgGlobalParameter::BtnAllClick()
{
    if (!DataObject || !DrawGrid)
        return;
    // "Alle" toggles. If any row in column 2 is already marked, every row is set to
    // gpvBeibehalten; otherwise every row is set to gpvUebertragen. For example, with rows 0–3 and
    // row 1 marked, the scan stops at row 1 and all four rows get gpvBeibehalten.
    bool markiert = false;
    for (int r = 0; r < DrawGrid->rowCount() && !markiert; ++r)
        if (TCell* c = DrawGrid->GetCell(2, r))
            markiert = DataObject->ChangeParameter(c->GetParamNr());
    const tagEnumGlobalParameterValue wert = markiert ? gpvBeibehalten : gpvUebertragen;
    bool gesetzt = false;
    for (int r = 0; r < DrawGrid->rowCount(); ++r)
        if (TCell* c = DrawGrid->GetCell(2, r)) {
            const int nr = c->GetParamNr();
            DataObject->SetGlobalParameterValue(nr, wert);
            // Dependent parameters take the same value, so they stay consistent with the row.
            DataObject->SetGlobalParameterDependenciesToValue(nr, wert);
            gesetzt = true;
        }
    // A grid without mark cells changed nothing, so no rebuild is requested.
    if (!gesetzt)
        return;
    if (MainHandle)
        PostMessage(MainHandle, WM_USER_GLOBALPARAMINITDATA, 2, 0);
    else
        QMetaObject::invokeMethod(this, [this] { InitData(2, 0); }, Qt::QueuedConnection);
}

bool TDlgGlobalParameter::ParamTableToStringList(std::vector<std::string>& lines) const
{
    lines.clear();
    if (!DrawGrid)
        return false;
    const int spalten = DrawGrid->columnCount();
    std::vector<std::vector<std::string>> zellen;
    // Every row becomes one text per column, and a missing cell gives an empty string. TextTabelle
    // decides whether the table can be written.
    for (int r = 0; r < DrawGrid->rowCount(); ++r) {
        std::vector<std::string> zeile;
        for (int c = 0; c < spalten; ++c) {
            // GetCell is not const, so a const_cast is needed here.
            TCell* cell = const_cast<TDrawGridSE*>(DrawGrid)->GetCell(c, r);
            zeile.push_back(cell ? cell->GetText() : std::string());
        }
        zellen.push_back(std::move(zeile));
    }
    return globalparam::TextTabelle(zellen, spalten, lines);
}

int TDlgGlobalParameter::CreateDlgSelectDevice(const std::vector<std::string>& table)
{
    TDlgSelectDevice dlg(this, MainForm, Cdi, DataObject, DeviceId, table);
    return ui::ShowModal(dlg);
}

int TDlgGlobalParameter::BtnNextClick()
{
    if (DrawGrid)
        DrawGrid->DeleteZellenKomponente();
    std::vector<std::string> table;
    if (!ParamTableToStringList(table)) {
        // A grid this dialog cannot write as a table: the user stays here.
        ui::MessageBox(LoadCatalogueText(31964), LoadCatalogueText(9288), ui::MB_OK | ui::MB_ICONWARNING);
        return ui::mrNone;
    }
    // The visibility is recorded so that a dialog that was hidden before the device step is not
    // shown afterwards.
    const bool sichtbar = isVisible();
    hide();
    const int r = CreateDlgSelectDevice(table);
    if (r == ui::mrOk)
        return ui::mrOk;
    // Back from the device step, or cancelled there: the first step again.
    if (sichtbar)
        show();
    return ui::mrNone;
}

// Accepted maps to mrOk. Any other ending, such as reject or closing the window, maps to mrCancel.
int TDlgGlobalParameter::ExecModal() { return exec() == QDialog::Accepted ? ui::mrOk : ui::mrCancel; }

std::string TDlgGlobalParameter::Zustand() const
{
    std::string text;
    // Lines are joined with "\n", with no trailing newline.
    auto zeile = [&text](const std::string& z) { text += (text.empty() ? "" : "\n") + z; };
    // isVisibleTo(this) picks grid mode even before the dialog itself is shown.
    if (DrawGrid && DrawGrid->isVisibleTo(this)) {
        for (int r = 0; r < DrawGrid->rowCount(); ++r) {
            auto* grid = const_cast<TDrawGridSE*>(DrawGrid);
            // For example, the first row with texts A and B gives "Zeile 1=A;B".
            std::string z = "Zeile " + std::to_string(r + 1) + "=";
            for (int c = 0; c < grid->columnCount(); ++c) {
                TCell* cell = grid->GetCell(c, r);
                z += (c ? ";" : "") + (cell ? cell->GetText() : std::string());
            }
            zeile(z);
        }
    } else {
        for (int i = 0; i < ListView->count(); ++i)
            zeile("Liste " + std::to_string(i + 1) + "=" + ListView->item(i)->text().toStdString());
    }
    zeile(std::string("Weiter=") + (BtnNext->isEnabled() ? "aktiv" : "inaktiv"));
    return text;
}

bool TDlgGlobalParameter::Markieren(const std::string& name)
{
    // Marking works only in grid mode.
    if (!DrawGrid || !DrawGrid->isVisibleTo(this))
        return false;
    for (int r = 0; r < DrawGrid->rowCount(); ++r) {
        TCell* n = DrawGrid->GetCell(0, r);
        // The row must match the parameter name exactly in column 0 and must have a mark cell in
        // column 2.
        if (!n || n->GetText() != name || !DrawGrid->GetCell(2, r))
            continue;
        // As a user: the mark's box opened and "Übertragen" chosen.
        DrawGrid->SetActiveCell(2, r);
        auto* box = dynamic_cast<TGridComboBox*>(DrawGrid->GetEditor());
        if (!box)
            return false;
        // setCurrentIndex does not emit activated, so the signal is emitted explicitly to run the
        // same handler a user's choice would.
        box->setCurrentIndex(1);
        emit box->activated(1);
        return true;
    }
    return false;
}

ui::TDialogScript WizardScript(QPushButton* weiter, std::function<int()> next)
{
    ui::TDialogScript script;
    // Both the native message queue and Qt's event queue are drained, so posted and queued
    // rebuilds finish before the next step reads the grid.
    script.BeforeStep([] {
        ProcessMessages();
        QCoreApplication::processEvents();
    });
    script.OnOk([weiter, next] {
        // While "Weiter" is disabled, OK is reported as a script problem and returns mrNone
        // without running the device step.
        if (!weiter->isEnabled()) {
            ui::Modal().ScriptProblem("OK", "übersprungen: \"Weiter\" ist nicht bedienbar");
            return static_cast<int>(ui::mrNone);
        }
        return next();
    });
    return script;
}

int TDlgGlobalParameter::ApplyScriptAnswer(const std::string& answer)
{
    ui::TDialogScript script = WizardScript(BtnNext, [this] { return BtnNextClick(); });
    // The value of "Markieren" is the parameter name matched in column 0.
    script.Control("Markieren", {}, [this](const std::string& v) { return Markieren(v); });
    script.Button("Alle", [this] {
        BtnAllClick();
        return true;
    });
    script.State([this] { return Zustand(); });
    return script.Run(answer, ModalCaption());
}
