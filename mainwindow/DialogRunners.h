// Connects the data module's dialog commands (about box, language dialog,
// options dialog, group-address view, device help) to their dialogs.
#pragma once

class TDM;

void InstallDialogRunners(TDM& dm);
