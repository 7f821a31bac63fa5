/*
 * Shows the result of the import's group-address check as a four-column list and lets the user
 * repair it. CheckGaConsistence collects the used addresses into the caller's map and rates them
 * against the sub groups. It opens the dialog only when collecting succeeded and some entry is not
 * in order. Each row is a TGaCheckItem holding a copy of its map entry, and sorting reads those
 * copies. After any change to the map, the affected row is rewritten with SetItem, or the whole
 * list is rebuilt with InitListView followed by FillListView. The change dialog and the create
 * button write targets into the map and addresses into the creation list, which the caller reads
 * after OK.
 */
#include "groupaddress/FDlgGaCheck.h"

#include "app/TextCatalogue.h"
#include "groupaddress/DlgGrpAddrChange.h"
#include "groupaddress/GaImages.h"
#include "groupaddress/GrpAdrText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

QString Txt(int id) { return QString::fromStdString(LoadCatalogueText(id)); }

// The column captions in their order on the screen; the tag of a column is
// its position.
constexpr int kSpalten[4] = {8000, 8001, 8003, 8002};

// An item of the list owns a copy of its entry.
class TGaCheckItem : public QTreeWidgetItem {
public:
    // Filled by SetItem and read by ItemData and the sort, so it must be rewritten whenever the
    // map entry it copies changes.
    TRecGroupAddrInfo Info;
};

// Icon index per status: 3 for gsOk, 4 for gsFalscherTyp, 5 for every other value including
// gsFehlt.
int Image(unsigned char status) { return status == gacheck::gsOk ? 3 : status == gacheck::gsFalscherTyp ? 4 : 5; }

}  // namespace

TFDlgGaCheck::TFDlgGaCheck(QWidget* owner, const TGrpAdrObjektMap& mainGroups, const TGrpAdrObjektMap& subGroups,
                           bool threeLevels, bool freeView, TGaCheckMap* usedAddresses, TNewGroupAddrList* toCreate)
    : QDialog(owner),
      MainGroups(mainGroups),
      SubGroups(subGroups),
      ThreeLevels(threeLevels),
      FreeView(freeView),
      Used(usedAddresses),
      ToCreate(toCreate)
{
    setWindowTitle(Txt(8014));
    ListView = new QTreeWidget(this);
    ListView->setRootIsDecorated(false);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setUniformRowHeights(true);
    ListView->setMinimumSize(305, 270);
    // Header clicks drive ListViewColumnClick; Qt's own indicator stays off because SortListView
    // marks the sort column with " *" in its caption.
    ListView->header()->setSectionsClickable(true);
    ListView->header()->setSortIndicatorShown(false);

    ButtonCreateFailedGa = new QPushButton(Txt(8021), this);
    ButtonChange = new QPushButton(Txt(8017), this);
    ButtonOk = new QPushButton(Txt(9011), this);
    ButtonCancel = new QPushButton(Txt(9008), this);
    ButtonOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonCreateFailedGa);
    buttons->addWidget(ButtonChange);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView, 1);
    layout->addLayout(buttons);
    resize(544, 450);

    connect(ListView->header(), &QHeaderView::sectionClicked, this, [this](int c) { ListViewColumnClick(c); });
    connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] { ListViewDblClick(); });
    connect(ButtonCreateFailedGa, &QPushButton::clicked, this, [this] { ButtonCreateFailedGaClick(); });
    connect(ButtonChange, &QPushButton::clicked, this, [this] { ButtonChangeClick(); });
    connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
}

TFDlgGaCheck::~TFDlgGaCheck() = default;

bool TFDlgGaCheck::KonvertEtsGAId(long* subGroupId, const TGrpAdrObjektMap& subGroups, unsigned short address,
                                  int objectType, std::string*, char* status)
{
    // Builds a TSubGroupIndex of all sub groups for this one lookup; the string argument is not
    // used.
    return gacheck::TSubGroupIndex(subGroups).Konvert(subGroupId, address, objectType, status);
}

std::string TFDlgGaCheck::GetObjTypText(int objectType) { return gacheck::GetObjTypText(objectType); }

std::string TFDlgGaCheck::GetGroupAddressString(unsigned short address, bool threeLevels) const
{
    return grpadr::GrpAddrString(address, FreeView, threeLevels, true);
}

std::string TFDlgGaCheck::GrpAddrString(unsigned short address) const
{
    return GetGroupAddressString(address, ThreeLevels);
}

// Gives 1 without a map, when the records hold no communication object, or when every entry is
// already in order. Because that last pass runs with adopt set, it also makes each in-order entry
// its own target, so the caller finds a target for every address even without the dialog.
int TFDlgGaCheck::CheckGaConsistence(TDatenManager<TDatenStruktur>* records)
{
    if (Used == nullptr)
        return 1;
    if (!gacheck::CollectUsedGroupAddr(records, *Used))
        return 1;
    if (gacheck::AbgleichStatusUsedGroupAddr(*Used, SubGroups, true))
        return 1;
    return ShowDialog();
}

int TFDlgGaCheck::ShowDialog()
{
    // The list is cleared and its columns set up before filling, because FillListView only appends
    // rows.
    InitListView();
    FillListView();
    return ui::ShowModal(*this);
}

// ------------------------------------------------------------ the list

void TFDlgGaCheck::InitListView()
{
    ListView->clear();
    ListView->setColumnCount(4);
    QStringList captions;
    for (int id : kSpalten)
        captions << Txt(id);
    ListView->setHeaderLabels(captions);
    const QFontMetrics fm(ListView->header()->font());
    for (int c = 0; c < 4; ++c)
        ListView->setColumnWidth(c, std::max(100, fm.horizontalAdvance(captions[c] + QStringLiteral(" *")) + 24));
    // Runs on the empty list only to write the captions with the mark on the current sort column.
    SortListView();
}

void TFDlgGaCheck::SetItem(QTreeWidgetItem* item, const TRecGroupAddrInfo& info)
{
    item->setText(0, QString::fromStdString(GetGroupAddressString(static_cast<unsigned short>(info.Adresse),
                                                                  ThreeLevels)));
    item->setText(1, QString::fromStdString(GetGroupAddressString(static_cast<unsigned short>(info.Ziel),
                                                                  ThreeLevels)));
    item->setText(2, QString::fromStdString(info.TypText));
    item->setText(3, QString::fromStdString(info.StatusText));
    item->setIcon(0, gaimages::CheckImage(Image(info.Status)));
    // The tip names the objects that use the address.
    QString tip = QString::fromStdString(info.InfoText);
    // Info texts join their lines with "\r\n" (see CheckAndSaveGroupAddr); the tooltip gets plain
    // line breaks.
    tip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (int c = 0; c < 4; ++c)
        item->setToolTip(c, tip);
    // The cast needs an item created as TGaCheckItem, which FillListView does for every row.
    static_cast<TGaCheckItem*>(item)->Info = info;
}

void TFDlgGaCheck::FillListView()
{
    if (Used == nullptr)
        return;
    // The map yields ascending addresses; the sort that follows restores the chosen column and
    // direction, for example descending by status after a rebuild.
    for (const auto& [adresse, info] : *Used) {
        auto* item = new TGaCheckItem;
        SetItem(item, info);
        ListView->addTopLevelItem(item);
    }
    SortListView();
}

const TRecGroupAddrInfo* TFDlgGaCheck::ItemData(const QTreeWidgetItem* item)
{
    const auto* i = dynamic_cast<const TGaCheckItem*>(item);
    return i ? &i->Info : nullptr;
}

QTreeWidgetItem* TFDlgGaCheck::FindItem(const std::string& istAdresse) const
{
    // Column 0 must match exactly, so the text has to be written as the list formats it in the
    // dialog's view and level count; only surrounding spaces are trimmed.
    const QString text = QString::fromStdString(istAdresse).trimmed();
    for (int i = 0; i < ListView->topLevelItemCount(); ++i)
        if (ListView->topLevelItem(i)->text(0) == text)
            return ListView->topLevelItem(i);
    return nullptr;
}

void TFDlgGaCheck::SetFocusListView()
{
    // With an empty list, neither focus nor selection changes.
    if (ListView->topLevelItemCount() == 0)
        return;
    ListView->setFocus();
    ListView->clearSelection();
    ListView->setCurrentItem(ListView->topLevelItem(0));
    ListView->topLevelItem(0)->setSelected(true);
}

// ------------------------------------------------------------ sorting

int TFDlgGaCheck::ListViewCompare(const TRecGroupAddrInfo& a, const TRecGroupAddrInfo& b, int column, bool ascending)
{
    // cmp(5, 3) gives 1 and cmp(3, 5) gives -1; with ascending false the signs flip, so the larger
    // value sorts first.
    auto cmp = [](auto x, auto y) { return y < x ? 1 : x < y ? -1 : 0; };
    int r = 0;
    switch (column) {
    case 0:
        r = cmp(a.Adresse, b.Adresse);
        break;
    case 1:
        r = cmp(static_cast<unsigned>(a.Ziel), static_cast<unsigned>(b.Ziel));
        break;
    case 2:
        r = cmp(a.ObjektTyp, b.ObjektTyp);
        break;
    case 3:
        r = cmp(a.Status, b.Status);
        break;
    default:
        break;
    }
    return ascending ? r : -r;
}

void TFDlgGaCheck::SortListView()
{
    std::vector<QTreeWidgetItem*> items;
    // All items are taken out and re-added in sorted order, so the order comes from
    // ListViewCompare on the stored entries, not from the shown texts.
    while (ListView->topLevelItemCount() > 0)
        items.push_back(ListView->takeTopLevelItem(0));
    // Stable: rows equal in the new column keep their previous order, so sorting by status after
    // sorting by address leaves each status group ordered by address.
    std::stable_sort(items.begin(), items.end(), [this](const QTreeWidgetItem* x, const QTreeWidgetItem* y) {
        const TRecGroupAddrInfo* a = ItemData(x);
        const TRecGroupAddrInfo* b = ItemData(y);
        if (!a || !b)
            return false;
        return ListViewCompare(*a, *b, SortCol, Ascending) < 0;
    });
    for (QTreeWidgetItem* item : items)
        ListView->addTopLevelItem(item);
    QStringList captions;
    for (int c = 0; c < 4; ++c)
        captions << Txt(kSpalten[c]) + (c == SortCol ? QStringLiteral(" *") : QString());
    ListView->setHeaderLabels(captions);
}

void TFDlgGaCheck::ListViewColumnClick(int column)
{
    if (column < 0 || column > 3)
        return;
    // Clicking the sort column again flips the direction, and another column starts ascending.
    // Example: the list is by address ascending; a click on column 3 sorts by status ascending,
    // and a second click on 3 sorts descending.
    if (column == SortCol) {
        Ascending = !Ascending;
    } else {
        SortCol = column;
        Ascending = true;
    }
    SortListView();
}

// ------------------------------------------------------------ buttons

void TFDlgGaCheck::EditGroupAddress()
{
    QTreeWidgetItem* item = ListView->currentItem();
    // Needs a selected current row; otherwise, or without a map, nothing happens.
    if (item == nullptr || !item->isSelected() || Used == nullptr)
        return;
    const TRecGroupAddrInfo* info = ItemData(item);
    if (info == nullptr)
        return;
    // The change dialog gets a copy, and the target starts at the entry's current one. A result
    // other than OK, or an unchanged target, leaves both the map and the row as they are.
    const TRecGroupAddrInfo entry = *info;
    int neu = entry.Ziel;
    const int r = ShowChangeDialog(entry, neu);
    if (r != ui::mrOk || neu == entry.Ziel)
        return;
    // The map entry is found by its Ist-Adresse, which is the map's key.
    auto it = Used->find(entry.Adresse);
    if (it == Used->end())
        return;
    it->second.Ziel = neu;
    // Every status is recomputed with adopt off, so entries without a target keep target 0; only
    // this row is redrawn.
    gacheck::AbgleichStatusUsedGroupAddr(*Used, SubGroups, false);
    SetItem(item, it->second);
}

int TFDlgGaCheck::ShowChangeDialog(const TRecGroupAddrInfo& entry, int& target)
{
    // The change dialog receives the creation list and writes its chosen target into target.
    TFDlgGrpAddrChange dlg(this, &entry, MainGroups, SubGroups, ThreeLevels, FreeView, ToCreate, &target);
    return ui::ShowModal(dlg);
}

void TFDlgGaCheck::ButtonChangeClick() { EditGroupAddress(); }
void TFDlgGaCheck::ListViewDblClick() { EditGroupAddress(); }

void TFDlgGaCheck::ButtonCreateFailedGaClick()
{
    if (Used == nullptr || ToCreate == nullptr)
        return;
    gacheck::CreateFailedGa(*Used, SubGroups, *ToCreate);
    // CreateFailedGa can change many entries, so the whole list is rebuilt and its first row
    // selected.
    InitListView();
    FillListView();
    SetFocusListView();
}

void TFDlgGaCheck::ButtonOkClick() { done(ui::mrOk); }
// Cancel ends with mrAbort, which the caller treats as the end of the import.
void TFDlgGaCheck::ButtonCancelClick() { done(ui::mrAbort); }

// ------------------------------------------------------------ modal

std::string TFDlgGaCheck::ModalCaption() const { return windowTitle().toStdString(); }

int TFDlgGaCheck::ExecModal()
{
    // Selects the first row before the modal loop, so the change button acts on it right away.
    SetFocusListView();
    const int r = exec();
    // Closing the window otherwise is the Cancel of the dialog.
    return r == ui::mrOk ? ui::mrOk : ui::mrAbort;
}

int TFDlgGaCheck::ApplyScriptAnswer(const std::string& answer)
{
    // The script starts from the same state as ExecModal: the first row focused and selected.
    SetFocusListView();
    ui::TDialogScript script;
    // Zustand: one line per entry in list order: Ist-Adresse, Soll-Adresse,
    // type and status, separated by ';'.
    script.Control("Einträge", [this] {
        std::string text;
        for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = ListView->topLevelItem(i);
            text += (i ? " / " : "") + item->text(0).toStdString() + ";" + item->text(1).toStdString() + ";" +
                    item->text(2).toStdString() + ";" + item->text(3).toStdString();
        }
        return text;
    });
    // The addresses marked for creation, in list order, formatted as in the list and joined by
    // ';'.
    script.Control("Anlegen", [this] {
        std::string text;
        if (ToCreate)
            for (const RecNewGroupAddr& n : *ToCreate)
                text += (text.empty() ? "" : ";") + GrpAddrString(static_cast<unsigned short>(n.Adresse));
        return text;
    });
    // Reads as empty. Writing selects the row whose column 0 matches the value and opens its
    // change dialog; it fails when no row matches.
    script.Control("Ändern", [] { return std::string(); }, [this](const std::string& value) {
        QTreeWidgetItem* item = FindItem(value);
        if (item == nullptr)
            return false;
        ListView->clearSelection();
        ListView->setCurrentItem(item);
        item->setSelected(true);
        ButtonChangeClick();
        return true;
    });
    script.Button("Erzeugen", [this] {
        ButtonCreateFailedGaClick();
        return true;
    });
    script.OnOk([] { return static_cast<int>(ui::mrOk); });
    const int r = script.Run(answer, ModalCaption());
    // Cancel is the dialog's Abort: it ends the import.
    return r == ui::mrOk ? ui::mrOk : ui::mrAbort;
}
