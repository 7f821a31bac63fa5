/*
 * Shows the global-parameter transfer report in a read-only rich-text view and lets the user save
 * or print it. The constructor builds the widgets and sets captions, then
 * FillMemoWitchDeviceStatus builds Bericht_ from the device's ETS info, the program version and
 * the handed-in devices and table. BerichtAnzeigen renders the report's formatted runs into
 * RichEdit. Saving writes Bericht_ itself as text or RTF, and printing clones RichEdit's document
 * into the hidden RichEditDrucken and prints that copy. ExecModal and ApplyScriptAnswer return
 * mrOk however the dialog ends.
 */
#include "options/DlgGlobalParameterStatus.h"

#include "app/DaMo.h"
#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "platform/ui/Modal.h"
#include "devicedata/DevInst.h"
#include "platform/basicf/DataBasis.h"
#include "platform/ui/PrinterSetup.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Our own text: a print without any printer or file chosen.
constexpr int kTxtKeinDrucker = 32830;

// Converts a catalogue text to QString for the Qt setters; methods that need std::string call
// LoadCatalogueText directly.
QString Txt(int id) { return QString::fromStdString(LoadCatalogueText(id)); }

// Builds the character format of one report run from its TSchrift: family, point size, colour,
// weight and underline. The monospace hint and fixed pitch are set only for the exact name
// "Courier New".
QTextCharFormat Format(const globalparam::TSchrift& s)
{
    QTextCharFormat f;
    f.setFontFamilies({QString::fromStdString(s.Name)});
    // Where the named fonts are missing, their kind stands in.
    f.setFontStyleHint(s.Name == "Courier New" ? QFont::Monospace : QFont::SansSerif);
    f.setFontFixedPitch(s.Name == "Courier New");
    f.setFontPointSize(s.Groesse);
    // Farbe holds red in its lowest byte, green in the next and blue in the third, so 0x0000FF
    // gives pure red; any higher byte is ignored.
    f.setForeground(QColor(static_cast<int>(s.Farbe & 0xFF), static_cast<int>((s.Farbe >> 8) & 0xFF),
                           static_cast<int>((s.Farbe >> 16) & 0xFF)));
    f.setFontWeight(s.Fett ? QFont::Bold : QFont::Normal);
    f.setFontUnderline(s.Unterstrichen);
    return f;
}

}  // namespace

// Replaces the target's document with a clone of the source's, parented to the target widget. If
// either pointer is null, both views stay as they are.
void CopyRTF(QTextEdit* from, QTextEdit* to)
{
    if (!from || !to)
        return;
    to->setDocument(from->document()->clone(to));
}

// Rebuilds the view from the report's runs in order. A run continues the current line, and only a
// CRLF inside a run's text starts a new block, which takes that run's format. For "a\r\nb" the
// pieces are "a" and "b": "a" is inserted, a block is opened, then "b" follows. A run ending in
// CRLF leaves an empty last piece, so only the block is opened.
void BerichtAnzeigen(const globalparam::TBericht& bericht, QTextEdit* view)
{
    // Clearing first means each call shows only the current report and never appends to an earlier
    // one.
    view->clear();
    QTextCursor c(view->document());
    for (const auto& lauf : bericht.Laeufe()) {
        const QTextCharFormat f = Format(lauf.Schrift);
        // The view's own line breaks: one block per report line.
        const QStringList zeilen = QString::fromStdString(lauf.Text).split(QStringLiteral("\r\n"));
        for (int i = 0; i < zeilen.size(); ++i) {
            if (i > 0)
                c.insertBlock(QTextBlockFormat(), f);
            // Empty pieces add no text; their line break already came from insertBlock.
            if (!zeilen[i].isEmpty())
                c.insertText(zeilen[i], f);
        }
    }
}

// Builds the view and the button panel, loads the captions and then fills the report. Print and
// save are enabled only when the device list is non-empty, whatever FillMemoWitchDeviceStatus
// returned; an empty list leaves only OK usable.
TDlgGlobalParameterStatus::TDlgGlobalParameterStatus(QWidget* owner, IFormMain* mainForm, TDataBasis* dataObject,
                                                     std::vector<globalparam::SDeviceData*> devices,
                                                     const std::vector<std::string>* table)
    : QDialog(owner), MainForm_(mainForm), DataObject_(dataObject), Devices_(std::move(devices)), Table_(table)
{
    resize(724, 434);
    setMinimumSize(340, 200);
    RichEdit = new QTextEdit(this);
    RichEdit->setReadOnly(true);
    RichEdit->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PanelButton = new QWidget(this);
    PanelButton->setFixedHeight(41);
    BtnOk = new QPushButton(PanelButton);
    BtnPrint = new QPushButton(PanelButton);
    BtnSaveAs = new QPushButton(PanelButton);
    BtnOk->setFixedSize(90, 25);
    BtnPrint->setFixedSize(90, 25);
    BtnSaveAs->setFixedSize(107, 25);
    BtnPrint->setEnabled(false);
    BtnSaveAs->setEnabled(false);
    // The print copy sits hidden in the button panel. It is never shown and only receives the
    // cloned document in BtnPrintClick.
    RichEditDrucken = new QTextEdit(PanelButton);
    RichEditDrucken->setReadOnly(true);
    RichEditDrucken->setLineWrapMode(QTextEdit::NoWrap);
    RichEditDrucken->hide();
    auto* buttons = new QHBoxLayout(PanelButton);
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnPrint);
    buttons->addWidget(BtnSaveAs);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichEdit, 1);
    layout->addWidget(PanelButton);
    // OK ends with mrOk. Print and save run the same methods that the scripted steps call.
    connect(BtnOk, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
    connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
    connect(BtnSaveAs, &QPushButton::clicked, this, [this] { BtnSaveAsClick(); });

    // FormCreate.
    LadeTexte();
    FillMemoWitchDeviceStatus();
    if (!Devices_.empty()) {
        BtnSaveAs->setEnabled(true);
        BtnPrint->setEnabled(true);
    }
}

void TDlgGlobalParameterStatus::LadeTexte()
{
    setWindowTitle(Txt(9289));
    BtnOk->setText(Txt(9011));
    BtnSaveAs->setText(Txt(9282));
    BtnPrint->setText(Txt(9297));
}

std::string TDlgGlobalParameterStatus::ModalCaption() const { return LoadCatalogueText(9289); }

// Returns false without touching Bericht_ or the view when the data object, the main form's device
// instance or DM is missing. Otherwise the report starts over with a base font taken from the
// view. The header gets a time stamp, the device's ETS names and comment, the program version and
// the device data version. The global filler then builds the body, the view is redrawn whatever it
// returned, and its result is passed on.
bool TDlgGlobalParameterStatus::FillMemoWitchDeviceStatus()
{
    TDeviceInstanz* device = MainForm_ ? MainForm_->GetDeviceInstanz() : nullptr;
    if (!DataObject_ || !device || !DM)
        return false;
    globalparam::TSchrift grund;
    grund.Name = RichEdit->font().family().toStdString();
    // pointSize() is -1 for a font sized in pixels; 8 points is used then.
    grund.Groesse = RichEdit->font().pointSize() > 0 ? RichEdit->font().pointSize() : 8;
    Bericht_ = globalparam::TBericht(grund);
    globalparam::TBerichtKopf kopf;
    tagRecDeviceEtsInfo info;
    device->GetDeviceEtsInfo(info);
    kopf.Zeitstempel = globalparam::MakeDateTimeStamp();
    kopf.Projekt = info.ProjectName;
    kopf.Geraet = info.DeviceName;
    kopf.Kommentar = info.DeviceComment;
    std::string exe;
    TDM::GetLongExeName(exe);
    const globalparam::TFileInfo datei(exe);
    kopf.Version = globalparam::GetFormatedVersion(datei.GetInfo(3), DM->VersionAnzahlStellen);
    kopf.DatenVersion = device->GetVersion();
    // HeaderSwitch_ and TableSwitch_ both start true; when either is false, the filler gets null
    // for the header or the table.
    const bool ok = globalparam::FillMemoWitchDeviceStatus(Bericht_, HeaderSwitch_ ? &kopf : nullptr,
                                                           DataObject_->GetName(false),
                                                           TableSwitch_ ? Table_ : nullptr, Devices_);
    BerichtAnzeigen(Bericht_, RichEdit);
    return ok;
}

bool TDlgGlobalParameterStatus::BtnSaveAsClick()
{
    ui::FileDialogRequest req;
    req.caption = ui::OhneKuerzel(LoadCatalogueText(9282));
    // The filter is a list of description|pattern pairs: all files, RTF, then plain text. The
    // preset name and default extension in the writable folder are RTF.
    req.filter = LoadCatalogueText(9280) + " (*.*)|*.*|" + LoadCatalogueText(9308) + " (*.rtf)|*.rtf|" +
                 LoadCatalogueText(9281) + " (*.txt)|*.txt";
    req.initialDir = win::WritableDir();
    req.fileName = win::PathJoin(win::WritableDir(), "GlobalParameterStatus.rtf");
    req.defaultExt = "rtf";
    req.filterIndex = 2;
    req.typeChange = SaveDialogTypeChange;
    std::string file;
    // A cancelled dialog writes nothing and returns false.
    if (!ui::Modal().SaveFileDialog(req, file))
        return false;
    return SaveReport(file);
}

std::string TDlgGlobalParameterStatus::SaveDialogTypeChange(int filterIndex, const std::string& fileName)
{
    // The name follows the chosen type, so that what is saved is what the
    // name says.
    return globalparam::BerichtNameZumTyp(fileName, filterIndex);
}

bool TDlgGlobalParameterStatus::SaveReport(const std::string& fileName)
{
    // Both the final name and the format follow the chosen name: AlsText picks plain text,
    // otherwise the RTF of Bericht_ is written. The content comes from Bericht_, not from the
    // view.
    const std::string name = globalparam::BerichtDateiName(fileName);
    const bool text = globalparam::AlsText(fileName);
    if (!win::WriteWholeFileAtomic(name, text ? Bericht_.Text() : Bericht_.Rtf())) {
        // Nothing written: the dialog stays open for another try.
        ui::MessageBox(LoadCatalogueText(9130) + "\n" + name, LoadCatalogueText(9017), ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    return true;
}

bool TDlgGlobalParameterStatus::BtnPrintClick()
{
    ui::TPrinterSetupDialog setup;
    if (!setup.Execute())
        return false;
    QPrinter& printer = setup.Target();
    // Without a printer and without a file the print cannot start; the user
    // is told so instead of seeing nothing happen.
    if (!ui::HasPrintTarget(printer)) {
        ui::MessageBox(LoadCatalogueText(kTxtKeinDrucker), LoadCatalogueText(9017), ui::MB_OK);
        return false;
    }
    // The clone is taken now, so the print shows the report as the view holds it at this moment,
    // and the printing runs on the hidden copy rather than on RichEdit.
    CopyRTF(RichEdit, RichEditDrucken);
    // One inch on the left, half an inch on the other sides.
    printer.setPageMargins(QMarginsF(1.0, 0.5, 0.5, 0.5), QPageLayout::Inch);
    // The job name is catalogue text 9292 followed by text 9288 in double quotes.
    printer.setDocName(QString::fromStdString(LoadCatalogueText(9292) + "\"" + LoadCatalogueText(9288) + "\""));
    RichEditDrucken->document()->print(&printer);
    return true;
}

void TDlgGlobalParameterStatus::closeEvent(QCloseEvent* event)
{
    // However it is closed, the dialog answers 1: the transfer is done.
    setResult(ui::mrOk);
    // The result is set before done(), so the caller sees mrOk even when the close box was used.
    event->accept();
    done(ui::mrOk);
}

int TDlgGlobalParameterStatus::ExecModal()
{
    // The result of exec is dropped; the caller always receives mrOk.
    exec();
    return ui::mrOk;
}

// Builds the state text for scripts: one "Zeile n=" line per report line, numbered from 1, then
// the enabled state of save and print. A trailing empty piece from a report ending in CRLF is not
// listed, so "a\r\nb\r\n" gives only Zeile 1=a and Zeile 2=b.
std::string TDlgGlobalParameterStatus::Zustand() const
{
    std::string text;
    const QStringList zeilen = QString::fromStdString(Bericht_.Text()).split(QStringLiteral("\r\n"));
    for (int i = 0; i < zeilen.size(); ++i)
        if (i + 1 < zeilen.size() || !zeilen[i].isEmpty())
            text += "Zeile " + std::to_string(i + 1) + "=" + zeilen[i].toStdString() + "\n";
    text += std::string("Speichern=") + (BtnSaveAs->isEnabled() ? "aktiv" : "inaktiv") + "\n";
    text += std::string("Drucken=") + (BtnPrint->isEnabled() ? "aktiv" : "inaktiv");
    return text;
}

int TDlgGlobalParameterStatus::ApplyScriptAnswer(const std::string& answer)
{
    ui::TDialogScript script;
    // A scripted button step returns false while its button is disabled, as with an empty device
    // list. Otherwise the click method runs and the step counts as done, even if the save or print
    // was cancelled.
    script.Button("Speichern", [this] {
        if (!BtnSaveAs->isEnabled())
            return false;
        BtnSaveAsClick();
        return true;
    });
    script.Button("Drucken", [this] {
        if (!BtnPrint->isEnabled())
            return false;
        BtnPrintClick();
        return true;
    });
    // A state step gets the text of Zustand as it is at that moment.
    script.State([this] { return Zustand(); });
    // Closed however it is: the answer is always 1.
    script.Run(answer, ModalCaption());
    return ui::mrOk;
}
