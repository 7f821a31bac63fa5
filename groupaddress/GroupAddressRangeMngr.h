// The group-range manager: stores the group-address view of a project,
// makes the range file from an ETS4 export, creates the range objects of a
// device from it and finds the range of an address. The main window makes
// one on first use and keeps it until the program ends.
#pragma once

#include "app/FormServices.h"

#include <list>
#include <string>

class TGroupAddressRange;

class TGroupAddressRangeMngr : public IGroupAddressRangeMngr {
public:
    void CreateGroupRangesFromXmlFile(const std::string& rangeFile, HWND mainWindow, int systemHandle,
                                      int parentHandle) override;
    bool InitGaStrategie(int view, const std::string& ets4ExportFile, const std::string& rangeFile,
                         const std::string& strategyIniFile, long projectId) override;
    TGroupAddressRange* ReadXML(HWND mainWindow, unsigned short address, TDataBasis* parent) override;
    TGroupAddressRange* ReadXML(HWND mainWindow, TMarvoGrpAdrBasis* object, TDataBasis* parent) override;

    // The objects of the Datentyp below the parent, as the device lists them
    // (data-transport request 21); false when the device refuses.
    bool GetPointerFromDatentyp(HWND mainWindow, short datentyp, std::list<TDataBasis*>* out, TDataBasis* parent);

    // Checks an export and answers its range file (the export without its
    // group addresses); false after the message naming file, line and fault.
    static bool CheckGaExport(const std::string& ets4ExportFile, std::string& rangeXml);
};
