/*
 * Puts the modal seam's dialogs on Qt: QtBackend answers message boxes, text queries and file
 * dialogs with Qt's own dialogs, each parented to the active window, and InstallQtModalBackend
 * hands one instance to ModalService. MessageBox turns the flag bits into an icon, a button set
 * and a default button, then maps the clicked Qt button back to an ID value through a single
 * table. FileDialog converts the '|'-separated filter into Qt's ';;' form with QtFilter and, when
 * asked, reports each change of file type to the request's typeChange callback.
 */
#include "platform/ui/ModalQt.h"

#include "platform/ui/Modal.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

namespace ui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "Text (*.txt)|*.txt|Alle (*.*)|*.*" -> "Text (*.txt);;Alle (*.*)"
QString QtFilter(const std::string& filter)
{
    const QStringList parts = Q(filter).split('|');
    QStringList out;
    // Steps through label/pattern pairs, and a trailing label without patterns is dropped. A label
    // without its own parenthesis gets the patterns appended, so "Bilder|*.png;*.jpg" becomes
    // "Bilder (*.png *.jpg)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        if (!label.contains('('))
            label += " (" + patterns + ")";
        out << label;
    }
    return out.join(";;");
}

class QtBackend : public IModalBackend {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(Q(caption));
        box.setText(Q(text));
        // Bits 0xF0 choose the icon, bits 0x0F the button set and bits 0xF00 the index of the
        // default button within that set. An unknown icon value shows no icon, and an unknown set
        // shows OK alone.
        switch (flags & 0xF0) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        struct Map {
            int id;
            QMessageBox::StandardButton button;
        };
        // One table serves both directions: ID to Qt button while the box is built, and Qt button
        // back to ID after it closes.
        static const Map kMap[] = {{IDOK, QMessageBox::Ok},         {IDCANCEL, QMessageBox::Cancel},
                                   {IDABORT, QMessageBox::Abort},   {IDRETRY, QMessageBox::Retry},
                                   {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
                                   {IDNO, QMessageBox::No}};
        std::vector<int> ids;
        switch (flags & 0xF) {
        case MB_OKCANCEL: ids = {IDOK, IDCANCEL}; break;
        case MB_ABORTRETRYIGNORE: ids = {IDABORT, IDRETRY, IDIGNORE}; break;
        case MB_YESNOCANCEL: ids = {IDYES, IDNO, IDCANCEL}; break;
        case MB_YESNO: ids = {IDYES, IDNO}; break;
        case MB_RETRYCANCEL: ids = {IDRETRY, IDCANCEL}; break;
        default: ids = {IDOK}; break;
        }
        QMessageBox::StandardButtons buttons;
        for (int id : ids)
            for (const auto& m : kMap)
                if (m.id == id)
                    buttons |= m.button;
        box.setStandardButtons(buttons);
        // The default index counts within ids, so with the yes/no/cancel set index 1 makes No the
        // default. An index past the set leaves Qt's own choice.
        const std::size_t def = (flags >> 8) & 0xF;
        if (def < ids.size())
            for (const auto& m : kMap)
                if (m.id == ids[def])
                    box.setDefaultButton(m.button);
        const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
        for (const auto& m : kMap)
            if (m.button == clicked)
                return m.id;
        // Reached when exec returns no mapped button: a box with a single button answers IDOK, any
        // other IDCANCEL.
        return ids.size() == 1 ? IDOK : IDCANCEL;
    }

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        bool ok = false;
        const QString v = QInputDialog::getText(QApplication::activeWindow(), Q(caption), Q(prompt), QLineEdit::Normal,
                                                Q(value), &ok);
        // On cancel, value keeps the caller's text.
        if (ok)
            value = v.toStdString();
        return ok;
    }

    bool FileDialog(bool save, const FileDialogRequest& req, std::string& path) override
    {
        QFileDialog dlg(QApplication::activeWindow(), Q(req.caption), Q(FileDialogStart(req)), QtFilter(req.filter));
        dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!req.defaultExt.empty())
            dlg.setDefaultSuffix(Q(req.defaultExt));
        // This is the same filter list Qt was given, so the 1-based filterIndex of the request
        // picks its entry. An index outside the list keeps Qt's default.
        const QStringList filters = QtFilter(req.filter).split(";;");
        if (req.filterIndex >= 1 && req.filterIndex <= filters.size())
            dlg.selectNameFilter(filters[req.filterIndex - 1]);
        if (req.typeChange) {
            // The name box is the dialog's own: only Qt's dialog lets us
            // write into it when the file type changes.
            dlg.setOption(QFileDialog::DontUseNativeDialog);
            // The lambda holds dlg and req by reference; the connection belongs to dlg, and exec
            // returns before either leaves this scope. For an unknown filter, indexOf gives -1,
            // which makes index 0 and skips the callback.
            QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, &req, filters](const QString& filter) {
                auto* box = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                const int index = static_cast<int>(filters.indexOf(filter)) + 1;
                if (!box || index < 1)
                    return;
                // The callback gets the 1-based filter index and the full path of the typed name,
                // and its answer replaces the text in the name box.
                const QString current = dlg.directory().absolutePath() + "/" + box->text();
                box->setText(Q(req.typeChange(index, current.toStdString())));
            });
        }
        // Cancel, or an accepted dialog with no selection, leaves path untouched.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return false;
        path = dlg.selectedFiles().front().toStdString();
        return true;
    }

    int ShowModal(IModalDialog& dialog) override { return dialog.ExecModal(); }
};

}  // namespace

void InstallQtModalBackend()
{
    // The service takes ownership of the backend through the unique_ptr.
    ModalService::Instance().SetInteractiveBackend(std::make_unique<QtBackend>());
}

}  // namespace ui
