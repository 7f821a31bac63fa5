// The display device: the controller extension unit unit. Its operations are links that
// the unit fills; until then they make nothing and take no request.
#include "device/DevInstQelto.h"

bool TDeviceInstanzQelto::ModifyReglernebenstellenFunktion(HWND, TDataBasis*)
{
    return false;
}

bool TDeviceInstanzQelto::InitDaten_ReglernebenstellenFunktion(const TDatenStruktur&)
{
    return false;
}

bool TDeviceInstanzQelto::UserDeviceMessage_ReglernebenstellenFunktion(HWND, tagRecUserDeviceMessage*, bool*)
{
    return false;
}

bool TDeviceInstanzQelto::WmUserDatenTransport_ReglernebenstellenFunktion(HWND, tagRecDatenTransport*, bool*)
{
    return false;
}
