// A main window for tests of a real device instance: its services are the
// fake's, and the business objects' messages are answered by the device
// instance as the program's main window answers them. Messages it does not
// serve are recorded.
#pragma once

#include "devicedata/DevInst.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/win/WinApi.h"
#include "tests/fakes/FakeFormMain.h"

#include <functional>
#include <vector>

class DeviceMainWindow : public FakeFormMain, public win::IMessageTarget {
public:
    DeviceMainWindow() : window_(static_cast<win::IMessageTarget*>(this)) { handle = window_.Get(); }

    TDeviceInstanz* dev = nullptr;
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> received;  // every message (while `record` is set)
    // A benchmark clears it: the program's main window keeps no messages,
    // and a log of hundreds of thousands would be measured with it.
    bool record = true;
    std::vector<UINT> posted;       // those the device does not serve
    LRESULT grpAdrLoaded = 1;       // answer of WM_USER_GRPADRLOADED
    // Answers a data-transport request before the device does when set and
    // true (requests the device does not serve yet).
    std::function<bool(tagRecDatenTransport*)> datenTransport;

    int Count(UINT msg) const
    {
        int n = 0;
        for (const auto& m : received)
            n += m.msg == msg;
        return n;
    }

    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (record)
            received.push_back({msg, wParam, lParam});
        if (msg == WM_USER_GRPADRLOADED)
            return grpAdrLoaded;
        if (msg == WM_USER_DATENTRANSPORT && datenTransport &&
            datenTransport(reinterpret_cast<tagRecDatenTransport*>(lParam)))
            return 1;
        if (!dev)
            return 0;
        switch (msg) {
        case WM_USER_GETDATAPOINTER: {
            TDataBasis* object = nullptr;
            dev->GetDataPointer(static_cast<int>(wParam), object);
            return reinterpret_cast<LRESULT>(object);
        }
        case WM_USER_GETDEVICEVALUE:
            return reinterpret_cast<LRESULT>(dev->EibHandle.get());
        case WM_USER_GETDATENSATZ: {
            const int system = HIWORD(wParam);
            const int parent = LOWORD(wParam) == 0xFFFF ? -1 : LOWORD(wParam);
            return reinterpret_cast<LRESULT>(dev->GetDatenSatz(system, parent, static_cast<int>(lParam)));
        }
        case WM_USER_DELETENEXTDATENSATZ:
            dev->DeleteNextDatenSatz(HIWORD(wParam), LOWORD(wParam), static_cast<int>(lParam));
            return 0;
        case WM_USER_USERDEVICEMESSAGE:
            return dev->UserDeviceMessage(handle, reinterpret_cast<tagRecUserDeviceMessage*>(lParam)) ? 1 : 0;
        case WM_USER_DATENTRANSPORT:
            return dev->WmUserDatenTransport(handle, reinterpret_cast<tagRecDatenTransport*>(lParam)) ? 1 : 0;
        case WM_USER_OBJEKTFLAG:
            return 1;
        case WM_USER_GETGRPADRNRASZAHL:
            return lParam && dev->GetGrpAdrNrAsZahl(static_cast<int>(wParam), *reinterpret_cast<int*>(lParam)) ? 1 : 0;
        default:
            posted.push_back(msg);
            return 0;
        }
    }

private:
    win::WindowHandle window_;
};
