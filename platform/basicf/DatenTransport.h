// The request records the business objects send to the main window.
#pragma once

#include <cstdint>
#include <string>

class TDataBasis;
class TDatenStruktur;

// WM_USER_USERDEVICEMESSAGE and WM_USER_DATENTRANSPORT: one record for both.
// The requester owns it; the device instance fills the out fields.
struct tagRecDatenTransport {
    int Id = 0;                                // an object handle argument
    std::int8_t Art = 0;                       // message type or command
    TDataBasis* Sender = nullptr;              // the requesting object, may be NULL
    TDatenStruktur* SenderDatensatz = nullptr; // its record, used without Sender
    std::int32_t Reserve1 = 0;
    std::string Text;                          // not read by the device instance
    std::int32_t Reserve2 = 0;
    std::int32_t Reserve3 = 0;
    void* Objekt = nullptr;                    // out object / in parent, list or out pointer
    std::intptr_t Wert = 0;                    // int argument or result, or a pointer
    std::int16_t Datentyp = 0;                 // a Datentyp or an ETS display-order number
    int Anzahl = 0;                            // object count (command 8)
    int Parameter = 0;                         // int argument; position base of command 8
    bool Flag = false;                         // command 8: ask before deleting linked objects
};
using tagRecUserDeviceMessage = tagRecDatenTransport;

// WM_USER_OBJEKTFLAG: set (wParam 0) or check (wParam not 0) one ETS flag
// of a communication object.
struct tagRecObjektFlag {
    int DeviceObjectId = 0;  // ETS device-object id
    int Art = 0;             // 0 communication, 1 read, 2 write, 3 transmit, 4 update, 5 none
    int Wert = 0;            // non-zero = set
};
