/*
 * Shows the program's two progress windows, the extended info box with its module list, and the
 * language dialog with Qt, and keeps each of them usable without a QApplication. Each progress
 * window has one process-wide state (P, PEx). Start opens the window and copies the record; Set
 * updates the caption, text, range and position only while the window is open; Stop closes it. A
 * cancel from the window logs the event and sends a message to the record's owner window instead
 * of closing. The info and language dialogs go through ui::ShowModal; without widgets, windowless
 * dialogs of the same name take the script answers. The chosen language lives in the current
 * user's registry, where it is read to preselect a row and compared before being written.
 */
#include "platform/basedlg/BaseDlg.h"

#include "platform/basicf/MessageCodes.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "platform/win/Registry.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Widgets need a QApplication; with a QCoreApplication or no application at all, the callers keep
// state only or use the windowless dialogs.
bool HatQApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The window of both progress dialogs.
class TDlgProgress : public QDialog {
public:
    // Has no parent and is not modal; its button, Escape and the close box all reach the caller
    // only through the cancel callback.
    TDlgProgress(std::function<void()> abbrechen) : QDialog(nullptr), Abbrechen_(std::move(abbrechen))
    {
        setModal(false);
        auto* layout = new QVBoxLayout(this);
        Label = new QLabel(this);
        Label->setMinimumWidth(320);
        layout->addWidget(Label);
        Bar = new QProgressBar(this);
        layout->addWidget(Bar);
        Knopf = new QPushButton(QString::fromUtf8("Abbrechen"), this);
        layout->addWidget(Knopf, 0, Qt::AlignRight);
        connect(Knopf, &QPushButton::clicked, this, [this] { Abbrechen_(); });
    }
    void Zeige(const std::string& caption, const std::string& text, int pos, int min, int max)
    {
        setWindowTitle(Q(caption));
        Label->setText(Q(text));
        // std::clamp needs low <= high, so an inverted range collapses to min: min 5 and max 2
        // show the range 5 to 5 at position 5.
        Bar->setRange(min, std::max(min, max));
        Bar->setValue(std::clamp(pos, min, std::max(min, max)));
    }
    QPushButton* Knopf;

protected:
    void reject() override { Abbrechen_(); }  // Escape and the close box cancel

private:
    std::function<void()> Abbrechen_;
    QLabel* Label;
    QProgressBar* Bar;
};

// Offen follows Start and Stop even when no window exists, and Stand holds the last record;
// QPointer turns Dlg null if the window is destroyed elsewhere.
template <class Rec>
struct ProgressZustand {
    bool Offen = false;
    Rec Stand;
    QPointer<TDlgProgress> Dlg;

    void Oeffnen(const Rec& rec, std::function<void()> abbrechen)
    {
        // A second Start closes the earlier window first, so each state has at most one window.
        Schliessen();
        Stand = rec;
        Offen = true;
        if (HatQApplication()) {
            Dlg = new TDlgProgress(std::move(abbrechen));
            Anzeigen();
            // Under a script the window is built and updated but never shown, so its texts still
            // follow the state.
            if (!ui::Modal().IsScripted())
                Dlg->show();
        }
    }
    void Anzeigen()
    {
        if (Dlg)
            Dlg->Zeige(Stand.Caption, Stand.Text, Stand.Position, Stand.Min, Stand.Max);
    }
    void Schliessen()
    {
        Offen = false;
        if (Dlg) {
            Dlg->hide();
            Dlg->deleteLater();  // it may be inside its own cancel
            Dlg = nullptr;
        }
    }
};

// A function-local static, so the state is created on first use and shared by every call for this
// progress kind.
ProgressZustand<RecDlgProgress>& P()
{
    static ProgressZustand<RecDlgProgress> p;
    return p;
}

ProgressZustand<RecDlgProgressEx>& PEx()
{
    static ProgressZustand<RecDlgProgressEx> p;
    return p;
}

}  // namespace

// ---------------------------------------------------------------- progress

void StartDlgProgress(const RecDlgProgress& rec) { P().Oeffnen(rec, [] { CancelDlgProgress(); }); }

void SetDlgProgress(int position, const RecDlgProgress& rec)
{
    // Calls made while the window is closed are dropped. Only the caption, text, range and
    // position are copied; the other fields, such as Owner, stay as Start set them.
    if (!P().Offen)
        return;
    P().Stand.Caption = rec.Caption;
    P().Stand.Text = rec.Text;
    P().Stand.Max = rec.Max;
    P().Stand.Min = rec.Min;
    P().Stand.Position = position;
    P().Anzeigen();
}

void StopDlgProgress() { P().Schliessen(); }
bool IsDlgProgressOpen() { return P().Offen; }
RecDlgProgress GetDlgProgressState() { return P().Stand; }

void CancelDlgProgress()
{
    if (!P().Offen)
        return;
    // The state is copied before the message is sent, since the owner's handler may stop or
    // restart the progress while it runs; the window itself stays open until the owner closes it.
    const RecDlgProgress s = P().Stand;
    ui::Modal().LogEvent("Progress", s.Caption, s.Text, "Cancel", "Cancel");
    if (s.Owner != nullptr)
        SendMessage(s.Owner, WM_USER_PROGRESSCANCEL, 0, 1);
}

void StartDlgProgressEx(const RecDlgProgressEx& rec) { PEx().Oeffnen(rec, [] { CancelDlgProgressEx(); }); }

// Same rules as SetDlgProgress, but here the position is the second argument.
void SetDlgProgressEx(const RecDlgProgressEx& rec, int position)
{
    if (!PEx().Offen)
        return;
    PEx().Stand.Caption = rec.Caption;
    PEx().Stand.Text = rec.Text;
    PEx().Stand.Max = rec.Max;
    PEx().Stand.Min = rec.Min;
    PEx().Stand.Position = position;
    PEx().Anzeigen();
}

void StopDlgProgressEx() { PEx().Schliessen(); }
bool IsDlgProgressExOpen() { return PEx().Offen; }
RecDlgProgressEx GetDlgProgressExState() { return PEx().Stand; }

void CancelDlgProgressEx()
{
    if (!PEx().Offen)
        return;
    // Like CancelDlgProgress, but the message goes to the record's Parent.
    const RecDlgProgressEx s = PEx().Stand;
    ui::Modal().LogEvent("ProgressEx", s.Caption, s.Text, "Cancel", "Cancel");
    if (s.Parent != nullptr)
        SendMessage(s.Parent, WM_USER_PROGRESSEXCANCEL, 0, 1);
}

// ---------------------------------------------------------------- about box

std::string VersionMitStellen(const std::string& version, int stellen)
{
    if (stellen <= 0)
        return version;
    std::string r;
    int n = 0;
    std::size_t a = 0;
    // `a <= size` lets a text ending in a dot keep its empty last part: "1." with 3 gives "1.".
    // The break ends the loop at the end of the text.
    while (a <= version.size() && n < stellen) {
        std::size_t e = version.find('.', a);
        if (e == std::string::npos)
            e = version.size();
        r += (n ? "." : "") + version.substr(a, e - a);
        ++n;
        a = e + 1;
        if (e == version.size())
            break;
    }
    return r;
}

std::vector<TModulInfo> ModulListe(const std::string& ordner, const std::string& extListe, int stellen)
{
    std::vector<std::string> exts;
    std::size_t a = 0;
    // The list is split at line ends; each entry is trimmed, lowered and loses one leading "*" and
    // one leading ".", so "*.DLL" and "dll" both become "dll".
    while (a < extListe.size()) {
        std::size_t e = extListe.find('\n', a);
        if (e == std::string::npos)
            e = extListe.size();
        QString x = Q(extListe.substr(a, e - a)).trimmed().toLower();
        if (x.startsWith("*"))
            x.remove(0, 1);
        if (x.startsWith("."))
            x.remove(0, 1);
        if (!x.isEmpty())
            exts.push_back(x.toStdString());
        a = e + 1;
    }
    std::vector<TModulInfo> out;
    // No usable extension means no module at all, not every file.
    if (exts.empty())
        return out;
    // Only the running program gets a version, taken from the application's version text; every
    // other file's version stays empty. Canonical paths let different spellings of the program's
    // path match.
    const QString exe = QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()
                                                     : QString();
    // Files only, sorted by name with letter case ignored; suffix() is the part after the last
    // dot, so "a.tar.gz" counts as "gz".
    const QFileInfoList dateien = QDir(Q(ordner)).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : dateien) {
        const std::string ext = f.suffix().toLower().toStdString();
        if (std::find(exts.begin(), exts.end(), ext) == exts.end())
            continue;
        TModulInfo m;
        m.Name = f.fileName().toStdString();
        if (!exe.isEmpty() && f.canonicalFilePath() == exe)
            m.Version = VersionMitStellen(QCoreApplication::applicationVersion().toStdString(), stellen);
        m.Groesse = f.size();
        const QDateTime t = f.lastModified();
        m.Datum = t.toString("dd.MM.yyyy").toStdString();
        m.Zeit = t.toString("hh:mm:ss").toStdString();
        out.push_back(m);
    }
    return out;
}

std::string ModulListeText(const RecDlgInfoEx& rec, const std::vector<TModulInfo>& module)
{
    // Tab-separated with CR LF line ends: a title line, the column names, then one line per module
    // in list order.
    std::string t = rec.ProduktName + " - " + rec.ModuleTitel + "\r\n";
    t += rec.SpalteName + "\t" + rec.SpalteVersion + "\t" + rec.SpalteGroesse + "\t" + rec.SpalteDatum + "\t" +
         rec.SpalteZeit + "\r\n";
    for (const TModulInfo& m : module)
        t += m.Name + "\t" + m.Version + "\t" + std::to_string(m.Groesse) + "\t" + m.Datum + "\t" + m.Zeit + "\r\n";
    return t;
}

namespace {

bool SpeichereModulListe(const RecDlgInfoEx& rec, const std::vector<TModulInfo>& module)
{
    ui::FileDialogRequest req;
    req.caption = ui::OhneKuerzel(rec.SpeichernText);
    req.filter = rec.FilterText + " (*.txt)|*.txt|" + rec.FilterAlle + " (*.*)|*.*";
    req.defaultExt = "txt";
    req.fileName = "Module.txt";
    std::string pfad;
    // A cancelled file dialog returns false with no message.
    if (!ui::Modal().SaveFileDialog(req, pfad))
        return false;
    // On failure the path is shown in an error box and false returned.
    if (!win::WriteWholeFileAtomic(pfad, ModulListeText(rec, module))) {
        ui::MessageBox("Die Datei konnte nicht geschrieben werden:\n" + pfad, "Fehler", ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    return true;
}

class TDlgInfoEx : public QDialog, public ui::IModalDialog {
public:
    explicit TDlgInfoEx(const RecDlgInfoEx& rec) : Rec(rec)
    {
        // The module list is read once, from the program's folder, so the view and a saved file
        // show the same entries.
        Module = ModulListe(QCoreApplication::applicationDirPath().toStdString(), rec.InfoExText,
                            rec.VersionAnzahlStellen);
        setWindowTitle(Q(rec.Titel));
        auto* layout = new QVBoxLayout(this);
        auto* kopf = new QHBoxLayout;
        // The picture is optional: a missing or unreadable file leaves the header without it.
        QPixmap bild(Q(rec.BildDatei));
        if (!bild.isNull()) {
            auto* b = new QLabel(this);
            b->setPixmap(bild);
            kopf->addWidget(b);
        }
        auto* texte = new QVBoxLayout;
        auto* produkt = new QLabel(Q(rec.ProduktName), this);
        Version = new QLabel(this);
        QFont f = produkt->font();
        f.setBold(true);
        produkt->setFont(f);
        texte->addWidget(produkt);
        Version->setText(Q(rec.VersionText + " " +
                           VersionMitStellen(QCoreApplication::applicationVersion().toStdString(),
                                             rec.VersionAnzahlStellen)));
        texte->addWidget(Version);
        // Empty extra texts add no label.
        for (const std::string* s : {&rec.Text2, &rec.Text3, &rec.Text4, &rec.Text5})
            if (!s->empty())
                texte->addWidget(new QLabel(Q(*s), this));
        kopf->addLayout(texte);
        layout->addLayout(kopf);

        Liste = new QTreeWidget(this);
        Liste->setRootIsDecorated(false);
        Liste->setHeaderLabels({Q(rec.SpalteName), Q(rec.SpalteVersion), Q(rec.SpalteGroesse), Q(rec.SpalteDatum),
                                Q(rec.SpalteZeit)});
        for (const TModulInfo& m : Module)
            Liste->addTopLevelItem(new QTreeWidgetItem({Q(m.Name), Q(m.Version), QString::number(m.Groesse),
                                                        Q(m.Datum), Q(m.Zeit)}));
        Liste->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        ListeTitel = new QLabel(Q(rec.ModuleTitel), this);
        layout->addWidget(ListeTitel);
        layout->addWidget(Liste);
        auto* knoepfe = new QHBoxLayout;
        auto* speichern = new QPushButton(Q(rec.SpeichernText), this);
        auto* info = new QPushButton(Q(rec.InfoText), this);
        auto* ok = new QPushButton(Q(rec.OkText), this);
        knoepfe->addWidget(speichern);
        knoepfe->addStretch();
        knoepfe->addWidget(info);
        knoepfe->addWidget(ok);
        layout->addLayout(knoepfe);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(info, &QPushButton::clicked, this, [this] { InfoClick(); });
        // The save result is not used here; SpeichereModulListe reports a failed write itself.
        connect(speichern, &QPushButton::clicked, this, [this] { SpeichereModulListe(Rec, Module); });
    }
    std::string ModalCaption() const override { return Rec.Titel; }
    std::string ModalName() const override { return "TDlgInfoEx"; }
    int ExecModal() override { return exec() == QDialog::Accepted ? ui::mrOk : ui::mrCancel; }
    // Steps: Info (shows or hides the module list), Speichern (saves it: the
    // file dialog takes the next answer), Zustand, OK, Cancel.
    int ApplyScriptAnswer(const std::string& answer) override
    {
        // The controls report the product, the shown version, the module count and whether the
        // list is hidden; Info and Speichern act like their buttons, and OK ends with mrOk.
        ui::TDialogScript script;
        script.Control("Produkt", [this] { return Rec.ProduktName; })
            .Control("Version", [this] { return Version->text().toStdString(); })
            .Control("Module", [this] { return std::to_string(Module.size()); })
            .Control("Modulliste", [this] { return std::string(Liste->isHidden() ? "verborgen" : "sichtbar"); })
            .Button("Info",
                    [this] {
                        InfoClick();
                        return true;
                    })
            .Button("Speichern",
                    [this] {
                        SpeichereModulListe(Rec, Module);
                        return true;
                    })
            .OnOk([] { return static_cast<int>(ui::mrOk); });
        return script.Run(answer, ModalCaption());
    }

private:
    void InfoClick()
    {
        // Toggles the list and its title together: a hidden list becomes visible, and a visible
        // one is hidden.
        const bool sichtbar = Liste->isHidden();
        Liste->setVisible(sichtbar);
        ListeTitel->setVisible(sichtbar);
    }

    RecDlgInfoEx Rec;
    std::vector<TModulInfo> Module;
    QLabel* Version;
    QTreeWidget* Liste;
    QLabel* ListeTitel;
};

// Scripted without widgets: the box answers only what the script says.
class TDlgOhneFenster : public ui::IModalDialog {
public:
    TDlgOhneFenster(std::string caption, std::string name) : Caption_(std::move(caption)), Name_(std::move(name)) {}
    std::string ModalCaption() const override { return Caption_; }
    std::string ModalName() const override { return Name_; }
    // Without a script answer that ends it, the box counts as cancelled.
    int ExecModal() override { return ui::mrCancel; }

private:
    std::string Caption_, Name_;
};

}  // namespace

int StartDlgInfoEx(const RecDlgInfoEx& rec)
{
    // Both forms are named "TDlgInfoEx", so a script answers them the same way.
    if (HatQApplication()) {
        TDlgInfoEx dlg(rec);
        return ui::ShowModal(dlg);
    }
    TDlgOhneFenster dlg(rec.Titel, "TDlgInfoEx");
    return ui::ShowModal(dlg);
}

// ---------------------------------------------------------------- language

std::string GetGewaehlteSprache()
{
    // Opened read only. A missing key gives "", and so does a value whose read raises
    // ERegistryException.
    win::TRegistry reg(KEY_READ);
    reg.RootKey = HKEY_CURRENT_USER;
    if (!reg.OpenKeyReadOnly(SpracheRegKey))
        return "";
    try {
        return reg.ReadString(SpracheRegValue);
    } catch (const win::ERegistryException&) {
        return "";
    }
}

namespace {

// Stores the chosen language; true when it changed.
bool SpracheUebernehmen(const RecDlgDprache& rec, const std::string& ext)
{
    // A choice that is not among the offered languages is refused with an error box.
    if (rec.Sprachen.find(ext) == rec.Sprachen.end()) {
        ui::MessageBox(rec.Fehlgeschlagen, rec.Fehler, ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    // Choosing the stored language writes nothing and shows no restart notice.
    if (ext == GetGewaehlteSprache())
        return false;
    win::TRegistry reg(KEY_ALL_ACCESS);
    reg.RootKey = HKEY_CURRENT_USER;
    // The key is created when it is missing.
    if (!reg.OpenKey(SpracheRegKey, true)) {
        ui::MessageBox(rec.RegistryOeffnen, rec.Fehler, ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    try {
        reg.WriteString(SpracheRegValue, ext);
    } catch (const win::ERegistryException&) {
        ui::MessageBox(rec.RegistrySchreiben, rec.Fehler, ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    // The restart notice appears only when the record asks for it; the language is stored either
    // way.
    if (rec.NeustartHinweis)
        ui::MessageBox(rec.Neustart, rec.Geaendert, ui::MB_OK | ui::MB_ICONINFORMATION);
    return true;
}

// The extension of an offered language given by its name or extension;
// empty when it is not offered.
std::string AngeboteneSprache(const RecDlgDprache& rec, const std::string& wahl)
{
    // A name or an extension matches only when exactly equal, letter case counting; the first
    // match is returned.
    for (const auto& [ext, name] : rec.Sprachen)
        if (name == wahl || ext == wahl)
            return ext;
    return "";
}

// The steps of both forms of the language dialog: Sprache=NAME (a name or an
// extension of the list), Zustand, OK, Cancel. `wahl` is the marked
// extension; OK with none marked keeps the dialog open, as the button does.
int SkriptSprache(const RecDlgDprache& rec, const std::string& answer, const std::string& caption,
                  const std::function<std::string()>& wahl, const std::function<void(const std::string&)>& markiere,
                  std::string& gewaehlt)
{
    ui::TDialogScript script;
    script.Control(
        "Sprache",
        [&] {
            // The control shows the offered name of the marked extension, or "" when nothing or an
            // unknown extension is marked.
            const auto it = rec.Sprachen.find(wahl());
            return it == rec.Sprachen.end() ? std::string() : it->second;
        },
        [&](const std::string& value) {
            // Unknown names and extensions are refused and leave the marking as it was.
            const std::string ext = AngeboteneSprache(rec, value);
            if (ext.empty())
                return false;
            markiere(ext);
            return true;
        });
    // mrNone keeps the dialog open while nothing is marked; otherwise the marked extension becomes
    // the result.
    script.OnOk([&] {
        if (wahl().empty())
            return static_cast<int>(ui::mrNone);
        gewaehlt = wahl();
        return static_cast<int>(ui::mrOk);
    });
    return script.Run(answer, caption);
}

class TDlgSpracheinstellung : public QDialog, public ui::IModalDialog {
public:
    explicit TDlgSpracheinstellung(const RecDlgDprache& rec) : Rec(rec)
    {
        setWindowTitle(Q(rec.Titel));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(Q(rec.Auswahl), this));
        Liste = new QListWidget(this);
        // The stored language is preselected; with none stored, no row is marked.
        const std::string aktuell = GetGewaehlteSprache();
        for (const auto& [ext, name] : rec.Sprachen) {
            auto* item = new QListWidgetItem(Q(name), Liste);
            item->setData(Qt::UserRole, Q(ext));
            if (ext == aktuell)
                Liste->setCurrentItem(item);
        }
        layout->addWidget(Liste);
        auto* knoepfe = new QHBoxLayout;
        auto* ok = new QPushButton(Q(rec.OkText), this);
        auto* abbrechen = new QPushButton(Q(rec.AbbrechenText), this);
        knoepfe->addStretch();
        knoepfe->addWidget(ok);
        knoepfe->addWidget(abbrechen);
        layout->addLayout(knoepfe);
        // OK does nothing while no item is current, whereas a double click takes the clicked item
        // at once.
        connect(ok, &QPushButton::clicked, this, [this] {
            if (Liste->currentItem() != nullptr) {
                Gewaehlt = Liste->currentItem()->data(Qt::UserRole).toString().toStdString();
                accept();
            }
        });
        connect(Liste, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
            Gewaehlt = item->data(Qt::UserRole).toString().toStdString();
            accept();
        });
        connect(abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    }
    std::string ModalCaption() const override { return Rec.Titel; }
    std::string ModalName() const override { return "TDlgSpracheinstellung"; }
    int ExecModal() override { return exec() == QDialog::Accepted ? ui::mrOk : ui::mrCancel; }
    int ApplyScriptAnswer(const std::string& answer) override
    {
        return SkriptSprache(
            Rec, answer, ModalCaption(),
            [this] {
                return Liste->currentItem() ? Liste->currentItem()->data(Qt::UserRole).toString().toStdString()
                                            : std::string();
            },
            [this](const std::string& ext) {
                // Marks the row whose stored extension equals `ext`; with no such row, the marking
                // stays as it was.
                for (int i = 0; i < Liste->count(); ++i)
                    if (Liste->item(i)->data(Qt::UserRole).toString().toStdString() == ext)
                        Liste->setCurrentRow(i);
            },
            Gewaehlt);
    }

    // Read by StartDlgSpracheinstellung after the dialog ends; it stays empty unless OK or a
    // double click chose a language.
    std::string Gewaehlt;

private:
    RecDlgDprache Rec;
    QListWidget* Liste;
};

class TDlgSpracheOhneFenster : public ui::IModalDialog {
public:
    // Starts with the stored language marked when it is offered, and with nothing marked
    // otherwise.
    explicit TDlgSpracheOhneFenster(const RecDlgDprache& rec)
        : Rec(rec), Markiert(AngeboteneSprache(rec, GetGewaehlteSprache()))
    {
    }
    std::string ModalCaption() const override { return Rec.Titel; }
    std::string ModalName() const override { return "TDlgSpracheinstellung"; }
    int ExecModal() override { return ui::mrCancel; }
    int ApplyScriptAnswer(const std::string& answer) override
    {
        return SkriptSprache(
            Rec, answer, ModalCaption(), [this] { return Markiert; },
            [this](const std::string& ext) { Markiert = ext; }, Gewaehlt);
    }
    std::string Gewaehlt;

private:
    // Held by reference, so the record must outlive the dialog, as it does in
    // StartDlgSpracheinstellung.
    const RecDlgDprache& Rec;
    std::string Markiert;
};

}  // namespace

bool StartDlgSpracheinstellung(const RecDlgDprache& rec)
{
    std::string gewaehlt;
    int r = ui::mrCancel;
    if (HatQApplication()) {
        TDlgSpracheinstellung dlg(rec);
        r = ui::ShowModal(dlg);
        gewaehlt = dlg.Gewaehlt;
    } else {
        TDlgSpracheOhneFenster dlg(rec);
        r = ui::ShowModal(dlg);
        gewaehlt = dlg.Gewaehlt;
    }
    // A cancel or an empty choice stores nothing.
    if (r != ui::mrOk || gewaehlt.empty())
        return false;
    return SpracheUebernehmen(rec, gewaehlt);
}
