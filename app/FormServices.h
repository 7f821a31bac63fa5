// What the application frame, the device data and the device model use of the
// main window and of the project windows. The windows themselves (with their
// widgets) implement these interfaces; code below them calls only this, and
// tests give it fakes.
#pragma once

#include "platform/win/WinApi.h"

#include <string>
#include <vector>

class TDataBasis;
class TDeviceInstanz;
class TEts2Cdi;
class IGroupAddressRangeMngr;
class TGroupAddressRange;
class TMarvoGrpAdrBasis;
namespace rtl {
class TMemoryStream;
class TStrings;
}

// A node of a project window's object tree, as the device code sees it.
class ITreeNode {
public:
    virtual ~ITreeNode() = default;
    virtual bool Expanded() const = 0;
    virtual bool Selected() const = 0;
    virtual TDataBasis* Data() const = 0;
    // Depth below the top level (0), the shown text and the icon's index in
    // the data module's image list (-1: none), as the report lists the tree.
    virtual int Level() const { return 0; }
    virtual std::string Text() const { return {}; }
    virtual int ImageIndex() const { return -1; }
};

// The node list of a project window's object tree.
class ITreeNodes {
public:
    virtual ~ITreeNodes() = default;
    virtual int Count() const = 0;
    virtual ITreeNode* Item(int index) const = 0;  // may be NULL
    virtual void Clear() = 0;
    virtual void BeginUpdate() = 0;  // brackets of TUpdateGuard
    virtual void EndUpdate() = 0;
};

// A project window.
class IFormVerw {
public:
    virtual ~IFormVerw() = default;
    virtual void SetDeviceInstanz(TDeviceInstanz* device) = 0;
    // Rebuilds the tree from the registered objects of the device.
    virtual void InitData(HWND mainWindow) = 0;
    virtual void InitGrpAdr(HWND mainWindow, TDataBasis* grpAdrOrdner) = 0;
    virtual void DeleteGrpAdr() = 0;
    // The new node, or NULL when the parent is NULL or has no node.
    virtual ITreeNode* AddChildNode2Data(TDataBasis* parent, TDataBasis* object, bool makeVisible) = 0;
    virtual void DeleteNode(ITreeNode* node, TDataBasis* object) = 0;
    virtual int GetInstanceNumber() const = 0;
    // Empties the list, then the selected node's handle and the handles of the
    // expanded nodes, as decimal lines.
    virtual void GetListExpandedTreeNodes(rtl::TStrings* list) = 0;
    // Throws std::invalid_argument for a line that is no number.
    virtual void SetListExpandedTreeNodes(const std::vector<std::string>& lines) = 0;
    virtual void SetListExpandedTreeNodes(std::vector<int> handles) = 0;
    virtual ITreeNodes* TreeNodes() = 0;
};

// The main window: its services and the commands of the action list.
class IFormMain {
public:
    virtual ~IFormMain() = default;

    // Services.
    virtual HWND Handle() const = 0;
    virtual TEts2Cdi* EtsCdi() = 0;  // the link object; NULL before start-up finished
    virtual TDeviceInstanz* GetDeviceInstanz() = 0;
    virtual std::vector<IFormVerw*> ListFormVerw() = 0;  // registration order; may hold NULL
    virtual IFormVerw* ActiveFormVerw() = 0;
    virtual void SetInitDataToDevice(TDeviceInstanz* device) = 0;
    virtual bool ImportUserDaten() = 0;
    virtual bool DatenImport(const std::string& fileName) = 0;
    virtual void UpdateObjektAnzahl(int count, int max) = 0;
    virtual void SetStatusText(int panel, const std::string& text) = 0;
    virtual TDataBasis* GetGrpAdrOrdner() = 0;
    virtual IGroupAddressRangeMngr* GetGroupAddressRangeMngr() = 0;
    virtual bool MakeNode(TDataBasis* parent, TDataBasis* object, bool makeVisible) = 0;
    // Adds the nodes of a group address mirrored now to every project
    // window (NULL: that level was there before or is not shown).
    virtual void CreateGroupAddressNodes(TDataBasis* main, TDataBasis* middle, TDataBasis* sub, TDataBasis* range)
    {
        (void)main, (void)middle, (void)sub, (void)range;
    }
    virtual void Compiler() = 0;
    // Writes a backup of a device's plug-in data before the global-parameter
    // wizard changes them; false when it was not written, with the system's
    // reason (errno, 0 when none is known) in `error` when given.
    virtual bool SaveGlobalParameterToFile(rtl::TMemoryStream* data, const std::string& fileName,
                                           int* error = nullptr)
    {
        (void)data, (void)fileName;
        if (error)
            *error = 0;
        return false;
    }

    // Commands of the action list.
    virtual void ApplCloseOrHide(bool close, bool discard, bool save, bool returnToEts, bool stayResident) = 0;
    virtual void OpenPreview(bool recreate) = 0;
    virtual bool SaveToFile(const std::string& fileName) = 0;
    virtual void TreeCollapseAll() = 0;
    virtual void TreeExpandAll() = 0;
    virtual void TreeCollapse() = 0;
    virtual void TreeExpand() = 0;
    virtual void Kopieren() = 0;
    virtual void Einfuegen() = 0;
    virtual void StartQuickHelp() = 0;
    virtual void CreateFormVerw() = 0;
    virtual void SeitenVorschau() = 0;
    virtual void Drucken() = 0;
    virtual void DruckeInDatei() = 0;
    virtual void Import() = 0;
    virtual void Export() = 0;
    virtual void RestoreSaveCopy() = 0;
    virtual void ResetAktDevInst() = 0;
    virtual void CreateDlgLinkToGrpAddr() = 0;
    virtual void ShowDlgRaumtempSchaltuhr() = 0;
    virtual void ShowDlgSchaltuhr() = 0;
    virtual bool NeedDlgRaumtempSchaltuhr() = 0;
    virtual bool NeedDlgSchaltuhr() = 0;
    virtual void DeactivateActiveGridCell() = 0;
    virtual void OpenCharTab() = 0;
    virtual void JumpToObject() = 0;
    virtual bool DownloadRs232Options() = 0;
    virtual bool DownloadRs232Start() = 0;
    virtual void CreateDlgGlobalParameter() = 0;
    virtual void ReconstructDevice() = 0;
    virtual int ReadDeviceImage(bool ask, const std::string& fileName) = 0;
    virtual int ReconstructDeviceImage(bool ask, const std::string& fileName, bool flag) = 0;
    virtual void RecoDataPrintToFile() = 0;
    virtual void BuildAllProjectForms() = 0;
    virtual void RebuildGroupAddressFolders() = 0;
    // Window arrangement of the MDI children.
    virtual void Cascade() = 0;
    virtual void TileVertical() = 0;
    virtual void TileHorizontal() = 0;
    virtual void ArrangeIcons() = 0;
};

// The group-range manager of the main window (free group-address view).
class IGroupAddressRangeMngr {
public:
    virtual ~IGroupAddressRangeMngr() = default;
    // Creates one group-range object per range of the file below the parent;
    // a fault is shown, the ranges read before it stay.
    virtual void CreateGroupRangesFromXmlFile(const std::string& rangeFile, HWND mainWindow, int systemHandle,
                                              int parentHandle) = 0;
    // Stores the view of the project and, for the free view, the range file
    // of the export; false (after a message) when the export is unusable or a
    // file cannot be written: then nothing was written.
    virtual bool InitGaStrategie(int view, const std::string& ets4ExportFile, const std::string& rangeFile,
                                 const std::string& strategyIniFile, long projectId) = 0;
    // The innermost range below the parent that holds the address (of the
    // object); NULL when none does.
    virtual TGroupAddressRange* ReadXML(HWND mainWindow, unsigned short address, TDataBasis* parent) = 0;
    virtual TGroupAddressRange* ReadXML(HWND mainWindow, TMarvoGrpAdrBasis* object, TDataBasis* parent) = 0;
};

// The program's one main window; NULL until it is created (and in tests that
// need none).
extern IFormMain* FormMain;
