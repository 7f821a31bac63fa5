// Copy and paste of one key's configuration through the clipboard. The
// clipboard holds the record lines under a format named by the device's
// version text, so a device of another type or data version finds nothing
// to paste. The device instance decides what can be copied and pasted.
#include "mainwindow/Main.h"

#include "app/FehlerText.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "devicedata/KopierDaten.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ui/Modal.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cerrno>
#include <exception>
#include <memory>

namespace {

QString Format(TDeviceInstanz* device) { return QString::fromStdString(device->GetVersion()); }

}  // namespace

void TFormMain::Kopieren()
{
    TDataBasis* selected = FormVerwAktiv ? FormVerwAktiv->SelectedObject() : nullptr;
    if (selected == nullptr || AktDevInst == nullptr)
        return;
    rtl::TStringList lines;
    if (!AktDevInst->GetCopyData(selected, &lines))
        return;
    const std::string bytes = kopierdaten::Inhalt(lines);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        errno = EIO;
        DisplayLastError("OpenClipboard");
        return;
    }
    // The clipboard is not emptied: what other formats hold stays.
    auto data = std::make_unique<QMimeData>();
    if (const QMimeData* old = clipboard->mimeData())
        for (const QString& format : old->formats())
            data->setData(format, old->data(format));
    const QString format = Format(AktDevInst);
    data->setData(format, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    clipboard->setMimeData(data.release());
    const QMimeData* now = clipboard->mimeData();
    if (now == nullptr || !now->hasFormat(format)) {
        errno = EIO;
        DisplayLastError("SetClipboardData");
    }
}

void TFormMain::Einfuegen()
{
    TDataBasis* selected = FormVerwAktiv ? FormVerwAktiv->SelectedObject() : nullptr;
    if (AktDevInst == nullptr || selected == nullptr)
        return;
    // 1. The content of the device's format, read no further than its size
    // and checked whole before anything is pasted.
    rtl::TStringList lines;
    bool vorhanden = false;
    bool lesbar = true;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        const QString format = Format(AktDevInst);
        if (const QMimeData* data = clipboard->mimeData(); data != nullptr && data->hasFormat(format)) {
            vorhanden = true;
            const QByteArray bytes = data->data(format);
            lesbar = kopierdaten::Zeilen(bytes.constData(), static_cast<std::size_t>(bytes.size()), lines);
        }
    }
    // 2. The windows hold still while the device changes its objects.
    for (IFormVerwMain* w : ListFormVerwMain) {
        if (!w)
            continue;
        SendMessage(w->Handle(), WM_USER_CLOSECELLEDITOR, 0, 0);
        if (ITreeNodes* nodes = w->TreeNodes())
            nodes->BeginUpdate();
        w->SetTreeSorted(false);
    }
    // 3.
    bool ok = lesbar;
    if (ok) {
        try {
            ok = AktDevInst->Einfuegen(selected, vorhanden ? &lines : nullptr);
        } catch (const std::exception& e) {
            ui::MessageBox(FehlerText(e), LoadCatalogueText(9099), ui::MB_OK | ui::MB_ICONERROR);
            ok = false;
        } catch (...) {
            ok = false;
        }
    }
    if (!ok)
        ui::MessageBox(LoadCatalogueText(9124), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
    // 4. The windows show what the device now holds, sorted as after a load.
    for (IFormVerwMain* w : ListFormVerwMain) {
        if (!w)
            continue;
        if (ITreeNodes* nodes = w->TreeNodes())
            nodes->EndUpdate();
        w->SetTreeSorted(true);
        w->UpdateTreeNamesAndIcon();
        w->AktualisiereAnsicht(nullptr, 0, 0);
    }
}
