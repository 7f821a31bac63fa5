/*
 * Builds a device's system object, storing the ETS device id in Werte.Param[3] (record field
 * Param4), and sets no object limit.
 */
#include "platform/marvoetsh/MarvoEtsDevice.h"

TMarvoEtsDevice::TMarvoEtsDevice(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                 long deviceId, int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    Werte.Param[3] = static_cast<int>(deviceId);
}

int TMarvoEtsDevice::GetMaxObjektAnzahl() const { return 0; }
