// Connects the data module's dialog commands (about box, language dialog,
// device help) to the dialog library.
#pragma once

class TDM;

void InstallDialogRunners(TDM& dm);
