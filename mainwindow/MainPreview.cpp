// The device preview and the character table of the main window: opening
// them, and the UI script's commands that look at them and work them.
#include "mainwindow/Main.h"

#include "app/FehlerText.h"
#include "app/Guards.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "mainwindow/FormVerwSeam.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/previewlib/PreviewLib.h"
#include "platform/previewlib/Zeichentabelle.h"
#include "platform/ui/Modal.h"
#include "preview/PreviewManagerQelto.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>

#include <exception>
#include <memory>
#include <sstream>

namespace {

// Our own text: a character set the table cannot show.
constexpr int kTxtZeichensatzUnlesbar = 32761;

// Strips only spaces and tabs from both ends, so an empty or all-blank line gives an empty string;
// for example "  Vorschau Bild a.png\t" becomes "Vorschau Bild a.png".
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A click as the mouse gives it: press and release on the widget at `pos`
// (client coordinates of `area`).
bool ClickAt(QWidget* area, QPoint pos)
{
    // The deepest child under the point gets the events, as with a real click; where there is no
    // child, the area itself gets them.
    QWidget* target = area->childAt(pos);
    if (!target)
        target = area;
    // The point is mapped from the area into the target, so the events carry positions relative to
    // the widget that receives them.
    const QPointF local = target->mapFrom(area, pos);
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QPointer<QWidget> still(target);
    if (!still)
        return true;
    // The release reports no button still held, as after a real release.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    // The result is true in every case; the script command counts as done once the events have
    // been sent.
    return true;
}

}  // namespace

void TFormMain::OpenPreview(bool recreate)
{
    logfkt::LogFktStart("TFormMain::OpenPreview", 1024, 0, __FILE__, __LINE__);
    if (!AktDevInst || !FormVerwAktiv || !DM)
        return;
    TCursorHourGlass hourGlass;
    // 1.
    const bool stayOnTop = DM->PreviewZOrder == HWND_TOPMOST_ZORDER;
    // 2.
    if (PreviewManager && !recreate) {
        PreviewManager->BringToFront();
        PreviewManager->StayOnTop(stayOnTop);
        return;
    }
    // The old manager goes before a new one is built, also when recreate forces the rebuild.
    DeletePreviewManager();
    // Kept once it shows: the boxes of a failed start run the message loop,
    // and what they serve must not reach a manager that is not ready.
    std::unique_ptr<TPreviewManagerQelto> manager;
    // Any std::exception from reading the device info, building the manager or starting it ends in
    // an error box; the unique_ptr then deletes the manager that is not kept.
    try {
        // 3.
        tagRecDeviceEtsInfo info;
        AktDevInst->GetDeviceEtsInfo(info);
        manager = std::make_unique<TPreviewManagerQelto>(this, Handle(), AktDevInst, DM->PreviewImagesDir,
                                                         info.TypeNumber);
        // 4. A manager that shows nothing is not kept: it would only stand
        // in the way of the next try.
        if (AktDevInst->CharSetStream) {
            // The stream is rewound so that the character set is read from its start.
            AktDevInst->CharSetStream->SetPosition(0);
            // If the character set cannot be loaded into CharMap, no preview is opened and the
            // manager is deleted at the end of the block.
            if (LoadS19StreamToMap(AktDevInst->CharSetStream.get(), AktDevInst->CharMap)) {
                if (TDataBasis* selected = FormVerwAktiv->SelectedObject()) {
                    QAction* displayOnly = DM->Action("APreviewShowDisplayOnly");
                    // The small start is used only when the display-only action exists and is
                    // checked; a missing action means the full start.
                    const bool ok = displayOnly && displayOnly->isChecked() ? manager->InitSmall(selected)
                                                                             : manager->Init(selected);
                    if (ok) {
                        manager->StayOnTop(stayOnTop);
                        manager->Show();
                        // Ownership passes to the raw PreviewManager pointer only after Show, and
                        // DeletePreviewManager frees it later.
                        PreviewManager = manager.release();
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        // 5.
        ui::MessageBox(FehlerText(e), LoadCatalogueText(9099), ui::MB_OK | ui::MB_ICONERROR);
    }
}

void TFormMain::DeletePreviewManager()
{
    // The member is cleared before the delete, so nothing reached from the destructor finds the
    // manager that is going.
    IPreviewManager* going = PreviewManager;
    PreviewManager = nullptr;
    delete going;
}

void TFormMain::OpenCharTab()
{
    logfkt::LogFktStart("TFormMain::OpenCharTab", 1024, 0, __FILE__, __LINE__);
    // An open table is kept only if bringing it to the front succeeds; otherwise the pointer is
    // dropped and a new table is opened.
    if (CharTabWindow && ZeichentabelleNachVorn())
        return;
    CharTabWindow = nullptr;
    if (!AktDevInst || !AktDevInst->CharSetStream)
        return;
    AktDevInst->CharSetStream->SetPosition(0);
    // A false result means the table could not show this character set, so it gets the program's
    // own warning text.
    if (!Zeichentabelle(this, Handle(), this, qApp, screen(), AktDevInst->CharSetStream.get()))
        ui::MessageBox(LoadCatalogueText(kTxtZeichensatzUnlesbar), LoadCatalogueText(9099),
                       ui::MB_OK | ui::MB_ICONWARNING);
}

// Sets handled to tell whether the line is a preview or table command, returns whether it
// succeeded, and sets reason only on failure; for example "Zeichentabelle Schließen" closes an
// open table.
bool TFormMain::RunPreviewScriptCommand(const std::string& line, std::string& reason, bool& handled)
{
    std::istringstream in(Trim(line));
    std::string word, sub;
    in >> word >> sub;
    // A line with any other first word returns false with handled false and leaves reason
    // untouched.
    handled = word == "Vorschau" || word == "Zeichentabelle";
    if (!handled)
        return false;
    if (word == "Zeichentabelle") {
        QWidget* table = ZeichentabelleFenster();
        // The bare word only logs the state, and it succeeds even when no table is open.
        if (sub.empty()) {
            if (table)
                ui::Modal().LogEvent("Zeichentabelle", table->windowTitle().toStdString(),
                                     "Zeichen: " + std::to_string(ZeichentabelleAnzahl()), "", "");
            else
                ui::Modal().LogEvent("Zeichentabelle", "", "keine Zeichentabelle", "", "");
            return true;
        }
        // Schließen works only with an open table; without one, or with any other subcommand, it
        // fails with a reason.
        if (sub == "Schließen" && table) {
            ZeichentabelleSchliessen();
            return true;
        }
        reason = table ? "unbekannter Befehl der Zeichentabelle" : "keine Zeichentabelle";
        return false;
    }
    // Only this manager type gives access to its window; any other manager is treated as no
    // preview.
    auto* manager = dynamic_cast<TPreviewManagerQelto*>(PreviewManager);
    TFDlgPreviewSensitive* window = manager ? manager->Window() : nullptr;
    if (sub.empty()) {
        if (!window) {
            ui::Modal().LogEvent("Vorschau", "", "keine Vorschau", "", "");
            return true;
        }
        std::string text = "Position: " + std::to_string(window->Left()) + "," + std::to_string(window->Top());
        for (int id : {2, 3})
            if (const TPreviewData* entry = manager->GetPreviewData(id); entry && entry->Zeile1)
                text += "\nZeile " + std::to_string(id - 1) + ": " + entry->Zeile1->GetText();
        std::vector<int> ids;
        for (const TPreviewData& entry : manager->PreviewDataList())
            ids.push_back(entry.Identifier);
        // Sorting makes the logged order depend only on the ids, not on the order of the list.
        std::sort(ids.begin(), ids.end());
        for (int id : ids) {
            const TPreviewData* entry = manager->GetPreviewData(id);
            TPreviewImage* image = window->FindImage(TFDlgPreviewSensitive::GetImageId(entry->ButtonId));
            TImageButton* button = image ? image->FindButton(entry->ButtonId) : nullptr;
            // Entries whose button is not found in its image are left out of the log.
            if (!button)
                continue;  // a key position of the display-only view
            const QRect r = manager->ElementRect(id);
            // Each element is logged as x,y,width,height, its selection and its hint, for example
            // "Element 7: 10,20,30,40 ausgewählt …".
            text += "\nElement " + std::to_string(id) + ": " + std::to_string(r.x()) + "," + std::to_string(r.y()) +
                    "," + std::to_string(r.width()) + "," + std::to_string(r.height()) + " " +
                    (button->IsSelected() ? "ausgewählt" : "-") + " " + button->GetHint();
        }
        ui::Modal().LogEvent("Vorschau", window->windowTitle().toStdString(), text, "", "");
        return true;
    }
    // Unlike the bare query, every subcommand needs an open preview window.
    if (!window) {
        reason = "keine Vorschau";
        return false;
    }
    if (sub == "Bild") {
        std::string file;
        // The file name is the rest of the line, trimmed, so a name with spaces works; it is
        // always written as PNG.
        std::getline(in, file);
        file = Trim(file);
        if (file.empty() || !window->Render().save(QString::fromStdString(file), "PNG")) {
            reason = "das Bild kann nicht geschrieben werden";
            return false;
        }
        return true;
    }
    if (sub == "Klick") {
        int x = 0, y = 0;
        // Takes x and y in window coordinates, for example "Vorschau Klick 10 20"; a missing
        // number or a point outside the window fails.
        if (!(in >> x >> y) || !window->rect().contains(x, y)) {
            reason = "keine Stelle der Vorschau";
            return false;
        }
        return ClickAt(window, QPoint(x, y));
    }
    if (sub == "Schließen") {
        // Closes the window as if the user had closed it.
        window->CloseByUser();
        return true;
    }
    reason = "unbekannter Befehl der Vorschau";
    return false;
}
