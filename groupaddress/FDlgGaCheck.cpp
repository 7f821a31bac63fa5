#include "groupaddress/FDlgGaCheck.h"

// Placeholder until the dialog is built: nothing to check.
TFDlgGaCheck::TFDlgGaCheck(QWidget* owner, const TGrpAdrObjektMap&, const TGrpAdrObjektMap&, bool, bool,
                           TGaCheckMap*, TNewGroupAddrList*)
    : QDialog(owner) {}

TFDlgGaCheck::~TFDlgGaCheck() = default;

int TFDlgGaCheck::CheckGaConsistence(TDatenManager<TDatenStruktur>*) { return 1; }

bool TFDlgGaCheck::KonvertEtsGAId(long*, const TGrpAdrObjektMap&, unsigned short, int, std::string*, char* status) {
    if (status) *status = 2;
    return false;
}

std::string TFDlgGaCheck::GetObjTypText(int) { return {}; }
