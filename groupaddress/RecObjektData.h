// One communication object linked to a sub group, with its data from the
// ETS project: what the device answers for the data-transport request 6 of
// a sub-group object (the list in the request's Objekt field), and what the
// project window lists when the sub group is selected.
#pragma once

#include <list>
#include <string>

struct RecObjektData {
    std::string PhysAdr;            // physical address of the object's device
    int ObjectNr = 0;
    std::string DeviceDescription;
    std::string DeviceName;
    std::string Text;               // left empty
    std::string FunctionText;
    std::string ObjectName;
    std::string ObjectTypeText;
    bool FlagComm = false;
    bool FlagRead = false;
    bool FlagWrite = false;
    bool FlagTrans = false;
    bool FlagUpdate = false;
    std::string GroupAddresses;     // the object's group addresses as text
    int Reserve = -1;
};

using RecObjektDataList = std::list<RecObjektData>;
