// The exported functions of the RS232 download library.
#include "platform/rs232/DlgDownloadRs232.h"

#include <QApplication>

#include <memory>

namespace {

// At most one progress dialog is open, from its Show to its Close.
std::unique_ptr<TDlgDownloadRs232Progress>& Progress()
{
    // A function-local static owns the dialog, so a new Show replaces the previous dialog and
    // destroys it.
    static std::unique_ptr<TDlgDownloadRs232Progress> dialog;
    return dialog;
}

}  // namespace

// C linkage and default visibility keep the names unmangled and exported, so they match the Name
// strings the program looks up.
#define DOVRA_RS232_EXPORT extern "C" __attribute__((visibility("default")))

DOVRA_RS232_EXPORT int _ShowDownloadRs232Options(void*, RecDownloadRs232Options* options)
{
    if (!options)
        return 0;
    // The dialog edits a copy; the caller's record changes only when the result is OK.
    RecDownloadRs232Options edited = *options;
    TDlgDownloadRs232Options dialog(nullptr, edited);
    if (ui::ShowModal(dialog) != ui::mrOk)
        return 0;
    *options = edited;
    return 1;
}

DOVRA_RS232_EXPORT int _ShowDownloadRs232ConnectDevice(void*, RecDownloadRs232DeviceInfo info, int)
{
    auto dialog = MakeDlgDownloadRs232Connect(nullptr, info);
    // 1 for OK, 2 for anything else.
    return ui::ShowModal(*dialog) == ui::mrOk ? 1 : 2;
}

DOVRA_RS232_EXPORT void* _ShowDownloadRs232ProgressDialog(void*, RecDownloadRs232DeviceInfo info)
{
    // The returned pointer stays valid until Close or the next Show.
    Progress() = std::make_unique<TDlgDownloadRs232Progress>(nullptr, info);
    Progress()->show();
    return static_cast<IZielsystemProgress*>(Progress().get());
}

DOVRA_RS232_EXPORT void _CloseDownloadRs232ProgressDialog() { Progress().reset(); }

DOVRA_RS232_EXPORT int _ShowDownloadRs232StatusMessage(bool success, const char* text, int, int, bool continueMode,
                                                       bool sound)
{
    if (sound)
        QApplication::beep();
    // A null text is shown as empty.
    auto dialog = MakeDlgDownloadRs232Status(nullptr, success, text ? text : "", continueMode);
    return ui::ShowModal(*dialog) == ui::mrOk ? 1 : 2;
}
