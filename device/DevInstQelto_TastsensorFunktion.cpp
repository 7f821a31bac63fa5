// The display device: the push-button sensor unit. Its operations are links that
// the unit fills; until then they make nothing and take no request.
#include "device/DevInstQelto.h"

// Nothing to make yet; the branch counts as made.
int TDeviceInstanzQelto::CreateTastsensorFunktion(HWND, TDataBasis*, bool)
{
    return 1;
}

bool TDeviceInstanzQelto::ModifyTastsensorFunktion(HWND, TDataBasis*)
{
    return false;
}

bool TDeviceInstanzQelto::InitDaten_TastsensorFunktion(const TDatenStruktur&)
{
    return false;
}

bool TDeviceInstanzQelto::UserDeviceMessage_TastsensorFunktion(HWND, tagRecUserDeviceMessage*, bool*)
{
    return false;
}

bool TDeviceInstanzQelto::WmUserDatenTransport_TastsensorFunktion(HWND, tagRecDatenTransport*, bool*)
{
    return false;
}
