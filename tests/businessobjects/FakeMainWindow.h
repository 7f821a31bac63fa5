// A stand-in of the main window for the business objects: it answers the
// record, handle-table and request messages the objects send, the way the
// device instance does, and records what it was asked.
#pragma once

#include "devicedata/DatenStruktur.h"
#include "platform/basicf/DatenTransport.h"
#include "platform/basicf/EibHandle.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/win/WinApi.h"

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

// Objects get Handle() and send their messages to it; Dispatch answers them from the public
// fields. Tests set the ...Answer flags and callbacks to choose the replies and read the vectors
// to see what was asked.
class FakeMainWindow : public win::IMessageTarget {
public:
    // Window is declared last, so it is built after every field Dispatch reads and destroyed
    // before them.
    FakeMainWindow() : Window(this) {}

    HWND Handle() const { return Window.Get(); }

    // The device's records, in insertion order (node-based: pointers stay).
    std::list<TDatenStruktur> Records;
    // Starts with no handles; WM_USER_GETDEVICEVALUE hands out its address as long as HasDevice is
    // set.
    TEibHandle HandleTable{std::list<int>{}};
    bool HasDevice = true;
    int DataChanged = 0;
    std::vector<tagRecUserDeviceMessage> UserDeviceMessages;
    bool UserDeviceAnswer = true;
    std::vector<tagRecObjektFlag> FlagRequests;
    bool FlagAnswer = true;
    std::vector<std::pair<WPARAM, LPARAM>> Links;
    bool LinkAnswer = true;
    std::vector<int> DatenTransportCommands;
    // The address texts of sub groups (WM_USER_GETGRPADRNR); others are unknown.
    std::map<long, std::string> AddressTexts;
    // The objects whose group addresses the user was to choose (WM_USER+129).
    std::vector<LPARAM> AddressDialogs;
    bool AddressDialogAnswer = true;
    // Command 9: the instances the display-order parameter enables.
    std::function<bool(std::int16_t don, TEtsObjektListe& out)> EnabledObjects;

    // A negative parent matches a record under any parent. The first match in insertion order
    // wins.
    TDatenStruktur* Find(int system, int parent, int handle)
    {
        for (auto& r : Records)
            if (r.System == system && (parent < 0 || r.Parent == parent) && r.Handle == handle)
                return &r;
        return nullptr;
    }
    // A record that is missing is created, so each request yields a record. The std::list keeps
    // the returned pointer valid when more records are added.
    TDatenStruktur* GetDatenSatz(int system, int parent, int handle)
    {
        if (TDatenStruktur* r = Find(system, parent, handle))
            return r;
        TDatenStruktur r;
        r.System = system;
        r.Parent = parent;
        r.Handle = handle;
        Records.push_back(r);
        return &Records.back();
    }
    // Follows the Next chain to its end first, so records go from the last back to the first. A
    // missing record is created by GetDatenSatz and then removed again.
    void DeleteNext(int system, int parent, int handle)
    {
        TDatenStruktur* r = GetDatenSatz(system, parent, handle);
        if (r->Next != 0)
            DeleteNext(system, parent, r->Next);
        // Matched by address, so only this exact record goes, even if another has the same keys.
        Records.remove_if([&](const TDatenStruktur& x) { return &x == r; });
    }

    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_USER_GETDEVICEVALUE:
            return HasDevice ? reinterpret_cast<LRESULT>(&HandleTable) : 0;
        case WM_USER_GETDATENSATZ: {
            if (!HasDevice)
                return 0;
            const int system = HIWORD(wParam);
            // wParam carries the system in its high word and the parent in its low word, with
            // 0xFFFF meaning any parent. The handle comes in lParam.
            const int parent = LOWORD(wParam) == 0xFFFF ? -1 : LOWORD(wParam);
            return reinterpret_cast<LRESULT>(GetDatenSatz(system, parent, static_cast<int>(lParam)));
        }
        case WM_USER_DELETENEXTDATENSATZ:
            // Unlike WM_USER_GETDATENSATZ, the low word is used as the parent without the 0xFFFF
            // mapping.
            DeleteNext(HIWORD(wParam), LOWORD(wParam), static_cast<int>(lParam));
            return 0;
        case WM_USER_SETDATACHANGED:
            ++DataChanged;
            return 0;
        case WM_USER_USERDEVICEMESSAGE:
            // The struct is copied, so the sender's buffer may go away after the call.
            UserDeviceMessages.push_back(*reinterpret_cast<tagRecUserDeviceMessage*>(lParam));
            return UserDeviceAnswer ? 1 : 0;
        case WM_USER_OBJEKTFLAG:
            FlagRequests.push_back(*reinterpret_cast<tagRecObjektFlag*>(lParam));
            return FlagAnswer ? 1 : 0;
        case WM_USER_GETGRPADRNR: {
            // An unknown number returns 0 and leaves the caller's string as it was. A known one is
            // copied into the std::string that lParam points to.
            const auto it = AddressTexts.find(static_cast<long>(wParam));
            if (it == AddressTexts.end())
                return 0;
            *reinterpret_cast<std::string*>(lParam) = it->second;
            return 1;
        }
        case WM_USER_OPENDLGGRPADRTOOBJECT:
            AddressDialogs.push_back(lParam);
            return AddressDialogAnswer ? 1 : 0;
        case WM_USER_LINKTOSUBGROUP:
            Links.emplace_back(wParam, lParam);
            return LinkAnswer ? 1 : 0;
        case WM_USER_DATENTRANSPORT: {
            auto* req = reinterpret_cast<tagRecDatenTransport*>(lParam);
            DatenTransportCommands.push_back(req->Art);
            // Only command 9 gets an answer, and only when EnabledObjects is set. Its Datentyp
            // field is passed as the display-order parameter, and Objekt must point to a
            // TEtsObjektListe. Every other command is only recorded and answered 0.
            if (req->Art == 9 && EnabledObjects)
                return EnabledObjects(req->Datentyp, *static_cast<TEtsObjektListe*>(req->Objekt)) ? 1 : 0;
            return 0;
        }
        default:
            return 0;
        }
    }

private:
    win::WindowHandle Window;
};
