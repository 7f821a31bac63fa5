// The scripted answers of the group-address dialogs: a scripted OK that the
// dialog refuses keeps it open, and it then takes the next scripted answer
// (without one it is cancelled), as a user would try again.
#pragma once

#include "platform/ui/Modal.h"

#include <string>

namespace gascript {

// Runs the steps of `answer`; `okRefused` is set by the dialog's OK handler
// when it kept the dialog open. When the steps end with the dialog open after
// a refused OK (and not with Cancel), the dialog takes the next answer through
// the modal road.
inline int Run(ui::IModalDialog& dialog, const ui::TDialogScript& script, const std::string& answer,
               const bool& okRefused)
{
    const int r = script.Run(answer, dialog.ModalCaption());
    const bool cancelled = answer == "Cancel" ||
                           (answer.size() > 7 && answer.compare(answer.size() - 7, 7, "|Cancel") == 0);
    if (r == ui::mrCancel && okRefused && !cancelled)
        return ui::ShowModal(dialog);
    return r;
}

}  // namespace gascript
