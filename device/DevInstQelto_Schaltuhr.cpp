// The display device: the time switches unit. Its operations are links that
// the unit fills; until then they make nothing and take no request.
#include "device/DevInstQelto.h"

bool TDeviceInstanzQelto::ModifySchaltuhr(HWND, TDataBasis*, int)
{
    return false;
}

bool TDeviceInstanzQelto::InitDaten_Schaltuhr(const TDatenStruktur&)
{
    return false;
}

bool TDeviceInstanzQelto::UserDeviceMessage_Schaltuhr(HWND, tagRecUserDeviceMessage*, bool*)
{
    return false;
}

bool TDeviceInstanzQelto::WmUserDatenTransport_Schaltuhr(HWND, tagRecDatenTransport*, bool*)
{
    return false;
}
