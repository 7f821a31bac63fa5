/*
 * Holds the shared switching-time dialog, a template built for two slot types, and two small
 * widgets. THandlerEdit lets its owner filter keys and react when focus leaves; TUpDown turns two
 * arrow buttons into steps of +1 and -1. The base builds the layout, keeps the list rows as TZeile
 * items that carry their slot record, and drives adding, deleting, edit mode, sorting and the
 * free-slot label, while the derived editors supply the extra columns, the new slots, their own
 * fields and the system flags through virtual hooks. Edit mode locks the list, hides Add and turns
 * Delete into cancel and Edit into apply. ApplyScriptAnswer maps named script controls and buttons
 * onto the handlers a user's clicks would run.
 */
#include "timeswitch/DlgSchaltzeiten.h"

#include "app/Guards.h"
#include "app/TextCatalogue.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace schaltuhr;

namespace {

QString Txt(int id) { return QString::fromStdString(LoadCatalogueText(id)); }
std::string Std(const QString& s) { return s.toStdString(); }

}  // namespace

namespace schaltuhr {

void THandlerEdit::keyPressEvent(QKeyEvent* e)
{
    // A handler that returns true consumes the key; otherwise the line edit handles it as usual.
    if (KeyHandler && KeyHandler(e)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void THandlerEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // Left is left within the dialog: another window taking the activation,
    // a popup menu, or the dialog closing (Escape) leave the text as typed.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason || !window()->isVisible())
        return;
    if (ExitHandler)
        ExitHandler();
}

TUpDown::TUpDown(QWidget* parent) : QWidget(parent), Auf(new QToolButton(this)), Ab(new QToolButton(this))
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (QToolButton* b : {Auf, Ab}) {
        b->setArrowType(b == Auf ? Qt::UpArrow : Qt::DownArrow);
        // The arrows take no focus, so a click leaves focus and caret in the field, where the time
        // step reads the caret position.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 11);
        // Holding an arrow repeats clicked, one step per repeat.
        b->setAutoRepeat(true);
        l->addWidget(b);
        QObject::connect(b, &QToolButton::clicked, this, [this, b] {
            // A disabled widget gives no step even while its buttons still repeat.
            if (Changing && isEnabled())
                Changing(b == Auf ? 1 : -1);
        });
    }
}

}  // namespace schaltuhr

// limit is the most rows OK accepts; captionText and editModeText are catalogue ids of the title
// parts, and spaltenTexte holds one catalogue id per list column, so the column count is its size.
template <class TSlot>
TDlgSchaltzeitenBasis<TSlot>::TDlgSchaltzeitenBasis(QWidget* owner, TEts2Cdi* cdi, TDeviceInstanz* device, bool amPm,
                                                    int limit, int captionText, int editModeText,
                                                    std::vector<int> spaltenTexte)
    : QDialog(owner),
      AmPm(amPm),
      Cdi(cdi),
      DeviceInstanz(device),
      Limit(limit),
      CaptionText(captionText),
      EditModeText(editModeText),
      SpaltenTextIds(std::move(spaltenTexte))
{
    // Title bar with system menu and close box only, no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto* haupt = new QVBoxLayout(this);
    // ObenSteuerung and EigeneSteuerung are empty hosts with a vertical layout that the derived
    // editors fill.
    ObenSteuerung = new QWidget(this);
    auto* obenLayout = new QVBoxLayout(ObenSteuerung);
    obenLayout->setContentsMargins(0, 0, 0, 0);
    haupt->addWidget(ObenSteuerung);

    GrpBoxSchaltzeiten = new QGroupBox(this);
    haupt->addWidget(GrpBoxSchaltzeiten, 1);
    auto* grid = new QGridLayout(GrpBoxSchaltzeiten);

    // Left: the time, the day group, the editor's own controls.
    auto* links = new QVBoxLayout;
    GrpBoxUhrzeit = new QGroupBox(GrpBoxSchaltzeiten);
    auto* zeitLayout = new QHBoxLayout(GrpBoxUhrzeit);
    EdtUhrzeit = new THandlerEdit(GrpBoxUhrzeit);
    EdtUhrzeit->setFixedWidth(60);
    UpDownZeit = new TUpDown(GrpBoxUhrzeit);
    zeitLayout->addWidget(EdtUhrzeit);
    zeitLayout->addWidget(UpDownZeit);
    zeitLayout->addStretch(1);
    links->addWidget(GrpBoxUhrzeit);

    auto* tageZeile = new QHBoxLayout;
    RdGrpTage = new QGroupBox(GrpBoxSchaltzeiten);
    auto* rdLayout = new QVBoxLayout(RdGrpTage);
    // The group makes the day-group radios exclusive and reports a click by the radio's index.
    auto* gruppe = new QButtonGroup(this);
    for (std::size_t i = 0; i < RdGrpTageItems.size(); ++i) {
        RdGrpTageItems[i] = new QRadioButton(RdGrpTage);
        gruppe->addButton(RdGrpTageItems[i], static_cast<int>(i));
        rdLayout->addWidget(RdGrpTageItems[i]);
    }
    tageZeile->addWidget(RdGrpTage);
    auto* boxen = new QVBoxLayout;
    boxen->setSpacing(1);
    for (QCheckBox*& box : ChkBoxTag) {
        box = new QCheckBox(GrpBoxSchaltzeiten);
        box->setLayoutDirection(Qt::RightToLeft);  // the text left of the box
        boxen->addWidget(box);
        // clicked is not emitted by setChecked, so the code's own changes to the boxes run no
        // handler.
        QObject::connect(box, &QCheckBox::clicked, this, [this, box] { ChkBoxClick(box); });
    }
    tageZeile->addLayout(boxen);
    links->addLayout(tageZeile);
    EigeneSteuerung = new QWidget(GrpBoxSchaltzeiten);
    auto* eigenLayout = new QVBoxLayout(EigeneSteuerung);
    eigenLayout->setContentsMargins(0, 0, 0, 0);
    links->addWidget(EigeneSteuerung);
    links->addStretch(1);
    LblFreieSpeicherplaetze = new QLabel(GrpBoxSchaltzeiten);
    links->addWidget(LblFreieSpeicherplaetze);
    grid->addLayout(links, 0, 0);

    // Right: the list and its buttons.
    LvSchaltzeiten = new QTreeWidget(GrpBoxSchaltzeiten);
    LvSchaltzeiten->setRootIsDecorated(false);
    LvSchaltzeiten->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LvSchaltzeiten->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvSchaltzeiten->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's sorting stays off; SortiereListe sorts the rows on their slot records instead.
    LvSchaltzeiten->setSortingEnabled(false);
    LvSchaltzeiten->setColumnCount(static_cast<int>(SpaltenTextIds.size()));
    LvSchaltzeiten->header()->setSectionsClickable(true);
    LvSchaltzeiten->header()->setStretchLastSection(true);
    // Column 0 may shrink to 1 pixel; it holds only the caption.
    LvSchaltzeiten->header()->setMinimumSectionSize(1);
    grid->addWidget(LvSchaltzeiten, 0, 1);
    auto* knoepfe = new QHBoxLayout;
    BtnAdd = new QPushButton(GrpBoxSchaltzeiten);
    BtnDelete = new QPushButton(GrpBoxSchaltzeiten);
    BtnEdit = new QPushButton(GrpBoxSchaltzeiten);
    knoepfe->addWidget(BtnAdd);
    knoepfe->addWidget(BtnDelete);
    knoepfe->addWidget(BtnEdit);
    grid->addLayout(knoepfe, 1, 1);
    grid->setColumnStretch(1, 1);

    GrpBoxDownload = new QGroupBox(this);
    auto* dlLayout = new QHBoxLayout(GrpBoxDownload);
    ChkBoxSchaltzeitenUeberschreiben = new QCheckBox(GrpBoxDownload);
    dlLayout->addWidget(ChkBoxSchaltzeitenUeberschreiben);
    haupt->addWidget(GrpBoxDownload);

    auto* unten = new QHBoxLayout;
    unten->addStretch(1);
    BtnOk = new QPushButton(this);
    BtnCancel = new QPushButton(this);
    BtnHelp = new QPushButton(this);
    BtnHelp->setEnabled(false);  // there is no help context to show
    BtnOk->setDefault(true);
    unten->addWidget(BtnOk);
    unten->addWidget(BtnCancel);
    unten->addWidget(BtnHelp);
    haupt->addLayout(unten);

    // Returning false leaves a key to the line edit, true swallows it.
    EdtUhrzeit->KeyHandler = [this](QKeyEvent* e) {
        const int key = e->key();
        // Tab, Return, Enter and Escape pass through so focus moves and the default and cancel
        // keys still work.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
            key == Qt::Key_Escape)
            return false;
        // Backspace and Up/Down are handled entirely by EdtUhrzeitKeyDown.
        if (EdtUhrzeitKeyDown(key))
            return true;
        // Left and Right move the caret as usual, Right after being held at 5.
        if (key == Qt::Key_Left || key == Qt::Key_Right)
            return false;
        const QString t = e->text();
        // Printable keys go to EdtUhrzeitKeyPress; its result is not needed because the key is
        // swallowed either way.
        if (!t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            EdtUhrzeitKeyPress(t.at(0));
        return true;  // every other key is swallowed
    };
    EdtUhrzeit->ExitHandler = [this] { EdtUhrzeitExit(); };
    UpDownZeit->Changing = [this](int schritt) { UpDownZeitChangingEx(schritt); };
    // A click on the day group already selected changes no selection and
    // runs no handler: in edit mode it would take back a day the user moved.
    for (QRadioButton* r : RdGrpTageItems)
        QObject::connect(r, &QAbstractButton::pressed, this, [this, r] { GruppeWarGewaehlt = r->isChecked(); });
    QObject::connect(gruppe, &QButtonGroup::idClicked, this, [this](int) {
        if (!GruppeWarGewaehlt)
            RdGrpTageClick();
    });
    QObject::connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    QObject::connect(BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
    QObject::connect(BtnEdit, &QPushButton::clicked, this, [this] { BtnEditClick(); });
    QObject::connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    QObject::connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    QObject::connect(BtnHelp, &QPushButton::clicked, this, [this] { BtnHelpClick(); });
    QObject::connect(LvSchaltzeiten, &QTreeWidget::itemSelectionChanged, this, [this] { LvSchaltzeitenClick(); });
    QObject::connect(LvSchaltzeiten, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem*, int) { LvSchaltzeitenDblClick(); });
    QObject::connect(LvSchaltzeiten->header(), &QHeaderView::sectionClicked, this,
                     [this](int c) { LvSchaltzeitenColumnClick(c); });
}

template <class TSlot>
TDlgSchaltzeitenBasis<TSlot>::~TDlgSchaltzeitenBasis()
{
    // The rows' records go with their rows; the exit handler must not run on
    // a field that is being destroyed.
    EdtUhrzeit->ExitHandler = nullptr;
}

template <class TSlot>
std::string TDlgSchaltzeitenBasis<TSlot>::ModalCaption() const
{
    return Std(windowTitle());
}

template <class TSlot>
int TDlgSchaltzeitenBasis<TSlot>::ExecModal()
{
    // Any other result, such as Escape or the close box, counts as Cancel.
    return exec() == ui::mrOk ? ui::mrOk : ui::mrCancel;
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::LadeTexteBasis()
{
    GrpBoxUhrzeit->setTitle(Txt(9168));
    RdGrpTage->setTitle(Txt(9167));
    for (int i = 0; i < 7; ++i)
        ChkBoxTag[static_cast<std::size_t>(i)]->setText(QString::fromStdString(TagKuerzel(i)));
    // Before any count the label shows only the limit; RefreshNumberOfFreeTimeSlots replaces it
    // with the counted text.
    LblFreieSpeicherplaetze->setText(QString::fromStdString(FreieSpeicherplaetzeText(Limit, false, 0, 0)));
    // Four day-group radios; the Gruppe script control takes their index 0 to 3.
    const int items[4] = {9154, 9166, 9169, 9171};
    for (std::size_t i = 0; i < 4; ++i)
        RdGrpTageItems[i]->setText(Txt(items[i]));
    QStringList spalten;
    for (int id : SpaltenTextIds)
        spalten << Txt(id);
    LvSchaltzeiten->setHeaderLabels(spalten);
    SetButtonText(false);
    BtnOk->setText(Txt(9011));
    BtnCancel->setText(Txt(9008));
    BtnHelp->setText(Txt(9012));
    ChkBoxSchaltzeitenUeberschreiben->setText(Txt(9021));
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::SetButtonText(bool editMode)
{
    // In edit mode the title gets the edit-mode text in brackets, Delete and Edit get the cancel
    // and apply texts, and Add is hidden; the script buttons tell the two modes apart by these
    // texts.
    QString caption = Txt(CaptionText);
    if (editMode)
        caption += " [" + Txt(EditModeText) + "]";
    setWindowTitle(caption);
    BtnAdd->setText(Txt(9007));
    BtnDelete->setText(editMode ? Txt(9008) : Txt(9009));
    BtnEdit->setText(editMode ? Txt(9006) : Txt(9010));
    BtnAdd->setVisible(!editMode);
}

template <class TSlot>
TTage TDlgSchaltzeitenBasis<TSlot>::Tage() const
{
    TTage t{};
    for (std::size_t i = 0; i < 7; ++i)
        t[i] = ChkBoxTag[i]->isChecked();
    return t;
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::SetButton()
{
    // The checked radio's index and the checked days decide how many slots the entry in the fields
    // needs.
    const int gruppe = std::max(0, static_cast<int>(std::find_if(RdGrpTageItems.begin(), RdGrpTageItems.end(),
                                                                 [](QRadioButton* r) { return r->isChecked(); }) -
                                                    RdGrpTageItems.begin()));
    const int benoetigt = GetNumberOfUsedTimeSlots(gruppe, Tage());
    BtnAdd->setVisible(!EditMode);
    // Add depends on the limit, the rows, the slots needed, whether any day is checked and edit
    // mode.
    BtnAdd->setEnabled(HinzufuegenErlaubt(Limit, LvSchaltzeiten->topLevelItemCount(), benoetigt,
                                          !GetDaysString(Tage()).empty(), EditMode));
    const int gewaehlt = GetNumberOfSelected();
    // In edit mode Delete (cancel) and Edit (apply) stay enabled whatever is selected; otherwise
    // Delete needs a selection and Edit exactly one row.
    BtnDelete->setEnabled(EditMode || gewaehlt > 0);
    BtnEdit->setEnabled(EditMode || gewaehlt == 1);
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::RefreshNumberOfFreeTimeSlots()
{
    const int gruppe = std::max(0, static_cast<int>(std::find_if(RdGrpTageItems.begin(), RdGrpTageItems.end(),
                                                                 [](QRadioButton* r) { return r->isChecked(); }) -
                                                    RdGrpTageItems.begin()));
    Gezaehlt = true;
    LblFreieSpeicherplaetze->setText(QString::fromStdString(FreieSpeicherplaetzeText(
        Limit, true, LvSchaltzeiten->topLevelItemCount(), GetNumberOfUsedTimeSlots(gruppe, Tage()))));
    SetButton();
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::ClearAllDayChkBox(QCheckBox* box)
{
    // Only the given box ends checked; a null box clears all seven. The flag keeps a nested click
    // from counting again.
    DayClickEnabled = false;
    for (QCheckBox* b : ChkBoxTag)
        b->setChecked(b == box);
    DayClickEnabled = true;
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::ChkBoxClick(QCheckBox* box)
{
    if (!DayClickEnabled)
        return;
    // An edited row holds one day, so a click moves the single check to the clicked box; clicking
    // the checked box again leaves it checked.
    if (EditMode)
        ClearAllDayChkBox(box);
    RefreshNumberOfFreeTimeSlots();
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::RdGrpTageClick()
{
    // The last checked radio wins; the day boxes can be changed only in the user-defined group,
    // and other groups get their days checked here.
    DayClickEnabled = false;
    int item = 0;
    for (std::size_t i = 0; i < RdGrpTageItems.size(); ++i)
        if (RdGrpTageItems[i]->isChecked())
            item = static_cast<int>(i);
    for (QCheckBox* b : ChkBoxTag)
        b->setEnabled(item == tgBenutzerdefiniert);
    if (item != tgBenutzerdefiniert) {
        const TTage t = TageDerGruppe(item);
        for (std::size_t i = 0; i < 7; ++i)
            ChkBoxTag[i]->setChecked(t[i]);
    } else if (EditMode) {
        // In edit mode the user-defined group keeps only the row's single day in EditDayBox, or
        // clears all boxes when the row had a group.
        ClearAllDayChkBox(EditDayBox);
    }
    DayClickEnabled = true;
    RefreshNumberOfFreeTimeSlots();
}

// ---------------------------------------------------------------- time field

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::ShowTime(TUhrzeit zeit)
{
    EdtUhrzeit->setText(QString::fromStdString(GetTimeString(zeit)));
}

template <class TSlot>
std::string TDlgSchaltzeitenBasis<TSlot>::ZeitText() const
{
    return Std(EdtUhrzeit->text());
}

template <class TSlot>
TUhrzeit TDlgSchaltzeitenBasis<TSlot>::CheckTime(const std::string& text)
{
    TUhrzeit zeit;
    // An unreadable time warns and becomes 00:00; e.g. 99:00 gives the warning and the field then
    // shows 00:00.
    if (LeseUhrzeit(text, zeit))
        return zeit;
    ui::MessageBox(TextWithValue(LoadCatalogueText(9133), "%s", text), LoadCatalogueText(9048),
                   ui::MB_OK | ui::MB_ICONWARNING);
    return {0, 0};
}

template <class TSlot>
bool TDlgSchaltzeitenBasis<TSlot>::EdtUhrzeitKeyPress(QChar c)
{
    // The digit goes at the selection start, or at the caret when nothing is selected.
    int p = EdtUhrzeit->hasSelectedText() ? EdtUhrzeit->selectionStart() : EdtUhrzeit->cursorPosition();
    if (c >= u'0' && c <= u'9') {  // other scripts' digits are no time
        // Position 2 is the colon in HH:MM, so a digit there goes to the first minute digit.
        if (p == 2)
            p = 3;
        // A digit never lengthens the text: positions past 4 or at the end take none.
        if (p < 0 || p > 4 || p >= EdtUhrzeit->text().size())
            return false;
        // Overwrite mode: the digit replaces the character after the caret.
        EdtUhrzeit->setSelection(p, 1);
        EdtUhrzeit->insert(QString(c));
        return true;
    }
    // A colon is inserted only when the text has none yet.
    if (c == u':' && !EdtUhrzeit->text().contains(u':')) {
        EdtUhrzeit->insert(QString(c));
        return true;
    }
    return false;  // Backspace too: the key handler owns it
}

template <class TSlot>
bool TDlgSchaltzeitenBasis<TSlot>::EdtUhrzeitKeyDown(int key)
{
    const int p = EdtUhrzeit->hasSelectedText() ? EdtUhrzeit->selectionEnd() : EdtUhrzeit->cursorPosition();
    switch (key) {
    case Qt::Key_Backspace: {
        // Backspace zeroes the character before the caret and moves the caret left, skipping the
        // colon. Example: "06:30" with the caret at 4 becomes "06:00", caret 3; a caret at 3
        // zeroes position 1, giving "00:30".
        int q = p == 3 ? 2 : p;
        // At the start nothing changes, but the key is still consumed.
        if (q <= 0)
            return true;
        QString text = EdtUhrzeit->text();
        if (q - 1 < text.size())
            text[q - 1] = u'0';
        EdtUhrzeit->setText(text);
        EdtUhrzeit->setCursorPosition(q - 1);
        return true;
    }
    case Qt::Key_Left:
        return false;
    case Qt::Key_Right:
        // A caret past 5 is pulled back to 5; the key itself then moves it as usual.
        if (p > 5)
            EdtUhrzeit->setCursorPosition(5);
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        int auswahl = 0;
        // StepUhrzeit gets the caret position and gives back auswahl, where two characters are
        // selected so the next step acts on the same part.
        Uhrzeit = StepUhrzeit(Uhrzeit, p, key == Qt::Key_Up ? 1 : -1, auswahl);
        ShowTime(Uhrzeit);
        EdtUhrzeit->setSelection(auswahl, 2);
        return true;
    }
    default:
        return false;
    }
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::EdtUhrzeitExit()
{
    // The warning box takes the focus away from the field: once is enough.
    if (ImExit)
        return;
    ImExit = true;
    Uhrzeit = CheckTime(Std(EdtUhrzeit->text()));
    ShowTime(Uhrzeit);
    ImExit = false;
}

template <class TSlot>
TUhrzeit TDlgSchaltzeitenBasis<TSlot>::ZeitDesFeldes()
{
    // A text that already matches the stored time needs no check; otherwise the exit handling
    // runs, warning included, as a focus loss would.
    if (Std(EdtUhrzeit->text()) != GetTimeString(Uhrzeit))
        EdtUhrzeitExit();
    return Uhrzeit;
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::UpDownZeitChangingEx(int schritt)
{
    // A step without focus starts with the caret at 3, the first minute digit in HH:MM.
    if (!EdtUhrzeit->hasFocus()) {
        EdtUhrzeit->setFocus();
        EdtUhrzeit->setCursorPosition(3);
    }
    const int p = EdtUhrzeit->hasSelectedText() ? EdtUhrzeit->selectionEnd() : EdtUhrzeit->cursorPosition();
    ImExit = true;  // a warning box here must not run the exit handler again
    // The text is checked first so a time typed but not yet left is what gets stepped.
    Uhrzeit = CheckTime(Std(EdtUhrzeit->text()));
    ImExit = false;
    int auswahl = 0;
    Uhrzeit = StepUhrzeit(Uhrzeit, p, schritt, auswahl);
    ShowTime(Uhrzeit);
    EdtUhrzeit->setSelection(auswahl, 2);
}

// ---------------------------------------------------------------- the list

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::SetzeZeilenTexte(TZeile* z, const std::string& caption)
{
    // Column 0 is the slot number for rows read from the map and -1 for rows added or edited in
    // this dialog.
    z->setText(0, QString::fromStdString(caption));
    z->setText(1, QString::fromStdString(GetTimeString({z->Daten.Stunde, z->Daten.Minute})));
    z->setText(2, QString::fromStdString(GetDaysStringFromEnum(z->Daten.Wochentag)));
    // The editor's own columns start at 3, after caption, time and days.
    int spalte = 3;
    for (const std::string& t : SpaltenTexte(z->Daten))
        z->setText(spalte++, QString::fromStdString(t));
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::NeueZeile(const TSlot& s, const std::string& caption)
{
    auto* z = new TZeile;
    z->Daten = s;
    SetzeZeilenTexte(z, caption);
    LvSchaltzeiten->addTopLevelItem(z);
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::FillLvSchaltzeiten(const std::map<int, TSlot>* map)
{
    // A null map leaves the list and label as they are.
    if (map == nullptr)
        return;
    LvSchaltzeiten->clear();
    // BelegteSlots gives the used slots with their numbers, which become the captions.
    for (const auto& [nr, s] : BelegteSlots(*map))
        NeueZeile(s, std::to_string(nr));
    // With no rows the label keeps its earlier text.
    if (LvSchaltzeiten->topLevelItemCount() > 0)
        RefreshNumberOfFreeTimeSlots();
}

template <class TSlot>
std::vector<TSlot> TDlgSchaltzeitenBasis<TSlot>::ZeilenDaten() const
{
    std::vector<TSlot> out;
    for (int i = 0; i < LvSchaltzeiten->topLevelItemCount(); ++i)
        out.push_back(static_cast<TZeile*>(LvSchaltzeiten->topLevelItem(i))->Daten);
    return out;
}

template <class TSlot>
std::vector<std::vector<std::string>> TDlgSchaltzeitenBasis<TSlot>::Zeilen() const
{
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < LvSchaltzeiten->topLevelItemCount(); ++i) {
        std::vector<std::string> spalten;
        for (int c = 0; c < LvSchaltzeiten->columnCount(); ++c)
            spalten.push_back(Std(LvSchaltzeiten->topLevelItem(i)->text(c)));
        out.push_back(std::move(spalten));
    }
    return out;
}

template <class TSlot>
std::string TDlgSchaltzeitenBasis<TSlot>::Zeile(int row) const
{
    std::string text;
    const QTreeWidgetItem* item = LvSchaltzeiten->topLevelItem(row);
    // Columns are joined by ";"; a row that does not exist gives an empty string.
    for (int c = 0; item && c < LvSchaltzeiten->columnCount(); ++c)
        text += (c ? ";" : "") + Std(item->text(c));
    return text;
}

template <class TSlot>
std::string TDlgSchaltzeitenBasis<TSlot>::Label() const
{
    return Std(LblFreieSpeicherplaetze->text());
}

template <class TSlot>
int TDlgSchaltzeitenBasis<TSlot>::GetFirstSelection() const
{
    for (int i = 0; i < LvSchaltzeiten->topLevelItemCount(); ++i)
        if (LvSchaltzeiten->topLevelItem(i)->isSelected())
            return i;
    return -1;
}

template <class TSlot>
int TDlgSchaltzeitenBasis<TSlot>::GetNumberOfSelected() const
{
    return static_cast<int>(LvSchaltzeiten->selectedItems().size());
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::WaehleZeilen(const std::vector<int>& rows)
{
    LvSchaltzeiten->clearSelection();
    for (int r : rows)
        if (QTreeWidgetItem* item = LvSchaltzeiten->topLevelItem(r)) {
            item->setSelected(true);
            // Moves the current item without changing the selection just made.
            LvSchaltzeiten->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::SetItem(int index)
{
    // Selects the row now at the old first index, or the last row if the list got shorter.
    // Example: 5 rows, rows 3 and 4 deleted: index 3 becomes 2. An empty list selects nothing.
    const int n = LvSchaltzeiten->topLevelItemCount();
    if (n == 0)
        return;
    if (index >= n)
        index = n - 1;
    QTreeWidgetItem* item = LvSchaltzeiten->topLevelItem(index);
    LvSchaltzeiten->clearSelection();
    LvSchaltzeiten->setCurrentItem(item);
    item->setSelected(true);
    LvSchaltzeiten->scrollToItem(item);
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::DeleteSelected()
{
    // selectedItems returns a list by value, and deleting an item takes it out of the tree, so the
    // loop runs over all selected rows.
    for (QTreeWidgetItem* item : LvSchaltzeiten->selectedItems())
        delete item;
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::LvSchaltzeitenClick()
{
    SetButton();
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::LvSchaltzeitenDblClick()
{
    if (!EditMode && GetFirstSelection() >= 0)
        BtnEditClick();
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::BtnAddClick()
{
    if (EditMode)
        return;
    // One entry may give several slots, e.g. a day group split into two; each becomes its own row
    // with caption -1.
    const std::vector<TSlot> neu = GetSchaltDaten();
    for (const TSlot& s : neu)
        NeueZeile(s, "-1");
    RefreshNumberOfFreeTimeSlots();
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::BtnDeleteClick()
{
    if (EditMode) {
        BeendeEditMode();  // cancels the edit: the row stays as it was
        EditModeEnded();
        return;
    }
    const int index = GetFirstSelection();
    if (index < 0)
        return;
    DeleteSelected();
    LvSchaltzeiten->setFocus();
    // Focus goes to the list first so the selected row is shown as current.
    SetItem(index);
    RefreshNumberOfFreeTimeSlots();
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::SetSchaltDaten(const TSlot& s)
{
    // Loads a row into the fields: radio 0 with every box enabled and unchecked, then the row's
    // days.
    ShowTime({s.Stunde, s.Minute});
    DayClickEnabled = false;
    EditDayBox = nullptr;
    RdGrpTageItems[0]->setChecked(true);
    for (QCheckBox* b : ChkBoxTag) {
        b->setChecked(false);
        b->setEnabled(true);
    }
    // Days 1 to 7 check only that day's box and keep it in EditDayBox; 8, 9 and 10 select radios
    // 2, 3 and 1 and apply their group's days.
    if (s.Wochentag >= 1 && s.Wochentag <= 7) {
        EditDayBox = ChkBoxTag[static_cast<std::size_t>(s.Wochentag - 1)];
        EditDayBox->setChecked(true);
    } else if (s.Wochentag >= 8 && s.Wochentag <= 10) {
        RdGrpTageItems[s.Wochentag == 8 ? 2 : s.Wochentag == 9 ? 3 : 1]->setChecked(true);
        RdGrpTageClick();
    }
    DayClickEnabled = true;
    LadeEigenes(s);
    // Uhrzeit is set to the shown time so ZeitDesFeldes finds field and time in agreement and
    // shows no warning.
    Uhrzeit = {s.Stunde, s.Minute};
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::SetSchaltDatenToList(QTreeWidgetItem* item)
{
    const std::vector<TSlot> neu = GetSchaltDaten();
    if (neu.empty() || item == nullptr)
        return;  // no day checked: the row keeps its record and texts
    auto* z = static_cast<TZeile*>(item);
    // Angewendet lets the editor keep parts of the old record; only the first new slot is used,
    // since an edited row stays one row.
    z->Daten = Angewendet(z->Daten, neu.front());
    SetzeZeilenTexte(z, "-1");
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::BeendeEditMode()
{
    EditMode = false;
    DayClickEnabled = true;
    SetButtonText(false);
    SetButton();
    SperreEigenes(false);
    LvSchaltzeiten->setEnabled(true);
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::BtnEditClick()
{
    // A second click applies: edit mode ends and the list is enabled again, then the selected row
    // takes the fields' values.
    if (EditMode) {
        BeendeEditMode();
        SetSchaltDatenToList(LvSchaltzeiten->topLevelItem(GetFirstSelection()));
        EditModeEnded();
        RefreshNumberOfFreeTimeSlots();
        return;
    }
    const int index = GetFirstSelection();
    if (index < 0)
        return;
    EditMode = true;
    DayClickEnabled = true;
    SetButtonText(true);
    SetButton();
    SperreEigenes(true);
    // The list is disabled so the selection, and with it the edited row, cannot change.
    LvSchaltzeiten->setEnabled(false);
    SetSchaltDaten(static_cast<TZeile*>(LvSchaltzeiten->topLevelItem(index))->Daten);
    RefreshNumberOfFreeTimeSlots();
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::SortiereListe()
{
    const int spalte = SortColumn;
    std::vector<QTreeWidgetItem*> items;
    // Rows are taken out, sorted and put back, since Qt's sorting is off.
    while (LvSchaltzeiten->topLevelItemCount() > 0)
        items.push_back(LvSchaltzeiten->takeTopLevelItem(0));
    // Equal keys compare equal and the sort is stable: ties keep their order.
    auto vergleich = [spalte](QTreeWidgetItem* a, QTreeWidgetItem* b) -> int {
        if (a == nullptr || b == nullptr)
            return 0;
        const TSlot& x = static_cast<TZeile*>(a)->Daten;
        const TSlot& y = static_cast<TZeile*>(b)->Daten;
        switch (spalte) {
        case 0: {
            // Captions compare as numbers, so ascending puts the -1 rows first.
            const int ka = a->text(0).toInt(), kb = b->text(0).toInt();
            return ka > kb ? 1 : ka < kb ? -1 : 0;
        }
        case 1: {
            // Minutes of the day: 08:00 is 480, 06:30 is 390.
            const int ta = x.Stunde * 60 + x.Minute, tb = y.Stunde * 60 + y.Minute;
            return ta > tb ? 1 : ta < tb ? -1 : 0;
        }
        default: {
            // The other columns compare by their text, ignoring case.
            const int c = QString::compare(a->text(spalte), b->text(spalte), Qt::CaseInsensitive);
            return c > 0 ? 1 : c < 0 ? -1 : 0;
        }
        }
    };
    const bool aufsteigend = SortAscending;
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int c = vergleich(a, b);
        return aufsteigend ? c < 0 : c > 0;
    });
    for (QTreeWidgetItem* item : items)
        LvSchaltzeiten->addTopLevelItem(item);
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::LvSchaltzeitenColumnClick(int column)
{
    if (column < 0 || column >= LvSchaltzeiten->columnCount())
        return;
    TCursorHourGlass sanduhr;
    const std::vector<int> gewaehlt = [this] {
        std::vector<int> g;
        for (int i = 0; i < LvSchaltzeiten->topLevelItemCount(); ++i)
            if (LvSchaltzeiten->topLevelItem(i)->isSelected())
                g.push_back(i);
        return g;
    }();
    // Item pointers are kept rather than indices, because sorting moves the rows.
    std::vector<QTreeWidgetItem*> auswahl;
    for (int i : gewaehlt)
        auswahl.push_back(LvSchaltzeiten->topLevelItem(i));
    // Clicking the sorted column again reverses the order; another column starts ascending.
    if (column == SortColumn) {
        SortAscending = !SortAscending;
    } else {
        SortColumn = static_cast<signed char>(column);
        SortAscending = true;
    }
    SortiereListe();
    // The selection goes with its rows.
    for (QTreeWidgetItem* item : auswahl)
        item->setSelected(true);
    QTreeWidgetItem* kopf = LvSchaltzeiten->headerItem();
    // The sorted column's header gets " *"; the Spalte script control matches the plain catalogue
    // text.
    for (int c = 0; c < LvSchaltzeiten->columnCount(); ++c)
        kopf->setText(c, Txt(SpaltenTextIds[static_cast<std::size_t>(c)]) + (c == SortColumn ? " *" : ""));
}

template <class TSlot>
bool TDlgSchaltzeitenBasis<TSlot>::ZuVieleZeilen()
{
    // Exactly Limit rows is allowed; one more warns and the caller stops.
    if (LvSchaltzeiten->topLevelItemCount() <= Limit)
        return false;
    ui::MessageBox(TextWithValue(LoadCatalogueText(32811), "%d", std::to_string(Limit)), LoadCatalogueText(9048),
                   ui::MB_OK | ui::MB_ICONWARNING);
    return true;
}

template <class TSlot>
bool TDlgSchaltzeitenBasis<TSlot>::UpdateMapSchaltDaten(std::map<int, TSlot>* map)
{
    return schaltuhr::UpdateMapSchaltDaten(map, ZeilenDaten(), Limit);
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::OkSchliessen()
{
    // ModalResult is set before done so the script's OK reads mrOk only when the dialog really
    // closed.
    ModalResult = ui::mrOk;
    done(ui::mrOk);
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::SetzeSpaltenbreiten(std::vector<int> breiten)
{
    const QFontMetrics fm(LvSchaltzeiten->font());
    const int rand = 14;
    // Column 1 is at least as wide as "00:00", column 2 as the day text of value 10, each further
    // column as its header, each with a 14-pixel margin.
    if (breiten.size() > 1)
        breiten[1] = std::max(breiten[1], fm.horizontalAdvance("00:00") + rand);
    if (breiten.size() > 2)
        breiten[2] = std::max(breiten[2], fm.horizontalAdvance(QString::fromStdString(GetDaysStringFromEnum(10))) + rand);
    for (std::size_t c = 3; c < breiten.size(); ++c)
        breiten[c] = std::max(breiten[c], fm.horizontalAdvance(LvSchaltzeiten->headerItem()->text(static_cast<int>(c))) + rand);
    LvSchaltzeiten->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    int summe = 0;
    for (std::size_t c = 0; c < breiten.size(); ++c) {
        LvSchaltzeiten->header()->resizeSection(static_cast<int>(c), breiten[c]);
        summe += breiten[c];
    }
    // The list stays at least as wide as all columns, its frame on both sides and 4 pixels.
    LvSchaltzeiten->setMinimumWidth(summe + 2 * LvSchaltzeiten->frameWidth() + 4);
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::BtnCancelClick()
{
    ModalResult = ui::mrCancel;
    done(ui::mrCancel);
}

template <class TSlot>
void TDlgSchaltzeitenBasis<TSlot>::BtnHelpClick()
{
    // The button stays disabled: the device help has no page of its own for
    // the switching times here.
}

// ---------------------------------------------------------------- script

template <class TSlot>
int TDlgSchaltzeitenBasis<TSlot>::ApplyScriptAnswer(const std::string& answer)
{
    // Each call builds a fresh script; the editor's own controls are registered before the common
    // ones.
    ui::TDialogScript script;
    EigeneSkriptSteuerung(script);
    // A widget not explicitly hidden counts as operable when enabled, even before the dialog is
    // shown.
    auto bedienbar = [](QWidget* w) { return w->isVisible() || !w->isHidden() ? w->isEnabled() : false; };
    script.Control(
        "Zeit", [this] { return ZeitText(); },
        [this, bedienbar](const std::string& v) {
            if (!bedienbar(EdtUhrzeit))
                return false;
            EdtUhrzeit->setText(QString::fromStdString(v));  // typed, then the field is left
            EdtUhrzeitExit();
            return true;
        });
    script.Control("Label", [this] { return Label(); });
    script.Control("Hinzufügen", [this] {
        return std::string(BtnAdd->isEnabled() && !BtnAdd->isHidden() ? "aktiv" : "inaktiv");
    });
    script.Control(
        "Überschreiben", [this] { return std::string(ChkBoxSchaltzeitenUeberschreiben->isChecked() ? "1" : "0"); },
        [this](const std::string& v) {
            // Only "0" or "1"; the box is clicked as a user would, and a matching state gets no
            // click.
            if ((v != "0" && v != "1") || !ChkBoxSchaltzeitenUeberschreiben->isEnabled())
                return false;
            if (ChkBoxSchaltzeitenUeberschreiben->isChecked() != (v == "1"))
                ChkBoxSchaltzeitenUeberschreiben->click();
            return true;
        });
    // Rows are joined by " / " and columns by ";".
    script.Control("Zeilen", [this] {
        std::string text;
        for (int i = 0; i < LvSchaltzeiten->topLevelItemCount(); ++i)
            text += (i ? " / " : "") + Zeile(i);
        return text;
    });
    script.Control("Gruppe", {}, [this](const std::string& v) {
        // One digit 0 to 3 names the radio; click runs the same handlers as a mouse click.
        if (v.size() != 1 || v[0] < '0' || v[0] > '3')
            return false;
        QRadioButton* r = RdGrpTageItems[static_cast<std::size_t>(v[0] - '0')];
        if (!r->isEnabled())
            return false;
        r->click();
        return true;
    });
    script.Control("Tage", {}, [this](const std::string& v) {
        TTage soll{};
        // Day abbreviations separated by spaces; one unknown name fails the control.
        const QStringList namen = QString::fromStdString(v).split(u' ', Qt::SkipEmptyParts);
        for (const QString& n : namen) {
            int tag = -1;
            for (int i = 0; i < 7; ++i)
                if (n == QString::fromStdString(TagKuerzel(i)))
                    tag = i;
            if (tag < 0)
                return false;
            soll[static_cast<std::size_t>(tag)] = true;
        }
        // Boxes are clicked as a user would, until exactly these are checked
        // (in edit mode a click moves the single check).
        for (int runde = 0; runde < 3 && Tage() != soll; ++runde)
            for (std::size_t i = 0; i < 7; ++i)
                if (ChkBoxTag[i]->isChecked() != soll[i]) {
                    if (!ChkBoxTag[i]->isEnabled())
                        return false;
                    ChkBoxTag[i]->click();
                }
        return Tage() == soll;
    });
    script.Control("Zeile", {}, [this](const std::string& v) {
        bool ok = false;
        const int n = QString::fromStdString(v).toInt(&ok);
        // Zeile is counted from 1: Zeile=1 selects the first row.
        if (!ok || n < 1 || n > LvSchaltzeiten->topLevelItemCount() || !LvSchaltzeiten->isEnabled())
            return false;
        WaehleZeilen({n - 1});
        LvSchaltzeitenClick();
        return true;
    });
    script.Control("Spalte", {}, [this](const std::string& v) {
        if (!LvSchaltzeiten->isEnabled())
            return false;  // while a row is edited the list takes no clicks
        for (std::size_t c = 0; c < SpaltenTextIds.size(); ++c)
            if (Txt(SpaltenTextIds[c]).toStdString() == v) {
                LvSchaltzeitenColumnClick(static_cast<int>(c));
                return true;
            }
        return false;
    });
    // A button is pressed only when visible, enabled and showing the expected text, so "Löschen"
    // fails in edit mode, where Delete shows the cancel text.
    auto knopf = [](QPushButton* b, int textId) {
        return [b, textId] {
            if (b->isHidden() || !b->isEnabled() || b->text() != Txt(textId))
                return false;
            b->click();
            return true;
        };
    };
    script.Button("Hinzufügen", knopf(BtnAdd, 9007));
    script.Button("Löschen", knopf(BtnDelete, 9009));
    script.Button("Bearbeiten", knopf(BtnEdit, 9010));
    script.Button("Übernehmen", knopf(BtnEdit, 9006));
    script.Button("Abbrechen", knopf(BtnDelete, 9008));
    // OK runs the editor's own handler; a blocked OK, such as too many rows, leaves mrNone and the
    // dialog open.
    script.OnOk([this] {
        ModalResult = ui::mrNone;
        BtnOkClick();
        return ModalResult;
    });
    return script.Run(answer, ModalCaption());
}

#include "platform/sufktdovra/SchaltuhrDaten.h"
// The template is built here for the two slot types of the editors.
template class TDlgSchaltzeitenBasis<tagSchaltuhrDaten>;
template class TDlgSchaltzeitenBasis<tagSchaltDaten>;
