// A main window that records the calls made on it.
#pragma once

#include "app/FormServices.h"

#include <string>
#include <vector>

// Each override appends its name to `calls`, and some add their arguments. Every bool answer
// except DownloadRs232Start's returns `answer`, so one flag steers all the yes/no questions. A
// test then compares `calls` with the sequence it expects.
class FakeFormMain : public IFormMain {
public:
    // Names in call order. A repeated call appears once per call, so tests can count repeats as
    // well as check order.
    std::vector<std::string> calls;
    // Returned by Handle(). DeviceMainWindow fills it with the handle of its own
    // win::WindowHandle, so code that asks the main window for its handle gets that window.
    HWND handle = nullptr;
    // What GetDeviceInstanz answers. It is null until a test sets it.
    TDeviceInstanz* device = nullptr;
    // ListFormVerw returns a copy of this vector. ActiveFormVerw answers its first entry, or null
    // when it is empty.
    std::vector<IFormVerw*> forms;
    // The single switch behind the recorded bool answers. Set it to false to drive the refusal
    // paths.
    bool answer = true;

    HWND Handle() const override { return handle; }
    // EtsCdi is not recorded in `calls`. A test swaps this pointer to aim the device at another
    // project file and must restore it before teardown.
    TEts2Cdi* cdi = nullptr;
    TEts2Cdi* EtsCdi() override { return cdi; }
    TDeviceInstanz* GetDeviceInstanz() override { calls.push_back("GetDeviceInstanz"); return device; }
    std::vector<IFormVerw*> ListFormVerw() override { calls.push_back("ListFormVerw"); return forms; }
    IFormVerw* ActiveFormVerw() override { calls.push_back("ActiveFormVerw"); return forms.empty() ? nullptr : forms.front(); }
    void SetInitDataToDevice(TDeviceInstanz*) override { calls.push_back("SetInitDataToDevice"); }
    bool ImportUserDaten() override { calls.push_back("ImportUserDaten"); return answer; }
    bool DatenImport(const std::string&) override { calls.push_back("DatenImport"); return answer; }
    void UpdateObjektAnzahl(int, int) override { calls.push_back("UpdateObjektAnzahl"); }
    // Records the call and, separately, the text. Panel 3 with an empty text becomes "3:", which
    // the loading test reads as the status being cleared again.
    void SetStatusText(int panel, const std::string& text) override
    {
        calls.push_back("SetStatusText");
        statusTexts.push_back(std::to_string(panel) + ":" + text);
    }
    std::vector<std::string> statusTexts;  // "panel:text"
    // The four arguments of one CreateGroupAddressNodes call, in argument order.
    struct GroupNodes {
        TDataBasis* main;
        TDataBasis* middle;
        TDataBasis* sub;
        TDataBasis* range;
    };
    std::vector<GroupNodes> groupNodes;  // CreateGroupAddressNodes
    void CreateGroupAddressNodes(TDataBasis* m, TDataBasis* mid, TDataBasis* sub, TDataBasis* range) override
    {
        calls.push_back("CreateGroupAddressNodes");
        groupNodes.push_back({m, mid, sub, range});
    }
    TDataBasis* grpAdrOrdner = nullptr;
    TDataBasis* GetGrpAdrOrdner() override { calls.push_back("GetGrpAdrOrdner"); return grpAdrOrdner; }
    IGroupAddressRangeMngr* rangeMngr = nullptr;
    IGroupAddressRangeMngr* GetGroupAddressRangeMngr() override { calls.push_back("GetGroupAddressRangeMngr"); return rangeMngr; }
    bool MakeNode(TDataBasis*, TDataBasis*, bool) override { calls.push_back("MakeNode"); return answer; }
    void Compiler() override { calls.push_back("Compiler"); }
    // The five flags become digits in argument order. For example, close=true with the rest false
    // records "ApplCloseOrHide:10000".
    void ApplCloseOrHide(bool close, bool discard, bool save, bool returnToEts, bool stayResident) override
    {
        calls.push_back(std::string("ApplCloseOrHide:") + (close ? "1" : "0") + (discard ? "1" : "0") + (save ? "1" : "0") +
                        (returnToEts ? "1" : "0") + (stayResident ? "1" : "0"));
    }
    void OpenPreview(bool recreate) override { calls.push_back(recreate ? "OpenPreview:1" : "OpenPreview:0"); }
    // The file name is kept in the entry, so a test can check which file a save aimed at.
    bool SaveToFile(const std::string& fileName) override
    {
        calls.push_back("SaveToFile:" + fileName);
        return answer;
    }
    void TreeCollapseAll() override { calls.push_back("TreeCollapseAll"); }
    void TreeExpandAll() override { calls.push_back("TreeExpandAll"); }
    void TreeCollapse() override { calls.push_back("TreeCollapse"); }
    void TreeExpand() override { calls.push_back("TreeExpand"); }
    void Kopieren() override { calls.push_back("Kopieren"); }
    void Einfuegen() override { calls.push_back("Einfuegen"); }
    void StartQuickHelp() override { calls.push_back("StartQuickHelp"); }
    void CreateFormVerw() override { calls.push_back("CreateFormVerw"); }
    void SeitenVorschau() override { calls.push_back("SeitenVorschau"); }
    void Drucken() override { calls.push_back("Drucken"); }
    void DruckeInDatei() override { calls.push_back("DruckeInDatei"); }
    void Import() override { calls.push_back("Import"); }
    void Export() override { calls.push_back("Export"); }
    void RestoreSaveCopy() override { calls.push_back("RestoreSaveCopy"); }
    void ResetAktDevInst() override { calls.push_back("ResetAktDevInst"); }
    void CreateDlgLinkToGrpAddr() override { calls.push_back("CreateDlgLinkToGrpAddr"); }
    void ShowDlgRaumtempSchaltuhr() override { calls.push_back("ShowDlgRaumtempSchaltuhr"); }
    void ShowDlgSchaltuhr() override { calls.push_back("ShowDlgSchaltuhr"); }
    bool NeedDlgRaumtempSchaltuhr() override { calls.push_back("NeedDlgRaumtempSchaltuhr"); return answer; }
    bool NeedDlgSchaltuhr() override { calls.push_back("NeedDlgSchaltuhr"); return answer; }
    void DeactivateActiveGridCell() override { calls.push_back("DeactivateActiveGridCell"); }
    void OpenCharTab() override { calls.push_back("OpenCharTab"); }
    void JumpToObject() override { calls.push_back("JumpToObject"); }
    bool DownloadRs232Options() override { calls.push_back("DownloadRs232Options"); return answer; }
    // Answers true whatever `answer` holds.
    bool DownloadRs232Start() override
    {
        calls.push_back("DownloadRs232Start");
        return true;
    }
    void CreateDlgGlobalParameter() override { calls.push_back("CreateDlgGlobalParameter"); }
    void ReconstructDevice() override { calls.push_back("ReconstructDevice"); }
    // Both image readers ignore their arguments and answer 0.
    int ReadDeviceImage(bool, const std::string&) override { calls.push_back("ReadDeviceImage"); return 0; }
    int ReconstructDeviceImage(bool, const std::string&, bool) override { calls.push_back("ReconstructDeviceImage"); return 0; }
    void RecoDataPrintToFile() override { calls.push_back("RecoDataPrintToFile"); }
    void BuildAllProjectForms() override { calls.push_back("BuildAllProjectForms"); }
    void RebuildGroupAddressFolders() override { calls.push_back("RebuildGroupAddressFolders"); }
    void Cascade() override { calls.push_back("Cascade"); }
    void TileVertical() override { calls.push_back("TileVertical"); }
    void TileHorizontal() override { calls.push_back("TileHorizontal"); }
    void ArrangeIcons() override { calls.push_back("ArrangeIcons"); }
};
