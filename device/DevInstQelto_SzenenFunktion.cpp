// The display device: the scenes unit. Its operations are links that
// the unit fills; until then they make nothing and take no request.
#include "device/DevInstQelto.h"

// Nothing to make yet.
bool TDeviceInstanzQelto::CreateSzenenFunktion(HWND, TDataBasis*, bool)
{
    return true;
}

bool TDeviceInstanzQelto::ModifySzenenFunktion(HWND, TDataBasis*)
{
    return false;
}

bool TDeviceInstanzQelto::InitDaten_SzenenFunktion(const TDatenStruktur&)
{
    return false;
}

bool TDeviceInstanzQelto::UserDeviceMessage_SzenenFunktion(HWND, tagRecUserDeviceMessage*, bool*)
{
    return false;
}

bool TDeviceInstanzQelto::WmUserDatenTransport_SzenenFunktion(HWND, tagRecDatenTransport*, bool*)
{
    return false;
}
