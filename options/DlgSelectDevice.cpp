/*
 * Offers the other devices of the project and kind of one device, lets the user select some, and
 * after a yes transfers global parameters to them and shows the status dialog. The constructor
 * builds the widgets, loads the texts and runs InitData: GetDeviceData finds the device's project
 * and kind, GetDevicesFromProject fills Devices_, and FillListView adds one list item per device
 * whose address can be read. Each item carries a raw pointer to its SDeviceData in Devices_, and
 * sorting, selection, Next and Zustand all work through those pointers. Cancel_ is shared state:
 * Dispatch sets it when the progress dialog is cancelled, and the read loop and the transfer poll
 * it.
 */
#include "options/DlgSelectDevice.h"

#include "app/Consts.h"
#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "options/DlgGlobalParameter.h"
#include "options/DlgGlobalParameterStatus.h"
#include "platform/basedlg/BaseDlg.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/BoxCollection.h"
#include "platform/win/Paths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>
#include <sstream>

using globalparam::SDeviceData;

namespace {

QString Txt(int id) { return QString::fromStdString(LoadCatalogueText(id)); }

// A fixed-size char field need not end in a terminator; strnlen stops at size, so an 8-byte field
// "ABC" plus zeros gives "ABC" and 8 non-zero bytes give all 8.
std::string Feld(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// Column 0 of every item keeps the SDeviceData pointer under this role, above Qt::UserRole so it
// clashes with no standard role.
constexpr int kDatenRolle = Qt::UserRole + 1;
// Catalogue ids of the three column titles, in column order; Spaltentitel, the sort marker and
// Sortieren all index this array by column.
const int kSpaltenText[3] = {9310, 9311, 9299};

// getline keeps empty pieces between adjacent separators but yields none after a trailing one or
// for empty text, so "1.1.1;;1.1.2;" gives {"1.1.1", "", "1.1.2"} and "" gives an empty vector.
std::vector<std::string> Teile(const std::string& text, char sep)
{
    std::vector<std::string> out;
    std::string teil;
    std::istringstream in(text);
    while (std::getline(in, teil, sep))
        out.push_back(teil);
    return out;
}

}  // namespace

TDlgSelectDevice::TDlgSelectDevice(QWidget* owner, IFormMain* mainForm, TEts2Cdi* cdi, TDataBasis* dataObject,
                                   int deviceId, std::vector<std::string> tableLines)
    : QDialog(owner), MainForm_(mainForm), Cdi_(cdi), DataObject_(dataObject), DeviceId_(deviceId),
      Table_(std::move(tableLines)), handle_(this)
{
    resize(495, 327);
    setMinimumSize(495, 300);
    lvProjectDevices = new QTreeWidget(this);
    lvProjectDevices->setColumnCount(3);
    lvProjectDevices->setRootIsDecorated(false);
    // Several devices may be selected at once; Next transfers to every selected one.
    lvProjectDevices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvProjectDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvProjectDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own sorting stays off; a header click reaches lvProjectDevicesColumnClick, which orders
    // the items with globalparam::SortDevices.
    lvProjectDevices->setSortingEnabled(false);
    lvProjectDevices->header()->setSectionsClickable(true);
    lvProjectDevices->setColumnWidth(0, 65);
    lvProjectDevices->setColumnWidth(1, 150);
    lvProjectDevices->setColumnWidth(2, 250);
    Panel1 = new QWidget(this);
    BtnAll = new QPushButton(Panel1);
    BtnBack = new QPushButton(Panel1);
    BtnNext = new QPushButton(Panel1);
    BtnCancel = new QPushButton(Panel1);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addWidget(BtnAll);
    buttons->addStretch(1);
    buttons->addWidget(BtnBack);
    buttons->addWidget(BtnNext);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvProjectDevices, 1);
    layout->addWidget(Panel1);

    // The buttons follow every change of the selection, by keyboard too.
    connect(lvProjectDevices, &QTreeWidget::itemSelectionChanged, this, [this] { SetButtons(); });
    // A double click acts as Next and closes the dialog only when the transfer actually ran.
    connect(lvProjectDevices, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (BtnNextClick() == ui::mrOk)
            done(ui::mrOk);
    });
    connect(lvProjectDevices->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { lvProjectDevicesColumnClick(column); });
    connect(BtnAll, &QPushButton::clicked, this, [this] { BtnAllClick(); });
    // Back closes with result 3, the same value the script's "Zurück" close button returns.
    connect(BtnBack, &QPushButton::clicked, this, [this] { done(3); });
    connect(BtnNext, &QPushButton::clicked, this, [this] {
        if (BtnNextClick() == ui::mrOk)
            done(ui::mrOk);
    });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
    // With the list still empty this disables Next until a device is selected.
    SetButtons();

    // FormCreate.
    LadeTexte();
    // The list is filled inside the constructor, so it is complete, or empty after a cancel or
    // failure, before the dialog is shown.
    InitData();
}

TDlgSelectDevice::~TDlgSelectDevice() = default;

void TDlgSelectDevice::LadeTexte()
{
    setWindowTitle(Txt(9309));
    Spaltentitel();
    BtnAll->setText(Txt(9296));
    BtnBack->setText(Txt(9298));
    BtnNext->setText(Txt(9295));
    BtnCancel->setText(Txt(9008));
}

void TDlgSelectDevice::Spaltentitel()
{
    QStringList titel;
    for (int c = 0; c < 3; ++c)
        titel << Txt(kSpaltenText[c]);
    lvProjectDevices->setHeaderLabels(titel);
}

std::string TDlgSelectDevice::ModalCaption() const { return LoadCatalogueText(9309); }

LRESULT TDlgSelectDevice::Dispatch(UINT msg, WPARAM, LPARAM)
{
    // Only the progress dialog's cancel message is acted on: it raises Cancel_ for the loops that
    // poll it and closes the progress dialog; every message answers 0.
    if (msg == WM_USER_PROGRESSEXCANCEL) {
        Cancel_ = true;
        StopDlgProgressEx();
    }
    return 0;
}

void TDlgSelectDevice::InitData()
{
    RecDlgProgressEx rec;
    rec.Caption = LoadCatalogueText(9288);
    rec.Text = LoadCatalogueText(9174);
    rec.Parent = Handle();
    rec.Modus = 1;
    rec.Option2 = 1;
    StartDlgProgressEx(rec);
    // Cleared after the progress dialog starts, so only a cancel during this read counts.
    Cancel_ = false;
    int projectId = 0, kind = 0;
    // When the device cannot be read the list stays empty, and after a cancel FillListView is
    // skipped because Devices_ has been cleared.
    if (GetDeviceData(DeviceId_, projectId, kind)) {
        GetDevicesFromProject(projectId, kind);
        if (!Cancel_)
            FillListView();
    }
    StopDlgProgressEx();
}

bool TDlgSelectDevice::GetDeviceData(int deviceId, int& projectId, int& kindReference)
{
    if (!Cdi_)
        return false;
    DAL_DEVICE rec{};
    // The DAL calls get the record's size in its Size field; a non-zero result is treated as
    // failure throughout.
    rec.Size = sizeof rec;
    if (Cdi_->DalGetDeviceData(3, deviceId, -1, -1, -1, -1, &rec) != 0)
        return false;
    projectId = rec.ProjectId;
    kindReference = rec.KindReference;
    return true;
}

void TDlgSelectDevice::GetDevicesFromProject(int projectId, int kindReference)
{
    Devices_.clear();
    lvProjectDevices->clear();
    if (!Cdi_)
        return;
    DAL_DEVICE rec{};
    rec.Size = sizeof rec;
    // The first call uses mode 1 and every later one mode 2 on the same record; the loop ends at
    // the first non-zero result or on a cancel.
    for (int mode = 1; !Cancel_ && Cdi_->DalGetDeviceData(mode, 0, -1, -1, -1, projectId, &rec) == 0; mode = 2) {
        // Only devices of the same kind are kept, and the source device itself is left out.
        if (rec.KindReference == kindReference && rec.DeviceId != DeviceId_) {
            auto d = std::make_unique<SDeviceData>();
            d->DeviceId = rec.DeviceId;
            d->Name = Feld(rec.Name, sizeof rec.Name);
            d->Description = globalparam::OhneZeilenumbruch(Feld(rec.Comment, sizeof rec.Comment));
            Devices_.push_back(std::move(d));
        }
        // A cancel of the progress dialog arrives here.
        ProcessMessages();
    }
    // A cancel discards the devices read so far, not just the rest.
    if (Cancel_)
        Devices_.clear();
}

// Follows device to line to area; if any step fails the result is false and address is left
// untouched.
bool TDlgSelectDevice::GetPhysAddress(int deviceId, std::uint16_t& address)
{
    DAL_DEVICE dev{};
    dev.Size = sizeof dev;
    DAL_LINE line{};
    line.Size = sizeof line;
    DAL_AREA area{};
    area.Size = sizeof area;
    if (!Cdi_ || Cdi_->DalGetDeviceData(3, deviceId, -1, -1, -1, -1, &dev) != 0 ||
        Cdi_->DalGetLineData(3, dev.LineId, -1, &line) != 0 || Cdi_->DalGetAreaData(3, line.AreaId, -1, &area) != 0)
        return false;
    address = globalparam::PhysAddressToWord(area.AreaNumber, line.LineNumber, dev.DeviceNumber);
    return true;
}

// The item holds a raw pointer into Devices_, valid while Devices_ keeps the unique_ptr;
// GetDevicesFromProject clears the view with Devices_, so no item outlives its data.
QTreeWidgetItem* TDlgSelectDevice::NeuesItem(SDeviceData* d)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(globalparam::PhysAddressToString(d->PhysAddress, ".")));
    item->setText(1, QString::fromStdString(d->Name));
    item->setText(2, QString::fromStdString(d->Description));
    item->setData(0, kDatenRolle, QVariant::fromValue(reinterpret_cast<quintptr>(d)));
    return item;
}

void TDlgSelectDevice::FillListView()
{
    lvProjectDevices->clear();
    for (const auto& d : Devices_) {
        std::uint16_t address = 0;
        // A device whose address cannot be read is not offered.
        if (!GetPhysAddress(d->DeviceId, address))
            continue;
        d->PhysAddress = address;
        lvProjectDevices->addTopLevelItem(NeuesItem(d.get()));
    }
    // The address column fits its texts in any font (at least its 65 pixels).
    lvProjectDevices->resizeColumnToContents(0);
    lvProjectDevices->setColumnWidth(0, std::max(65, lvProjectDevices->columnWidth(0)));
    // Gives the first row the current-item focus without selecting it, so Next stays disabled
    // until the user chooses.
    if (lvProjectDevices->topLevelItemCount() > 0)
        lvProjectDevices->setCurrentItem(lvProjectDevices->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    SetButtons();
}

// The pointers in display order, which after a sort is the sorted order.
std::vector<SDeviceData*> TDlgSelectDevice::Listed() const
{
    std::vector<SDeviceData*> out;
    for (int i = 0; i < lvProjectDevices->topLevelItemCount(); ++i)
        out.push_back(reinterpret_cast<SDeviceData*>(
            lvProjectDevices->topLevelItem(i)->data(0, kDatenRolle).value<quintptr>()));
    return out;
}

void TDlgSelectDevice::SetButtons()
{
    BtnNext->setEnabled(lvProjectDevices->topLevelItemCount() > 0 && !lvProjectDevices->selectedItems().isEmpty());
}

void TDlgSelectDevice::BtnAllClick()
{
    // Toggles: with any selection the button clears it, with none it selects every row.
    if (!lvProjectDevices->selectedItems().isEmpty())
        lvProjectDevices->clearSelection();
    else
        lvProjectDevices->selectAll();
    SetButtons();
    lvProjectDevices->setFocus();
}

void TDlgSelectDevice::lvProjectDevicesColumnClick(int column)
{
    if (column < 0 || column > 2)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The same column again reverses the order, a new column starts ascending: clicking column 1,
    // 1, then 2 gives name ascending, name descending, then description ascending.
    if (column == SortKey_) {
        Descending_ = !Descending_;
    } else {
        SortKey_ = column;
        Descending_ = false;
    }
    std::vector<SDeviceData*> liste = Listed();
    // Read before clear, because clear deletes the items and their selection; rows are then
    // reselected by pointer.
    std::vector<SDeviceData*> gewaehlt = AddSelectedDevicesToList();
    globalparam::SortDevices(liste, SortKey_, Descending_);
    lvProjectDevices->clear();
    for (SDeviceData* d : liste) {
        QTreeWidgetItem* item = NeuesItem(d);
        lvProjectDevices->addTopLevelItem(item);
        if (std::find(gewaehlt.begin(), gewaehlt.end(), d) != gewaehlt.end())
            item->setSelected(true);
    }
    Spaltentitel();
    // The titles are reset first, so only the sorted column carries the " *" marker.
    lvProjectDevices->headerItem()->setText(column, Txt(kSpaltenText[column]) + " *");
    SetButtons();
    QApplication::restoreOverrideCursor();
}

std::vector<SDeviceData*> TDlgSelectDevice::AddSelectedDevicesToList() const
{
    std::vector<SDeviceData*> out;
    for (int i = 0; i < lvProjectDevices->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvProjectDevices->topLevelItem(i);
        if (item->isSelected())
            out.push_back(reinterpret_cast<SDeviceData*>(item->data(0, kDatenRolle).value<quintptr>()));
    }
    return out;
}

int TDlgSelectDevice::BtnNextClick()
{
    const std::vector<SDeviceData*> list = AddSelectedDevicesToList();
    // Both an empty selection and a No answer return mrNone, which leaves the dialog open.
    if (list.empty())
        return ui::mrNone;
    if (ui::MessageBox(LoadCatalogueText(9293), LoadCatalogueText(9043), ui::MB_YESNO | ui::MB_ICONEXCLAMATION) !=
        ui::IDYES)
        return ui::mrNone;
    EditDevicesFromList(list);
    // The dialog is hidden before the status dialog opens, and mrOk then lets the caller close it.
    hide();
    CreateDlgGlobalParameterStatus(list);
    return ui::mrOk;
}

void TDlgSelectDevice::EditDevicesFromList(const std::vector<SDeviceData*>& list)
{
    // A fault met by many devices (a backup folder that cannot be made, data
    // of an unknown version) comes as one box per kind once the transfer is
    // done, not as one box per device.
    ui::BoxCollection collect;
    RecDlgProgressEx rec;
    rec.Caption = LoadCatalogueText(9288);
    rec.Text = LoadCatalogueText(9174);
    // The progress bar runs from 0 to one step per selected device.
    rec.Max = static_cast<int>(list.size());
    rec.Parent = Handle();
    rec.Modus = 1;
    rec.Option1 = 1;
    StartDlgProgressEx(rec);
    Cancel_ = false;
    TDeviceInstanz* device = MainForm_ ? MainForm_->GetDeviceInstanz() : nullptr;
    const std::string folder = win::WritableDir() + "/" + ProductCode + "/" + DirGlobalParameter + "/";
    IFormMain* main = MainForm_;
    // Copies the bytes into a memory stream and saves them through the main form; without a main
    // form nothing is saved and the save reports false.
    auto sichern = [main](const std::string& bytes, const std::string& file, int& error) {
        if (!main)
            return false;
        rtl::TMemoryStream stream;
        stream.Bytes() = bytes;
        return main->SaveGlobalParameterToFile(&stream, file, &error);
    };
    globalparam::TEtsGlobalParamZiel ziel(Cdi_, sichern);
    globalparam::TGlobalParamTransfer transfer(ziel, DataObject_, device ? device->GetVersion() : std::string(),
                                               folder);
    // The transfer polls this flag, which Dispatch raises when the progress dialog is cancelled.
    transfer.Abgebrochen = [this] { return Cancel_; };
    // Only a call with an empty text processes pending messages, which is how a cancel can arrive
    // during the transfer.
    transfer.Fortschritt = [&rec](int position, const std::string& text) {
        rec.Text = text;
        SetDlgProgressEx(rec, position);
        if (text.empty())
            ProcessMessages();
    };
    transfer.EditDevicesFromList(list);
    StopDlgProgressEx();
}

int TDlgSelectDevice::CreateDlgGlobalParameterStatus(const std::vector<SDeviceData*>& list)
{
    // The status dialog gets a pointer to Table_, which stays valid because the dialog is local
    // and ends before this call returns.
    TDlgGlobalParameterStatus dlg(this, MainForm_, DataObject_, list, &Table_);
    return ui::ShowModal(dlg);
}

int TDlgSelectDevice::ExecModal() { return exec(); }

std::string TDlgSelectDevice::Zustand() const
{
    std::string text;
    int n = 0;
    // One line per listed row, numbered from 1 in display order, such as "Zeile
    // 1=1.1.5;name;description", separated by newlines.
    for (const SDeviceData* d : Listed())
        text += (text.empty() ? "" : "\n") + std::string("Zeile ") + std::to_string(++n) + "=" +
                globalparam::PhysAddressToString(d->PhysAddress, ".") + ";" + d->Name + ";" + d->Description;
    return text;
}

bool TDlgSelectDevice::Auswahl(const std::string& adressen)
{
    std::vector<QTreeWidgetItem*> items;
    // Every address must equal a row's column 0 text; one unknown address returns false before the
    // selection is touched, and an empty text selects nothing and returns true.
    for (const std::string& a : Teile(adressen, ';')) {
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < lvProjectDevices->topLevelItemCount() && !found; ++i)
            if (lvProjectDevices->topLevelItem(i)->text(0).toStdString() == a)
                found = lvProjectDevices->topLevelItem(i);
        if (!found)
            return false;
        items.push_back(found);
    }
    lvProjectDevices->clearSelection();
    for (QTreeWidgetItem* item : items)
        item->setSelected(true);
    SetButtons();
    return true;
}

bool TDlgSelectDevice::Sortieren(const std::string& titel)
{
    for (int c = 0; c < 3; ++c)
        if (LoadCatalogueText(kSpaltenText[c]) == titel) {
            lvProjectDevicesColumnClick(c);
            return true;
        }
    return false;
}

int TDlgSelectDevice::ApplyScriptAnswer(const std::string& answer)
{
    // Next in the script runs BtnNextClick, just as the button does; the other steps select, sort,
    // toggle all, go back or report the state.
    ui::TDialogScript script = WizardScript(BtnNext, [this] { return BtnNextClick(); });
    script.Control("Auswahl", {}, [this](const std::string& v) { return Auswahl(v); });
    script.Control("Sortieren", {}, [this](const std::string& v) { return Sortieren(v); });
    script.Button("Alle", [this] {
        BtnAllClick();
        return true;
    });
    script.CloseButton("Zurück", [] { return 3; });
    script.State([this] { return Zustand(); });
    return script.Run(answer, ModalCaption());
}
