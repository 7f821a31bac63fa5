// Connects the data module's dialog commands (about box, language dialog,
// options dialog, group-address view, device help) and the device's choice
// of an object's group addresses to their dialogs.
#pragma once

class TDM;

void InstallDialogRunners(TDM& dm);
