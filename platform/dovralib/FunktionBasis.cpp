/*
 * Both base classes only forward their construction to TDataBasis and give subclasses default
 * hooks: CreateObjects and DeleteObjects do nothing and report success, and SetDefaultValues fills
 * the record through InitWerte.
 */
#include "platform/dovralib/FunktionBasis.h"

TFunktionBasis::TFunktionBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                               int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
}

bool TFunktionBasis::CreateObjects() { return true; }
bool TFunktionBasis::DeleteObjects() { return true; }
void TFunktionBasis::SetDefaultValues() { InitWerte(); }

TFunktionsContainer::TFunktionsContainer(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                         int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
}

bool TFunktionsContainer::CreateObjects() { return true; }
bool TFunktionsContainer::DeleteObjects() { return true; }
void TFunktionsContainer::SetDefaultValues() { InitWerte(); }
