// TMarvoEtsDevice: the base of a device's system object. It keeps the ETS
// device id (record field Param4), the physical address text (String1) and
// the number of communication objects (Param18).
#pragma once

#include "platform/basicf/DataBasis.h"

class TMarvoEtsDevice : public TDataBasis {
public:
    TMarvoEtsDevice(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, long deviceId,
                    int handle);

    long GetDeviceId() const { return Werte.Param[3]; }
    void SetDeviceId(long id) { Werte.Param[3] = static_cast<int>(id); }
    void SetPhysAdr(const std::string& physAdr) { Werte.String[0] = physAdr; }
    const std::string& GetPhysAdr() const { return Werte.String[0]; }
    int GetObjektAnzahl() const { return Werte.Param[17]; }
    void SetObjektAnzahl(int anzahl) { Werte.Param[17] = anzahl; }
    // The greatest number of communication objects (0: no limit).
    virtual int GetMaxObjektAnzahl() const;
};
