// The display device: the IR remote control unit. Its operations are links that
// the unit fills; until then they make nothing and take no request.
#include "device/DevInstQelto.h"

// Nothing to make yet.
bool TDeviceInstanzQelto::CreateIrFernbedienung(HWND, TDataBasis*, bool)
{
    return true;
}

bool TDeviceInstanzQelto::InitDaten_IrFernbedienung(const TDatenStruktur&)
{
    return false;
}

bool TDeviceInstanzQelto::UserDeviceMessage_IrFernbedienung(HWND, tagRecUserDeviceMessage*, bool*)
{
    return false;
}

bool TDeviceInstanzQelto::WmUserDatenTransport_IrFernbedienung(HWND, tagRecDatenTransport*, bool*)
{
    return false;
}
