/*
 * Runs the options dialog on three pages: grid colours and columns, general options with autosave
 * and the initial data of new devices, and hardware settings for firmware, device language and
 * download. The constructor reads the device's ETS info and folders, BuildForm creates named
 * widgets, and FormCreate fills them from the ini file, the host profile through IOptionProfile,
 * and a Qelto device's system flags. Colour, grid-line and column changes go straight into Owner
 * so the main window can preview them. Cancel restores colours and grid lines, while OK writes all
 * three sources back and applies a new device language. Scripts drive the same handlers through
 * SetControl and read the state through Zustand.
 */
#include "options/DlgOption.h"

#include "app/Consts.h"
#include "app/KeyNames.h"
#include "app/MyRegistry.h"
#include "app/TextCatalogue.h"
#include "device/DevInstQelto.h"
#include "mainwindow/DeviceFiles.h"
#include "options/OptionTables.h"
#include "platform/basicf/Datentyp.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/previewlib/PreviewLib.h"
#include "platform/win/Paths.h"
#include "platform/win/WinApi.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <stdexcept>

namespace {

// Shorthands used throughout: catalogue text as std::string, and conversions between std::string
// and QString.
std::string Txt(int id) { return LoadCatalogueText(id); }
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The source file named by the failure box.
constexpr const char* kSourceName = "DlgOption.cpp";

// A whole decimal number (as the platform's StrToInt: blanks around it
// allowed); nothing else.
bool ToInt(const std::string& text, int& value)
{
    // std::stoll skips leading whitespace and reports how many characters it used; only spaces may
    // follow the number. " 12 " gives 12, while "12a" is rejected. An empty or non-numeric text
    // throws invalid_argument, and a huge one throws out_of_range; both are caught, so the result
    // is false.
    try {
        std::size_t used = 0;
        const long long v = std::stoll(text, &used, 10);
        while (used < text.size() && text[used] == ' ')
            ++used;
        // The value is parsed as long long, so "3000000000" is read but then rejected as outside
        // the int range; value is left unchanged on every false.
        if (used != text.size() || v < INT32_MIN || v > INT32_MAX)
            return false;
        value = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A TColor whose high byte is 0xFF is read as a system-colour index in its low byte and mapped to
// a fixed RGB. Any other value has red in the low byte, green in the next and blue in the third,
// so 0x0000FF gives pure red.
QColor ToQColor(TColor colour)
{
    const auto value = static_cast<std::uint32_t>(colour);
    if ((value & 0xFF000000u) == 0xFF000000u) {
        // System colours of the classic desktop scheme.
        switch (value & 0xFFu) {
        case 0x0F: return QColor(0xd4, 0xd0, 0xc8);
        case 0x10: return QColor(0x80, 0x80, 0x80);
        case 0x18: return QColor(0xff, 0xff, 0xe1);
        // Indexes without their own entry share the first colour.
        default: return QColor(0xd4, 0xd0, 0xc8);
        }
    }
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// Packs red, green and blue back into the low three bytes, dropping alpha. A system colour passed
// through ToQColor therefore comes back as a plain RGB value with a zero high byte.
TColor FromQColor(const QColor& c)
{
    return static_cast<TColor>(static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
                               (static_cast<std::uint32_t>(c.blue()) << 16));
}

// The host's profile of the module through the extension library.
class EtsOptionProfile : public IOptionProfile {
public:
    // Each override forwards to the TEtsProfile Read or Write overload for its type and returns
    // that call's result.
    explicit EtsOptionProfile(TEts2Cdi* link) : profile_(link) {}
    bool ReadInt(const std::string& s, const std::string& k, int def, int& v) override { return profile_.Read(s, k, def, v); }
    bool ReadBool(const std::string& s, const std::string& k, bool def, bool& v) override
    {
        return profile_.Read(s, k, def, v);
    }
    bool ReadText(const std::string& s, const std::string& k, const std::string& def, std::string& v) override
    {
        return profile_.Read(s, k, def, v);
    }
    bool WriteInt(const std::string& s, const std::string& k, int v) override { return profile_.Write(s, k, v); }
    bool WriteBool(const std::string& s, const std::string& k, bool v) override { return profile_.Write(s, k, v); }
    bool WriteText(const std::string& s, const std::string& k, const std::string& v) override
    {
        return profile_.Write(s, k, v);
    }
    bool WriteUnsigned(const std::string& s, const std::string& k, unsigned long v) override
    {
        return profile_.Write(s, k, v);
    }

private:
    TEtsProfile profile_;
};

// A panel and a label that answer the mouse as the form's panels do.
class ClickFrame : public QFrame {
public:
    // Set by BuildForm's panel helper; while it is empty, a double click does nothing.
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        if (onDoubleClick)
            onDoubleClick();
    }
};
class ClickLabel : public QLabel {
public:
    std::function<void()> onClick;

protected:
    // The release of any mouse button counts as a click; no press on the label is required first.
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (onClick)
            onClick();
    }
};

// The exception the failure box raises; caught where the box is used.
struct OptionFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

// ------------------------------------------------------------------ construction

TDlgOptionen::TDlgOptionen(TDM* owner, TEts2Cdi* etsCdi, TDeviceInstanz* devInst, QWidget* parent,
                           const TDlgOptionenUmgebung& umgebung)
    : QDialog(parent), Owner(owner), EtsCdi(etsCdi), DevInst(devInst), umgebung_(umgebung)
{
    // 1. Every member starts empty (the initialisers above).
    // 2.
    if (DevInst) {
        // The device's info is optional here: after a failure EtsInfo is reset to its
        // default-constructed value, and the dialog carries on without it.
        try {
            DevInst->GetDeviceEtsInfo(EtsInfo);
        } catch (const std::exception&) {
            // The device has shown its box; the dialog works without the info.
            EtsInfo = tagRecDeviceEtsInfo{};
        }
    }
    // 3. The keys are those device creation reads: the last two characters
    // of the type-number text.
    InitKeySuffix = devicefiles::InitSuffix(EtsInfo.TypeNumberText);
    // The executable's path comes from the owner, or from the running program when the owner has
    // none.
    std::string exe = Owner ? Owner->ExeName : std::string();
    if (exe.empty())
        TDM::GetLongExeName(exe);
    // Both folders end in "/" because GetEtsRegData appends "*." and an extension directly to form
    // the file patterns.
    const std::string base = win::PathJoin(win::ExtractFileDir(exe), ProductCode) + "/";
    FirmwareDir = base + DirFirmware + "/";
    DeviceLanguageDir = base + DirDeviceLanguage + "/";

    // InitKeySuffix and the folders must exist before FormCreate runs, since GetRegData and
    // GetEtsRegData use them to read the settings.
    BuildForm();
    FormCreate();
}

TDlgOptionen::~TDlgOptionen() { FormDestroy(); }

// Builds a new profile on each call. A factory from the environment takes precedence; otherwise
// the profile runs on EtsCdi.
std::unique_ptr<IOptionProfile> TDlgOptionen::MakeProfile()
{
    if (umgebung_.Profile)
        return umgebung_.Profile();
    return std::make_unique<EtsOptionProfile>(EtsCdi);
}

// Creates every widget with an object name matching the names in kControls, because ControlByName
// and Zustand find widgets only by findChild on those names. Pages are added in the order grid,
// options, hardware; LadeTexte's tab indexes and the stored page index rely on that order.
void TDlgOptionen::BuildForm()
{
    setObjectName(QStringLiteral("DlgOptionen"));
    resize(474, 376);
    auto* top = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    top->addWidget(PageControl);

    auto check = [](QWidget* p, const char* name) {
        auto* c = new QCheckBox(p);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto edit = [](QWidget* p, const char* name) {
        auto* e = new QLineEdit(p);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto label = [](QWidget* p, const char* name) {
        auto* l = new QLabel(p);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto button = [](QWidget* p, const char* name) {
        auto* b = new QPushButton(p);
        b->setObjectName(QLatin1String(name));
        // Without auto-default, a focused button does not become the dialog's default, so Return
        // in an edit does not press it.
        b->setAutoDefault(false);
        return b;
    };
    auto group = [](QWidget* p, const char* name) {
        auto* g = new QGroupBox(p);
        g->setObjectName(QLatin1String(name));
        return g;
    };

    // Grid page.
    TabSheetGrid = new QWidget;
    TabSheetGrid->setObjectName(QStringLiteral("TabSheetGrid"));
    auto* grid = new QGridLayout(TabSheetGrid);
    GBColor = group(TabSheetGrid, "GBColor");
    auto* colours = new QGridLayout(GBColor);
    // Creates one colour row: a sunken panel and its label. A double click on the panel and a
    // click on the label both call the same member handler through the member pointer h.
    auto panel = [&](QFrame*& p, QLabel*& l, const char* pn, const char* ln, int row, void (TDlgOptionen::*h)()) {
        auto* f = new ClickFrame;
        f->setObjectName(QLatin1String(pn));
        f->setFrameShape(QFrame::Panel);
        f->setFrameShadow(QFrame::Sunken);
        f->setFixedSize(36, 18);
        // The panel shows its palette's Window colour only with background fill on; PaintPanel
        // relies on this.
        f->setAutoFillBackground(true);
        f->onDoubleClick = [this, h] { (this->*h)(); };
        auto* cl = new ClickLabel;
        cl->setObjectName(QLatin1String(ln));
        cl->onClick = [this, h] { (this->*h)(); };
        p = f;
        l = cl;
        colours->addWidget(f, row, 0);
        colours->addWidget(cl, row, 1);
    };
    panel(PnlColorGridCommon, LabelColorGridCommon, "PnlColorGridCommon", "LabelColorGridCommon", 0,
          &TDlgOptionen::PnlColorGridCommonDblClick);
    panel(PnlColorGridCell, LabelColorGridCell, "PnlColorGridCell", "LabelColorGridCell", 1,
          &TDlgOptionen::PnlColorGridCellDblClick);
    panel(PnlColorGridTitle, LabelColorGridTitle, "PnlColorGridTitle", "LabelColorGridTitle", 2,
          &TDlgOptionen::PnlColorGridTitleDblClick);
    panel(PnlColorGridCellReadOnly, LabelColorGridCellReadOnly, "PnlColorGridCellReadOnly",
          "LabelColorGridCellReadOnly", 3, &TDlgOptionen::PnlColorGridCellReadOnlyDblClick);
    CBGridLine = check(GBColor, "CBGridLine");
    colours->addWidget(CBGridLine, 4, 0, 1, 2);
    ButtonColorPreview = button(GBColor, "ButtonColorPreview");
    colours->addWidget(ButtonColorPreview, 5, 1, Qt::AlignRight);
    grid->addWidget(GBColor, 0, 0, 2, 1);

    GBCols = group(TabSheetGrid, "GBCols");
    auto* cols = new QGridLayout(GBCols);
    CBGridAutoSize = check(GBCols, "CBGridAutoSize");
    LabelGridColDefSize = label(GBCols, "LabelGridColDefSize");
    EditGridColDefSize = edit(GBCols, "EditGridColDefSize");
    EditGridColDefSize->setFixedWidth(60);
    cols->addWidget(CBGridAutoSize, 0, 0, 1, 2);
    cols->addWidget(LabelGridColDefSize, 1, 0);
    cols->addWidget(EditGridColDefSize, 1, 1);
    grid->addWidget(GBCols, 0, 1);

    GroupBoxCell = group(TabSheetGrid, "GroupBoxCell");
    auto* cell = new QGridLayout(GroupBoxCell);
    CheckBoxAutoCell = check(GroupBoxCell, "CheckBoxAutoCell");
    LabelAutoCellRow = label(GroupBoxCell, "LabelAutoCellRow");
    EditAutoCellRow = edit(GroupBoxCell, "EditAutoCellRow");
    EditAutoCellRow->setFixedWidth(60);
    cell->addWidget(CheckBoxAutoCell, 0, 0, 1, 2);
    cell->addWidget(LabelAutoCellRow, 1, 0);
    cell->addWidget(EditAutoCellRow, 1, 1);
    grid->addWidget(GroupBoxCell, 1, 1);

    GBGlobalParameter = group(TabSheetGrid, "GBGlobalParameter");
    auto* gp = new QVBoxLayout(GBGlobalParameter);
    CBShowGlobalParameterTag = check(GBGlobalParameter, "CBShowGlobalParameterTag");
    gp->addWidget(CBShowGlobalParameterTag);
    grid->addWidget(GBGlobalParameter, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    PageControl->addTab(TabSheetGrid, QString());

    // Options page.
    TabSheetOption = new QWidget;
    TabSheetOption->setObjectName(QStringLiteral("TabSheetOption"));
    auto* opt = new QGridLayout(TabSheetOption);
    CBAutoSave = check(TabSheetOption, "CBAutoSave");
    EditAutoSave = edit(TabSheetOption, "EditAutoSave");
    EditAutoSave->setFixedWidth(40);
    UpDownAutoSave = new QSpinBox(TabSheetOption);
    UpDownAutoSave->setObjectName(QStringLiteral("UpDownAutoSave"));
    // The spin box limits the autosave minutes to 1 to 60; EditAutoSaveChange relies on this
    // clamp.
    UpDownAutoSave->setRange(1, 60);
    UpDownAutoSave->setWrapping(false);
    UpDownAutoSave->setGroupSeparatorShown(false);
    // Only the arrows show: the edit beside it holds the number.
    UpDownAutoSave->setFixedWidth(18);
    LabelMinuten = label(TabSheetOption, "LabelMinuten");
    auto* autosave = new QHBoxLayout;
    autosave->addWidget(CBAutoSave);
    autosave->addWidget(EditAutoSave);
    autosave->addWidget(UpDownAutoSave);
    autosave->addWidget(LabelMinuten);
    autosave->addStretch(1);
    opt->addLayout(autosave, 0, 0);
    GBInit = group(TabSheetOption, "GBInit");
    auto* init = new QGridLayout(GBInit);
    RBInitNone = new QRadioButton(GBInit);
    RBInitNone->setObjectName(QStringLiteral("RBInitNone"));
    RBInitAsk = new QRadioButton(GBInit);
    RBInitAsk->setObjectName(QStringLiteral("RBInitAsk"));
    RBInitFile = new QRadioButton(GBInit);
    RBInitFile->setObjectName(QStringLiteral("RBInitFile"));
    // Mode "none" is the starting choice until FormCreate applies the stored mode.
    RBInitNone->setChecked(true);
    EditInitFile = edit(GBInit, "EditInitFile");
    BtnInitFile = button(GBInit, "BtnInitFile");
    BtnInitFile->setFixedWidth(28);
    init->addWidget(RBInitNone, 0, 0, 1, 2);
    init->addWidget(RBInitAsk, 1, 0, 1, 2);
    init->addWidget(RBInitFile, 2, 0, 1, 2);
    init->addWidget(EditInitFile, 3, 0);
    init->addWidget(BtnInitFile, 3, 1);
    opt->addWidget(GBInit, 1, 0);
    auto* db = new QHBoxLayout;
    LabelDBCheck = label(TabSheetOption, "LabelDBCheck");
    ButtonDBCheck = button(TabSheetOption, "ButtonDBCheck");
    db->addWidget(LabelDBCheck);
    db->addWidget(ButtonDBCheck);
    db->addStretch(1);
    opt->addLayout(db, 2, 0);
    CBAskOverwrite = check(TabSheetOption, "CBAskOverwrite");
    CBNoSystemFiles = check(TabSheetOption, "CBNoSystemFiles");
    CBShowDlgAbfrName = check(TabSheetOption, "CBShowDlgAbfrName");
    CBHighAccess = check(TabSheetOption, "CBHighAccess");
    // These four boxes are still read and written by GetRegData and SetRegData. While hidden,
    // Zustand leaves them out and SetControl refuses them.
    for (QCheckBox* c : {CBAskOverwrite, CBNoSystemFiles, CBShowDlgAbfrName, CBHighAccess})
        c->hide();
    opt->setRowStretch(3, 1);
    PageControl->addTab(TabSheetOption, QString());

    // Hardware page.
    TabSheetCompDown = new QWidget;
    TabSheetCompDown->setObjectName(QStringLiteral("TabSheetCompDown"));
    auto* hw = new QGridLayout(TabSheetCompDown);
    GroupBoxFirmware = group(TabSheetCompDown, "GroupBoxFirmware");
    auto* fw = new QGridLayout(GroupBoxFirmware);
    LabelIdUserFirm = label(GroupBoxFirmware, "LabelIdUserFirm");
    CbxIdUserFirm = new QComboBox(GroupBoxFirmware);
    CbxIdUserFirm->setObjectName(QStringLiteral("CbxIdUserFirm"));
    LabelFileUserFirm = label(GroupBoxFirmware, "LabelFileUserFirm");
    PanelFileUserFirm = label(GroupBoxFirmware, "PanelFileUserFirm");
    PanelFileUserFirm->setFrameShape(QFrame::Panel);
    PanelFileUserFirm->setFrameShadow(QFrame::Sunken);
    PanelFileUserFirm->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fw->addWidget(LabelIdUserFirm, 0, 0);
    fw->addWidget(CbxIdUserFirm, 0, 1);
    fw->addWidget(LabelFileUserFirm, 1, 0);
    fw->addWidget(PanelFileUserFirm, 1, 1);
    hw->addWidget(GroupBoxFirmware, 0, 0);
    GroupBoxDeviceLanguage = group(TabSheetCompDown, "GroupBoxDeviceLanguage");
    auto* lang = new QVBoxLayout(GroupBoxDeviceLanguage);
    CbxDeviceLanguageName = new QComboBox(GroupBoxDeviceLanguage);
    CbxDeviceLanguageName->setObjectName(QStringLiteral("CbxDeviceLanguageName"));
    lang->addWidget(CbxDeviceLanguageName);
    hw->addWidget(GroupBoxDeviceLanguage, 0, 1);
    GroupBoxDownload = group(TabSheetCompDown, "GroupBoxDownload");
    auto* dl = new QGridLayout(GroupBoxDownload);
    LabelRepeat = label(GroupBoxDownload, "LabelRepeat");
    EditRepeat = edit(GroupBoxDownload, "EditRepeat");
    EditRepeat->setFixedWidth(40);
    // Placeholder until GetEtsRegData or ButtonDefaultClick writes the profile's repeat count.
    EditRepeat->setText(QStringLiteral("3"));
    CheckBoxShowFwUpgradeMessage = check(GroupBoxDownload, "CheckBoxShowFwUpgradeMessage");
    CheckBoxAllTransfer = check(GroupBoxDownload, "CheckBoxAllTransfer");
    CheckBoxKeepUserParameter = check(GroupBoxDownload, "CheckBoxKeepUserParameter");
    CheckBoxKeepScenesParameter = check(GroupBoxDownload, "CheckBoxKeepScenesParameter");
    dl->addWidget(LabelRepeat, 0, 0);
    dl->addWidget(EditRepeat, 0, 1, Qt::AlignLeft);
    dl->addWidget(CheckBoxShowFwUpgradeMessage, 1, 0, 1, 2);
    dl->addWidget(CheckBoxAllTransfer, 2, 0, 1, 2);
    dl->addWidget(CheckBoxKeepUserParameter, 3, 0, 1, 2);
    dl->addWidget(CheckBoxKeepScenesParameter, 4, 0, 1, 2);
    hw->addWidget(GroupBoxDownload, 1, 0, 1, 2);
    ButtonDefault = button(TabSheetCompDown, "ButtonDefault");
    hw->addWidget(ButtonDefault, 2, 1, Qt::AlignRight);
    hw->setRowStretch(3, 1);
    PageControl->addTab(TabSheetCompDown, QString());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOk = button(this, "BtnOk");
    BtnCancel = button(this, "BtnCancel");
    BtnHelp = button(this, "BtnHelp");
    // Help stays disabled, so the scripted step for BtnHelp always returns false.
    BtnHelp->setEnabled(false);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnHelp);
    top->addLayout(buttons);

    // clicked fires only on a user click or click(), not on setChecked, so filling the boxes in
    // FormCreate triggers no handler. textEdited on EditAutoSave ignores setText, which keeps
    // EditAutoSaveChange from re-entering itself. textChanged on EditInitFile makes every setText
    // also update InitFile.
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(ButtonColorPreview, &QPushButton::clicked, this, [this] { ButtonColorPreviewClick(); });
    connect(CBGridLine, &QCheckBox::clicked, this, [this] { CBGridLineClick(); });
    connect(CBGridAutoSize, &QCheckBox::clicked, this, [this] { CBGridAutoSizeClick(); });
    connect(EditGridColDefSize, &QLineEdit::editingFinished, this, [this] { EditGridColDefSizeExit(); });
    connect(CheckBoxAutoCell, &QCheckBox::clicked, this, [this] { CheckBoxAutoCellClick(); });
    connect(EditAutoCellRow, &QLineEdit::editingFinished, this, [this] { EditAutoCellRowExit(); });
    connect(CBShowGlobalParameterTag, &QCheckBox::clicked, this, [this] { CBShowGlobalParameterTagClick(); });
    connect(CBAutoSave, &QCheckBox::clicked, this, [this] { CBAutoSaveClick(); });
    connect(EditAutoSave, &QLineEdit::textEdited, this, [this] { EditAutoSaveChange(); });
    // A value change of the spin box, including one from EditAutoSaveChange's setValue, writes the
    // spin box's value into the edit.
    connect(UpDownAutoSave, &QSpinBox::valueChanged, this,
            [this](int v) { EditAutoSave->setText(QString::number(v)); });
    connect(RBInitNone, &QRadioButton::clicked, this, [this] { RBInitNoneClick(); });
    connect(RBInitAsk, &QRadioButton::clicked, this, [this] { RBInitAskClick(); });
    connect(RBInitFile, &QRadioButton::clicked, this, [this] { RBInitFileClick(); });
    connect(EditInitFile, &QLineEdit::textChanged, this, [this] { EditInitFileChange(); });
    connect(BtnInitFile, &QPushButton::clicked, this, [this] { BtnInitFileClick(); });
    connect(ButtonDBCheck, &QPushButton::clicked, this, [this] { ButtonDBCheckClick(); });
    // activated fires only on a user choice, not on setCurrentIndex; SetControl emits it
    // explicitly.
    connect(CbxIdUserFirm, &QComboBox::activated, this, [this] { CbxIdUserFirmChange(); });
    connect(CbxDeviceLanguageName, &QComboBox::activated, this, [this] { CbxDeviceLanguageNameChange(); });
    connect(EditRepeat, &QLineEdit::editingFinished, this, [this] { EditRepeatExit(); });
    connect(ButtonDefault, &QPushButton::clicked, this, [this] { ButtonDefaultClick(); });
    // Focus-in on these two controls records the value to return to, as handled in eventFilter.
    EditGridColDefSize->installEventFilter(this);
    CbxDeviceLanguageName->installEventFilter(this);
}

// The caption is the window title that LadeTexte sets.
std::string TDlgOptionen::ModalCaption() const { return S(windowTitle()); }

int TDlgOptionen::ExecModal() { return exec(); }

// Takes snapshots when focus enters a control and passes every event on unchanged.
bool TDlgOptionen::eventFilter(QObject* watched, QEvent* event)
{
    // Entering a control is its focus: the saved values follow.
    if (event->type() == QEvent::FocusIn) {
        if (watched == EditGridColDefSize)
            EditGridColDefSizeEnter();
        else if (watched == CbxDeviceLanguageName)
            CbxDeviceLanguageNameEnter();
    }
    return QDialog::eventFilter(watched, event);
}

// closing_ is set by OK and Cancel before they call done, so only a close not started by them runs
// the Cancel path here.
void TDlgOptionen::closeEvent(QCloseEvent* event)
{
    // The close box acts as Cancel; OK and Cancel close on their own.
    if (!closing_)
        FormCloseBox();
    event->accept();
}

// Neither button is the form's cancel button: Escape closes nothing.
void TDlgOptionen::reject() {}

// The close box behaves exactly like Cancel.
void TDlgOptionen::FormCloseBox()
{
    BtnCancelClick();
}

// ------------------------------------------------------------------ FormCreate

void TDlgOptionen::FormCreate()
{
    // Without an owner the widgets keep the defaults set in BuildForm.
    if (!Owner)
        return;
    // 1. - 4.
    GetRegData();
    GetEtsRegData();
    GetSystemFlags();
    LadeTexte();
    // 5.
    PaintPanel(PnlColorGridCommon, Owner->ColorGridCommon);
    PaintPanel(PnlColorGridCell, Owner->ColorGridCell);
    PaintPanel(PnlColorGridTitle, Owner->ColorGridTitle);
    PaintPanel(PnlColorGridCellReadOnly, Owner->ColorGridCellReadOnly);
    // Any positive Gitternetzlinien counts as grid lines on; OK and the handler store only 1 or 0.
    CBGridLine->setChecked(Owner->Gitternetzlinien > 0);
    OldColorGridCommon = Owner->ColorGridCommon;
    OldColorGridCell = Owner->ColorGridCell;
    OldColorGridTitle = Owner->ColorGridTitle;
    OldColorGridCellReadOnly = Owner->ColorGridCellReadOnly;
    OldGitternetzlinien = Owner->Gitternetzlinien;
    // 6. The colour dialog offers the tooltip yellow and the program's own.
    QColorDialog::setCustomColor(0, ToQColor(0x00E1FFFF));
    QColorDialog::setCustomColor(1, ToQColor(clInfoBk));
    // 7.
    GBGlobalParameter->hide();
    CBShowGlobalParameterTag->hide();
    if (Owner->EnableGlobalParameter) {
        GBGlobalParameter->show();
        CBShowGlobalParameterTag->show();
        CBShowGlobalParameterTag->setChecked(Owner->ShowGlobalParameterTag);
    }
    // 8.
    switch (InitModus) {
    case 0: RBInitNone->setChecked(true); break;
    case 1: RBInitAsk->setChecked(true); break;
    case 2: RBInitFile->setChecked(true); break;
    default: break;
    }
    // A mode above 2, such as 255 from an out-of-range stored value, checks no radio button here
    // and leaves the file controls enabled as built.
    if (InitModus <= 2)
        EnableInitControls();
    // 9.
    CheckBoxKeepUserParameter->setEnabled(HasFunction(dtReglerFunktion));
    CheckBoxKeepScenesParameter->setEnabled(HasFunction(dtSzenenFunktion));
}

// All captions come from the text catalogue; the tab indexes follow the order in which BuildForm
// added the pages.
void TDlgOptionen::LadeTexte()
{
    setWindowTitle(Q(Txt(9074)));
    BtnOk->setText(Q(Txt(9011)));
    BtnCancel->setText(Q(Txt(9008)));
    BtnHelp->setText(Q(Txt(9012)));
    PageControl->setTabText(0, Q(Txt(9088)));
    PageControl->setTabText(1, Q(Txt(9089)));
    PageControl->setTabText(2, Q(Txt(11065)));
    GBColor->setTitle(Q(Txt(9078)));
    LabelColorGridCommon->setText(Q(Txt(9081)));
    LabelColorGridCell->setText(Q(Txt(9079)));
    LabelColorGridTitle->setText(Q(Txt(9082)));
    LabelColorGridCellReadOnly->setText(Q(Txt(9080)));
    CBGridLine->setText(Q(Txt(9087)));
    ButtonColorPreview->setText(Q(Txt(9083)));
    GBCols->setTitle(Q(Txt(9086)));
    CBGridAutoSize->setText(Q(Txt(9085)));
    LabelGridColDefSize->setText(Q(Txt(9084)));
    GroupBoxCell->setTitle(Q(Txt(9003)));
    CheckBoxAutoCell->setText(Q(Txt(9004)));
    LabelAutoCellRow->setText(Q(Txt(9005)));
    GBGlobalParameter->setTitle(Q(Txt(9290)));
    CBShowGlobalParameterTag->setText(Q(Txt(9291)));
    CBAutoSave->setText(Q(Txt(9076)));
    LabelMinuten->setText(Q(Txt(9073)));
    LabelDBCheck->setText(Q(Txt(9075)));
    ButtonDBCheck->setText(Q(Txt(9239)));
    GBInit->setTitle(Q(Txt(11061)));
    RBInitNone->setText(Q(Txt(11062)));
    RBInitAsk->setText(Q(Txt(11063)));
    RBInitFile->setText(Q(Txt(11064)));
    BtnInitFile->setText(QStringLiteral("..."));
    CBHighAccess->setText(Q(Txt(9077)));
    GroupBoxFirmware->setTitle(Q(Txt(11043)));
    LabelIdUserFirm->setText(Q(Txt(11067)));
    LabelFileUserFirm->setText(Q(Txt(11066)));
    GroupBoxDeviceLanguage->setTitle(Q(Txt(11047)));
    GroupBoxDownload->setTitle(Q(Txt(11068)));
    LabelRepeat->setText(Q(Txt(11070)));
    CheckBoxShowFwUpgradeMessage->setText(Q(Txt(11080)));
    CheckBoxAllTransfer->setText(Q(Txt(11069)));
    CheckBoxKeepUserParameter->setText(Q(Txt(11081)));
    CheckBoxKeepScenesParameter->setText(Q(Txt(11114)));
    ButtonDefault->setText(Q(Txt(9036)));
}

// True only when a device instance exists and holds a data pointer for the given type.
bool TDlgOptionen::HasFunction(short datentyp) const
{
    if (!DevInst)
        return false;
    return DevInst->GetPointerFromDatenTyp(DevInst->GetDevice(), datentyp) != nullptr;
}

// The colour is kept twice: in the palette for display, and as the raw TColor in the property
// "dovraColour", which BtnOkClick and Zustand read back.
void TDlgOptionen::PaintPanel(QFrame* panel, TColor colour)
{
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, ToQColor(colour));
    panel->setPalette(p);
    panel->setProperty("dovraColour", static_cast<int>(colour));
}

// The file edit and its button are usable only in mode 2, initialising from a file.
void TDlgOptionen::EnableInitControls()
{
    EditInitFile->setEnabled(InitModus == 2);
    BtnInitFile->setEnabled(InitModus == 2);
}

// ------------------------------------------------------------------ settings file

void TDlgOptionen::GetRegData()
{
    if (!Owner)
        return;
    // Reads from the ini file in Owner->IniFile; each read names its own default.
    TMyRegistry reg;
    const std::string& f = Owner->IniFile;
    bool b = false;
    int v = 0;
    reg.ReadIniBool(f, KeyOptions, KeyAskOverwrite, b, true);
    CBAskOverwrite->setChecked(b);
    reg.ReadIniBool(f, KeyOptions, KeyNoSysFile, b, true);
    CBNoSystemFiles->setChecked(b);
    reg.ReadIniBool(f, KeyOptions, KeyAutoSave, AutoSave, true);
    CBAutoSave->setChecked(AutoSave);
    reg.ReadIniBool(f, KeyOptions, KeyShowDlgAbfrName, b, true);
    CBShowDlgAbfrName->setChecked(b);
    // Grid size and auto-cell settings are read straight into Owner's fields, so opening the
    // dialog already gives the program the stored values.
    reg.ReadIniBool(f, KeyOptions, KeyGridAutoSize, Owner->GridAutoSize, true);
    CBGridAutoSize->setChecked(Owner->GridAutoSize);
    reg.ReadIniInteger(f, KeyOptions, KeyGridColDefSize, Owner->GridColDefSize, 150);
    EditGridColDefSize->setText(QString::number(Owner->GridColDefSize));
    // The column width is editable only while automatic sizing is off.
    EditGridColDefSize->setEnabled(!Owner->GridAutoSize);
    LabelGridColDefSize->setEnabled(!Owner->GridAutoSize);
    reg.ReadIniBool(f, KeyOptions, KeyTableAutoCellActivate, Owner->TableAutoCellActivate, true);
    CheckBoxAutoCell->setChecked(Owner->TableAutoCellActivate);
    reg.ReadIniInteger(f, KeyOptions, KeyTabelAutoCellActivateRowNumber, Owner->TableAutoCellActivateRow, 0);
    // A negative row has no field: the first row stands for it, as at start-up.
    if (Owner->TableAutoCellActivateRow < 0)
        Owner->TableAutoCellActivateRow = 0;
    // The row is shown counting from one: a stored 0 appears as "1", and SetRegData subtracts one
    // again.
    EditAutoCellRow->setText(QString::number(Owner->TableAutoCellActivateRow + 1));
    EditAutoCellRow->setEnabled(Owner->TableAutoCellActivate);
    LabelAutoCellRow->setEnabled(Owner->TableAutoCellActivate);
    reg.ReadIniInteger(f, KeyOptions, KeyAutoSaveMinuten, v, 10);
    // The stored minutes are clamped to the spin box's range: 0 becomes 1 and 90 becomes 60. The
    // edit then copies the spin box's value.
    UpDownAutoSave->setValue(std::clamp(v, 1, 60));
    EditAutoSave->setText(QString::number(UpDownAutoSave->value()));
    reg.ReadIniBool(f, KeyOptions, KeyShowGlobalParameterTag, ShowGlobalParameterTag, false);
    CBShowGlobalParameterTag->setChecked(ShowGlobalParameterTag);
    reg.ReadIniInteger(f, KeyOptions, KeyDlgOptRegKarte, v, 0);
    // Only page 1 or 2 is restored; every other stored value opens the first page.
    PageControl->setCurrentIndex(v == 1 || v == 2 ? v : 0);

    // The init keys carry "_" plus the type suffix, so each device type has its own mode and file.
    const std::string sfx = "_" + InitKeySuffix;
    reg.ReadIniInteger(f, KeyInitialisierung, KeyModus + sfx, v, 0);
    // Values outside 0 to 255 become 255: -1 and 300 both give 255, while 2 stays 2.
    InitModus = static_cast<std::uint8_t>(v < 0 || v > 255 ? 255 : v);
    std::string exe = Owner->ExeName;
    if (exe.empty())
        TDM::GetLongExeName(exe);
    // The default init file is "Init/default." plus the suffix, in the executable's folder.
    const std::string defaultFile = win::PathJoin(win::ExtractFileDir(exe), "Init/default." + InitKeySuffix);
    reg.ReadIniString(f, KeyInitialisierung, KeyInitFileCreate + sfx, InitFile, defaultFile);
    // setText fires textChanged, and EditInitFileChange then sets InitFile from the edit; the
    // saved copy is put back so InitFile keeps exactly the string that was read.
    const std::string initFile = InitFile;
    EditInitFile->setText(Q(initFile));
    InitFile = initFile;
    // InitFileUser is only the starting name for the file dialog in BtnInitFileClick.
    reg.ReadIniString(f, KeyInitialisierung, KeyInitFileCreateUser + sfx, InitFileUser, "");
}

void TDlgOptionen::SetRegData()
{
    if (!Owner)
        return;
    TMyRegistry reg;
    const std::string& f = Owner->IniFile;
    // The hidden boxes are written back as they were read.
    reg.WriteIniBool(f, KeyOptions, KeyAskOverwrite, CBAskOverwrite->isChecked());
    reg.WriteIniBool(f, KeyOptions, KeyNoSysFile, CBNoSystemFiles->isChecked());
    reg.WriteIniBool(f, KeyOptions, KeyAutoSave, CBAutoSave->isChecked());
    reg.WriteIniInteger(f, KeyOptions, KeyAutoSaveMinuten, UpDownAutoSave->value());
    reg.WriteIniBool(f, KeyOptions, KeyShowDlgAbfrName, CBShowDlgAbfrName->isChecked());
    reg.WriteIniBool(f, KeyOptions, KeyGridAutoSize, Owner->GridAutoSize);
    reg.WriteIniInteger(f, KeyOptions, KeyGridColDefSize, Owner->GridColDefSize);
    // The auto-cell flag reaches Owner only here, on OK; its click handler only enables the row
    // controls.
    Owner->TableAutoCellActivate = CheckBoxAutoCell->isChecked();
    reg.WriteIniBool(f, KeyOptions, KeyTableAutoCellActivate, Owner->TableAutoCellActivate);
    // The edit counts from one, so "5" is stored as 4, and unparsable text counts as 1 and is
    // stored as 0. A negative stored row reads back as 0 in GetRegData.
    int row = 1;
    if (!ToInt(S(EditAutoCellRow->text()), row))
        row = 1;
    Owner->TableAutoCellActivateRow = row - 1;
    reg.WriteIniInteger(f, KeyOptions, KeyTabelAutoCellActivateRowNumber, Owner->TableAutoCellActivateRow);
    // The colours come from Owner, which the panel handlers changed directly.
    reg.WriteIniInteger(f, KeyOptions, KeyColorGridCommmon, Owner->ColorGridCommon);
    reg.WriteIniInteger(f, KeyOptions, KeyColorGridTitle, Owner->ColorGridTitle);
    reg.WriteIniInteger(f, KeyOptions, KeyColorGridCell, Owner->ColorGridCell);
    reg.WriteIniInteger(f, KeyOptions, KeyColorGridCellReadOnly, Owner->ColorGridCellReadOnly);
    reg.WriteIniInteger(f, KeyOptions, KeyGitternetzlinien, Owner->Gitternetzlinien);
    // The initial data of new devices.
    const std::string sfx = "_" + InitKeySuffix;
    // Mode 2 is stored only with an existing file. Otherwise a warning is shown and mode 0 is
    // stored, while the dialog's own InitModus stays 2.
    if (InitModus != 2) {
        reg.WriteIniInteger(f, KeyInitialisierung, KeyModus + sfx, InitModus);
    } else if (win::FileExists(InitFile)) {
        reg.WriteIniInteger(f, KeyInitialisierung, KeyModus + sfx, 2);
        reg.WriteIniString(f, KeyInitialisierung, KeyInitFileCreate + sfx, InitFile);
    } else {
        ui::MessageBox(Txt(11059) + Txt(9137) + "\n" + InitFile + "\n" + Txt(9032), Txt(9099),
                       ui::MB_OK | ui::MB_ICONWARNING);
        reg.WriteIniInteger(f, KeyInitialisierung, KeyModus + sfx, 0);
    }
    reg.WriteIniBool(f, KeyOptions, KeyShowGlobalParameterTag, ShowGlobalParameterTag);
    // The current page is stored, so the next opening starts on it.
    reg.WriteIniInteger(f, KeyOptions, KeyDlgOptRegKarte, PageControl->currentIndex());
}

// ------------------------------------------------------------------ OK and Cancel

void TDlgOptionen::BtnOkClick()
{
    // Without an owner, OK does nothing and the dialog stays open.
    if (!Owner)
        return;
    // 1.
    closing_ = true;
    // done hides the dialog and sets the result; the rest of this method still runs before exec
    // returns to its caller.
    done(ui::mrOk);
    // 2.
    const std::string language = S(CbxDeviceLanguageName->currentText());
    ChangeDeviceText(language);
    ChangeCharacterSet(language);
    // 3.
    Owner->ColorGridCommon = PnlColorGridCommon->property("dovraColour").toInt();
    Owner->ColorGridCell = PnlColorGridCell->property("dovraColour").toInt();
    Owner->ColorGridTitle = PnlColorGridTitle->property("dovraColour").toInt();
    Owner->ColorGridCellReadOnly = PnlColorGridCellReadOnly->property("dovraColour").toInt();
    Owner->Gitternetzlinien = CBGridLine->isChecked() ? 1 : 0;
    // 4.
    SendMessage(Owner->MainWindowHandle, WM_USER_RELOADCOLORS, 0, 0);
    SendMessage(Owner->MainWindowHandle, WM_USER_RELOADSIZES, 0, 0);
    // 5.
    raise();
    // 6. - 7.
    SetRegData();
    SetEtsRegData();
    SetSystemFlags();
    // 8.
    Owner->AutoSave = AutoSave;
    Owner->AutoSaveMinuten = UpDownAutoSave->value();
    // The autosave timer restarts with the chosen flag and interval.
    Owner->StartTimerAutoSave(AutoSave);
    // 9. Without global parameters the tag is no setting of the program.
    if (Owner->EnableGlobalParameter) {
        // A refresh of all views is posted only when the tag setting actually changed.
        if (ShowGlobalParameterTag != Owner->ShowGlobalParameterTag)
            PostMessage(Owner->MainWindowHandle, WM_USER_REFRESHALLVIEWS, static_cast<WPARAM>(-1),
                        static_cast<LPARAM>(-1));
        Owner->ShowGlobalParameterTag = ShowGlobalParameterTag;
    }
}

void TDlgOptionen::BtnCancelClick()
{
    // Only the five values saved in FormCreate are restored, and the main window reloads its
    // colours to match.
    closing_ = true;
    done(ui::mrCancel);
    if (!Owner)
        return;
    Owner->ColorGridCommon = OldColorGridCommon;
    Owner->ColorGridCell = OldColorGridCell;
    Owner->ColorGridTitle = OldColorGridTitle;
    Owner->ColorGridCellReadOnly = OldColorGridCellReadOnly;
    Owner->Gitternetzlinien = OldGitternetzlinien;
    SendMessage(Owner->MainWindowHandle, WM_USER_RELOADCOLORS, 0, 0);
}

// ------------------------------------------------------------------ control handlers

bool TDlgOptionen::ChooseColour(TColor& colour)
{
    // A colour preset by a script is used once and then cleared.
    if (scriptColour_) {
        colour = *scriptColour_;
        scriptColour_.reset();
        return true;
    }
    // A scripted run without a preset returns false instead of opening a dialog that nothing would
    // answer.
    if (ui::Modal().IsScripted())
        return false;
    const QColor c = QColorDialog::getColor(ToQColor(colour), this);
    // A cancelled colour dialog returns an invalid colour, which leaves the colour unchanged.
    if (!c.isValid())
        return false;
    colour = FromQColor(c);
    return true;
}

// Changes the referenced owner field and the panel together, and only when a colour was confirmed.
void TDlgOptionen::ColourPanel(QFrame* panel, TColor& colour)
{
    TColor c = colour;
    if (!ChooseColour(c))
        return;
    colour = c;
    PaintPanel(panel, c);
}

void TDlgOptionen::PnlColorGridCommonDblClick()
{
    // Each panel handler needs an owner, since the colour lives in Owner's field.
    if (Owner)
        ColourPanel(PnlColorGridCommon, Owner->ColorGridCommon);
}
void TDlgOptionen::PnlColorGridCellDblClick()
{
    if (Owner)
        ColourPanel(PnlColorGridCell, Owner->ColorGridCell);
}
void TDlgOptionen::PnlColorGridTitleDblClick()
{
    if (Owner)
        ColourPanel(PnlColorGridTitle, Owner->ColorGridTitle);
}
void TDlgOptionen::PnlColorGridCellReadOnlyDblClick()
{
    if (Owner)
        ColourPanel(PnlColorGridCellReadOnly, Owner->ColorGridCellReadOnly);
}

void TDlgOptionen::ButtonColorPreviewClick()
{
    if (!Owner)
        return;
    // Lets the main window show the owner's current colours at once, then brings the dialog back
    // to the front.
    SendMessage(Owner->MainWindowHandle, WM_USER_RELOADCOLORS, 0, 0);
    raise();
}

void TDlgOptionen::CBGridLineClick()
{
    // Grid lines change in Owner at once; Cancel restores them from OldGitternetzlinien.
    if (Owner)
        Owner->Gitternetzlinien = CBGridLine->isChecked() ? 1 : 0;
}

void TDlgOptionen::CBGridAutoSizeClick()
{
    if (!Owner)
        return;
    // The flag changes in Owner at once, and the width edit is usable only while the flag is off.
    Owner->GridAutoSize = CBGridAutoSize->isChecked();
    EditGridColDefSize->setEnabled(!Owner->GridAutoSize);
    LabelGridColDefSize->setEnabled(!Owner->GridAutoSize);
}

void TDlgOptionen::EditGridColDefSizeEnter()
{
    // Snapshot taken when focus enters the edit; the exit handler falls back to it.
    if (Owner)
        GridColDefSizeOnEnter = Owner->GridColDefSize;
}

// Takes a positive integer as the new width. Any other text, such as "0" or "abc", restores the
// width from entry; the edit itself is not rewritten.
void TDlgOptionen::EditGridColDefSizeExit()
{
    if (!Owner)
        return;
    int v = 0;
    Owner->GridColDefSize = ToInt(S(EditGridColDefSize->text()), v) && v > 0 ? v : GridColDefSizeOnEnter;
}

void TDlgOptionen::CheckBoxAutoCellClick()
{
    // Only enables or disables the row controls; the flag itself is stored by SetRegData.
    EditAutoCellRow->setEnabled(CheckBoxAutoCell->isChecked());
    LabelAutoCellRow->setEnabled(CheckBoxAutoCell->isChecked());
}

// Forces a positive row: "-3" and "abc" become "1", while " 7" becomes "7".
void TDlgOptionen::EditAutoCellRowExit()
{
    int v = 0;
    if (!ToInt(S(EditAutoCellRow->text()), v) || v <= 0)
        v = 1;
    EditAutoCellRow->setText(QString::number(v));
}

void TDlgOptionen::CBShowGlobalParameterTagClick() { ShowGlobalParameterTag = CBShowGlobalParameterTag->isChecked(); }

void TDlgOptionen::CBAutoSaveClick() { AutoSave = CBAutoSave->isChecked(); }

// Text that is not a whole number, including an empty edit, or is negative, is replaced at once by
// the spin box's value. "0" passes the check, but setValue raises it to 1, and the edit then shows
// "1".
void TDlgOptionen::EditAutoSaveChange()
{
    int v = 0;
    if (!ToInt(S(EditAutoSave->text()), v) || v < 0) {
        EditAutoSave->setText(QString::number(UpDownAutoSave->value()));
        return;
    }
    UpDownAutoSave->setValue(v);  // kept within 1 to 60 by the control
    // The edit shows the position, which OK stores, also when the control
    // kept the one it had (75 typed at 60).
    if (v != UpDownAutoSave->value())
        EditAutoSave->setText(QString::number(UpDownAutoSave->value()));
}

// Each radio button sets the mode and updates the file controls.
void TDlgOptionen::RBInitNoneClick()
{
    InitModus = 0;
    EnableInitControls();
}
void TDlgOptionen::RBInitAskClick()
{
    InitModus = 1;
    EnableInitControls();
}
void TDlgOptionen::RBInitFileClick()
{
    InitModus = 2;
    EnableInitControls();
}

// Follows every text change, whether typed or set by code.
void TDlgOptionen::EditInitFileChange() { InitFile = S(EditInitFile->text()); }

void TDlgOptionen::BtnInitFileClick()
{
    // The file dialog needs a device instance to read the device name for its filter.
    if (!DevInst)
        return;
    std::string deviceName;
    try {
        deviceName = DevInst->GetDeviceName();
    } catch (const std::exception&) {
        // The device type could not be read; the device has shown its box.
        return;
    }
    // The user's data files are named after the whole type text, as the
    // export names them; only the settings keys keep the two-character suffix.
    ui::FileDialogRequest req;
    req.defaultExt = devicefiles::DataExtension(EtsInfo.TypeNumberText);
    req.fileName = InitFileUser;
    req.filter = devicefiles::DataFilter(deviceName, EtsInfo.TypeNumberText);
    req.caption = EtsInfo.TypeNumberText + ":" + Txt(11072);
    std::string path;
    // A cancelled dialog leaves InitFile unchanged. A chosen path is shown and stored, and the
    // mode is not changed here.
    if (!ui::Modal().OpenFileDialog(req, path))
        return;
    InitFile = path;
    EditInitFile->setText(Q(path));
}

void TDlgOptionen::ButtonDBCheckClick()
{
    // Asks the main window synchronously to run its object check.
    if (Owner)
        SendMessage(Owner->MainWindowHandle, WM_USER_ETSOBJEKTCHECK, 0, 0);
}

// ------------------------------------------------------------------ failure box

void TDlgOptionen::Fehler(const std::string& method, const std::string& message, int line)
{
    // Shows the message with the source file and line, titled with the method name plus "-Error",
    // then throws. The statements after the call are skipped, and the try blocks in GetEtsRegData,
    // SetEtsRegData and ButtonDefaultClick catch the exception.
    const std::string text =
        message + "\n" + "File: " + kSourceName + "\n" + "Line: " + std::to_string(line) + "\n";
    ui::MessageBox(text, method + "-Error", ui::MB_OK | ui::MB_ICONERROR);
    throw OptionFailure(text);
}

// ------------------------------------------------------------------ device language

bool TDlgOptionen::ReadLookupLines(const std::string& section, std::vector<std::string>& lines)
{
    // The profile file comes from the environment's callback when one is set; otherwise it is
    // built from the ETS profile folder and name plus "." and ExtIni. Failure on either path
    // returns false.
    std::string file;
    if (umgebung_.ProductProfileFile) {
        if (!umgebung_.ProductProfileFile(file))
            return false;
    } else {
        tagETSINFO info;
        if (!EtsCdi || !EtsCdi->GetEtsInfo(info))
            return false;
        file = info.ProfileDir + info.ProfileName + "." + ExtIni;
    }
    return options::ReadLookupSection(file, section, lines);
}

// Reads one profile section and parses its lines into a map from number to text.
bool TDlgOptionen::ReadTextLookup(const std::string& section, std::map<int, std::string>& map)
{
    std::vector<std::string> lines;
    if (!ReadLookupLines(section, lines))
        return false;
    options::ParseTextLines(lines, map);
    return true;
}

bool TDlgOptionen::ReadDeviceTextFileDataFromProfile(std::map<int, std::string>& map)
{
    return ReadTextLookup(KeyDeviceText, map);
}

bool TDlgOptionen::ReadCharSetFileDataFromProfile(std::map<int, std::string>& map)
{
    return ReadTextLookup(KeyCharacterSet, map);
}

bool TDlgOptionen::ReadFirmwareFileDataFromProfile(std::map<int, std::string>& map)
{
    return ReadTextLookup(KeyUserFirmware, map);
}

bool TDlgOptionen::ReadCharSetToLanguageData(std::map<int, int>& map)
{
    // Parsed as numbers from the start: a line whose code page is no
    // number is not the first line of its locale.
    std::vector<std::string> lines;
    if (!ReadLookupLines(KeyLocaleId_2_CodePageId, lines))
        return false;
    options::ParseNumberLines(lines, map);
    return true;
}

// Only the LCID matters; the second parameter is ignored.
std::string TDlgOptionen::GetLanguageFromLCID(int lcid, unsigned char) { return options::LanguageFromLCID(lcid); }

// Returns the first LCID whose name matches exactly, or 0, which the callers treat as no language.
int TDlgOptionen::GetLCIDFromLanguage(const std::string& name, const std::map<int, std::string>& languages) const
{
    for (const auto& [lcid, n] : languages)
        if (n == name)
            return lcid;
    return 0;
}

// The selected item's own LCID wins when its text matches, so two languages with the same name
// stay apart; otherwise MapLanguage is searched.
int TDlgOptionen::LCIDOfName(const std::string& name) const
{
    const int i = CbxDeviceLanguageName->currentIndex();
    if (i >= 0 && S(CbxDeviceLanguageName->itemText(i)) == name)
        return CbxDeviceLanguageName->itemData(i).toInt();
    return GetLCIDFromLanguage(name, MapLanguage);
}

bool TDlgOptionen::FillCbxWithLanguages(QComboBox* box, const std::string& pattern,
                                        std::map<int, std::string>& languages, const std::string& selectedFile)
{
    // 1.
    if (!box)
        return false;
    // 2. The pattern is "<folder>*.<extension>".
    const std::size_t star = pattern.rfind("*.");
    if (star == std::string::npos)
        return false;
    const std::vector<std::string> files = options::ListFiles(pattern.substr(0, star), pattern.substr(star + 2));
    // With no files, both the box and the map keep their old contents.
    if (files.empty())
        return false;
    // 3.
    languages.clear();
    box->clear();
    // 4.
    struct Item {
        std::string name;
        int lcid;
    };
    std::vector<Item> items;
    int selectedLcid = -1;
    for (const std::string& file : files) {
        // Skips files missing from MapDeviceText, LCIDs without a language name, and a second file
        // for an LCID already listed.
        const int lcid = options::KeyOfFile(file, MapDeviceText);
        if (lcid < 0)
            continue;
        const std::string name = GetLanguageFromLCID(lcid);
        if (name.empty())
            continue;
        if (!languages.emplace(lcid, name).second)
            continue;
        items.push_back({name, lcid});
        if (!selectedFile.empty() && options::NamesFile(file, selectedFile))
            selectedLcid = lcid;
    }
    // 5. Sorted by name, letter case ignored; equal names by their LCID.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        // Example: "alpha" sorts before "Beta", since letter case is ignored.
        const int c = QString::compare(Q(a.name), Q(b.name), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.lcid < b.lcid;
    });
    for (const Item& item : items) {
        // Each item carries its LCID as item data, which findData and LCIDOfName read back.
        box->addItem(Q(item.name), item.lcid);
        if (item.lcid == selectedLcid)
            box->setCurrentIndex(box->count() - 1);
    }
    // The profile names no file of this folder: the language of the device's LCID.
    if (selectedLcid < 0) {
        // LCIDSelectedLanguage was set by GetEtsRegData just before. If it is not listed, findData
        // gives -1 and the box ends with no selection.
        const int i = box->findData(LCIDSelectedLanguage);
        box->setCurrentIndex(i);
    }
    // 6.
    return !items.empty();
}

// Finds the item by LCID data, then by language name, selects it, and runs the same check as a
// user's choice. That check may warn and return to LanguageIndexOnEnter.
bool TDlgOptionen::SelectLanguageFromLCID(QComboBox* box, int lcid)
{
    if (!box)
        return false;
    int i = box->findData(lcid);
    if (i < 0)
        i = box->findText(Q(GetLanguageFromLCID(lcid)), Qt::MatchExactly);
    if (i < 0)
        return false;
    box->setCurrentIndex(i);
    ChangeLanguageSetting(S(box->itemText(i)));
    return true;
}

// The index restored when a chosen language fails its check.
void TDlgOptionen::CbxDeviceLanguageNameEnter() { LanguageIndexOnEnter = CbxDeviceLanguageName->currentIndex(); }

void TDlgOptionen::CbxDeviceLanguageNameChange() { ChangeLanguageSetting(S(CbxDeviceLanguageName->currentText())); }

// Checks only that the language's character set is available; the found path is discarded. On
// success LCIDSelectedLanguage is updated, and OK later applies it.
bool TDlgOptionen::ChangeLanguageSetting(const std::string& name)
{
    // 1.
    if (name.empty())
        return false;
    // 2.
    std::string scratch;
    if (CheckLanguageChangesCharacterSet(name, scratch, true)) {
        LCIDSelectedLanguage = LCIDOfName(name);
        return true;
    }
    // 3.
    std::string text = Txt(9256);
    // Only the first "%s" in the catalogue text is replaced by the language name.
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    ui::MessageBox(text, Txt(9099), ui::MB_OK | ui::MB_ICONWARNING);
    CbxDeviceLanguageName->setCurrentIndex(LanguageIndexOnEnter);
    return false;
}

// The third parameter is ignored. Fails when there is no owner, the name has no LCID, or the LCID
// has no positive code page. If the code page is already current, it returns true with file
// untouched, so ChangeCharacterSet then loads nothing.
bool TDlgOptionen::CheckLanguageChangesCharacterSet(const std::string& name, std::string& file, bool)
{
    // 1. - 3.
    if (name.empty() || !Owner)
        return false;
    const int lcid = LCIDOfName(name);
    if (lcid == 0)
        return false;
    const auto cp = MapLCIDToCPID.find(lcid);
    const int cpid = cp == MapLCIDToCPID.end() ? -1 : cp->second;
    if (cpid <= 0)
        return false;
    // 4.
    int current = -1;
    GetCPIDFromCharacterSet(&current);
    if (current == cpid)
        return true;
    // 5.
    DeleteZeichentabelle(Owner->MainWindowHandle);
    // 6. - 8.
    const std::string path = options::PathInFolder(win::ExtractFileDir(Owner->CharSetFile),
                                                   options::FileNamePart(options::FileOfKey(cpid, MapCharSet)));
    if (!win::FileExists(path)) {
        ui::MessageBox("Can't find: " + path, Txt(9099), ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    file = path;
    return true;
}

bool TDlgOptionen::CheckLanguageChangesDeviceText(const std::string& name, std::string& file)
{
    if (name.empty() || !Owner)
        return false;
    const int lcid = LCIDOfName(name);
    // An unknown LCID or the one already in use returns true with file left empty, which means
    // nothing to load.
    if (lcid != 0 && lcid != Owner->DeviceTextLcid) {
        const std::string path = options::PathInFolder(
            win::ExtractFileDir(Owner->DeviceTextFile), options::FileNamePart(options::FileOfKey(lcid, MapDeviceText)));
        if (!win::FileExists(path)) {
            ui::MessageBox("Can't find: " + path, Txt(9099), ui::MB_OK | ui::MB_ICONWARNING);
            return false;
        }
        file = path;
    }
    return true;
}

// The installation's files stay the defaults the loaders fall back to: a
// language change lives in the device's streams, which are stored with its
// data.
bool TDlgOptionen::ChangeDeviceText(const std::string& name)
{
    // The new file is first loaded into memory, so a failed load leaves the device's stream as it
    // was. Owner then records LCIDSelectedLanguage, set when the name was chosen.
    if (!Owner || !DevInst || !DevInst->DeviceTextStream || name.empty())
        return false;
    std::string path;
    if (!CheckLanguageChangesDeviceText(name, path) || path.empty())
        return false;
    rtl::TMemoryStream loaded;
    if (!loaded.LoadFromFile(path))
        return false;
    DevInst->DeviceTextStream->Clear();
    DevInst->DeviceTextStream->LoadFromStream(loaded);
    Owner->DeviceTextLcid = LCIDSelectedLanguage;
    return true;
}

bool TDlgOptionen::ChangeCharacterSet(const std::string& name)
{
    if (!Owner || !DevInst || !DevInst->CharSetStream || name.empty())
        return false;
    std::string path;
    if (!CheckLanguageChangesCharacterSet(name, path, false) || path.empty())
        return false;
    rtl::TMemoryStream loaded;
    if (!loaded.LoadFromFile(path))
        return false;
    // The character-set stream is replaced wholesale, and the main window is told asynchronously
    // to refresh its preview data.
    DevInst->CharSetStream->Clear();
    DevInst->CharSetStream->LoadFromStream(loaded);
    PostMessage(Owner->MainWindowHandle, WM_USER_UPDATEPREVIEWCHARDATA, 0, 0);
    return true;
}

// ------------------------------------------------------------------ firmware and download

void TDlgOptionen::SetFileUserFirm(const std::string& file)
{
    // The panel shows a leading space and the bare file name; the tooltip shows the full path.
    FileUserFirm = file;
    PanelFileUserFirm->setText(Q(" " + options::FileNamePart(file)));
    PanelFileUserFirm->setToolTip(Q(file));
}

// Lists every firmware file found in MapUserFirm, with its id as item data; unlike the language
// list, duplicate ids are not filtered.
bool TDlgOptionen::FillCbxWithIdUserFirm(QComboBox* box, const std::string& pattern, const std::string& selectedFile)
{
    if (!box)
        return false;
    const std::size_t star = pattern.rfind("*.");
    if (star == std::string::npos)
        return false;
    const std::vector<std::string> files = options::ListFiles(pattern.substr(0, star), pattern.substr(star + 2));
    if (files.empty())
        return false;
    box->clear();
    bool added = false;
    int selected = -1;
    for (const std::string& file : files) {
        const int id = options::KeyOfFile(file, MapUserFirm);
        if (id < 0)
            continue;
        box->addItem(Q(options::FirmwareEntryText(id)), id);
        added = true;
        if (!selectedFile.empty() && options::NamesFile(file, selectedFile))
            selected = box->count() - 1;
    }
    // Only the current firmware file is selected, never the first by chance.
    box->setCurrentIndex(selected);
    return added;
}

bool TDlgOptionen::SelectFirmwareIdFromId(QComboBox* box, int id)
{
    if (!box || id < 0)
        return false;
    // Matches by entry text rather than item data, since the text is built from the id.
    const int i = box->findText(Q(options::FirmwareEntryText(id)), Qt::MatchExactly);
    if (i < 0)
        return false;
    box->setCurrentIndex(i);
    return true;
}

void TDlgOptionen::CbxIdUserFirmChange()
{
    // Does nothing while the firmware table is empty or nothing is selected. The id is parsed back
    // from the entry text, and the file comes from the table.
    if (MapUserFirm.empty() || CbxIdUserFirm->currentIndex() < 0)
        return;
    const int id = options::IdFromEntryText(S(CbxIdUserFirm->currentText()));
    SetIdUserFirm(id);
    SetFileUserFirm(options::FileOfKey(id, MapUserFirm));
}

void TDlgOptionen::EditRepeatExit()
{
    int v = 0;
    // Any integer is kept, including 0 or a negative one; other text shows MaxRepeat again.
    EditRepeat->setText(QString::number(ToInt(S(EditRepeat->text()), v) ? v : MaxRepeat));
}

bool TDlgOptionen::GetEtsRegData()
{
    if (!Owner)
        return false;
    const char* method = "TDlgOptionen::GetEtsRegData";
    auto profile = MakeProfile();
    // A failed step throws out of the block, and the later steps are skipped. The *Read flags of
    // the parts not reached stay false, so SetEtsRegData leaves those profile values alone.
    try {
        // 1.
        if (!ReadFirmwareFileDataFromProfile(MapUserFirm))
            Fehler(method, "Can't read: ReadFirmwareFileDataFromProfile()", __LINE__);
        // 2.
        if (!profile->ReadInt("Compiler", "UserFirmwareVersion", 0, UserFirmwareVersion))
            Fehler(method, "Can't read: UserFirmwareVersion", __LINE__);
        // 3.
        int id = UserFirmwareVersion;
        // When the profile's id has no file in the table, the table's last key is used instead.
        if (options::FileOfKey(id, MapUserFirm).empty()) {
            id = options::LastKey(MapUserFirm);
            // A table of negative ids names no firmware either.
            if (id < 0)
                Fehler(method, "Can't read: GetLastValidFirmwareId()", __LINE__);
        }
        // 4.
        SetIdUserFirm(id);
        // 5.
        const std::string key = std::to_string(id);
        // " " is the default when the key is absent.
        if (!profile->ReadText(KeyUserFirmware, key, " ", FileUserFirmProfile))
            Fehler(method, "Can't read: " + key, __LINE__);
        // 6.
        SetFileUserFirm(FileUserFirmProfile);
        // Set only after both the id and the file were read.
        FirmwareRead = true;
        // 7.
        if (!FillCbxWithIdUserFirm(CbxIdUserFirm, FirmwareDir + "*." + ExtFirmware,
                                   options::FileNamePart(FileUserFirmProfile)))
            Fehler(method, "Can't read: FillCbxWithIdUserFirm()", __LINE__);
        // 8. - 10.
        if (!ReadDeviceTextFileDataFromProfile(MapDeviceText))
            Fehler(method, "Can't read: ReadDeviceTextFileDataFromProfile()", __LINE__);
        if (!ReadCharSetToLanguageData(MapLCIDToCPID))
            Fehler(method, "Can't read: ReadCharSetToLanguageData()", __LINE__);
        if (!ReadCharSetFileDataFromProfile(MapCharSet))
            Fehler(method, "Can't read: ReadCharSetFileDataFromProfile()", __LINE__);
        // 11.
        int lcid = Owner->DeviceTextLcid;
        if (options::FileOfKey(lcid, MapDeviceText).empty()) {
            lcid = options::LastKey(MapDeviceText);
            if (lcid < 0)
                Fehler(method, "Can't read: GetLastValidLCIDDeviceTextFromMap()", __LINE__);
        }
        // 12.
        SetLCIDSelectedLanguage(lcid);
        // 13.
        const std::string lcidKey = std::to_string(lcid);
        std::string text;
        if (!profile->ReadText(KeyDeviceText, lcidKey, " ", text))
            Fehler(method, "Can't read: " + lcidKey, __LINE__);
        SetFileDeviceText(text);
        // 14.
        if (!FillCbxWithLanguages(CbxDeviceLanguageName, DeviceLanguageDir + "*." + ExtDeviceText, MapLanguage,
                                  options::FileNamePart(text)))
            Fehler(method, "Can't read: FillCbxWithLanguages()", __LINE__);
        // 15.
        if (!profile->ReadInt("Download", "MaxRepeat", 3, MaxRepeat))
            Fehler(method, "Can't read: MaxRepeat", __LINE__);
        EditRepeat->setText(QString::number(MaxRepeat));
        RepeatRead = true;
        // 16.
        if (!profile->ReadBool("Download", "ShowFwUpgradeMessage", true, ShowFwUpgradeMessage))
            Fehler(method, "Can't read: ShowFwUpgradeMessage", __LINE__);
        CheckBoxShowFwUpgradeMessage->setChecked(ShowFwUpgradeMessage);
        ShowFwUpgradeRead = true;
    } catch (const OptionFailure&) {
        // After Fehler's detailed box, one more box with empty text and title appears. FormCreate
        // ignores the false result and goes on.
        ui::MessageBox("", "", ui::MB_OK);
        return false;
    }
    return true;
}

bool TDlgOptionen::SetEtsRegData()
{
    if (!Owner)
        return false;
    const char* method = "TDlgOptionen::SetEtsRegData";
    auto profile = MakeProfile();
    try {
        // What the opening sequence never delivered is not written: an id or
        // a count made up here would replace the host's value.
        if (FirmwareRead) {
            // IdUserFirm and FileUserFirm hold what the opening or the combo box last set.
            if (!profile->WriteInt("Compiler", "UserFirmwareVersion", IdUserFirm))
                Fehler(method, "Can't write: UserFirmwareVersion", __LINE__);
            if (!profile->WriteText(KeyUserFirmware, std::to_string(IdUserFirm), FileUserFirm))
                Fehler(method, "Can't write: UserFirmware", __LINE__);
        }
        if (RepeatRead) {
            int v = 0;
            // Unparsable text writes the count read at opening.
            if (!profile->WriteInt("Download", "MaxRepeat", ToInt(S(EditRepeat->text()), v) ? v : MaxRepeat))
                Fehler(method, "Can't write: MaxRepeat", __LINE__);
        }
        if (ShowFwUpgradeRead &&
            !profile->WriteBool("Download", "ShowFwUpgradeMessage", CheckBoxShowFwUpgradeMessage->isChecked()))
            Fehler(method, "Can't write: ShowFwUpgradeMessage", __LINE__);
    } catch (const OptionFailure&) {
        // Fehler has already shown its box; BtnOkClick ignores the false result.
        return false;
    }
    return true;
}

void TDlgOptionen::GetSystemFlags()
{
    // Only Qelto device instances carry these flags; for any other device the boxes keep their
    // BuildForm state.
    auto* qelto = dynamic_cast<TDeviceInstanzQelto*>(DevInst);
    if (!qelto)
        return;
    bool f[6] = {};
    qelto->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    DoDownloadAll = f[0];
    CheckBoxAllTransfer->setChecked(f[0]);
    AktDatenUserDeviceParam = f[1];
    // Flags 1 and 2 are shown inverted: a keep box is checked when its flag is false.
    CheckBoxKeepUserParameter->setChecked(!f[1]);
    AktDatenSzenenfunktion = f[2];
    CheckBoxKeepScenesParameter->setChecked(!f[2]);
}

void TDlgOptionen::SetSystemFlags()
{
    auto* qelto = dynamic_cast<TDeviceInstanzQelto*>(DevInst);
    if (!qelto)
        return;
    bool f[6] = {};
    // All six flags are read first, so the three not shown here are written back unchanged.
    qelto->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    f[0] = CheckBoxAllTransfer->isChecked();
    f[1] = !CheckBoxKeepUserParameter->isChecked();
    f[2] = !CheckBoxKeepScenesParameter->isChecked();
    qelto->SetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
}

void TDlgOptionen::ButtonDefaultClick()
{
    if (!Owner)
        return;
    const char* method = "TDlgOptionen::ButtonDefaultClick";
    // Reads each default from the profile's KeyDefault section and writes it back there; any
    // failed read or write throws through Fehler and stops the remaining steps.
    const std::string d = KeyDefault;
    auto profile = MakeProfile();
    auto readInt = [&](const char* key, int def, int& v) {
        if (!profile->ReadInt(d, key, def, v))
            Fehler(method, std::string("Can't read: ") + key, __LINE__);
    };
    auto readBool = [&](const char* key, bool def, bool& v) {
        if (!profile->ReadBool(d, key, def, v))
            Fehler(method, std::string("Can't read: ") + key, __LINE__);
    };
    auto writeInt = [&](const char* key, int v) {
        if (!profile->WriteInt(d, key, v))
            Fehler(method, std::string("Can't write: ") + key, __LINE__);
    };
    auto writeBool = [&](const char* key, bool v) {
        if (!profile->WriteBool(d, key, v))
            Fehler(method, std::string("Can't write: ") + key, __LINE__);
    };
    try {
        // 1.
        readInt("BcuFirmwareVersion", 0, BcuFirmwareVersion);
        writeInt("BcuFirmwareVersion", BcuFirmwareVersion);
        SetIdBcuFirm(BcuFirmwareVersion);
        // 2.
        readInt("UserFirmwareVersion", 0, UserFirmwareVersion);
        int id = UserFirmwareVersion;
        if (options::FileOfKey(id, MapUserFirm).empty()) {
            id = options::LastKey(MapUserFirm);
            // A table of negative ids names no firmware either.
            if (id < 0)
                Fehler(method, "Can't read: GetLastValidFirmwareId()", __LINE__);
        }
        writeInt("UserFirmwareVersion", id);
        SetIdUserFirm(id);
        // The combo box follows the id, and the file comes from the firmware table rather than the
        // profile.
        SelectFirmwareIdFromId(CbxIdUserFirm, id);
        FileUserFirmProfile = options::FileOfKey(id, MapUserFirm);
        SetFileUserFirm(FileUserFirmProfile);
        FirmwareRead = true;
        // 3.
        int lcid = 0;
        // A negative LCID counts as a failed read.
        if (!profile->ReadInt(d, "LCIDDeviceLanguage", 0, lcid) || lcid < 0)
            Fehler(method, "Can't read: Profile.Read(\"Default\", \"LCIDDeviceLanguage\", ...)", __LINE__);
        if (options::FileOfKey(lcid, MapDeviceText).empty()) {
            lcid = options::LastKey(MapDeviceText);
            if (lcid < 0)
                Fehler(method, "Can't read: GetLastValidLCIDDeviceTextFromMap()", __LINE__);
        }
        if (!profile->WriteUnsigned(d, "LCIDDeviceLanguage", static_cast<unsigned long>(lcid)))
            Fehler(method, "Can't write: LCIDDeviceLanguage", __LINE__);
        SetLCIDSelectedLanguage(lcid);
        // Taken before selecting, so a failed language check returns to the current choice.
        LanguageIndexOnEnter = CbxDeviceLanguageName->currentIndex();
        SelectLanguageFromLCID(CbxDeviceLanguageName, lcid);
        // 4.
        std::string text;
        if (!profile->ReadText(KeyDeviceText, std::to_string(lcid), " ", text))
            Fehler(method, "Can't read: " + std::to_string(lcid), __LINE__);
        SetFileDeviceText(text);
        // 5.
        readInt("MaxRepeat", 3, MaxRepeat);
        writeInt("MaxRepeat", MaxRepeat);
        EditRepeat->setText(QString::number(MaxRepeat));
        RepeatRead = true;
        // 6.
        readBool("ShowFwUpgradeMessage", true, ShowFwUpgradeMessage);
        writeBool("ShowFwUpgradeMessage", ShowFwUpgradeMessage);
        CheckBoxShowFwUpgradeMessage->setChecked(ShowFwUpgradeMessage);
        ShowFwUpgradeRead = true;
        // 7.
        readBool("DoDownloadAll", false, DoDownloadAll);
        writeBool("DoDownloadAll", DoDownloadAll);
        CheckBoxAllTransfer->setChecked(DoDownloadAll);
        // 8. - 9.
        if (CheckBoxKeepUserParameter->isEnabled()) {
            readBool("AktDatenUserDeviceParam", true, AktDatenUserDeviceParam);
            writeBool("AktDatenUserDeviceParam", AktDatenUserDeviceParam);
            CheckBoxKeepUserParameter->setChecked(!AktDatenUserDeviceParam);
        }
        if (CheckBoxKeepScenesParameter->isEnabled()) {
            readBool("AktDatenSzenenfunktion", true, AktDatenSzenenfunktion);
            writeBool("AktDatenSzenenfunktion", AktDatenSzenenfunktion);
            CheckBoxKeepScenesParameter->setChecked(!AktDatenSzenenfunktion);
        }
        // 10.
        SetSystemFlags();
    } catch (const OptionFailure&) {
        ui::MessageBox("", "", ui::MB_OK);
    }
}

// ------------------------------------------------------------------ scripted answer

namespace {

// The controls of the dialog's tables, in table order: what "Zustand" shows
// and what a step may name.
const char* const kControls[] = {
    "PnlColorGridCommon", "PnlColorGridCell", "PnlColorGridTitle", "PnlColorGridCellReadOnly", "CBGridLine",
    "CBGridAutoSize", "EditGridColDefSize", "CheckBoxAutoCell", "EditAutoCellRow", "CBShowGlobalParameterTag",
    "CBAutoSave", "EditAutoSave", "RBInitNone", "RBInitAsk", "RBInitFile", "EditInitFile",
    "CBAskOverwrite", "CBNoSystemFiles", "CBShowDlgAbfrName", "CBHighAccess",
    "CbxIdUserFirm", "PanelFileUserFirm", "CbxDeviceLanguageName", "EditRepeat", "CheckBoxShowFwUpgradeMessage",
    "CheckBoxAllTransfer", "CheckBoxKeepUserParameter", "CheckBoxKeepScenesParameter",
};

}  // namespace

// Only names in kControls and the five buttons are found; any other name gives null.
QWidget* TDlgOptionen::ControlByName(const std::string& name) const
{
    for (const char* c : kControls)
        if (name == c)
            return findChild<QWidget*>(QLatin1String(c));
    for (const char* b : {"ButtonColorPreview", "ButtonDBCheck", "BtnInitFile", "ButtonDefault", "BtnHelp"})
        if (name == b)
            return findChild<QWidget*>(QLatin1String(b));
    return nullptr;
}

// Lists visible table controls as "name=value", adding " (aus)" when disabled. Check and radio
// boxes give 1 or 0, edits their text, labels their trimmed text, and combo boxes also a
// "name.Liste=" line of items joined by ";". The colour panels give their stored raw colour.
std::string TDlgOptionen::Zustand() const
{
    std::string text;
    for (const char* name : kControls) {
        QWidget* w = findChild<QWidget*>(QLatin1String(name));
        if (!w || w->isHidden())
            continue;
        std::string value;
        std::string list;
        if (auto* c = qobject_cast<QCheckBox*>(w))
            value = c->isChecked() ? "1" : "0";
        else if (auto* r = qobject_cast<QRadioButton*>(w))
            value = r->isChecked() ? "1" : "0";
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            value = S(e->text());
        else if (auto* b = qobject_cast<QComboBox*>(w)) {
            value = S(b->currentText());
            for (int i = 0; i < b->count(); ++i)
                list += (i ? ";" : "") + S(b->itemText(i));
        } else if (auto* l = qobject_cast<QLabel*>(w))
            value = S(l->text().trimmed());
        else
            value = std::to_string(w->property("dovraColour").toInt());
        if (!text.empty())
            text += "\n";
        text += std::string(name) + "=" + value + (w->isEnabled() ? "" : " (aus)");
        if (qobject_cast<QComboBox*>(w))
            text += "\n" + std::string(name) + ".Liste=" + list;
    }
    return text;
}

bool TDlgOptionen::SetControl(const std::string& name, const std::string& value)
{
    QWidget* w = ControlByName(name);
    // A user reaches only what is shown and enabled.
    if (!w || w->isHidden() || !w->isEnabled())
        return false;
    // click() emits clicked, so the box's handler runs as for a user.
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        if (value != "1" && value != "0")
            return false;
        if (c->isChecked() != (value == "1"))
            c->click();
        return true;
    }
    if (auto* r = qobject_cast<QRadioButton*>(w)) {
        // A radio button is unchecked only by checking another.
        if (value == "1") {
            if (!r->isChecked())
                r->click();
            return true;
        }
        // "0" succeeds only when the button is already unchecked.
        return value == "0" && !r->isChecked();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // Typed and left: the enter handler, every change, the exit handler.
        if (e == EditGridColDefSize)
            EditGridColDefSizeEnter();
        e->setText(Q(value));
        if (e == EditAutoSave)
            EditAutoSaveChange();
        // Runs the exit handlers of the width, row and repeat edits. EditInitFile instead already
        // followed setText through textChanged.
        emit e->editingFinished();
        return true;
    }
    if (auto* b = qobject_cast<QComboBox*>(w)) {
        // The value must equal an item's text exactly.
        const int i = b->findText(Q(value), Qt::MatchExactly);
        if (i < 0)
            return false;
        if (b == CbxDeviceLanguageName)
            CbxDeviceLanguageNameEnter();
        b->setCurrentIndex(i);
        // Runs the change handler; for the language box, a failed check returns to the entry index
        // recorded just before.
        emit b->activated(i);
        return true;
    }
    // QLabel is also a QFrame, so the file panel is excluded here and returns false; this leaves
    // the four colour panels.
    if (auto* f = qobject_cast<QFrame*>(w); f && !qobject_cast<QLabel*>(w)) {
        // A colour panel: double-clicked, and the colour dialog confirmed
        // with that colour (decimal, as the settings store it).
        int colour = 0;
        // The value is decimal: "255" sets red alone, since red sits in the low byte.
        if (!ToInt(value, colour))
            return false;
        scriptColour_ = colour;
        if (f == PnlColorGridCommon)
            PnlColorGridCommonDblClick();
        else if (f == PnlColorGridCell)
            PnlColorGridCellDblClick();
        else if (f == PnlColorGridTitle)
            PnlColorGridTitleDblClick();
        else
            PnlColorGridCellReadOnlyDblClick();
        // Cleared again in case no handler used the preset.
        scriptColour_.reset();
        return true;
    }
    return false;
}

int TDlgOptionen::ApplyScriptAnswer(const std::string& answer)
{
    ui::TDialogScript script;
    // Each step sees what earlier steps posted, as a user would.
    script.BeforeStep([] {
        ProcessMessages();
        QCoreApplication::processEvents();
    });
    // "Seite" selects a page by index, from 0 to one below the page count.
    script.Control("Seite", {}, [this](const std::string& value) {
        int page = -1;
        if (!ToInt(value, page) || page < 0 || page >= PageControl->count())
            return false;
        PageControl->setCurrentIndex(page);
        return true;
    });
    // Each table control becomes a step under its own name, handled by SetControl.
    for (const char* name : kControls)
        script.Control(name, {}, [this, name](const std::string& value) { return SetControl(name, value); });
    for (const char* name : {"ButtonColorPreview", "ButtonDBCheck", "BtnInitFile", "ButtonDefault", "BtnHelp"})
        script.Button(name, [this, name] {
            auto* b = qobject_cast<QPushButton*>(ControlByName(name));
            // Buttons that are hidden or disabled refuse the step, as they would refuse a user.
            if (!b || b->isHidden() || !b->isEnabled())
                return false;
            b->click();
            return true;
        });
    script.OnOk([this] {
        BtnOkClick();
        return static_cast<int>(ui::mrOk);
    });
    script.CloseButton("Cancel", [this] {
        BtnCancelClick();
        return static_cast<int>(ui::mrCancel);
    });
    script.CloseBox([this] {
        FormCloseBox();
        return static_cast<int>(ui::mrCancel);
    });
    script.State([this] { return Zustand(); });
    // Returns what the script run returns, unlike ExecModal, which returns the result of exec.
    return script.Run(answer, ModalCaption());
}
