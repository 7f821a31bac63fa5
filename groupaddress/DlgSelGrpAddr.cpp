/*
 * Lets the user choose the group addresses linked to an object by moving rows between a list of
 * offered addresses and a list of assigned ones. The constructor builds AdrList from the sub
 * groups that fit the object's type, flagging each by whether the links name it, and both list
 * models hold pointers into that list. Move buttons, double clicks and a typed search move or mark
 * rows, with the object's selectable limit capping the assigned side; a search for an unknown
 * address can create it on the device. OK replaces the links with the assigned rows, and
 * RunDlgSelGrpAddr copies them back to the caller only then.
 */
#include "groupaddress/DlgSelGrpAddr.h"

#include "app/DaMo.h"
#include "app/FormServices.h"
#include "app/Guards.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "groupaddress/DlgMyInputQuery.h"
#include "groupaddress/GrpAdrText.h"
#include "platform/basicf/Datentyp.h"
#include "platform/marvoetsh/GrpAdr.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string Txt(int id) { return LoadCatalogueText(id); }

// Strips blanks and tabs at both ends: " 1/2/3\t" gives "1/2/3", and an empty or all-blank string
// gives an empty one.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The catalogue text with its "%s" replaced.
std::string WithText(int id, const std::string& value)
{
    std::string text = Txt(id);
    // Only the first "%s" is replaced; a text without one comes back as it stands.
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

// Names compare as the class library's CompareText does: letters A to Z
// without regard to case, every other byte by its value.
int CompareText(const std::string& a, const std::string& b)
{
    // Compares over the shorter length first; when one name is a prefix of the other the shorter
    // sorts first, so "AB" against "abc" gives -1.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only ASCII a to z are folded; bytes above 127 compare by raw value.
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The steps of an answer split at each '|' that is not written "\|", the
// escapes kept.
std::vector<std::string> RawSteps(const std::string& answer)
{
    // Starts with one empty step, so an empty answer gives one empty step and "a||b" gives three:
    // "a", "" and "b".
    std::vector<std::string> steps(1);
    for (std::size_t i = 0; i < answer.size(); ++i) {
        // An escaped bar stays as the two characters inside its step: "x\|y|OK" gives "x\|y" and
        // "OK".
        if (answer[i] == '\\' && i + 1 < answer.size() && answer[i + 1] == '|') {
            steps.back() += "\\|";
            ++i;
        } else if (answer[i] == '|') {
            steps.emplace_back();
        } else {
            steps.back() += answer[i];
        }
    }
    return steps;
}

// The separator depends on whether out is still empty, so leading empty items add no ';': {"",
// "a"} gives "a".
std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& s : items)
        out += (out.empty() ? "" : ";") + s;
    return out;
}

}  // namespace

// The rows of one list: pointers into the dialog's address list, with the
// list's sort key and direction.
class TAdrListModel : public QAbstractTableModel {
public:
    explicit TAdrListModel(QObject* parent) : QAbstractTableModel(parent) {}

    // Not owned: the pointers lead into the dialog's AdrList, so the model must be emptied before
    // that list goes.
    std::vector<RAdr*> Items;
    int SortKey = 0;          // 0 address, 1 name
    bool Absteigend = false;  // descending

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table: only the invisible root has rows.
        return parent.isValid() ? 0 : static_cast<int>(Items.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The row check keeps a stale index from reading past Items.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
            return {};
        const RAdr* r = Items[static_cast<std::size_t>(index.row())];
        // Column 0 shows the address text, any other column the name.
        return Q(index.column() == 0 ? r->GrpAdrText : r->Name);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
            return {};
        return Q(HeaderText(section));
    }
    std::string HeaderText(int section) const
    {
        // The header of the active sort column gets " *" appended; SortList emits
        // headerDataChanged so the mark follows a change of key.
        std::string text = Txt(section == 0 ? 9053 : 9059);
        if (section == SortKey)
            text += " *";
        return text;
    }

    void Setze(std::vector<RAdr*> items)
    {
        // A full reset, so views drop their selection and current index; callers set a current row
        // again afterwards.
        beginResetModel();
        Items = std::move(items);
        endResetModel();
    }
    void Anhaengen(const std::vector<RAdr*>& items)
    {
        // An empty list returns early, since beginInsertRows needs a last row at or after the
        // first.
        if (items.empty())
            return;
        const int first = rowCount();
        // Rows go at the end unsorted; callers sort afterwards with SortList.
        beginInsertRows({}, first, first + static_cast<int>(items.size()) - 1);
        Items.insert(Items.end(), items.begin(), items.end());
        endInsertRows();
    }
    int ZeileVon(const RAdr* r) const
    {
        // Matches by pointer, so it finds the exact entry even when two rows show the same
        // address; -1 if absent.
        const auto it = std::find(Items.begin(), Items.end(), r);
        return it == Items.end() ? -1 : static_cast<int>(it - Items.begin());
    }
    int ZeileVonAdresse(unsigned short address) const
    {
        // The first row holding that address, or -1 if none does.
        for (std::size_t i = 0; i < Items.size(); ++i)
            if (Items[i]->KomplettGrpAdr == address)
                return static_cast<int>(i);
        return -1;
    }

    // Equal keys compare 0 and the sort is stable, so rows of one address
    // (or one name) keep their order and sorting twice changes nothing.
    int Compare(const RAdr* a, const RAdr* b) const
    {
        int r = 0;
        if (SortKey == 0)
            r = a->KomplettGrpAdr < b->KomplettGrpAdr ? -1 : (a->KomplettGrpAdr > b->KomplettGrpAdr ? 1 : 0);
        else
            r = CompareText(a->Name, b->Name);
        // Descending only negates the result, so equal keys still compare 0 and keep their order.
        return Absteigend ? -r : r;
    }
    // Sorts the rows; selection and focus mark stay on their addresses.
    void Sortiere()
    {
        // Sent before Items change so views can store their persistent indexes; layoutChanged
        // below must follow.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // order[i] is the old row that lands at new row i and newRow inverts it: rows {B at 2, A
        // at 1} sorted by address give order {1, 0} and newRow {1, 0}.
        std::vector<int> order(Items.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [this](int x, int y) {
            return Compare(Items[static_cast<std::size_t>(x)], Items[static_cast<std::size_t>(y)]) < 0;
        });
        std::vector<int> newRow(Items.size());
        std::vector<RAdr*> sorted(Items.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            sorted[i] = Items[static_cast<std::size_t>(order[i])];
            newRow[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
        }
        Items = std::move(sorted);
        // Persistent indexes, which the views use for selection and the current row, are moved to
        // the new rows so they keep naming the same entries.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& i : from)
            to.append(index(newRow[static_cast<std::size_t>(i.row())], i.column()));
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
};

namespace {

// Both lists get a TAdrListModel in the constructor, which this cast relies on.
TAdrListModel* ModelOf(QTreeView* list) { return static_cast<TAdrListModel*>(list->model()); }

std::vector<int> SelectedRows(const QTreeView* list)
{
    std::vector<int> rows;
    // Column 0 only, so each selected row is counted once; rows come back in ascending order.
    for (const QModelIndex& i : list->selectionModel()->selectedRows(0))
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A flat, read-only list of whole rows, several of which can be selected with Shift and Ctrl.
QTreeView* MakeList(QWidget* parent, const std::string& hint)
{
    auto* list = new QTreeView(parent);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setToolTip(Q(hint));
    return list;
}

}  // namespace

// FreeView is fixed here from DM's GroupAddressView and is false when DM is null.
TDlgSelGrpAddr::TDlgSelGrpAddr(QWidget* owner, IFormMain* main, int levels, TObjektBasis* object, TLinks* links,
                               TGrpAdrMap* subGroups, TEtsGruppenAdressen* etsGrpAdr)
    : QDialog(owner),
      Main(main),
      Levels(levels),
      FreeView(DM && DM->GroupAddressView == 2),
      Objekt(object),
      Links(links),
      SubGroups(subGroups),
      EtsGrpAdr(etsGrpAdr)
{
    grpbxSourceGrpAddr = new QGroupBox(this);
    lblGrpAddrEditText = new QLabel(grpbxSourceGrpAddr);
    edtGrpAddr = new QLineEdit(grpbxSourceGrpAddr);
    btnSearchAdd = new QPushButton(grpbxSourceGrpAddr);
    lvGrpAddrSource = MakeList(grpbxSourceGrpAddr, Txt(9056));
    lblGrpAddrEditText->setBuddy(edtGrpAddr);
    auto* suche = new QHBoxLayout;
    suche->addWidget(lblGrpAddrEditText);
    suche->addWidget(edtGrpAddr, 1);
    suche->addWidget(btnSearchAdd);
    auto* links_ = new QVBoxLayout(grpbxSourceGrpAddr);
    links_->addLayout(suche);
    links_->addWidget(lvGrpAddrSource, 1);

    grpbxDestGrpAddr = new QGroupBox(this);
    lvGrpAddrDest = MakeList(grpbxDestGrpAddr, Txt(9055));
    auto* rechts = new QVBoxLayout(grpbxDestGrpAddr);
    rechts->addWidget(lvGrpAddrDest, 1);

    btnInclude = new QPushButton(QStringLiteral(">"), this);
    btnIncludeAll = new QPushButton(QStringLiteral(">>"), this);
    btnExclude = new QPushButton(QStringLiteral("<"), this);
    btnExcludeAll = new QPushButton(QStringLiteral("<<"), this);
    auto* mitte = new QVBoxLayout;
    mitte->addStretch(1);
    // The four move buttons start disabled; SetButtons enables them once the lists are filled.
    for (QPushButton* b : {btnInclude, btnIncludeAll, btnExclude, btnExcludeAll}) {
        b->setFixedWidth(40);
        b->setEnabled(false);
        b->setAutoDefault(false);
        mitte->addWidget(b);
    }
    mitte->addStretch(1);

    BtnOk = new QPushButton(this);
    BtnCancel = new QPushButton(this);
    BtnHelp = new QPushButton(this);
    BtnHelp->setEnabled(false);
    // The search stays disabled until the edit holds text (edtGrpAddrChange); without
    // auto-default, focusing a button does not make Return press it.
    btnSearchAdd->setEnabled(false);
    btnSearchAdd->setAutoDefault(false);
    BtnOk->setDefault(true);
    auto* Panel1 = new QHBoxLayout;
    Panel1->addStretch(1);
    Panel1->addWidget(BtnOk);
    Panel1->addWidget(BtnCancel);
    Panel1->addWidget(BtnHelp);

    auto* listen = new QHBoxLayout;
    listen->addWidget(grpbxSourceGrpAddr, 1);
    listen->addLayout(mitte);
    listen->addWidget(grpbxDestGrpAddr, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(listen, 1);
    layout->addLayout(Panel1);
    setFixedSize(706, 421);

    SourceModel = new TAdrListModel(this);
    DestModel = new TAdrListModel(this);
    lvGrpAddrSource->setModel(SourceModel);
    lvGrpAddrDest->setModel(DestModel);
    for (QTreeView* list : {lvGrpAddrSource, lvGrpAddrDest}) {
        list->header()->setSectionsClickable(true);
        list->header()->setStretchLastSection(true);
        list->header()->setSectionsMovable(false);
        list->setColumnWidth(0, 90);
        // Each selection change in either list re-evaluates the move buttons.
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SetButtons(); });
    }

    // The filter sees each key before the edit does, so eventFilter can drop characters and handle
    // Return.
    edtGrpAddr->installEventFilter(this);
    connect(edtGrpAddr, &QLineEdit::textChanged, this, [this] { edtGrpAddrChange(); });
    connect(btnSearchAdd, &QPushButton::clicked, this, [this] { btnSearchAddClick(); });
    connect(btnInclude, &QPushButton::clicked, this, [this] { btnIncludeClick(); });
    connect(btnIncludeAll, &QPushButton::clicked, this, [this] { btnIncludeAllClick(); });
    connect(btnExclude, &QPushButton::clicked, this, [this] { btnExcludeClick(); });
    connect(btnExcludeAll, &QPushButton::clicked, this, [this] { btnExcludeAllClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
    // A double click acts only on a selected row; on empty space the row is -1 and nothing
    // happens.
    connect(lvGrpAddrSource, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (lvGrpAddrSource->selectionModel()->isRowSelected(i.row(), {}))
            lvGrpAddrSourceDblClick();
    });
    connect(lvGrpAddrDest, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (lvGrpAddrDest->selectionModel()->isRowSelected(i.row(), {}))
            lvGrpAddrDestDblClick();
    });
    connect(lvGrpAddrSource->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { lvGrpAddrSourceColumnClick(column); });
    connect(lvGrpAddrDest->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { lvGrpAddrDestColumnClick(column); });

    // AdrList must be built before the fills take pointers into it; each fill resets its model,
    // and sorting follows so both lists start in ascending address order.
    LadeTexte();
    MakeAdrList();
    FillListViewSource();
    FillListViewDest();
    SortList(lvGrpAddrSource);
    SortList(lvGrpAddrDest);
    SetButtons();
}

TDlgSelGrpAddr::~TDlgSelGrpAddr()
{
    // The lists point into the address list, which goes before the widgets do.
    SourceModel->Setze({});
    DestModel->Setze({});
}

void TDlgSelGrpAddr::LadeTexte()
{
    setWindowTitle(Q(Txt(9091)));
    grpbxSourceGrpAddr->setTitle(Q(Txt(9058)));
    grpbxDestGrpAddr->setTitle(Q(Txt(9057)));
    lblGrpAddrEditText->setText(Q(Txt(9060)));
    btnSearchAdd->setText(Q(Txt(9061)));
    BtnOk->setText(Q(Txt(9011)));
    BtnCancel->setText(Q(Txt(9008)));
    BtnHelp->setText(Q(Txt(9012)));
}

// Appends one entry for a sub group; the address text follows FreeView and the level count, and
// Verbunden (1 or 0) decides which list the fills put it in.
RAdr& TDlgSelGrpAddr::NeuerEintrag(const TMarvoGrpAdrBasis& sub, bool verbunden)
{
    RAdr& r = AdrList.emplace_back();
    r.Name = sub.GetName(false);
    r.KomplettGrpAdr = sub.GetKomplettGrpAdr(0);
    r.GrpAdrText = grpadr::GrpAddrString(r.KomplettGrpAdr, FreeView, Levels == 3, false);
    // SubAdrTyp is read only from dtMarvoGrpAdrSub objects; for other types it stays as
    // emplace_back made it.
    if (sub.GetDatentyp() == dtMarvoGrpAdrSub)
        r.SubAdrTyp = static_cast<const TMarvoGrpAdrSub&>(sub).GetSubAdrTyp();
    r.Verbunden = verbunden ? 1 : 0;
    r.SubGroupId = sub.GetEtsId();
    return r;
}

void TDlgSelGrpAddr::MakeAdrList()
{
    AdrList.clear();
    // Without an object, the ETS addresses or the sub groups, AdrList stays empty and so do both
    // lists.
    if (!Objekt || !EtsGrpAdr || !SubGroups)
        return;
    // A sub group fits an object of its type, and any object while nothing
    // is linked to it (type -1).
    const int typ = static_cast<int>(Objekt->GetObjektTyp()) - 1;
    // Linked ids are collected first so each sub group is checked by set lookup; only links
    // matching an offered sub group show up in the assigned list.
    std::set<long> verbunden;
    if (Links)
        for (const auto& l : *Links)
            verbunden.insert(l.SubGroupId);
    for (const auto& [id, object] : *SubGroups) {
        // Null objects and those of other types are skipped. Example for the type test: an object
        // type of 3 gives typ 2, so sub groups of type 2 or -1 are offered.
        if (!object || object->GetDatentyp() != dtMarvoGrpAdrSub)
            continue;
        const int t = static_cast<const TMarvoGrpAdrSub*>(object)->GetSubAdrTyp();
        if (t != typ && t != -1)
            continue;
        NeuerEintrag(*object, verbunden.count(object->GetEtsId()) > 0);
    }
}

void TDlgSelGrpAddr::FillListViewSource()
{
    std::vector<RAdr*> items;
    for (RAdr& r : AdrList)
        if (r.Verbunden == 0)
            items.push_back(&r);
    SourceModel->Setze(std::move(items));
    // The first row becomes current without being selected (NoUpdate), so buttons that need a
    // selection stay off.
    if (SourceModel->rowCount() > 0)
        lvGrpAddrSource->selectionModel()->setCurrentIndex(SourceModel->index(0, 0), QItemSelectionModel::NoUpdate);
}

void TDlgSelGrpAddr::FillListViewDest()
{
    std::vector<RAdr*> items;
    for (RAdr& r : AdrList)
        if (r.Verbunden == 1)
            items.push_back(&r);
    DestModel->Setze(std::move(items));
    if (DestModel->rowCount() > 0)
        lvGrpAddrDest->selectionModel()->setCurrentIndex(DestModel->index(0, 0), QItemSelectionModel::NoUpdate);
}

// A limit of 0 or less, also without an object, means no cap in SetButtons and MoveSelected.
int TDlgSelGrpAddr::Limit() const { return Objekt ? Objekt->GetNumberSelectableGrpAdr() : 0; }

// Moves the selected rows of from, in row order, to the end of to, stopping once to would reach
// limit; returns the last moved entry, or null when none moved.
RAdr* TDlgSelGrpAddr::MoveSelected(QTreeView* from, QTreeView* to, int limit)
{
    TAdrListModel* source = ModelOf(from);
    TAdrListModel* target = ModelOf(to);
    const std::vector<int> rows = SelectedRows(from);
    std::vector<RAdr*> moved;
    std::vector<char> weg(source->Items.size(), 0);
    bool voll = false;
    for (int row : rows) {
        // Rows already moved count toward the limit: with limit 3, one assigned row and four
        // selected, two move and the third sets voll.
        if (limit > 0 && target->rowCount() + static_cast<int>(moved.size()) >= limit) {
            voll = true;
            break;
        }
        moved.push_back(source->Items[static_cast<std::size_t>(row)]);
        weg[static_cast<std::size_t>(row)] = 1;
    }
    // The source is rebuilt from the rows not marked in weg, keeping their order; being a reset,
    // this clears the source selection.
    if (!moved.empty()) {
        std::vector<RAdr*> rest;
        rest.reserve(source->Items.size() - moved.size());
        for (std::size_t i = 0; i < source->Items.size(); ++i)
            if (!weg[i])
                rest.push_back(source->Items[i]);
        source->Setze(std::move(rest));
        target->Anhaengen(moved);
    }
    // The addresses moved before the limit stay moved.
    if (voll)
        ui::MessageBox(Txt(9178), Txt(9040), ui::MB_OK | ui::MB_ICONERROR);
    return moved.empty() ? nullptr : moved.back();
}

// The lowest selected row, or -1 with no selection.
int TDlgSelGrpAddr::GetFirstSelection(QTreeView* list) const
{
    const std::vector<int> rows = SelectedRows(list);
    return rows.empty() ? -1 : rows.front();
}

// Does nothing for -1 or an empty list; otherwise the index is clamped to the last row, so
// removing rows 4 and 5 of 6 and passing 4 marks row 3.
void TDlgSelGrpAddr::SetItem(QTreeView* list, int index)
{
    const int count = ModelOf(list)->rowCount();
    if (index < 0 || count == 0)
        return;
    MarkRow(list, std::min(index, count - 1), true);
    SetButtons();
}

// Makes row current and the only selected row and scrolls to it; focusList also gives the list
// keyboard focus.
void TDlgSelGrpAddr::MarkRow(QTreeView* list, int row, bool focusList)
{
    const QModelIndex index = ModelOf(list)->index(row, 0);
    if (focusList)
        list->setFocus();
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollTo(index);
}

void TDlgSelGrpAddr::SetButtons()
{
    // Without an object the buttons keep their state, disabled since construction.
    if (!Objekt)
        return;
    const int limit = Limit();
    const bool auswahlLinks = lvGrpAddrSource->selectionModel()->hasSelection();
    const bool linksVoll = SourceModel->rowCount() > 0;
    // Include and include-all also need room under the limit; the exclude buttons only need a
    // selection or any assigned row.
    const bool platz = limit <= 0 || DestModel->rowCount() < limit;
    btnInclude->setEnabled(auswahlLinks && platz);
    btnIncludeAll->setEnabled(linksVoll && platz);
    btnExclude->setEnabled(lvGrpAddrDest->selectionModel()->hasSelection());
    btnExcludeAll->setEnabled(DestModel->rowCount() > 0);
}

void TDlgSelGrpAddr::btnIncludeClick()
{
    if (!Objekt)
        return;
    // Taken before the move, because the move resets the source and shifts its rows.
    const int index = GetFirstSelection(lvGrpAddrSource);
    RAdr* last = MoveSelected(lvGrpAddrSource, lvGrpAddrDest, Limit());
    // In the assigned list only the last moved entry becomes current, with nothing selected.
    lvGrpAddrDest->selectionModel()->clearSelection();
    if (last)
        lvGrpAddrDest->selectionModel()->setCurrentIndex(DestModel->index(DestModel->ZeileVon(last), 0),
                                                         QItemSelectionModel::NoUpdate);
    // The source then selects whatever now sits at the old first position.
    SetItem(lvGrpAddrSource, index);
    // Appended rows are sorted in after the current row is set; Sortiere carries the current index
    // along.
    SortList(lvGrpAddrDest);
    SetButtons();
}

void TDlgSelGrpAddr::btnExcludeClick()
{
    const int index = GetFirstSelection(lvGrpAddrDest);
    // Limit -1: the offered side has no cap.
    RAdr* last = MoveSelected(lvGrpAddrDest, lvGrpAddrSource, -1);
    lvGrpAddrSource->selectionModel()->clearSelection();
    if (last)
        lvGrpAddrSource->selectionModel()->setCurrentIndex(SourceModel->index(SourceModel->ZeileVon(last), 0),
                                                           QItemSelectionModel::NoUpdate);
    SetItem(lvGrpAddrDest, index);
    SortList(lvGrpAddrSource);
    SetButtons();
}

void TDlgSelGrpAddr::btnIncludeAllClick()
{
    if (SourceModel->rowCount() == 0)
        return;
    // Selecting every row and reusing the single include keeps the limit check; afterwards the
    // first assigned row is selected and focused.
    lvGrpAddrSource->selectAll();
    btnIncludeClick();
    SetItem(lvGrpAddrDest, 0);
}

void TDlgSelGrpAddr::btnExcludeAllClick()
{
    if (DestModel->rowCount() == 0)
        return;
    lvGrpAddrDest->selectAll();
    btnExcludeClick();
    SetItem(lvGrpAddrSource, 0);
}

void TDlgSelGrpAddr::lvGrpAddrSourceDblClick() { btnIncludeClick(); }
void TDlgSelGrpAddr::lvGrpAddrDestDblClick() { btnExcludeClick(); }

void TDlgSelGrpAddr::SortList(QTreeView* list)
{
    TAdrListModel* model = ModelOf(list);
    model->Sortiere();
    // Header text depends on SortKey, so views are told to fetch both headers again.
    emit model->headerDataChanged(Qt::Horizontal, 0, 1);
    // Keeps the current row visible after the sort has moved it.
    if (list->currentIndex().isValid())
        list->scrollTo(list->currentIndex());
}

void TDlgSelGrpAddr::ColumnClick(QTreeView* list, int column)
{
    // The active column flips direction; another column becomes the key, ascending. Sorted by
    // address, one click on the name header sorts A to Z, a second one Z to A.
    if (column < 0 || column > 1)
        return;
    TCursorHourGlass hourGlass;
    TAdrListModel* model = ModelOf(list);
    if (column == model->SortKey) {
        model->Absteigend = !model->Absteigend;
    } else {
        model->SortKey = column;
        model->Absteigend = false;
    }
    SortList(list);
}

void TDlgSelGrpAddr::lvGrpAddrSourceColumnClick(int column) { ColumnClick(lvGrpAddrSource, column); }
void TDlgSelGrpAddr::lvGrpAddrDestColumnClick(int column) { ColumnClick(lvGrpAddrDest, column); }

// Any text, blanks too, enables the search.
void TDlgSelGrpAddr::edtGrpAddrChange() { btnSearchAdd->setEnabled(!edtGrpAddr->text().isEmpty()); }

// Returns whether the key may reach the edit. Return or newline runs the search and returns false,
// so the key itself is consumed.
bool TDlgSelGrpAddr::edtGrpAddrKeyPress(QChar key)
{
    if (key == QChar('\r') || key == QChar('\n')) {
        btnSearchAddClick();
        return false;
    }
    // Control characters (backspace, the clipboard keys) pass: pasted text
    // is read by the parse, which says what it does not take.
    if (key.unicode() < 0x20 || (key.unicode() >= '0' && key.unicode() <= '9'))
        return true;
    // Besides digits and control characters only '/', blank, '.', ',' and '-' pass; a letter
    // returns false.
    return QStringLiteral("/ .,-").contains(key);
}

bool TDlgSelGrpAddr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtGrpAddr && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return !edtGrpAddrKeyPress(QChar('\r'));
        const QString text = key->text();
        // Keys with no text or more than one character, such as arrows, pass unchecked.
        if (text.size() == 1 && !edtGrpAddrKeyPress(text.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TDlgSelGrpAddr::showEvent(QShowEvent* event)
{
    // Focus goes to the edit each time the dialog is shown, after the base class has shown it.
    QDialog::showEvent(event);
    edtGrpAddr->setFocus();
}

bool TDlgSelGrpAddr::StringToGrpAddr(const std::string& text, short& main, short& middle, unsigned short& sub) const
{
    grpadr::TParseRegeln regeln;
    regeln.FreeView = FreeView;
    regeln.ThreeLevels = Levels == 3;
    // In the free view the parse gets an InRange test that asks the range manager; without Main or
    // a manager that test returns false.
    if (FreeView)
        regeln.InRange = [this](unsigned short address) {
            IGroupAddressRangeMngr* ranges = Main ? Main->GetGroupAddressRangeMngr() : nullptr;
            return ranges && ranges->ReadXML(Main->Handle(), address, Main->GetGrpAdrOrdner()) != nullptr;
        };
    grpadr::TGrpAdrTeile teile;
    // On a failed parse the out parameters keep what they held.
    if (!grpadr::StringToGrpAddr(text, regeln, teile))
        return false;
    main = teile.Main;
    middle = teile.Middle;
    sub = teile.Sub;
    return true;
}

bool TDlgSelGrpAddr::SearchAllGrpAddr(unsigned short address) const
{
    // Searches every sub group, not only the offered ones, so it finds addresses held back by the
    // type filter.
    if (!EtsGrpAdr || !SubGroups)
        return false;
    for (const auto& [id, object] : *SubGroups)
        if (object && object->GetDatentyp() == dtMarvoGrpAdrSub && object->GetKomplettGrpAdr(0) == address)
            return true;
    return false;
}

void TDlgSelGrpAddr::btnSearchAddClick()
{
    // Cleared first, so a failed or cancelled search leaves nothing selected on the left.
    lvGrpAddrSource->selectionModel()->clearSelection();
    if (!Main || !EtsGrpAdr || !SubGroups)
        return;
    // What was typed, without the blanks around it (in every view).
    const std::string typed = Trim(edtGrpAddr->text().toStdString());
    short main = 0, middle = 0;
    unsigned short sub = 0;
    if (!StringToGrpAddr(typed, main, middle, sub))
        return;
    // The edit is rewritten trimmed only after a successful parse; setText triggers
    // edtGrpAddrChange.
    if (edtGrpAddr->text().toStdString() != typed)
        edtGrpAddr->setText(Q(typed));
    // Parts combine by the three-level rule in every view: "1/515" of two
    // levels is 1 * 2048 + 515.
    const unsigned short address = grpadr::ValueOf({main, middle, sub});
    const std::string text = grpadr::GrpAddrString(address, FreeView, Levels == 3, false);

    // Search order: offered list, assigned list, other sub groups, then an offer to create the
    // address.
    if (const int row = SourceModel->ZeileVonAdresse(address); row >= 0) {
        MarkRow(lvGrpAddrSource, row, true);
        SetButtons();
        return;
    }
    // Assigned already: shown where it is.
    if (const int row = DestModel->ZeileVonAdresse(address); row >= 0) {
        MarkRow(lvGrpAddrDest, row, true);
        SetButtons();
        return;
    }
    // Exists, but is not offered for this object: shown as information only.
    if (SearchAllGrpAddr(address)) {
        ui::MessageBox(WithText(9143, text), Txt(9017), ui::MB_OK | ui::MB_ICONINFORMATION);
        edtGrpAddr->setFocus();
        return;
    }
    // Otherwise the user is asked whether to create it and then for a name; No or Cancel at either
    // step ends the search.
    if (ui::MessageBox(WithText(9142, text), Txt(9017), ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    std::string name;
    {
        // The query lives in its own scope so it is destroyed before the device is asked.
        TDlgMyInputQuery query(this, Txt(9145), Txt(9144), &name, true);
        if (ui::ShowModal(query) != ui::mrOk)
            return;
    }
    TDeviceInstanz* device = Main->GetDeviceInstanz();
    if (!device)
        return;
    // A refusal has been shown by the device.
    TMarvoGrpAdrSub* created = device->CreateGrpAddr(main, middle, static_cast<short>(sub), name);
    if (!created) {
        edtGrpAddr->setFocus();
        return;
    }
    // The new entry is offered, not assigned, and is marked after the sort has placed it.
    RAdr& neu = NeuerEintrag(*created, false);
    SourceModel->Anhaengen({&neu});
    SortList(lvGrpAddrSource);
    MarkRow(lvGrpAddrSource, SourceModel->ZeileVon(&neu), true);
    SetButtons();
}

void TDlgSelGrpAddr::BtnOkClick()
{
    // Links is replaced by the assigned rows in their shown order; each rebuilt link carries 0 as
    // its second field.
    if (Links) {
        Links->clear();
        for (const RAdr* r : DestModel->Items)
            Links->push_back({r->SubGroupId, 0});
    }
    done(ui::mrOk);
}

std::string TDlgSelGrpAddr::ModalCaption() const { return windowTitle().toStdString(); }

// Any exec result other than mrOk counts as mrCancel.
int TDlgSelGrpAddr::ExecModal() { return exec() == ui::mrOk ? ui::mrOk : ui::mrCancel; }

// ------------------------------------------------------------ what the lists show

namespace {

std::vector<std::string> Texts(const TAdrListModel* model, bool names)
{
    // names picks the name of each row, otherwise its address text, in current row order.
    std::vector<std::string> out;
    out.reserve(model->Items.size());
    for (const RAdr* r : model->Items)
        out.push_back(names ? r->Name : r->GrpAdrText);
    return out;
}

}  // namespace

std::vector<std::string> TDlgSelGrpAddr::SourceTexts() const { return Texts(SourceModel, false); }
std::vector<std::string> TDlgSelGrpAddr::DestTexts() const { return Texts(DestModel, false); }
std::vector<std::string> TDlgSelGrpAddr::SourceNames() const { return Texts(SourceModel, true); }
std::vector<std::string> TDlgSelGrpAddr::DestNames() const { return Texts(DestModel, true); }

std::vector<std::string> TDlgSelGrpAddr::SelectedSourceTexts() const
{
    std::vector<std::string> out;
    // In ascending row order, the order the list shows.
    for (int row : SelectedRows(lvGrpAddrSource))
        out.push_back(SourceModel->Items[static_cast<std::size_t>(row)]->GrpAdrText);
    return out;
}

std::string TDlgSelGrpAddr::SourceHeader(int column) const { return SourceModel->HeaderText(column); }
std::string TDlgSelGrpAddr::DestHeader(int column) const { return DestModel->HeaderText(column); }

void TDlgSelGrpAddr::SelectSource(const std::vector<int>& rows)
{
    // Replaces the selection with the given rows across both columns; the current row stays as it
    // was.
    QItemSelection selection;
    for (int row : rows)
        selection.select(SourceModel->index(row, 0), SourceModel->index(row, 1));
    lvGrpAddrSource->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TDlgSelGrpAddr::SelectDest(const std::vector<int>& rows)
{
    QItemSelection selection;
    for (int row : rows)
        selection.select(DestModel->index(row, 0), DestModel->index(row, 1));
    lvGrpAddrDest->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// -1 when no row is current.
int TDlgSelGrpAddr::SourceCurrent() const { return lvGrpAddrSource->currentIndex().row(); }
int TDlgSelGrpAddr::DestCurrent() const { return lvGrpAddrDest->currentIndex().row(); }

// ------------------------------------------------------------ scripted answers

bool TDlgSelGrpAddr::ScriptAddress(const std::string& text, unsigned short& value) const
{
    // No InRange test is passed here, unlike StringToGrpAddr; the text is trimmed first.
    const std::string t = Trim(text);
    if (FreeView)
        return grpadr::ParseFreeText(t, value) == grpadr::TParse::Ok;
    grpadr::TGrpAdrTeile teile;
    if (grpadr::ParseLevelText(t, Levels == 3, false, teile) != grpadr::TParse::Ok)
        return false;
    value = grpadr::ValueOf(teile);
    return true;
}

bool TDlgSelGrpAddr::SetZugewiesen(const std::string& list)
{
    // Every address must be offered (on either side) before anything moves.
    std::vector<unsigned short> wanted;
    std::string item;
    // Runs to list.size() inclusive so the last item, with no trailing ';', is handled like the
    // others: "1/2/3;1/2/4" gives two addresses, and blank items are skipped.
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i < list.size() && list[i] != ';') {
            item += list[i];
            continue;
        }
        if (!Trim(item).empty()) {
            unsigned short value = 0;
            if (!ScriptAddress(item, value) ||
                (SourceModel->ZeileVonAdresse(value) < 0 && DestModel->ZeileVonAdresse(value) < 0))
                return false;
            wanted.push_back(value);
        }
        item.clear();
    }
    // All assigned rows go back first, so the assigned list ends up holding just the listed
    // addresses, up to the limit.
    btnExcludeAllClick();
    for (unsigned short value : wanted) {
        const int row = SourceModel->ZeileVonAdresse(value);
        if (row < 0)
            continue;  // named twice
        // Each address moves through the include handler on its own, so the limit message shows as
        // it would for a click.
        SelectSource({row});
        btnIncludeClick();
        // The object's limit stops the moving, as it stops the button.
        if (DestModel->ZeileVonAdresse(value) < 0)
            break;
    }
    return true;
}

int TDlgSelGrpAddr::ApplyScriptAnswer(const std::string& answer)
{
    // "OK Zugewiesen=..." is the short form of "Zugewiesen=...|OK".
    std::string steps;
    for (const std::string& raw : RawSteps(answer)) {
        const std::string step = Trim(raw);
        if (!steps.empty())
            steps += '|';
        // A step starting "OK " becomes its rest plus a separate OK step, so "OK Zugewiesen=1/2/3"
        // runs "Zugewiesen=1/2/3|OK"; other steps keep their escapes and blanks as in raw.
        steps += step.rfind("OK ", 0) == 0 ? step.substr(3) + "|OK" : raw;
    }
    // Typed key by key: a character the edit drops refuses the whole text,
    // the edit keeps what it had.
    auto tippe = [this](const std::string& value) {
        const QString text = Q(value);
        for (const QChar c : text)
            if (!edtGrpAddrKeyPress(c))
                return false;
        edtGrpAddr->setText(text);
        return true;
    };
    ui::TDialogScript script;
    // Gruppenadresse sets the edit through the key check only; Suchen also presses the search and
    // fails when a character is refused or the value is empty, since an empty edit disables the
    // button.
    script.Control("Gruppenadresse", [this] { return edtGrpAddr->text().toStdString(); }, tippe);
    script.Control(
        "Suchen", [this] { return std::string(btnSearchAdd->isEnabled() ? "aktiv" : "inaktiv"); },
        [this, tippe](const std::string& value) {
            if (!tippe(value) || !btnSearchAdd->isEnabled())
                return false;
            btnSearchAddClick();
            return true;
        });
    // Auswählbar and Markiert are read-only: they report the offered and the selected address
    // texts, joined by ';'.
    script.Control("Auswählbar", [this] { return Join(SourceTexts()); });
    script.Control("Markiert", [this] { return Join(SelectedSourceTexts()); });
    script.Control(
        "Zugewiesen", [this] { return Join(DestTexts()); },
        [this](const std::string& value) { return SetZugewiesen(value); });
    // OK runs BtnOkClick, so a scripted OK writes the links as a click would.
    script.OnOk([this] {
        BtnOkClick();
        return static_cast<int>(ui::mrOk);
    });
    return script.Run(steps, ModalCaption());
}

// ------------------------------------------------------------ the selection step of the device

bool RunDlgSelGrpAddr(QWidget* owner, TDeviceInstanz& device, TEtsObjekt* object,
                      std::vector<RecGroupAddress>& links)
{
    // The dialog edits a copy; the caller's links change only when the dialog ends with OK.
    TDlgSelGrpAddr::TLinks working;
    for (const RecGroupAddress& l : links)
        working.push_back({l.SubGroupId, l.GrpAdr});
    std::unique_ptr<TDlgSelGrpAddr> dlg;
    {
        // The hourglass covers loading and building the dialog and ends before it is shown.
        TCursorHourGlass hourGlass;
        TEtsGruppenAdressen* ets = device.LoadGrpAdr();
        // Without DM three levels are assumed.
        const int levels = DM ? DM->GroupAddressLevels : 3;
        dlg = std::make_unique<TDlgSelGrpAddr>(owner, FormMain, levels, object, &working, &device.GrpAdrSubMap, ets);
    }
    if (ui::ShowModal(*dlg) != ui::mrOk)
        return false;
    links.clear();
    for (const auto& l : working)
        links.push_back({l.SubGroupId, l.GrpAdr});
    return true;
}
