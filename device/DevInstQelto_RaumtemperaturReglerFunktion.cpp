// The display device: the room-temperature controller unit. Its operations are links that
// the unit fills; until then they make nothing and take no request.
#include "device/DevInstQelto.h"

// Nothing to make yet.
bool TDeviceInstanzQelto::CreateReglerFunktion(HWND, TDataBasis*, bool)
{
    return true;
}

bool TDeviceInstanzQelto::ModifyReglerFunktion(HWND, TDataBasis*)
{
    return false;
}

bool TDeviceInstanzQelto::ModifyValueAenderungSollwerte(TDataBasis*, bool)
{
    return false;
}

bool TDeviceInstanzQelto::InitDaten_RaumtemperaturReglerFunktion(const TDatenStruktur&)
{
    return false;
}

bool TDeviceInstanzQelto::UserDeviceMessage_RaumtemperaturReglerFunktion(HWND, tagRecUserDeviceMessage*, bool*)
{
    return false;
}

bool TDeviceInstanzQelto::WmUserDatenTransport_RaumtemperaturReglerFunktion(HWND, tagRecDatenTransport*, bool*)
{
    return false;
}
