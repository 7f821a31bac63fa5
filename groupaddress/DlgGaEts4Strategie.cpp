/*
 * Lets the user choose the project's group-address view: two levels (View 0), three levels (1) or
 * free (2), where the free view needs an export file. The constructor builds a radio button and a
 * clickable label for each view, takes View from the owner, loads the catalogue texts and checks
 * the matching button through ZeigeAnsicht. A label click checks its radio button and runs the
 * same handler as a radio click; the handlers update View, Changed and the reload button, and they
 * ignore calls while Stumm is set. After OK, AGaStrategieExecute reads the result through
 * GetStrategie and hands it to the main window's range manager, and ApplyScriptAnswer drives the
 * same handlers from a script.
 */
#include "groupaddress/DlgGaEts4Strategie.h"

#include "app/DaMo.h"
#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/logfkt/LogFkt.h"

#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

namespace {

// Looks a catalogue text up by its id and turns it into a QString for the widgets.
QString Txt(int id) { return QString::fromStdString(LoadCatalogueText(id)); }

// A label whose click the dialog handles (the label beside each radio button).
class TKlickLabel : public QLabel {
public:
    TKlickLabel(const QString& text, QWidget* parent, std::function<void()> click)
        : QLabel(text, parent), click_(std::move(click))
    {
    }

protected:
    // Only a left press runs the callback; the press then still goes on to QLabel for its own
    // handling.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && click_)
            click_();
        QLabel::mousePressEvent(e);
    }

private:
    std::function<void()> click_;
};

// The names match the button names that ApplyScriptAnswer registers; any value above 2 gives an
// empty name.
const char* ViewName(std::uint8_t view)
{
    switch (view) {
    case 0:
        return "Zweistufig";
    case 1:
        return "Dreistufig";
    case 2:
        return "Frei";
    default:
        return "";
    }
}

}  // namespace

TDlgGaEts4Strategie::TDlgGaEts4Strategie(TDM* owner, QWidget* parent) : QDialog(parent)
{
    // Without an owner the dialog starts in the three-level view, as the field's own default does.
    View = owner ? owner->GroupAddressView : 1;
    GroupBox1 = new QGroupBox(this);
    auto* grid = new QGridLayout(GroupBox1);
    RB2Stufig = new QRadioButton(GroupBox1);
    RB3Stufig = new QRadioButton(GroupBox1);
    RBFrei = new QRadioButton(GroupBox1);
    // Each label gets a lambda that calls its click handler, so a click on the text chooses the
    // view just as a click on the button does.
    LB2Stufig = new TKlickLabel(QString(), GroupBox1, [this] { LB2StufigClick(); });
    LB3Stufig = new TKlickLabel(QString(), GroupBox1, [this] { LB3StufigClick(); });
    LBFree = new TKlickLabel(QString(), GroupBox1, [this] { LBFreeClick(); });
    grid->addWidget(RB2Stufig, 0, 0);
    grid->addWidget(LB2Stufig, 0, 1);
    grid->addWidget(RB3Stufig, 1, 0);
    grid->addWidget(LB3Stufig, 1, 1);
    grid->addWidget(RBFrei, 2, 0);
    grid->addWidget(LBFree, 2, 1);
    grid->setColumnStretch(1, 1);

    BitBtnOk = new QPushButton(this);
    BitBtnCancel = new QPushButton(this);
    BitBtnReload = new QPushButton(this);
    BitBtnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnReload);
    buttons->addStretch(1);
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);

    // QAbstractButton::clicked comes from user clicks and not from setChecked, so ZeigeAnsicht
    // checking a button does not reach these handlers.
    connect(RB2Stufig, &QRadioButton::clicked, this, [this] { RB2StufigClick(); });
    connect(RB3Stufig, &QRadioButton::clicked, this, [this] { RB3StufigClick(); });
    connect(RBFrei, &QRadioButton::clicked, this, [this] { RBFreiClick(); });
    connect(BitBtnOk, &QPushButton::clicked, this, [this] { BitBtnOkClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    connect(BitBtnReload, &QPushButton::clicked, this, [this] { BitBtnReloadClick(); });

    // The texts and the checked button are set only once every widget they touch exists;
    // ZeigeAnsicht also needs BitBtnReload.
    LadeTexte();
    ZeigeAnsicht();
}

void TDlgGaEts4Strategie::LadeTexte()
{
    LB2Stufig->setText(Txt(25001));
    LB3Stufig->setText(Txt(25002));
    LBFree->setText(Txt(25003));
    BitBtnOk->setText(Txt(25004));
    BitBtnCancel->setText(Txt(25005));
    BitBtnReload->setText(Txt(25006));
    GroupBox1->setTitle(Txt(25014));
    setWindowTitle(Txt(25015));
}

// Example: View 1 checks RB3Stufig, unchecks the other two radio buttons and disables reload; only
// View 2 enables reload.
void TDlgGaEts4Strategie::ZeigeAnsicht()
{
    Stumm = true;
    RB2Stufig->setChecked(View == 0);
    RB3Stufig->setChecked(View == 1);
    RBFrei->setChecked(View == 2);
    BitBtnReload->setEnabled(View == 2);
    Stumm = false;
}

// If the file dialog is cancelled or returns an empty path, the method returns false and Datei
// keeps its old value.
bool TDlgGaEts4Strategie::DateiWahl()
{
    ui::MessageBox(LoadCatalogueText(25018), LoadCatalogueText(25019), ui::MB_OK | ui::MB_ICONINFORMATION);
    ui::FileDialogRequest request;
    request.caption = LoadCatalogueText(25008);
    request.filter = LoadCatalogueText(25007);
    request.defaultExt = "xml";
    std::string path;
    if (!ui::Modal().OpenFileDialog(request, path) || path.empty())
        return false;
    Datei = path;
    return true;
}

// setChecked emits no clicked signal, so the handler is called directly after the button is
// checked.
void TDlgGaEts4Strategie::LB2StufigClick()
{
    RB2Stufig->setChecked(true);
    RB2StufigClick();
}

void TDlgGaEts4Strategie::LB3StufigClick()
{
    RB3Stufig->setChecked(true);
    RB3StufigClick();
}

void TDlgGaEts4Strategie::LBFreeClick()
{
    RBFrei->setChecked(true);
    RBFreiClick();
}

void TDlgGaEts4Strategie::RB2StufigClick()
{
    // The view already selected is no change.
    if (Stumm || View == 0)
        return;
    // Datei keeps any file chosen earlier, and GetStrategie still hands it out together with the
    // level view.
    View = 0;
    Changed = true;
    BitBtnReload->setEnabled(false);
}

void TDlgGaEts4Strategie::RB3StufigClick()
{
    // The view already selected is no change.
    if (Stumm || View == 1)
        return;
    View = 1;
    Changed = true;
    BitBtnReload->setEnabled(false);
}

void TDlgGaEts4Strategie::RBFreiClick()
{
    // The free view already selected takes a new export through "Neu laden".
    if (Stumm || View == 2)
        return;
    // Example: in View 1 the user clicks Frei and cancels the file dialog; the click has already
    // checked RBFrei, so ZeigeAnsicht checks RB3Stufig again, and View and Changed stay as they
    // were.
    if (DateiWahl()) {
        View = 2;
        Changed = true;
        BitBtnReload->setEnabled(true);
    } else {
        // No file, no free view: the previous view stays selected.
        ZeigeAnsicht();
    }
}

// A new file marks a change even though View stays 2; a cancelled choice changes nothing.
void TDlgGaEts4Strategie::BitBtnReloadClick()
{
    if (DateiWahl())
        Changed = true;
}

void TDlgGaEts4Strategie::BitBtnOkClick() { done(ui::mrOk); }
void TDlgGaEts4Strategie::BitBtnCancelClick() { done(ui::mrCancel); }

// Reads the button's state itself, so the answer follows ZeigeAnsicht and the handlers.
bool TDlgGaEts4Strategie::ReloadEnabled() const { return BitBtnReload->isEnabled(); }

void TDlgGaEts4Strategie::GetStrategie(bool& changed, std::string& exportFile, std::uint8_t& view) const
{
    changed = Changed;
    exportFile = Datei;
    view = View;
}

std::string TDlgGaEts4Strategie::ModalCaption() const { return windowTitle().toStdString(); }

int TDlgGaEts4Strategie::ExecModal()
{
    const int r = exec();
    // Any other result, such as the dialog closed without OK, is reported as mrCancel.
    return r == ui::mrOk ? ui::mrOk : ui::mrCancel;
}

int TDlgGaEts4Strategie::ApplyScriptAnswer(const std::string& answer)
{
    // "OK Frei" is the short form of "Frei|OK".
    std::string steps = answer;
    // rfind at position 0 tests for the prefix. Example: "OK Dreistufig" becomes "Dreistufig|OK";
    // "OK Vierstufig", or any answer that holds '|', runs as given.
    if (answer.rfind("OK ", 0) == 0 && answer.find('|') == std::string::npos) {
        const std::string view = answer.substr(3);
        if (view == "Zweistufig" || view == "Dreistufig" || view == "Frei")
            steps = view + "|OK";
    }
    ui::TDialogScript script;
    // The controls report the dialog's state as text; the buttons act like a click on the matching
    // label.
    script.Control("Ansicht", [this] { return std::string(ViewName(View)); });
    script.Control("Datei", [this] { return Datei; });
    script.Control("Geändert", [this] { return std::string(Changed ? "ja" : "nein"); });
    script.Control("Neu laden", [this] { return std::string(ReloadEnabled() ? "aktiv" : "inaktiv"); });
    script.Button("Zweistufig", [this] { LB2StufigClick(); return true; });
    script.Button("Dreistufig", [this] { LB3StufigClick(); return true; });
    script.Button("Frei", [this] { LBFreeClick(); return true; });
    script.Button("Neu laden", [this] {
        if (!ReloadEnabled())
            return false;
        BitBtnReloadClick();
        return true;
    });
    // A scripted OK yields mrOk as the result without calling done.
    script.OnOk([] { return static_cast<int>(ui::mrOk); });
    return script.Run(steps, ModalCaption());
}

// Does nothing without FormMain and DM; the chosen view is stored only when the range manager
// accepts it.
void AGaStrategieExecute()
{
    logfkt::LogFktStart("TDM::AGaStrategieExecute", 1024, 0, __FILE__, __LINE__);
    if (!FormMain || !DM)
        return;
    // An open cell editor would write into a grid the rebuild may replace.
    FormMain->DeactivateActiveGridCell();
    TDeviceInstanz* device = FormMain->GetDeviceInstanz();
    if (!device)
        return;
    tagRecDeviceEtsInfo info;
    try {
        device->GetDeviceEtsInfo(info);
    } catch (const std::runtime_error&) {
        // The device information cannot be read (its box has been shown):
        // without the project the view cannot be stored, so the dialog is
        // not offered.
        return;
    }
    // The project id is read before the dialog opens, and it names the XML file.
    const long projectId = info.ProjectId;
    TDlgGaEts4Strategie dlg(DM);
    if (ui::ShowModal(dlg) != ui::mrOk)
        return;
    // Set as soon as OK is pressed, even when nothing changed. Example: project 42 gives
    // GroupAddressDataDir + "/42.xml".
    DM->GroupRangeXmlFile = DM->GroupAddressDataDir + "/" + std::to_string(projectId) + ".xml";
    bool changed = false;
    std::string exportFile;
    std::uint8_t view = DM->GroupAddressView;
    // GetStrategie overwrites all three outputs.
    dlg.GetStrategie(changed, exportFile, view);
    // When nothing changed, or when the view lies outside 0 to 2, nothing is stored.
    if (!changed || view > 2)
        return;
    IGroupAddressRangeMngr* ranges = FormMain->GetGroupAddressRangeMngr();
    if (!ranges)
        return;
    // A bad export or a file that cannot be written keeps the previous view
    // (the manager has said why).
    if (!ranges->InitGaStrategie(view, exportFile, DM->GroupRangeXmlFile, DM->FreeGroupAddressIniFile, projectId))
        return;
    DM->GroupAddressView = view;
    // Example: view 0 stores 2 levels; views 1 and 2 both store 3.
    DM->GroupAddressLevels = view == 0 ? 2 : 3;
    // The folders are rebuilt before the refresh is posted; the posted message is handled only
    // after this command returns.
    FormMain->RebuildGroupAddressFolders();
    // The grids and lists shown write group addresses too: in the new view now.
    PostMessage(FormMain->Handle(), WM_USER_REFRESHALLVIEWS, 0, 0);
}
