// The main window in-process: every internal message code with and without a
// current device, the host version gate, the window list and the settings.
#include "app/DaMo.h"
#include "app/MyRegistry.h"
#include "mainwindow/DeviceFiles.h"
#include "host/HostProject.h"
#include "host/ProductData.h"
#include "mainwindow/DialogRunners.h"
#include "mainwindow/Main.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/gridlib/Cell.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/rs232/DlgDownloadRs232.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"
#include "tests/businessobjects/QtApp.h"
#include "tests/devicedata/FakeDevice.h"
#include "tests/fakes/ModalLog.h"
#include "tests/platform/Rs232Peer.h"
#include "tests/platform/TempDir.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

namespace {

// A project window that records what the main window asks of it.
class FakeVerw : public IFormVerwMain {
public:
    // Every fake window writes into one log that the caller owns and that both windows share, each
    // entry prefixed with the window's name, so one vector shows the exact order of calls across
    // both project windows.
    explicit FakeVerw(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    // Renames both the prefix of the window's own records and that of its node list, which logs
    // Begin and End under a copy of the name kept in Nodes.
    void SetName(const std::string& name)
    {
        name_ = name;
        nodes.name = name;
    }

    // Each record is "<name>:<text>", for example "A:LoadColor"; the dispatch cases compare whole
    // logs of such strings, so the text must stay exactly as written here.
    void Rec(const std::string& s) { log_.push_back(name_ + ":" + s); }

    void SetDeviceInstanz(TDeviceInstanz* d) override { device = d; }
    void InitData(HWND) override {}
    void InitGrpAdr(HWND, TDataBasis*) override {}
    void DeleteGrpAdr() override {}
    ITreeNode* AddChildNode2Data(TDataBasis*, TDataBasis*, bool) override { return nullptr; }
    void DeleteNode(ITreeNode*, TDataBasis*) override {}
    int GetInstanceNumber() const override { return 0; }
    void GetListExpandedTreeNodes(rtl::TStrings*) override {}
    void SetListExpandedTreeNodes(const std::vector<std::string>&) override {}
    void SetListExpandedTreeNodes(std::vector<int>) override {}
    ITreeNodes* TreeNodes() override { return &nodes; }

    void LoadColor(TColor, TColor, TColor, TColor, int) override { Rec("LoadColor"); }
    void LoadSize(bool, int) override { Rec("LoadSize"); }
    // Records whether a node was passed, then column and row, so "B:Ansicht:null:-1:-1" reads as a
    // refresh of window B without a node, at column -1 and row -1.
    void AktualisiereAnsicht(TDataBasis* node, int c, int r) override
    {
        Rec("Ansicht:" + std::string(node ? "obj" : "null") + ":" + std::to_string(c) + ":" + std::to_string(r));
    }
    void UpdateTreeNamesAndIcon() override { Rec("TreeNames"); }
    void UpdateIcon(TDataBasis* o) override { Rec(o ? "Icon:obj" : "Icon:null"); }
    void FillGridFrom(TDataBasis*) override { Rec("FillGrid"); }
    bool GridVisible() const override { return true; }
    // A fixed answer of column 2, row 3: the WM_USER_UPDATETREENAMES case expects
    // "B:Ansicht:null:2:3", which shows the main window read this cell from the active window and
    // passed it on to the refresh of the other one.
    void GetGridActiveCell(int& c, int& r) const override { c = 2, r = 3; }
    void ActivateGridCell(int c, int r) override { Rec("Cell:" + std::to_string(c) + ":" + std::to_string(r)); }
    void GridEnterCell(const TCell& cell) override { Rec("EnterCell:" + cell.Text); }
    TDataBasis* SelectedObject() const override { return selected; }
    // Always reports success and remembers the object, so SelectedObject returns it afterwards;
    // the clipboard tests skip this call and set selected directly.
    bool SelectNode(TDataBasis* o) override
    {
        Rec("Select");
        selected = o;
        return true;
    }
    void Abgleich(IFormVerwMain*) override { Rec("Abgleich"); }
    void UpdateSystemNode(const std::map<int, TDataBasis*>&) override { Rec("SystemNode"); }
    bool HasQuickHelp() const override { return true; }
    void ShowQuickHelp() override { Rec("ShowHelp"); }

    // The node list only logs its update brackets; Count is 0 and Item gives null, so a main
    // window walking the tree finds nothing. log must be set before BeginUpdate or EndUpdate runs,
    // as Ctx does right after making the windows.
    struct Nodes : ITreeNodes {
        std::vector<std::string>* log = nullptr;
        std::string name;
        int Count() const override { return 0; }
        ITreeNode* Item(int) const override { return nullptr; }
        void Clear() override {}
        void BeginUpdate() override { log->push_back(name + ":Begin"); }
        void EndUpdate() override { log->push_back(name + ":End"); }
    } nodes;

    TDeviceInstanz* device = nullptr;
    TDataBasis* selected = nullptr;

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// Logs which kind of update it gets and, on destruction, sets the caller's flag, so a test can see
// when the main window deletes the manager it was handed.
class FakePreview : public IPreviewManager {
public:
    explicit FakePreview(std::vector<std::string>& log, bool* gone = nullptr) : log_(log), gone_(gone) {}
    ~FakePreview() override
    {
        // gone_ may be null; only a caller that passed a flag is told of the destruction.
        if (gone_)
            *gone_ = true;
    }
    void UpdateData(TDataBasis*, bool whole, bool) override { log_.push_back(whole ? "P:Update:1" : "P:Update:0"); }
    void UpdateCharacterSet(const std::map<int, std::vector<unsigned long>>&) override { log_.push_back("P:Chars"); }
    // Answers with the code's offset from WM_USER, so the value a preview event returns shows
    // which code reached the manager: WM_USER_PREVIEWEVENT + 2 is expected to give 165.
    LRESULT Message(UINT msg, WPARAM, LPARAM) override { return static_cast<LRESULT>(msg - WM_USER); }
    void SetRegData() override {}

private:
    std::vector<std::string>& log_;
    bool* gone_;
};

class FakeDlg : public IDlgGlobalParameter {
public:
    explicit FakeDlg(std::vector<std::string>& log) : log_(log) {}
    // Logs both message parameters, so "D:3:4" shows that the init data passed through the main
    // window unchanged.
    void InitData(WPARAM w, LPARAM l) override { log_.push_back("D:" + std::to_string(w) + ":" + std::to_string(l)); }

private:
    std::vector<std::string>& log_;
};

// The fake device, also for callers that want the records only.
class SafeDevice : public FakeDevice {
public:
    using FakeDevice::FakeDevice;
    // With a null stream the base copy is skipped entirely; only a call that brings a real stream
    // is forwarded.
    void CopyStrukturDatenToDB(TDatenManager<TDatenStruktur>* records, rtl::TStream* stream) override
    {
        if (stream)
            FakeDevice::CopyStrukturDatenToDB(records, stream);
    }
};

// Main window, two project windows (A active), optionally a current device
// with a system object (1), two children (2, 3) and a communication object
// with object number 7 (handle 50).
struct Ctx {
    // The temporary folder is the first member, so it is destroyed last, after the destructor body
    // has torn down device, main window and data module.
    TempDir dir;
    std::vector<std::string> log;
    std::unique_ptr<FakeVerw> a, b;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TFormMain> main;
    std::unique_ptr<SafeDevice> device;
    // Ctx never deletes comm; after SetPointer2List hands it to the device it is only read
    // through, in the checks of the object-value messages.
    TEtsObjekt* comm = nullptr;

    explicit Ctx(bool withDevice)
    {
        // The modal layer is reset and scripted before anything is built, so no box from an
        // earlier context stays in this one's log and no dialog waits for a user.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        // Points DOVRA_COMMON_DOCUMENTS at this context's temporary folder; the destructor unsets
        // it, so contexts made one after another each get their own folder.
        setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
        a = std::make_unique<FakeVerw>(log, "A");
        b = std::make_unique<FakeVerw>(log, "B");
        // The list is kept in address order: A is the first window.
        if (b.get() < a.get())
            std::swap(a, b);
        a->SetName("A");
        b->SetName("B");
        // Both node lists write into the same log as the windows, which is what lets one expected
        // vector mix "A:Begin" with "B:Ansicht:…" in call order.
        a->nodes.log = b->nodes.log = &log;
        dm = std::make_unique<TDM>();
        // Each context keeps its settings in its own ini file in the temporary folder, so every
        // fresh context starts with no stored settings.
        dm->IniFile = dir.File("dovra.ini");
        main = std::make_unique<TFormMain>();
        main->ListFormVerwMain = {a.get(), b.get()};
        // The list is sorted by address as the main window keeps it; with the swap above this
        // always gives {A, B} in that order.
        std::sort(main->ListFormVerwMain.begin(), main->ListFormVerwMain.end());
        main->FormVerwAktiv = a.get();
        if (withDevice) {
            // Only Size and DeviceId are set; every other field of the record stays zero.
            DAL_DEVICE dal{};
            dal.Size = sizeof dal;
            dal.DeviceId = 1;
            device = std::make_unique<SafeDevice>(main.get(), &dal, a.get());
            device->CreateNewDevice(main->Handle());
            // The handle list 1, 2, 3 matches the system object and its two children, so
            // FindHandle(2) and the records with handles 2 and 3 exist for the dispatch cases.
            device->EibHandle = std::make_unique<TEibHandle>(std::list<int>{1, 2, 3});
            // This is the object with object number 7 and handle 50 named above; messages that
            // name another number, such as 99, find no object.
            comm = new TEtsObjekt(main->Handle(), 1, 1, "Objekt", 11, 12, 7, 13, -1, -1, 0, 2, 0, 0, 50);
            device->SetPointer2List(comm);
            main->AktDevInst = device.get();
        }
    }
    // Order matters: the main window is told it has no device before the device goes, the device,
    // made with the main window, goes before it, and the data module last.
    ~Ctx()
    {
        main->AktDevInst = nullptr;
        device.reset();
        main.reset();
        dm.reset();
        unsetenv("DOVRA_COMMON_DOCUMENTS");
        ui::Modal().Reset();
    }
    // SendMessage runs the main window's handler at once and returns its answer, so a check sees
    // both the result and every call it caused.
    LRESULT Send(UINT code, WPARAM w, LPARAM l) { return SendMessage(main->Handle(), code, w, l); }
};

using Check = std::function<void(Ctx&, LRESULT)>;

// A check that compares only the returned value and ignores the log.
Check Result(LRESULT expected)
{
    return [expected](Ctx&, LRESULT r) { EXPECT_EQ(r, expected); };
}

// Compares the whole log, so an extra or missing call, or a change of order, fails the case;
// Calls(0, {}) asserts that no window was asked for anything.
Check Calls(LRESULT expected, std::vector<std::string> calls)
{
    return [expected, calls](Ctx& c, LRESULT r) {
        EXPECT_EQ(r, expected);
        EXPECT_EQ(c.log, calls);
    };
}

// One row per message code: the parameters to send, whether a device is needed, and the check of
// the answer with a device.
struct DispatchCase {
    UINT code;
    WPARAM w;
    LPARAM l;
    bool needsDevice;  // without a device: 0 and nothing done
    Check check;
};

// Codes the main window accepts and ignores, and codes for the inherited
// dispatch: 0, nothing done.
const std::set<int> kNothing = {100, 104, 108, 116, 117, 119, 135, 138, 145, 146, 147, 148, 149, 156, 157, 159, 160,
                                172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 185, 186, 187, 188};

// The rows written out by hand are followed by loops for the preview event range, the ignored
// codes and the group-address codes; EveryCodeWithAndWithoutDevice checks that together they cover
// WM_USER+100 to WM_USER+189.
std::vector<DispatchCase> Cases()
{
    std::vector<DispatchCase> cases = {
        {WM_USER_GETDATAPOINTER, 2, 0, true,
         [](Ctx& c, LRESULT r) { EXPECT_EQ(r, reinterpret_cast<LRESULT>(c.device->FindHandle(2))); }},
        {WM_USER_REFRESHALLVIEWS, 3, 4, false, Calls(0, {"A:Ansicht:null:3:4", "B:Ansicht:null:-1:-1"})},
        {WM_USER_GETDATENSATZ, MakeDatenSatzWParam(1, -1), 2, true,
         [](Ctx&, LRESULT r) {
             // ASSERT leaves only this lambda, so a null answer skips the dereference on the next
             // line.
             ASSERT_NE(r, 0);
             EXPECT_EQ(reinterpret_cast<TDatenStruktur*>(r)->Handle, 2);
         }},
        {WM_USER_DELETENEXTDATENSATZ, MakeDatenSatzWParam(1, 1), 2, true, Result(0)},
        {WM_USER_SETDATACHANGED, 0, 0, false, [](Ctx& c, LRESULT r) {
             EXPECT_EQ(r, 0);
             EXPECT_TRUE(c.dm->DataChanged);
         }},
        {WM_USER_GETDEVICEVALUE, 0, 0, true,
         [](Ctx& c, LRESULT r) { EXPECT_EQ(r, reinterpret_cast<LRESULT>(c.device->EibHandle.get())); }},
        {WM_USER_USERDEVICEMESSAGE, 0, 0, true, Result(0)},
        {WM_USER_FILLGRID, 0, 0, false, Calls(0, {})},
        {WM_USER_RELOADCOLORS, 0, 0, false, Calls(0, {"A:LoadColor", "B:LoadColor"})},
        {WM_USER_SETACTIVECELL, 5, 6, false, Calls(0, {"A:Cell:5:6"})},
        {WM_USER_RELOADSIZES, 0, 0, false, Calls(0, {"A:LoadSize", "B:LoadSize"})},
        {WM_USER_UPDATETREENAMES, 0, 0, false, [](Ctx& c, LRESULT r) {
             EXPECT_EQ(r, 0);
             // Both windows rename their trees, but only B, the inactive one, is refreshed, at the
             // active cell 2, 3 that GetGridActiveCell reports; the pending refresh is cleared.
             EXPECT_EQ(c.log, (std::vector<std::string>{"A:TreeNames", "B:TreeNames", "B:Ansicht:null:2:3"}));
             EXPECT_FALSE(c.dm->ViewRefreshPending);
         }},
        {WM_USER_RELEASECHARTAB, 0, 0, false, [](Ctx& c, LRESULT) { EXPECT_EQ(c.main->CharTabWindow, nullptr); }},
        {WM_USER_PREVIEWCLOSED, 0, 0, false, [](Ctx& c, LRESULT) { EXPECT_EQ(c.main->PreviewManager, nullptr); }},
        {WM_USER_USERDEVICEREQUEST, 1, 2, true, Calls(0, {"A:TreeNames"})},
        {WM_USER_PROGRESSCANCEL, 0, 1, false, [](Ctx& c, LRESULT) { EXPECT_TRUE(c.main->ProgressCancel); }},
        {WM_USER_FORMVERWCREATED, 0, 0, false, Result(0)},
        {WM_USER_FORMVERWDESTROYED, 0, 0, false, Result(0)},
        {WM_USER_FORMVERWACTIVATED, 0, 0, false, Result(0)},
        {WM_USER_ABGLEICHFORMVERW, 0, 0, false, Calls(0, {"A:Abgleich", "B:Abgleich"})},
        {WM_USER_GETPHYSADR, 1, 0, true, Result(0)},
        {WM_USER_DATENTRANSPORT, 0, 0, true, Result(0)},
        {WM_USER_ETSOBJEKTCHECK, 0, 0, true, Result(0)},
        {WM_USER_REFRESHOTHERVIEWS, 0, 0, false, Calls(0, {"B:Ansicht:null:-1:-1"})},
        {WM_USER_GETDATENSATZOFSYSTEM, 1, 3, true,
         [](Ctx&, LRESULT r) {
             ASSERT_NE(r, 0);
             EXPECT_EQ(reinterpret_cast<TDatenStruktur*>(r)->Handle, 3);
         }},
        {WM_USER_TREEUPDATE, 1, 0, false, Calls(0, {"A:Begin", "B:Begin"})},
        {WM_USER_UPDATEICONS, 0, 0, false, Calls(0, {"A:Icon:null", "A:Icon:null", "B:Icon:null", "B:Icon:null"})},
        {WM_USER_GRPADRLOADED, 0, 0, true,
         [](Ctx& c, LRESULT r) { EXPECT_EQ(r, c.device->LoadGrpAdr() != nullptr ? 1 : 0); }},
        {WM_USER_NEWFORMVERW, 0, 0, false,
         [](Ctx& c, LRESULT r) {
             EXPECT_EQ(r, 0);
             // The context starts with the two fake windows, so 3 means exactly one window was
             // added.
             EXPECT_EQ(c.main->ListFormVerwMain.size(), 3u);  // a further project window
         }},
        {WM_USER_UPDATEPREVIEW, 1, 0, false, [](Ctx& c, LRESULT) { EXPECT_FALSE(c.main->SelectFromPreview); }},
        {WM_USER_BUILDALLPROJECTFORMS, 0, 0, true,
         Calls(0, {"A:Begin", "A:SystemNode", "A:End", "B:Begin", "B:SystemNode", "B:End"})},
        {WM_USER_GETHIGHACCESS, 0, 0, false, Result(0)},
        {WM_USER_SETNUMBERSELECTABLEGRPADR, 4, 7, true,
         [](Ctx& c, LRESULT r) {
             EXPECT_EQ(r, 1);
             EXPECT_EQ(c.comm->GetNumberSelectableGrpAdr(), 4);
             // The value must reach both the object and its data record, there as Param11.
             EXPECT_EQ(c.device->GetDatenSatz(c.comm)->Param11, 4);
         }},
        {WM_USER_SETOBJEKTINTVALUE, 42, 7, true,
         [](Ctx& c, LRESULT r) {
             EXPECT_EQ(r, 1);
             EXPECT_EQ(c.comm->GetObjektIntValue(), 42);
             EXPECT_EQ(c.device->GetDatenSatz(c.comm)->Param12, 42);
         }},
        {WM_USER_SETOBJEKTBOOLVALUE, 1, 7, true,
         [](Ctx& c, LRESULT r) {
             EXPECT_EQ(r, 1);
             EXPECT_TRUE(c.comm->GetObjektBoolValue());
         }},
        {WM_USER_SETCHARTABWINDOW, 0, 0x1234, false,
         [](Ctx& c, LRESULT) { EXPECT_EQ(c.main->CharTabWindow, reinterpret_cast<void*>(0x1234)); }},
        {WM_USER_UPDATEPREVIEWCHARDATA, 0, 0, true, Result(0)},
        {WM_USER_SELECTFROMPREVIEW, 0, 0, false, Calls(0, {})},
        {WM_USER_GLOBALPARAMINITDATA, 1, 2, false, Calls(0, {})},
        {WM_USER_GETSHOWGLOBALPARAMETERTAG, 0, 0, false, Result(0)},
        {WM_USER_GRIDENTERCELL, 0, 0, false, Calls(0, {})},
    };
    // Every code of the preview event range answers 0, since Ctx never makes a preview manager.
    for (UINT code = WM_USER_PREVIEWEVENT; code <= WM_USER_PREVIEWEVENT_LAST; ++code)
        cases.push_back({code, 0, 0, false, Result(0)});  // no preview: 0
    // The ignored codes are sent with 1 and 1, so a handler that did read its parameters would
    // have something other than zero to act on.
    for (int n : kNothing)
        cases.push_back({WM_USER + static_cast<UINT>(n), 1, 1, false, Calls(0, {})});
    // The group-address operations of the device, on what it does not have
    // (this device has no project): 0; a link attempt refreshes the windows.
    cases.push_back({WM_USER_LINKTOSUBGROUP, 1, 7, true, Calls(0, {"A:Ansicht:null:0:0", "B:Ansicht:null:0:0"})});
    // These three take subgroup 1 and object number 7; the fake device has no project, so each
    // answers 0 and logs nothing.
    for (UINT code : {WM_USER_UNLINKFROMSUBGROUP, WM_USER_SETGRPADRSENDING, WM_USER_RESETGRPADRSENDING})
        cases.push_back({code, 1, 7, true, Calls(0, {})});
    for (UINT code : {WM_USER_GETGRPADRNR, WM_USER_GETGRPADRNRASZAHL, WM_USER_OBJEKTFLAG, WM_USER_OPENDLGGRPADRTOOBJECT})
        cases.push_back({code, 1, 0, true, Calls(0, {})});
    // 999 is no object number of the device, so nothing is set.
    cases.push_back({WM_USER_SETOBJIDENTTODATA, 999, 3, true, Calls(0, {})});
    return cases;
}

}  // namespace

// Each row runs in a fresh context, so the log and the state left by one code never reach the
// next.
TEST(MainDispatch, EveryCodeWithAndWithoutDevice)
{
    const auto cases = Cases();
    // Every code from WM_USER+100 to WM_USER+189 has a row.
    std::set<UINT> covered;
    for (const auto& c : cases)
        covered.insert(c.code);
    // A code without a row fails with its offset, for example "code +150".
    for (UINT code = WM_USER + 100; code <= WM_USER + 189; ++code)
        EXPECT_TRUE(covered.count(code)) << "code +" << code - WM_USER;

    for (const auto& tc : cases) {
        // Failures inside a row's check are reported with the code's offset.
        SCOPED_TRACE("code +" + std::to_string(tc.code - WM_USER));
        {
            Ctx c(true);
            const LRESULT r = c.Send(tc.code, tc.w, tc.l);
            tc.check(c, r);
        }
        // Without a device the same message must answer 0 and leave every window untouched.
        if (tc.needsDevice) {
            Ctx c(false);
            EXPECT_EQ(c.Send(tc.code, tc.w, tc.l), 0);
            EXPECT_TRUE(c.log.empty());
        }
    }
}

TEST(MainDispatch, HalvesOfTheRecordAddress)
{
    // +103 turns 0xFFFF in the low half into parent -1; +105 passes 65535.
    Ctx c(true);
    auto* any = reinterpret_cast<TDatenStruktur*>(c.Send(WM_USER_GETDATENSATZ, MakeDatenSatzWParam(1, -1), 3));
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->Handle, 3);
    // A parent that is not the record's makes a new record.
    auto* other = reinterpret_cast<TDatenStruktur*>(c.Send(WM_USER_GETDATENSATZ, MakeDatenSatzWParam(1, 9), 3));
    ASSERT_NE(other, nullptr);
    // Comparing addresses is enough: an equal pointer would mean the existing record for handle 3
    // had been returned.
    EXPECT_NE(other, any);
}

TEST(MainDispatch, ObjectNumberTheDeviceLacksWritesNothing)
{
    Ctx c(true);
    // 99 matches no object: the device's only communication object has number 7, so each of the
    // three writes answers 0.
    for (UINT code : {WM_USER_SETNUMBERSELECTABLEGRPADR, WM_USER_SETOBJEKTINTVALUE, WM_USER_SETOBJEKTBOOLVALUE})
        EXPECT_EQ(c.Send(code, 5, 99), 0);
    // The object starts at 0 for both values, so 0 afterwards shows that nothing was written.
    EXPECT_EQ(c.comm->GetObjektIntValue(), 0);
    EXPECT_EQ(c.comm->GetNumberSelectableGrpAdr(), 0);
}

TEST(MainDispatch, ProjectWindowList)
{
    Ctx c(true);
    std::vector<std::string> log2;
    FakeVerw third(log2, "C");
    // The windows travel to the main window as addresses in lParam.
    const auto p = [](IFormVerwMain* w) { return reinterpret_cast<LPARAM>(w); };
    // Created twice: listed once, the list sorted by address.
    c.Send(WM_USER_FORMVERWCREATED, 0, p(&third));
    // The second registration of the same window must be ignored: two windows plus one gives 3,
    // not 4.
    c.Send(WM_USER_FORMVERWCREATED, 0, p(&third));
    ASSERT_EQ(c.main->ListFormVerwMain.size(), 3u);
    EXPECT_TRUE(std::is_sorted(c.main->ListFormVerwMain.begin(), c.main->ListFormVerwMain.end()));
    // A window that is not listed changes nothing, not even the active one.
    std::vector<std::string> log3;
    FakeVerw stranger(log3, "X");
    // stranger has its own log, so nothing it might record could show in c.log.
    c.Send(WM_USER_FORMVERWDESTROYED, 0, p(&stranger));
    EXPECT_EQ(c.main->ListFormVerwMain.size(), 3u);
    EXPECT_EQ(c.main->FormVerwAktiv, c.a.get());
    // Activation: the window becomes the active one and the device's window.
    c.Send(WM_USER_FORMVERWACTIVATED, 0, p(&third));
    EXPECT_EQ(c.main->FormVerwAktiv, &third);
    // Activation also moves the current device to the newly active window.
    EXPECT_EQ(c.device->FormVerw, &third);
    // The active window goes: the first of the list takes its place.
    c.Send(WM_USER_FORMVERWDESTROYED, 0, p(&third));
    EXPECT_EQ(c.main->ListFormVerwMain.size(), 2u);
    // With third removed the list holds A and B again, and its front, here A, becomes active and
    // the device's window.
    EXPECT_EQ(c.main->FormVerwAktiv, c.main->ListFormVerwMain.front());
    EXPECT_EQ(c.device->FormVerw, c.main->ListFormVerwMain.front());
    // A posted activation of a window that is gone by then is dropped.
    PostMessage(c.main->Handle(), WM_USER_FORMVERWACTIVATED, 0, p(&third));
    // ProcessMessages delivers the posted activation only after third was removed, so the handler
    // must find the address in the list before using it.
    ProcessMessages();
    EXPECT_NE(c.main->FormVerwAktiv, &third);
    // A window destroyed before its posted registration arrives is not listed.
    auto gone = std::make_unique<FakeVerw>(log2, "G");
    PostMessage(c.main->Handle(), WM_USER_FORMVERWCREATED, 0, p(gone.get()));
    // The destruction is sent and handled at once, before the posted creation, which
    // ProcessMessages delivers only after the object is gone.
    c.Send(WM_USER_FORMVERWDESTROYED, 0, p(gone.get()));
    // Only the address is kept, for counting; the object behind it is destroyed on the next line.
    IFormVerwMain* goneAddress = gone.get();
    gone.reset();
    ProcessMessages();
    EXPECT_EQ(std::count(c.main->ListFormVerwMain.begin(), c.main->ListFormVerwMain.end(), goneAddress), 0);
    EXPECT_EQ(c.main->ListFormVerwMain.size(), 2u);
}

TEST(MainDispatch, PreviewSelectionAndMessages)
{
    Ctx c(true);
    bool gone = false;
    // The main window takes this object as its preview; the flag shows when it deletes it.
    c.main->PreviewManager = new FakePreview(c.log, &gone);
    TDataBasis* object = c.device->FindHandle(2);
    const auto p = reinterpret_cast<LPARAM>(object);
    // A selection from the preview selects the node and suppresses the one
    // selection update it causes; a whole refresh is always served and
    // leaves that one-shot standing.
    c.Send(WM_USER_SELECTFROMPREVIEW, 0, p);
    EXPECT_TRUE(c.main->SelectFromPreview);
    // wParam 1 asks for a whole refresh, which the preview gets as "P:Update:1".
    c.Send(WM_USER_UPDATEPREVIEW, 1, 0);
    EXPECT_TRUE(c.main->SelectFromPreview);
    // The first non-whole update after a selection from the preview is consumed: it clears the
    // one-shot and sends nothing, and the next one reaches the preview as "P:Update:0".
    c.Send(WM_USER_UPDATEPREVIEW, 0, p);
    EXPECT_FALSE(c.main->SelectFromPreview);
    c.Send(WM_USER_UPDATEPREVIEW, 0, p);
    EXPECT_EQ(c.log, (std::vector<std::string>{"A:Select", "P:Update:1", "P:Update:0"}));
    // The same object again: no new selection.
    c.log.clear();
    // The log stays empty: with the object already selected no call reaches the window or the
    // preview.
    c.Send(WM_USER_SELECTFROMPREVIEW, 0, p);
    EXPECT_TRUE(c.log.empty());
    // The preview window's events go to the manager.
    EXPECT_EQ(c.Send(WM_USER_PREVIEWEVENT + 2, 0, 0), 165);
    // On closing, the main window deletes the manager, which sets the flag, and clears its
    // pointer.
    c.Send(WM_USER_PREVIEWCLOSED, 0, 0);
    EXPECT_TRUE(gone);
    EXPECT_EQ(c.main->PreviewManager, nullptr);
}

TEST(MainDispatch, CharacterSetReachesThePreview)
{
    Ctx c(true);
    c.main->PreviewManager = new FakePreview(c.log);
    // No character data: nothing for the preview.
    c.Send(WM_USER_UPDATEPREVIEWCHARDATA, 0, 0);
    EXPECT_TRUE(c.log.empty());
    ASSERT_TRUE(c.device->CharSetStream->LoadFromFile(DOVRA_DEFAULT_CHARSET));
    // The read position is moved to the end after loading; the update still reaches the preview,
    // and the device's character map is filled.
    c.device->CharSetStream->SetPosition(c.device->CharSetStream->Size());
    c.Send(WM_USER_UPDATEPREVIEWCHARDATA, 0, 0);
    EXPECT_EQ(c.log, (std::vector<std::string>{"P:Chars"}));
    EXPECT_FALSE(c.device->CharMap.empty());
}

TEST(MainDispatch, GridCellAndDialogAndFillGrid)
{
    Ctx c(true);
    TCell cell;
    cell.Text = "Wert";
    // The cell goes by address; only its text is logged, by the active window A.
    c.Send(WM_USER_GRIDENTERCELL, 0, reinterpret_cast<LPARAM>(&cell));
    FakeDlg dlg(c.log);
    c.main->DlgGlobalParameter = &dlg;
    c.Send(WM_USER_GLOBALPARAMINITDATA, 3, 4);
    // With an object FILLGRID answers 1 and fills A's grid; the row in Cases without an object
    // answered 0 and called nothing.
    EXPECT_EQ(c.Send(WM_USER_FILLGRID, 0, reinterpret_cast<LPARAM>(c.device->FindHandle(2))), 1);
    EXPECT_EQ(c.log, (std::vector<std::string>{"A:EnterCell:Wert", "D:3:4", "A:FillGrid"}));
    // Cleared before the context ends, since dlg lives on this stack frame.
    c.main->DlgGlobalParameter = nullptr;
    // +123 with lParam 0 does not cancel.
    c.Send(WM_USER_PROGRESSCANCEL, 0, 0);
    EXPECT_FALSE(c.main->ProgressCancel);
    // Once set, both flags are answered as 1.
    c.dm->HighAccess = true;
    c.dm->ShowGlobalParameterTag = true;
    EXPECT_EQ(c.Send(WM_USER_GETHIGHACCESS, 0, 0), 1);
    EXPECT_EQ(c.Send(WM_USER_GETSHOWGLOBALPARAMETERTAG, 0, 0), 1);
}

// ---------------------------------------------------------------- version gate

TEST(MainFrame, HostVersionGate)
{
    TempDir dir;
    const std::string project = dir.File("p.etsdb");
    host::ProductData product;
    std::string error;
    // The product data come from the build's file; the demo project is made from them in the
    // temporary folder.
    ASSERT_TRUE(product.Load(DOVRA_PRODUCT_DATA_FILE, error)) << error;
    ASSERT_TRUE(host::CreateDemoProject(project, product, host::DemoOptions{}, error)) << error;
    Ctx c(false);
    // Ctx(false) has no device; the version check needs only the link to the project.
    c.main->EtsCdiLink = std::make_unique<TEts2Cdi_Extended1>(nullptr, "244_ID", false, project, "");
    const struct {
        std::uint32_t ms, ls;
        bool accepted;
    } table[] = {
        {0x00010002, 0x00000065, true},   // 1.2.0.101
        {0x00010002, 0x00000064, false},  // 1.2.0.100
        {0x00010002, 0x00010000, true},   // 1.2.1.0
        {0x00010003, 0x00000000, true},   // 1.3.0.0
        {0x00010001, 0xFFFFFFFF, false},  // 1.1.65535.65535
        {0x00020000, 0x00000000, true},   // 2.0.0.0
        {0x00000002, 0x00000065, false},  // 0.2.0.101
        {0xFFFF0000, 0x00000000, true},   // halves compared unsigned
    };
    // Each row writes its two version words into the project, then asks the main window again.
    for (const auto& t : table) {
        {
            etsdb::Database db;
            ASSERT_TRUE(db.Open(project));
            ASSERT_TRUE(host::SetVersionWords(db, t.ms, t.ls));
        }
        EXPECT_EQ(c.main->EtsVersionCheck(), t.accepted) << std::hex << t.ms << " " << t.ls;
    }
    // Host information that cannot be read: refused.
    c.main->EtsCdiLink = std::make_unique<TEts2Cdi_Extended1>(nullptr, "244_ID", false, dir.File("fehlt/x.etsdb"), "");
    EXPECT_FALSE(c.main->EtsVersionCheck());
}

// ---------------------------------------------------------------- settings

TEST(MainSettings, FirstStartWritesDebugKeysAndReturnWritesWindowKeys)
{
    Ctx c(false);
    // A first start on an empty ini file: GetRegData writes the Debug keys and sets the defaults
    // checked below.
    c.main->GetRegData();
    TMyRegistry reg;
    const std::string f = c.dm->IniFile;
    for (const char* key : {"Priority", "LogStart", "LogFreigabe", "LogTime"})
        EXPECT_TRUE(reg.IniValueExists(f, "Debug", key)) << key;
    int v = 0;
    // v is reused; every read overwrites it, the default 0 being taken only for a missing key.
    reg.ReadIniInteger(f, "Debug", "Priority", v, 0);
    EXPECT_EQ(v, 1024);
    reg.ReadIniInteger(f, "Debug", "LogFreigabe", v, 0);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(c.dm->ColorGridCommon, clBtnShadow);
    EXPECT_EQ(c.dm->GridColDefSize, 150);
    EXPECT_EQ(c.dm->AutoSaveMinuten, 10);
    EXPECT_TRUE(c.dm->AutoSave);
    // AutoSave being on does not start its timer on reading the settings.
    EXPECT_FALSE(c.dm->TimerAutoSaveActive());

    // SetRegData adds the Window, Options and Tools keys that the first start did not write.
    c.main->SetRegData();
    for (const char* key : {"MainTop", "MainLeft", "MainHeight", "MainWidth", "MainState", "ShowPreview"})
        EXPECT_TRUE(reg.IniValueExists(f, "Window", key)) << key;
    for (const char* key : {"ColorGridCommmon", "ColorGridTitle", "ColorGridCell", "ColorGridCellReadOnly",
                            "Gitternetzlinien", "HighAccess", "ToolAccess"})
        EXPECT_TRUE(reg.IniValueExists(f, "Options", key)) << key;
    // Only the three keys of the first tool are expected.
    for (const char* key : {"ToolName0", "ToolFile0", "ToolParam0"})
        EXPECT_TRUE(reg.IniValueExists(f, "Tools", key)) << key;
}

// A size or position no screen has (a damaged settings file) is taken as
// not stored: a window 2,000,000,000 pixels wide and -5 high took half a
// minute to paint before an edit session could show anything.
TEST(MainSettings, StoredGeometryNoScreenHasIsTakenAsNotStored)
{
    // Each case writes the four window keys into a fresh context's file before GetRegData; QRect
    // takes left, top, width, height, so the real case with top -20 and left 30 becomes QRect(30,
    // -20, 800, 500).
    const struct {
        int top, left, height, width;
        QRect geometry;
    } cases[] = {
        {-2000000000, 2000000000, -5, 2000000000, QRect(0, 0, kFirstMainWidth, kFirstMainHeight)},
        {40000, -40000, 0, 32768, QRect(0, 0, kFirstMainWidth, kFirstMainHeight)},
        {-20, 30, 500, 800, QRect(30, -20, 800, 500)},  // a real one stays
    };
    for (const auto& c : cases) {
        Ctx ctx(false);
        TMyRegistry reg;
        const std::string f = ctx.dm->IniFile;
        reg.WriteIniInteger(f, "Window", "MainTop", c.top);
        reg.WriteIniInteger(f, "Window", "MainLeft", c.left);
        reg.WriteIniInteger(f, "Window", "MainHeight", c.height);
        reg.WriteIniInteger(f, "Window", "MainWidth", c.width);
        ctx.main->GetRegData();
        // The geometry is compared whole: both damaged cases end at the first-start size at 0, 0.
        EXPECT_EQ(ctx.main->geometry(), c.geometry) << c.left << "," << c.top << " " << c.width << "x" << c.height;
    }
}

TEST(MainSettings, NegativeRowAndToolsMenu)
{
    Ctx c(false);
    TMyRegistry reg;
    const std::string f = c.dm->IniFile;
    // A stored row of -4 is taken as 0.
    reg.WriteIniInteger(f, "Options", "TabelAutoCellActivateRowNumber", -4);
    reg.WriteIniBool(f, "Options", "ToolAccess", true);
    reg.WriteIniString(f, "Tools", "ToolName0", "Editor");
    reg.WriteIniString(f, "Tools", "ToolName1", "Rechner");
    // An empty name ends the tool list: "Versteckt" behind it is not shown, so there are two
    // tools, Editor at 0 and Rechner at 1.
    reg.WriteIniString(f, "Tools", "ToolName2", "");
    reg.WriteIniString(f, "Tools", "ToolName3", "Versteckt");
    c.main->GetRegData();
    EXPECT_EQ(c.dm->TableAutoCellActivateRow, 0);
    ASSERT_EQ(c.main->ToolMenu()->actions().size(), 2);
    EXPECT_EQ(c.main->ToolMenu()->actions().at(1)->text().toStdString(), "Rechner");
    // A tool without a file does nothing.
    c.main->ClickMenuTool(1);
}

TEST(MainSettings, AutoSaveIntervalStaysWithinOneToSixtyMinutes)
{
    // Stored values are kept within one to sixty minutes: 0 and -3 give 1, 75 gives 60, 25 stays
    // 25.
    const struct {
        int stored, taken;
    } cases[] = {{0, 1}, {75, 60}, {-3, 1}, {25, 25}};
    for (const auto& m : cases) {
        Ctx c(false);
        TMyRegistry reg;
        reg.WriteIniInteger(c.dm->IniFile, "Options", "AutoSaveMinuten", m.stored);
        c.main->GetRegData();
        EXPECT_EQ(c.dm->AutoSaveMinuten, m.taken) << m.stored;
    }
}

TEST(MainSettings, ToolStartsWithArgumentListWithoutShell)
{
    Ctx c(false);
    TMyRegistry reg;
    const std::string f = c.dm->IniFile;
    // The target's name holds a blank and a semicolon, both of which a shell would split on.
    const std::string target = c.dir.File("x y;z");
    reg.WriteIniBool(f, "Options", "ToolAccess", true);
    reg.WriteIniString(f, "Tools", "ToolName0", "Anlegen");
    reg.WriteIniString(f, "Tools", "ToolFile0", "/usr/bin/touch");
    // The path is quoted inside the parameter string, so the tool must get "-m" and the whole path
    // as two arguments.
    reg.WriteIniString(f, "Tools", "ToolParam0", "-m \"" + target + "\"");
    c.main->GetRegData();
    ASSERT_EQ(c.main->ToolMenu()->actions().size(), 1);
    // The tool runs as its own process; the loop that follows polls up to 100 times 50 ms, five
    // seconds in all, for its file.
    c.main->ToolMenu()->actions().at(0)->trigger();
    // The path is one argument with a blank and a semicolon: no shell split it.
    for (int i = 0; i < 100 && !win::FileExists(target); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(win::FileExists(target));
    // A file named "x" would mean the path had been cut at the blank.
    EXPECT_FALSE(win::FileExists(c.dir.File("x")));
}

TEST(MainSettings, InfoExListAndMaximisedState)
{
    Ctx c(false);
    TMyRegistry reg;
    const std::string f = c.dm->IniFile;
    reg.WriteIniInteger(f, "InfoEx", "Count", 3);
    reg.WriteIniString(f, "InfoEx", "Extension0", "dll");
    // The empty middle entry is skipped, so of three entries two reach InfoExText, each ending in
    // a newline.
    reg.WriteIniString(f, "InfoEx", "Extension1", "");
    reg.WriteIniString(f, "InfoEx", "Extension2", "bpl");
    reg.WriteIniInteger(f, "Window", "MainTop", 11);
    c.main->GetRegData();
    EXPECT_EQ(c.dm->InfoExText, "dll\nbpl\n");
    // A damaged count does not hold the start up: the list ends with its
    // last entry.
    reg.WriteIniInteger(f, "InfoEx", "Count", 2000000000);
    c.main->GetRegData();
    EXPECT_EQ(c.dm->InfoExText, "dll\nbpl\n");
    // A maximised window keeps the old position and stores state 2;
    // minimised is stored as 0.
    c.main->MainState = 2;
    c.main->showMaximized();
    c.main->SetRegData();
    int v = 0;
    reg.ReadIniInteger(f, "Window", "MainState", v, -1);
    EXPECT_EQ(v, 2);
    reg.ReadIniInteger(f, "Window", "MainTop", v, -1);
    EXPECT_EQ(v, 11);
    // A minimised window is stored as state 0.
    c.main->showMinimized();
    c.main->SetRegData();
    reg.ReadIniInteger(f, "Window", "MainState", v, -1);
    EXPECT_EQ(v, 0);
}

// "MainState" is the window's real state, kept while the user changes it;
// activating the window brings it back into that state.
TEST(MainSettings, MainStateFollowsTheWindowAndActivationRestoresIt)
{
    Ctx c(false);
    TMyRegistry reg;
    const std::string f = c.dm->IniFile;
    // Each call stores the settings and reads MainState back; -1 means the key was not written.
    auto stored = [&] {
        c.main->SetRegData();
        int v = -1;
        reg.ReadIniInteger(f, "Window", "MainState", v, -1);
        return v;
    };
    reg.WriteIniInteger(f, "Window", "MainState", 2);
    c.main->GetRegData();
    // GetRegData took the 2 from the file; before the window is shown SetRegData writes that value
    // back unchanged.
    EXPECT_EQ(stored(), 2) << "a window not shown yet keeps the stored state";
    c.main->ShowMainWindow();
    EXPECT_TRUE(c.main->isMaximized());

    c.main->showNormal();  // the user
    // The member follows the window: showing it normal sets 0 at once.
    EXPECT_EQ(c.main->MainState, 0);
    EXPECT_EQ(stored(), 0);
    // Writing the member by hand does not change what is stored: SetRegData goes by the window's
    // actual state.
    c.main->MainState = 2;  // a stale member is not what the window is
    EXPECT_EQ(stored(), 0);
    c.main->FormActivate();
    EXPECT_TRUE(c.main->isMaximized()) << "activation sets the state MainState names";

    c.main->showMinimized();
    // Minimising leaves MainState at 2, the state activation brings back.
    EXPECT_EQ(c.main->MainState, 2) << "minimising is no state to come back in";
    EXPECT_EQ(stored(), 0) << "minimised is stored as normal";
    c.main->FormActivate();
    EXPECT_TRUE(c.main->isMaximized());
    EXPECT_FALSE(c.main->isMinimized());
    // Hidden again, so nothing that follows finds the window shown.
    c.main->HideMainWindow();
}

// "Vertikal anordnen" puts the project windows side by side, "Horizontal
// anordnen" one above the other; "Symbole anordnen" moves only the minimised
// ones, into a row along the bottom that the tiled windows leave free.
TEST(MainFrame, ArrangeSideBySideAboveEachOtherAndSymbols)
{
    Ctx c(false);
    // A fixed size and a shown window give the area a real viewport to tile in.
    c.main->resize(900, 700);
    c.main->show();
    QMdiArea* mdi = c.main->MdiArea();
    std::vector<QMdiSubWindow*> open;
    for (int i = 0; i < 3; ++i) {
        QMdiSubWindow* w = mdi->addSubWindow(new QWidget);
        // The windows start staggered in steps of 40 by 30 pixels, each 300 by 200, so a tiling
        // has to move every one of them.
        w->setGeometry(40 * i, 30 * i, 300, 200);
        w->show();
        open.push_back(w);
    }
    QMdiSubWindow* symbol = mdi->addSubWindow(new QWidget);
    symbol->show();
    // Shown first, then minimised: this is the only symbol in the area.
    symbol->showMinimized();
    QApplication::processEvents();
    // The viewport rectangle is what every position below is compared with.
    const QRect area = mdi->viewport()->rect();
    // Three windows side by side need an area wider than one 300-pixel window.
    ASSERT_GT(area.width(), 300);

    std::vector<QRect> before;
    for (QMdiSubWindow* w : open)
        before.push_back(w->geometry());
    // Only the symbol moves, to the bottom left corner; the open windows keep the geometry noted
    // before.
    c.main->ArrangeIcons();
    EXPECT_EQ(symbol->geometry().left(), area.left());
    EXPECT_EQ(symbol->geometry().bottom(), area.bottom());
    for (std::size_t i = 0; i < open.size(); ++i)
        EXPECT_EQ(open[i]->geometry(), before[i]) << "an open window is no symbol";
    // The symbol's place after arranging icons; both tilings must leave it exactly there.
    const QRect symbolAt = symbol->geometry();

    const struct {
        const char* action;
        bool sideBySide;
    } cases[] = {{"Vertikal anordnen", true}, {"Horizontal anordnen", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.action);
        if (k.sideBySide)
            c.main->TileVertical();
        else
            c.main->TileHorizontal();
        // edge is where the next window must start: the area's left or top for the first, then one
        // pixel past the previous window's right or bottom.
        int edge = k.sideBySide ? area.left() : area.top();
        for (QMdiSubWindow* w : open) {
            const QRect g = w->geometry();
            EXPECT_EQ(k.sideBySide ? g.left() : g.top(), edge) << "next to the one before";
            edge = (k.sideBySide ? g.right() : g.bottom()) + 1;
            if (k.sideBySide) {
                EXPECT_EQ(g.top(), area.top());
                // Three windows share the width, each a third of it within one pixel for rounding.
                EXPECT_NEAR(g.width(), area.width() / 3, 1);
            } else {
                EXPECT_EQ(g.left(), area.left());
                EXPECT_EQ(g.width(), area.width());
            }
            EXPECT_FALSE(g.intersects(symbolAt)) << "the symbol row stays free";
        }
        // Side by side the windows end at the area's right edge; one above the other they end
        // where the symbol row begins.
        EXPECT_EQ(edge, k.sideBySide ? area.right() + 1 : symbolAt.top());
        EXPECT_EQ(symbol->geometry(), symbolAt) << "a minimised window is not tiled";
    }
    // Hidden so the next test does not find the main window shown.
    c.main->hide();
}

TEST(MainSettings, OpenDeviceListKeepsSixteenIds)
{
    Ctx c(false);
    TMyRegistry reg;
    // Entries are "<project>/<device>".
    const std::string p = c.main->ProjectKey() + "/";
    // Builds the stored list from ranges: {{2, 8}, {10, 17}} gives ids 2 to 8 and 10 to 17, comma
    // separated.
    auto ids = [&](std::initializer_list<std::pair<int, int>> ranges) {
        std::string out;
        for (auto [from, to] : ranges)
            for (int id = from; id <= to; ++id)
                out += (out.empty() ? "" : ",") + p + std::to_string(id);
        return out;
    };
    reg.WriteIniString(c.dm->IniFile, "Options", "NotClosed", ids({{1, 16}}));
    // A seventeenth open device: the list keeps sixteen ids, so the oldest, 1, falls out and 17 is
    // added at the end.
    c.main->RecoveryCheck(true, 17);
    std::string after;
    reg.ReadIniString(c.dm->IniFile, "Options", "NotClosed", after, "");
    EXPECT_EQ(after, ids({{2, 17}}));
    // Closing device 9 removes only its entry, leaving 2 to 8 and 10 to 17.
    c.main->RecoveryCheck(false, 9);
    reg.ReadIniString(c.dm->IniFile, "Options", "NotClosed", after, "");
    EXPECT_EQ(after, ids({{2, 8}, {10, 17}}));
    // Neither call shows a box.
    EXPECT_TRUE(ui::Modal().LogLines().empty());
}

TEST(MainFrame, AboutBoxAndLanguageDialogFromTheDialogLibrary)
{
    Ctx c(false);
    // The runners connect the actions to their dialogs; both dialogs show up in the modal log.
    InstallDialogRunners(*c.dm);
    c.dm->InfoExText = "dll\n";
    c.dm->ExecuteAction("AAbout");
    c.dm->ExecuteAction("ASprache");
    const auto& lines = ui::Modal().LogLines();
    ASSERT_EQ(lines.size(), 2u);
    // rfind at 0 checks only that the line begins with the prefix; the rest of the line is not
    // compared.
    EXPECT_EQ(lines[0].rfind("ShowModal|Info|", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("ShowModal|Spracheinstellung ändern|", 0), 0u) << lines[1];
    // Cancelled: the language stays; the list was written back.
    EXPECT_FALSE(c.dm->LanguageChanged);
    TMyRegistry reg;
    // Even a cancelled dialog writes the language list back to the settings file.
    EXPECT_TRUE(reg.IniValueExists(c.dm->IniFile, "Sprache", "Count"));
}

TEST(MainFrame, GroupRangeManagerIsMadeOnFirstUseAndKept)
{
    Ctx c(false);
    // Made on the first call; every later call returns the same object.
    IGroupAddressRangeMngr* first = c.main->GetGroupAddressRangeMngr();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(c.main->GetGroupAddressRangeMngr(), first);
    // Without a device the view command has nothing to store.
    InstallDialogRunners(*c.dm);
    // Without a device the command shows no dialog, so the log stays empty.
    c.dm->ExecuteAction("AGaStrategie");
    EXPECT_TRUE(ui::Modal().LogLines().empty());
}

TEST(MainFrame, ExtendedExceptionText)
{
    const std::string t = TFormMain::ExtendedExceptionText("Kaputt", "std::runtime_error", "QTimer");
    EXPECT_EQ(t.rfind("Kaputt\n\nErrorType: std::runtime_error\nSender: QTimer\nDate/Time: ", 0), 0u) << t;
    // 11 is the length of "Date/Time: ", so stamp is everything after it.
    const std::string stamp = t.substr(t.find("Date/Time: ") + 11);
    ASSERT_EQ(stamp.size(), 23u) << stamp;  // yyyy-mm-dd hh:mm:ss,0hh
    // Character 19 follows the nineteen characters of date and time.
    EXPECT_EQ(stamp[19], ',');
    EXPECT_EQ(stamp[20], '0');
}

// ---------------------------------------------------------------- devices

namespace {

// The number of CountedDevice objects alive; DeviceCtx sets it to 0, so a test reads how many
// instances the main window still holds.
int g_alive = 0;

// Counts Reset calls of every CountedDevice; a test sets it to 0 before relying on it.
int g_resets = 0;
// The answer of every CountedDevice::Reset; since it outlives each test, a test that sets it false
// sets it back to true.
bool g_resetSucceeds = true;

// ---------------------------------------------------------------- clipboard

// A device whose copy gives fixed lines and whose paste notes what it got.
class ClipboardDevice : public SafeDevice {
public:
    using SafeDevice::SafeDevice;
    // With copyAnswer false nothing is added and false is returned; otherwise copyLines are
    // appended in order and the copy succeeds.
    bool GetCopyData(TDataBasis*, rtl::TStrings* lines) override
    {
        if (!copyAnswer)
            return false;
        for (const auto& l : copyLines)
            lines->Add(l);
        return true;
    }
    // A null list is recorded as "<keine Liste>", so a paste without data can be told from one
    // that never reached the device, which pasteCalls 0 shows.
    bool Einfuegen(TDataBasis*, rtl::TStrings* lines) override
    {
        ++pasteCalls;
        pasted = lines ? lines->Items() : std::vector<std::string>{"<keine Liste>"};
        return pasteAnswer;
    }
    // The default copy gives two lines, so a round trip of copy and paste must hand {"1,a", "2,b"}
    // to the device.
    std::vector<std::string> copyLines{"1,a", "2,b"};
    bool copyAnswer = true;
    int pasteCalls = 0;
    std::vector<std::string> pasted;
    bool pasteAnswer = true;
};

struct ClipboardCtx : Ctx {
    std::unique_ptr<ClipboardDevice> dev;
    // Ctx(false) makes no device; this context builds its own ClipboardDevice and makes it the
    // current one.
    ClipboardCtx() : Ctx(false)
    {
        DAL_DEVICE dal{};
        dal.Size = sizeof dal;
        dal.DeviceId = 1;
        dev = std::make_unique<ClipboardDevice>(main.get(), &dal, a.get());
        dev->CreateNewDevice(main->Handle());
        main->AktDevInst = dev.get();
        // The device's own object is selected in A, so Kopieren has something to copy.
        a->selected = dev->GetDevice();
        // Cleared so that no content from an earlier test is on the clipboard.
        QGuiApplication::clipboard()->clear();
    }
    ~ClipboardCtx()
    {
        // Runs before ~Ctx: the main window lets go of the device before the device is destroyed,
        // and both before the main window itself goes.
        main->AktDevInst = nullptr;
        dev.reset();
    }
    // The clipboard format a copy is stored under; content under a format with another version,
    // such as "SX Version:0.04 Typ:Test", reaches the device without lines.
    static QString Format() { return "SX Version:0.05 Typ:Test"; }
    void Put(const QString& format, const std::string& bytes)
    {
        // QClipboard::setMimeData takes ownership of the object, so it is made with new and not
        // deleted here.
        auto* data = new QMimeData;
        // The size is passed explicitly, so the bytes go in as given, NUL characters included.
        data->setData(format, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        QGuiApplication::clipboard()->setMimeData(data);
    }
    // Only the message boxes of the modal log.
    std::vector<std::string> Boxes() { return ModalLogLines("MessageBox|"); }
};

TEST(MainClipboard, CopyPutsTheLinesUnderTheVersionFormatAndKeepsOtherFormats)
{
    ClipboardCtx c;
    auto* other = new QMimeData;
    other->setText("behalten");
    // Plain text is put first, to see that the copy adds its format beside the text rather than
    // replacing it.
    QGuiApplication::clipboard()->setMimeData(other);
    c.main->Kopieren();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat(ClipboardCtx::Format()));
    // Each line ends in CR LF and the whole in one NUL: 3 + 2 + 3 + 2 + 1 gives the 11 bytes.
    EXPECT_EQ(data->data(ClipboardCtx::Format()).toStdString(), std::string("1,a\r\n2,b\r\n\0", 11));
    EXPECT_EQ(data->text(), "behalten");

    // Nothing to copy: the clipboard stays as it was.
    c.Put("text/plain", "x");
    // The device refuses to copy; the clipboard must still hold only the plain text just put
    // there.
    c.dev->copyAnswer = false;
    c.main->Kopieren();
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(ClipboardCtx::Format()));
    c.dev->copyAnswer = true;
    // With no selected object the copy does not even reach the device.
    c.a->selected = nullptr;
    c.main->Kopieren();
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(ClipboardCtx::Format()));
    // None of the refused copies shows a box.
    EXPECT_TRUE(c.Boxes().empty());
}

TEST(MainClipboard, PasteHandsTheCopiedLinesToTheDeviceAndRefreshesEveryWindow)
{
    ClipboardCtx c;
    c.main->Kopieren();
    // Cleared so only the refresh of the paste is compared.
    c.log.clear();
    c.main->Einfuegen();
    EXPECT_EQ(c.dev->pasted, (std::vector<std::string>{"1,a", "2,b"}));
    EXPECT_TRUE(c.Boxes().empty());
    // Both windows' trees are locked first, then each in turn is unlocked, renamed and refreshed
    // at 0, 0: eight entries for two windows.
    EXPECT_EQ(c.log, (std::vector<std::string>{"A:Begin", "B:Begin", "A:End", "A:TreeNames", "A:Ansicht:null:0:0",
                                               "B:End", "B:TreeNames", "B:Ansicht:null:0:0"}));

    // Data of another device type or data version are not offered.
    c.Put("SX Version:0.04 Typ:Test", "1,a\r\n" + std::string(1, '\0'));
    c.main->Einfuegen();
    EXPECT_EQ(c.dev->pasted, (std::vector<std::string>{"<keine Liste>"}));
    EXPECT_TRUE(c.Boxes().empty());

    // A refused paste says so; the windows are refreshed all the same.
    c.main->Kopieren();
    c.dev->pasteAnswer = false;
    c.log.clear();
    c.main->Einfuegen();
    EXPECT_EQ(c.Boxes(), (std::vector<std::string>{"MessageBox|Fehler|Einfügen abgebrochen|Error|OK|unscripted:OK"}));
    // The same eight refresh entries as after a paste that was taken.
    EXPECT_EQ(c.log.size(), 8u);
}

TEST(MainClipboard, ContentThatIsNoCopyIsRefusedBeforeTheDeviceSeesIt)
{
    // Each text lies under the right format but is no copy as Kopieren makes it: no single final
    // NUL, a NUL inside, LF or CR alone as line end, or more than the accepted size.
    const std::vector<std::pair<const char*, std::string>> faelle = {
        {"no final NUL", "1,a\r\n"},
        {"a NUL inside", std::string("1,a\r\n\0\r\n\0", 8)},
        {"LF line ends", std::string("1,a\n2,b\n\0", 9)},
        {"CR line ends", std::string("1,a\r2,b\r\0", 9)},
        {"too large", std::string(600 * 1024, 'x') + "\r\n" + std::string(1, '\0')},
    };
    for (const auto& [name, bytes] : faelle) {
        // A fresh context per case, so pasteCalls and the box log start from zero.
        ClipboardCtx c;
        c.Put(ClipboardCtx::Format(), bytes);
        c.log.clear();
        c.main->Einfuegen();
        EXPECT_EQ(c.dev->pasteCalls, 0) << name;
        EXPECT_EQ(c.Boxes(), (std::vector<std::string>{"MessageBox|Fehler|Einfügen abgebrochen|Error|OK|unscripted:OK"}))
            << name;
        // Refused content still refreshes both windows, with the same eight entries.
        EXPECT_EQ(c.log.size(), 8u) << name;
    }
}

class CountedDevice : public SafeDevice {
public:
    // Counts each instance from construction to destruction, so g_alive is the number of devices
    // alive at that moment.
    CountedDevice(IFormMain* m, const DAL_DEVICE* d, IFormVerw* f) : SafeDevice(m, d, f) { ++g_alive; }
    ~CountedDevice() override { --g_alive; }
    bool Reset(bool) override
    {
        // The call is counted whether the reset succeeds or not.
        ++g_resets;
        return g_resetSucceeds;
    }
};

// The main window on a demo project (device 1), with counted fake devices.
struct DeviceCtx : Ctx {
    std::string project;

    DeviceCtx() : Ctx(false)
    {
        // Each context makes its own demo project in its temporary folder; the link and Blob both
        // read it.
        project = dir.File("p.etsdb");
        host::ProductData product;
        std::string error;
        EXPECT_TRUE(product.Load(DOVRA_PRODUCT_DATA_FILE, error)) << error;
        EXPECT_TRUE(host::CreateDemoProject(project, product, host::DemoOptions{}, error)) << error;
        main->EtsCdiLink = std::make_unique<TEts2Cdi_Extended1>(nullptr, "244_ID", false, project, "");
        // From here on every device the main window makes is a CountedDevice.
        main->NewDeviceInstanz = [](IFormMain* m, const DAL_DEVICE* d, IFormVerw* f) -> TDeviceInstanz* {
            return new CountedDevice(m, d, f);
        };
        // Set after the factory; the base context made no CountedDevice, so 0 is its true count.
        g_alive = 0;
        dm->AutoSave = true;
        dm->AutoSaveMinuten = 10;
    }
    // FormDestroy runs before ~Ctx tears down the main window.
    ~DeviceCtx() { main->FormDestroy(); }

    // Reads a device's stored data through a link of its own; a failed read or no data gives an
    // empty string, which tests search for "<DB>".
    std::string Blob(int id)
    {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        TEts2Cdi link("244_ID", project);
        return link.BlobRead(&data, &size, id) && data ? std::string(reinterpret_cast<char*>(data), size)
                                                       : std::string();
    }
    // value stays -1 when the parameter cannot be read.
    int DeviceIdParam()
    {
        int value = -1;
        main->GetParamDeviceIdFromEts(1, value);
        return value;
    }
    // True when the text occurs anywhere in any line of the modal log.
    bool LogHas(const std::string& text) const
    {
        for (const auto& l : ui::Modal().LogLines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Only Size and DeviceId are set; the name and every other field stay zero.
DAL_DEVICE Record(int id)
{
    DAL_DEVICE d{};
    d.Size = sizeof d;
    d.DeviceId = id;
    return d;
}

}  // namespace

TEST(MainDevices, CreateWritesBlobAndDeviceIdAndKeepsNoInstance)
{
    DeviceCtx c;
    // Precondition: in the demo project the device id parameter is not yet 1.
    ASSERT_NE(c.DeviceIdParam(), 1);
    DAL_DEVICE rec = Record(1);
    EXPECT_TRUE(c.main->CreateDevice(&rec));
    EXPECT_NE(c.Blob(1).find("<DB>"), std::string::npos) << c.Blob(1);
    EXPECT_EQ(c.DeviceIdParam(), 1);
    // Saved nothing, returned nothing, hidden; the instance is gone.
    EXPECT_EQ(g_alive, 0);
    EXPECT_TRUE(c.main->DeviceMap.empty());
    EXPECT_EQ(c.main->AktDevInst, nullptr);
    // The window is never shown by a create.
    EXPECT_FALSE(c.main->Shown());
}

TEST(MainDevices, CreateForALoadedDeviceKeepsOneInstance)
{
    DeviceCtx c;
    // false: loaded without showing the window.
    ASSERT_TRUE(c.main->SetDevice(1, false));
    ASSERT_EQ(g_alive, 1);
    TDeviceInstanz* loaded = c.main->AktDevInst;
    // The stored data before the create, to show they are not overwritten.
    const std::string stored = c.Blob(1);
    DAL_DEVICE rec = Record(1);
    EXPECT_TRUE(c.main->CreateDevice(&rec));
    // The device has stored data: it is loaded again in its instance, and
    // its data stay as they were.
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(c.main->DeviceMap.size(), 1u);
    EXPECT_EQ(c.main->AktDevInst, loaded);
    EXPECT_EQ(c.Blob(1), stored);
}

TEST(MainDevices, SecondLoadReusesTheInstanceAndUnknownIdStillLoads)
{
    DeviceCtx c;
    ASSERT_TRUE(c.main->SetDevice(1, false));
    TDeviceInstanz* first = c.main->AktDevInst;
    // Loading the same id again must not make a second CountedDevice.
    ASSERT_TRUE(c.main->SetDevice(1, false));
    EXPECT_EQ(c.main->AktDevInst, first);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(c.main->Title(), "Test [Demo-Gerät]");  // display name and description
    // An id the host does not know: an instance with an empty record whose
    // plug-in data cannot be read. A device whose load failed is not kept,
    // so nothing of it can be written back later.
    DAL_DEVICE made{};
    c.main->NewDeviceInstanz = [&made](IFormMain* m, const DAL_DEVICE* d, IFormVerw* f) -> TDeviceInstanz* {
        // Copies the record the main window builds for the unknown id.
        made = *d;
        return new CountedDevice(m, d, f);
    };
    EXPECT_FALSE(c.main->SetDevice(77, false));
    EXPECT_EQ(std::int32_t{made.DeviceId}, 77);
    // The record for 77 has an empty name.
    EXPECT_EQ(made.Name[0], 0);
    EXPECT_EQ(c.main->DeviceMap.count(77), 0u);
    EXPECT_EQ(c.main->AktDevInst, nullptr);
    // Only the instance for device 1 is alive; the one made for 77 was destroyed.
    EXPECT_EQ(g_alive, 1);
}

TEST(MainDevices, DescriptionOnOneLineInTheCaption)
{
    DeviceCtx c;
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(c.project));
        // A second device whose description holds a CR LF; the caption joins its two lines with a
        // blank.
        ASSERT_GT(host::AddDevice(db, 84, 6, 2, "Zweites Gerät", "Zeile 1\r\nZeile 2"), 0);
    }
    c.main->SetDevice(2, false);
    EXPECT_NE(c.main->Title().find(" [Zeile 1 Zeile 2]"), std::string::npos) << c.main->Title();
}

TEST(MainDevices, EditThenBeendenSavesAndStaysResident)
{
    DeviceCtx c;
    ASSERT_TRUE(c.main->OpenMarvoVisible(1));
    EXPECT_TRUE(c.main->Shown());
    EXPECT_TRUE(c.dm->TimerAutoSaveActive());
    // The save copy's path is noted and the file removed, so its presence afterwards shows that
    // ABeenden wrote it.
    const std::string saveCopy = c.main->AktDevInst->AutoSaveFile;
    std::remove(saveCopy.c_str());
    // With changed data, Beenden must store them.
    c.dm->DataChanged = true;
    c.dm->ExecuteAction("ABeenden");
    EXPECT_FALSE(c.main->Shown());
    // Hidden but not closing: the program stays resident for the next request from the host.
    EXPECT_FALSE(c.main->Closing());
    EXPECT_EQ(c.main->AktDevInst, nullptr);
    EXPECT_EQ(g_alive, 0);
    EXPECT_TRUE(win::FileExists(saveCopy));
    EXPECT_NE(c.Blob(1).find("<DB>"), std::string::npos);
    // The idle timer now runs, so the hidden program ends later on its own.
    EXPECT_TRUE(c.main->IdleCloseActive());
    EXPECT_FALSE(c.dm->TimerAutoSaveActive());
    // No host is connected here: the failed return is shown.
    EXPECT_TRUE(c.LogHas("Die Rückkehr zur ETS ist fehlgeschlagen"));
    // Returned properly: no longer in the open-device list.
    TMyRegistry reg;
    std::string open;
    reg.ReadIniString(c.dm->IniFile, "Options", "NotClosed", open, "x");
    EXPECT_EQ(open, "");
}

TEST(MainDevices, BeendenWhoseDataCannotBeStoredKeepsTheSession)
{
    DeviceCtx c;
    ASSERT_TRUE(c.main->OpenMarvoVisible(1));
    const std::string before = c.Blob(1);
    const std::string saveCopy = c.main->AktDevInst->AutoSaveFile;
    std::remove(saveCopy.c_str());
    TDeviceInstanz* device = c.main->AktDevInst;
    // Another writer holds the project; the link library gives up quickly.
    c.main->EtsCdiLink->SetBusyTimeout(50);
    etsdb::Database other;
    ASSERT_TRUE(other.Open(c.project));
    // BEGIN IMMEDIATE on a second connection takes the write lock and holds it until the ROLLBACK
    // below.
    ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE"));
    // The user tries once more at once, then goes on editing.
    ui::Modal().PushAnswer("OK");
    ui::Modal().PushAnswer("Retry");
    ui::Modal().ClearLog();
    c.dm->ExecuteAction("ABeenden");
    const auto& log = ui::Modal().LogLines();
    // Two RetryCancel boxes and twice the save error text: the save was tried again once before
    // the session went on.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("RetryCancel") != std::string::npos; }),
              2);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.find("Beim Speichern der Daten ist ein Fehler aufgetreten.") !=
                                       std::string::npos;
                            }),
              2);
    EXPECT_FALSE(c.LogHas("Die Rückkehr zur ETS ist fehlgeschlagen")) << "no return to the host";
    // The session goes on: shown, the same device, the save copy written,
    // still listed as open, the discard offered.
    EXPECT_TRUE(c.main->Shown());
    EXPECT_EQ(c.main->AktDevInst, device);
    EXPECT_EQ(g_alive, 1);
    EXPECT_TRUE(win::FileExists(saveCopy));
    EXPECT_TRUE(c.dm->TimerAutoSaveActive());
    EXPECT_FALSE(c.main->IdleCloseActive());
    // The discard command is visible while the data could not be stored.
    EXPECT_TRUE(c.dm->Action("AVerwerfen")->isVisible());
    TMyRegistry reg;
    std::string open;
    reg.ReadIniString(c.dm->IniFile, "Options", "NotClosed", open, "");
    // The device stays in the open-device list as "<project key>/1".
    EXPECT_EQ(open, c.main->ProjectKey() + "/1");
    ASSERT_TRUE(other.Exec("ROLLBACK"));
    // None of the failed attempts reached the stored data.
    EXPECT_EQ(c.Blob(1), before);

    // Once the project can be written, "Beenden" stores and returns.
    c.dm->ExecuteAction("ABeenden");
    EXPECT_FALSE(c.main->Shown());
    EXPECT_EQ(c.main->AktDevInst, nullptr);
    EXPECT_FALSE(c.dm->Action("AVerwerfen")->isVisible());
    EXPECT_TRUE(c.LogHas("Die Rückkehr zur ETS ist fehlgeschlagen"));
    reg.ReadIniString(c.dm->IniFile, "Options", "NotClosed", open, "x");
    EXPECT_EQ(open, "");
}

TEST(MainDevices, VerwerfenEndsWithoutWriting)
{
    DeviceCtx c;
    ASSERT_TRUE(c.main->OpenMarvoVisible(1));
    const std::string before = c.Blob(1);
    const std::string saveCopy = c.main->AktDevInst->AutoSaveFile;
    std::remove(saveCopy.c_str());
    // Invisible actions run by name when enabled (AVerwerfen), not when
    // disabled (ADeviceHelp).
    EXPECT_FALSE(c.dm->ExecuteAction("ADeviceHelp"));
    EXPECT_TRUE(c.dm->ExecuteAction("AVerwerfen"));
    EXPECT_TRUE(c.main->Closing());
    // Discarding writes no save copy, and the stored data stay as they were.
    EXPECT_FALSE(win::FileExists(saveCopy));
    EXPECT_EQ(c.Blob(1), before);
    // The discard returns to the host as an error.
    EXPECT_TRUE(c.LogHas("Error return to ETS"));
}

TEST(MainDevices, LanguageChangeClosesOnReturn)
{
    DeviceCtx c;
    ASSERT_TRUE(c.main->OpenMarvoVisible(1));
    c.dm->LanguageChanged = true;
    c.dm->ExecuteAction("ABeenden");
    // With the language changed, Beenden closes the program instead of staying resident.
    EXPECT_TRUE(c.main->Closing());
}

TEST(MainDevices, IdleTimerClosesOnlyAHiddenWindow)
{
    DeviceCtx c;
    ASSERT_TRUE(c.main->OpenMarvoVisible(1));
    // The timer fires while the window is shown: the program keeps running.
    c.main->TimerTimeoutCloseTimer();
    EXPECT_FALSE(c.main->Closing());
    c.main->HideMainWindow();
    c.main->TimerTimeoutCloseTimer();
    EXPECT_TRUE(c.main->Closing());
}

TEST(MainDevices, DeleteAndDeviceIdParameter)
{
    DeviceCtx c;
    DAL_DEVICE rec = Record(1);
    // Not loaded yet: nothing to delete.
    EXPECT_FALSE(c.main->DeleteDevice(&rec));
    ASSERT_TRUE(c.main->SetDevice(1, false));
    EXPECT_TRUE(c.main->DeleteDevice(&rec));
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(c.main->AktDevInst, nullptr);
    // A device without the parameter: the not-found box, the value unchanged.
    int value = 5;
    // 4711 names a device without the parameter, so value keeps its 5.
    EXPECT_FALSE(c.main->GetParamDeviceIdFromEts(4711, value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(c.LogHas("GetDeviceParameter"));
}

TEST(MainDevices, ResetOnlyAfterYes)
{
    DeviceCtx c;
    ASSERT_TRUE(c.main->SetDevice(1, false));
    g_resets = 0;
    // The scripted answer goes to the confirmation; No leaves the device without a reset.
    ui::Modal().PushAnswer("No");
    c.main->ResetAktDevInst();
    EXPECT_EQ(g_resets, 0);
    ui::Modal().PushAnswer("Yes");
    c.main->ResetAktDevInst();
    EXPECT_EQ(g_resets, 1);
    EXPECT_TRUE(c.dm->TimerAutoSaveActive());
    // Every project window's tree updates are resumed and sorted again.
    EXPECT_NE(std::find(c.log.begin(), c.log.end(), "A:End"), c.log.end());
    EXPECT_NE(std::find(c.log.begin(), c.log.end(), "B:End"), c.log.end());
}

TEST(MainDevices, AResetThatStopsPartWayShowsTheDeviceAgainAndKeepsTheSaveCopyRunning)
{
    DeviceCtx c;
    ASSERT_TRUE(c.main->SetDevice(1, false));
    // This reset fails; the flag is set back right after the call, since every CountedDevice
    // shares it.
    g_resetSucceeds = false;
    c.log.clear();
    ui::Modal().PushAnswer("Yes");
    c.main->ResetAktDevInst();
    g_resetSucceeds = true;
    // The emptied tree is built again from the device and the windows'
    // updates resume; the automatic save runs again.
    EXPECT_NE(std::find(c.log.begin(), c.log.end(), "A:Abgleich"), c.log.end());
    // A refresh of A without a node at column 1, row 0 follows the rebuild.
    EXPECT_NE(std::find(c.log.begin(), c.log.end(), "A:Ansicht:null:1:0"), c.log.end());
    EXPECT_NE(std::find(c.log.begin(), c.log.end(), "A:End"), c.log.end());
    EXPECT_TRUE(c.dm->TimerAutoSaveActive());
}

TEST(MainDevices, EditRequestKeepsTheIdleTimerOffUntilTheReturn)
{
    DeviceCtx c;
    c.main->TimerTimeoutCloseStart(-1);
    c.dm->DataChanged = true;
    // The out-parameters start opposite to the values expected, so the request must write both.
    unsigned char finished = 1;
    int result = 0;
    // Device id 1 is in the demo project, so the edit session opens.
    c.main->OnCdiEditParameters(finished, result, 0, 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(c.dm->DataChanged);
    EXPECT_FALSE(c.main->IdleCloseActive());
    EXPECT_TRUE(c.main->Shown());
    EXPECT_TRUE(c.dm->TimerAutoSaveActive());
    // -1 means that no device was deleted.
    EXPECT_EQ(c.main->DeletedDeviceId, -1);
    c.dm->ExecuteAction("ABeenden");
    EXPECT_TRUE(c.main->IdleCloseActive());
    // Beenden starts the idle timer with its configured interval.
    EXPECT_EQ(c.main->IdleCloseInterval(), c.main->TimeoutCloseInterval);

    // A failed edit starts the idle timer again: the hidden program still
    // ends after its idle time.
    c.main->TimerTimeoutCloseStop();
    finished = 1;
    result = 0;
    // Id 77 is not in the project: the request fails and keeps finished 1, result 0.
    c.main->OnCdiEditParameters(finished, result, 0, 77);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(c.main->Shown());
    EXPECT_TRUE(c.main->IdleCloseActive());
}

// A device whose first load needs a new object when every handle is taken.
class NoHandleDevice : public SafeDevice {
public:
    using SafeDevice::SafeDevice;
    bool CreateNewDevice(HWND main) override
    {
        // thrown_ is per instance: its first CreateNewDevice throws E_KeinHandle, every later call
        // goes to the base class.
        if (!thrown_) {
            thrown_ = true;
            throw E_KeinHandle("NoHandleDevice", __LINE__, __FILE__);
        }
        return SafeDevice::CreateNewDevice(main);
    }

private:
    bool thrown_ = false;
};

TEST(MainDevices, ARequestThatFindsNoHandleFailsWithAMessageAndTheProgramGoesOn)
{
    DeviceCtx c;
    // The requests below go to the link's handler rather than the main window's; after BindEvents
    // they still open the device.
    c.main->BindEvents();
    c.main->NewDeviceInstanz = [](IFormMain* m, const DAL_DEVICE* d, IFormVerw* f) -> TDeviceInstanz* {
        return new NoHandleDevice(m, d, f);
    };
    unsigned char finished = 0;
    int result = 1;
    c.main->EtsCdiLink->OnCdiEditParameters(finished, result, 0, 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(finished, 1);
    // The log writes the message's line break as "\n"; on failure the last log line is printed.
    EXPECT_TRUE(c.LogHas("MessageBox|Fehler|Es ist keine freie Objektnummer (Handle) mehr vorhanden.\\nDer Vorgang "
                         "wurde abgebrochen.|Warning|OK|"))
        << ui::Modal().LogLines().back();

    EXPECT_TRUE(c.main->IdleCloseActive());
    EXPECT_FALSE(c.main->Shown());

    // The program goes on: the same request again opens the device.
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    c.main->EtsCdiLink->OnCdiEditParameters(finished, result, 0, 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(c.main->Shown());
    // On failure the first log line is printed.
    EXPECT_TRUE(ui::Modal().LogLines().empty()) << ui::Modal().LogLines().front();
    // Ends the session before the context is destroyed.
    c.dm->ExecuteAction("ABeenden");
}

TEST(MainDevices, EtsSideSettings)
{
    DeviceCtx c;
    tagETSINFO info;
    ASSERT_TRUE(c.main->EtsCdi()->GetEtsInfo(info));
    // The host folder must lie inside this context's temporary folder.
    ASSERT_EQ(info.EtsPath.rfind(c.dir.Path(), 0), 0u) << "the host folder lies beside the project";
    ASSERT_TRUE(win::ForceDirectories(info.EtsPath));
    const std::string etsIni = win::PathJoin(info.EtsPath, "Ets20.ini");
    // Two sections, each with a level count, so the second read can only give 3 by using the
    // section and key named in the settings.
    ASSERT_TRUE(win::WriteWholeFileAtomic(etsIni, "[Common]\nGroupAddressLevels=2\n[Andere]\nEbenen=3\n"));
    c.main->GetEtsRegData();
    EXPECT_EQ(c.dm->EtsIniFile, etsIni);
    EXPECT_EQ(c.dm->EtsGrpAdrLevelSection, "Common");
    EXPECT_EQ(c.dm->EtsGrpAdrLevelName, "GroupAddressLevels");
    EXPECT_EQ(c.dm->GroupAddressLevels, 2);
    // The profile switch is not set yet.
    EXPECT_FALSE(c.main->CdiLinkToSubGroup);
    // Section and key named in the settings file; the profile switch of the host.
    TMyRegistry reg;
    reg.WriteIniString(c.dm->IniFile, "Ets", "GrpAdrLevelSection", "Andere");
    reg.WriteIniString(c.dm->IniFile, "Ets", "GrpAdrLevelName", "Ebenen");
    // The host's profile switch turns CdiLinkToSubGroup on.
    ASSERT_TRUE(c.main->EtsCdi()->CoProfileWrite("[Switches]", "CdiLinkToSubGroup", "1"));
    c.main->GetEtsRegData();
    EXPECT_EQ(c.dm->GroupAddressLevels, 3);
    EXPECT_TRUE(c.main->CdiLinkToSubGroup);
}

TEST(MainDevices, ClearParFlagWritesTheDeviceIdAgain)
{
    DeviceCtx c;
    // No device: true, and nothing is written.
    EXPECT_TRUE(c.main->ClearParFlag());  // no device: nothing to do
    ASSERT_TRUE(c.main->SetDevice(1, false));
    EXPECT_EQ(c.DeviceIdParam(), 1);
    EXPECT_TRUE(c.main->ClearParFlag());
    EXPECT_EQ(c.DeviceIdParam(), 1);
    // A successful clear shows no error box.
    EXPECT_FALSE(c.LogHas("Clear Par-Flag"));

    // Another writer holds the project: the box names the locked project,
    // not a parameter that could not be read.
    etsdb::Database other;
    ASSERT_TRUE(other.Open(c.project));
    ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE"));
    // With the lock held each write fails after 50 ms.
    c.main->EtsCdi()->SetBusyTimeout(50);
    EXPECT_FALSE(c.main->ClearParFlag());
    EXPECT_TRUE(c.LogHas("MessageBox|Fehler|Das Projekt „Demo-Projekt“ kann gerade nicht geschrieben werden: es ist "
                         "gesperrt"));
    EXPECT_FALSE(c.LogHas("Clear Par-Flag"));
    EXPECT_FALSE(c.LogHas("gelesen werden"));
    // After the lock is released the clear succeeds again and the parameter is still 1.
    ASSERT_TRUE(other.Exec("ROLLBACK"));
    EXPECT_TRUE(c.main->ClearParFlag());
    EXPECT_EQ(c.DeviceIdParam(), 1);
}

TEST(MainDevices, SaveToFileMarkerAndNamedFile)
{
    DeviceCtx c;
    EXPECT_FALSE(c.main->SaveToFile("0"));  // no current device
    ASSERT_TRUE(c.main->SetDevice(1, false));
    const std::string copy = c.main->AktDevInst->AutoSaveFile;
    // An empty marker and "0" both mean the device's own save copy.
    for (const std::string marker : {"", "0"}) {
        std::remove(copy.c_str());
        EXPECT_TRUE(c.main->SaveToFile(marker));
        EXPECT_TRUE(win::FileExists(copy)) << marker;
    }
    // The folders neu and tiefer do not exist yet; the save makes them.
    const std::string named = c.dir.File("neu/tiefer/geraet.bu16");
    EXPECT_TRUE(c.main->SaveToFile(named));
    std::string bytes;
    ASSERT_TRUE(win::ReadWholeFile(named, bytes));
    EXPECT_NE(bytes.find("<DB>"), std::string::npos);

    // A folder that cannot be made names the file it was for.
    ui::Modal().ClearLog();
    // No folder can be made under /proc, so this save must fail.
    const std::string unmade = "/proc/dovra-gibt-es-nicht/geraet.bus";
    EXPECT_FALSE(c.main->SaveToFile(unmade));
    const auto& log = ui::Modal().LogLines();
    // On failure the first log line is printed.
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "MessageBox|Error Autosave|Cannot create save file:\\n" + unmade + "|Warning|OK|unscripted:OK"),
              log.end())
        << (log.empty() ? std::string() : log.front());
}

// The backup of a device before the global-parameter transfer: written
// whole into a folder made when missing, never without the current device,
// and a backup that is not written names its file and the system's reason,
// which the caller gets as well.
TEST(MainDevices, GlobalParameterBackupFile)
{
    DeviceCtx c;
    rtl::TMemoryStream data;
    // The backup must hold exactly these bytes.
    data.Bytes() = "<Version>\r\nVersion=1\r\n</Version>\r\n";
    const std::string file = c.dir.File("Sicherung/tiefer/01_02_003_17.gps");
    EXPECT_FALSE(c.main->SaveGlobalParameterToFile(&data, file)) << "no current device";
    ASSERT_TRUE(c.main->SetDevice(1, false));
    // A null stream and an empty file name both fail, and no file appears.
    EXPECT_FALSE(c.main->SaveGlobalParameterToFile(nullptr, file));
    EXPECT_FALSE(c.main->SaveGlobalParameterToFile(&data, ""));
    EXPECT_FALSE(win::FileExists(file));
    ASSERT_TRUE(c.main->SaveGlobalParameterToFile(&data, file));
    std::string bytes;
    ASSERT_TRUE(win::ReadWholeFile(file, bytes));
    EXPECT_EQ(bytes, data.Bytes());
    rtl::TMemoryStream leer;
    const std::string empty = c.dir.File("Sicherung/tiefer/leer.gps");
    // An empty stream gives an empty file and counts as success.
    ASSERT_TRUE(c.main->SaveGlobalParameterToFile(&leer, empty));
    ASSERT_TRUE(win::ReadWholeFile(empty, bytes));
    EXPECT_TRUE(bytes.empty());

    // A folder that cannot be made: the save copies' box, then the one of
    // every file not written.
    ui::Modal().ClearLog();
    const std::string unmade = "/proc/dovra-gibt-es-nicht/01_02_003_17.gps";
    int error = -1;
    EXPECT_FALSE(c.main->SaveGlobalParameterToFile(&data, unmade, &error));
    // The caller gets the system's error number: ENOENT for a folder that does not exist.
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(ui::Modal().LogLines(),
              (std::vector<std::string>{
                  "MessageBox|Error Autosave|Cannot create save file:\\n" + unmade + "|Warning|OK|unscripted:OK",
                  "MessageBox|Hinweis|Fehler beim Schreiben der Datei.\\n" + unmade +
                      "\\nDer Ordner existiert nicht.||OK|unscripted:OK"}));

    // A folder in the file's place: the write itself fails.
    ui::Modal().ClearLog();
    const std::string folder = c.dir.File("Sicherung/tiefer/ordner.gps");
    // A folder stands where the file should be written.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_FALSE(c.main->SaveGlobalParameterToFile(&data, folder, &error));
    // EISDIR for a file name that is a folder.
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(ui::Modal().LogLines(),
              (std::vector<std::string>{"MessageBox|Hinweis|Fehler beim Schreiben der Datei.\\n" + folder +
                                        "\\nAn Stelle der Datei steht ein Ordner.||OK|unscripted:OK"}));
}

// The Qt environment is registered before the tests run, so every test has its application object;
// Google Test takes ownership of the environment.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
    return RUN_ALL_TESTS();
}

// The group-address messages of the business objects reach the current
// device; without one they answer 0.
TEST(MainDevices, GroupAddressMessagesReachTheCurrentDevice)
{
    DeviceCtx c;
    // The link is used directly below to link objects in the project and to read the links back.
    TEts2Cdi* cdi = c.main->EtsCdi();
    etsdb::Database db;
    ASSERT_TRUE(db.Open(c.project));
    // Finds the sub group id of an address counted as main times 2048 plus middle times 256 plus
    // sub: 2049 is 1/0/1 and 2050 is 1/0/2.
    auto subOf = [&](int address) {
        return static_cast<WPARAM>(*db.QueryInt(
            "SELECT sg.id FROM sub_group sg JOIN middle_group mid ON mid.id = sg.middle_group_id JOIN main_group mg "
            "ON mg.id = mid.main_group_id WHERE mg.number * 2048 + mid.number * 256 + sg.number = ?1",
            {address}));
    };
    const WPARAM a = subOf(2049), b = subOf(2050);
    int number = 0;
    // No device yet: the message answers 0.
    EXPECT_EQ(c.main->Dispatch(WM_USER_GETGRPADRNRASZAHL, a, reinterpret_cast<LPARAM>(&number)), 0);

    ASSERT_TRUE(c.main->SetDevice(1, false));
    // View 1 with three levels writes the address as "1/0/2".
    c.dm->GroupAddressView = 1;
    c.dm->GroupAddressLevels = 3;
    EXPECT_EQ(c.main->Dispatch(WM_USER_GETGRPADRNRASZAHL, b, reinterpret_cast<LPARAM>(&number)), 1);
    EXPECT_EQ(number, 2050);
    std::string text;
    EXPECT_EQ(c.main->Dispatch(WM_USER_GETGRPADRNR, b, reinterpret_cast<LPARAM>(&text)), 1);
    EXPECT_EQ(text, "1/0/2");

    DAL_DEVICE_OBJECT object{};
    object.Size = sizeof object;
    // 0 means the object record was read.
    ASSERT_EQ(cdi->DalGetDeviceObjectData(1, -1, 1, &object), 0);
    const int id = object.DeviceObjectId;
    // The project links active objects only.
    ASSERT_TRUE(db.Exec(("UPDATE device_object SET active = 1 WHERE id = " + std::to_string(id)).c_str()));
    // The first field is the project's device object id; the same record is sent with wParam 0 and
    // with 1.
    tagRecObjektFlag flag{id, 1, 1};
    EXPECT_EQ(c.main->Dispatch(WM_USER_OBJEKTFLAG, 0, reinterpret_cast<LPARAM>(&flag)), 1);
    EXPECT_EQ(c.main->Dispatch(WM_USER_OBJEKTFLAG, 1, reinterpret_cast<LPARAM>(&flag)), 1);
    // A check that throws is shown here and answers 0.
    tagRecObjektFlag none{id, 5, 1};
    EXPECT_EQ(c.main->Dispatch(WM_USER_OBJEKTFLAG, 1, reinterpret_cast<LPARAM>(&none)), 0);
    EXPECT_TRUE(c.LogHas("Fehler beim Zugriff auf die ETS Datenbank.\\n\\nunknown flag: 5"));

    // The sending link and unlinking, in the project.
    ASSERT_GT(cdi->CoLinkObjectToSubGroup(id, static_cast<int>(a), -1, false, true, true), 0);
    ASSERT_GT(cdi->CoLinkObjectToSubGroup(id, static_cast<int>(b), -1, false, true, true), 0);
    EXPECT_EQ(c.main->Dispatch(WM_USER_SETGRPADRSENDING, b, id), 1);
    DAL_SUB_TO_OBJECT link{};
    link.Size = sizeof link;
    // With b's link made sending, the first link read for the object is b's.
    ASSERT_EQ(cdi->DalGetSubgroupToObjectData(1, -1, -1, id, &link), 0);
    EXPECT_EQ(static_cast<WPARAM>(link.SubGroupId), b);
    EXPECT_GT(std::int16_t{link.Sending}, 0);
    EXPECT_EQ(c.main->Dispatch(WM_USER_RESETGRPADRSENDING, b, id), 1);
    EXPECT_EQ(c.main->Dispatch(WM_USER_UNLINKFROMSUBGROUP, b, id), 1);
    ASSERT_EQ(cdi->DalGetSubgroupToObjectData(1, -1, -1, id, &link), 0);
    // With b unlinked the first link is a's again and no second one is left.
    EXPECT_EQ(static_cast<WPARAM>(link.SubGroupId), a);
    EXPECT_NE(cdi->DalGetSubgroupToObjectData(2, -1, -1, id, &link), 0);

    // Objects the device does not have.
    EXPECT_EQ(c.main->Dispatch(WM_USER_SETOBJIDENTTODATA, 999999, 3), 0);
    c.log.clear();
    // An object number the device lacks: a box says so, and the windows are refreshed all the
    // same.
    EXPECT_EQ(c.main->Dispatch(WM_USER_LINKTOSUBGROUP, a, 999999), 0);
    EXPECT_TRUE(c.LogHas("Object not found."));
    EXPECT_NE(std::find(c.log.begin(), c.log.end(), "A:Ansicht:null:0:0"), c.log.end());
}

TEST(MainDevices, TheCompileStepReadsTheAssociationTableFirst)
{
    DeviceCtx c;
    // No device: false at once.
    EXPECT_FALSE(c.main->Compiler(nullptr)) << "no device";
    ASSERT_TRUE(c.main->SetDevice(1, false));
    TDeviceInstanz* dev = c.main->GetDeviceInstanz();
    ASSERT_NE(dev, nullptr);
    // A communication object of the device on device object 1 of the project.
    auto* objekt = new TEtsObjekt(c.main->Handle(), 1, 1, "Objekt", 11, 1, 57, 13, -1, -1, 0, 2, 0, 0, 50);
    dev->SetPointer2List(objekt);

    // A sound table: the compile goes on to the character set, which this
    // device lacks: a failed conversion, without a box.
    ui::Modal().ClearLog();
    // What the stream holds before must still be there after the failed compile.
    dev->CompilerStream->WriteString("vorher");
    EXPECT_FALSE(c.main->Compiler(nullptr));
    EXPECT_TRUE(ui::Modal().LogLines().empty());
    EXPECT_EQ(dev->CompilerStream->Bytes(), "vorher");

    // A link of the object to a sub group the project lost: the table cannot
    // be read whole, its box is the only one and the compiler is not asked.
    etsdb::Database db;
    ASSERT_TRUE(db.Open(c.project));
    // With foreign keys off, a link to sub group 987654, which no row has, can be inserted.
    ASSERT_TRUE(db.Exec(("PRAGMA foreign_keys = OFF; INSERT INTO sub_to_object(sub_group_id, device_object_id, "
                         "position, sending) VALUES (987654, " +
                         std::to_string(objekt->GetDeviceObjectId()) + ", 1, 1)")
                            .c_str()));
    ui::Modal().ClearLog();
    EXPECT_FALSE(c.main->Compiler(nullptr));
    EXPECT_TRUE(c.LogHas("TDeviceInstanz::GetAssociationTable"));
    // No box of the compiler: it was not asked.
    EXPECT_FALSE(c.LogHas("Compiler|"));
}

// ---------------------------------------------------------------- device data files

namespace {

// Imports across all ImportingDevice instances; each FilesCtx resets it.
int g_imports = 0;
bool g_importWith = false;
// The result every ImportingDevice returns; each case sets it.
TImportErgebnis g_importResult = TImportErgebnis::Importiert;

// A device that counts the imports it is asked for and answers as told.
class ImportingDevice : public CountedDevice {
public:
    using CountedDevice::CountedDevice;
    TImportErgebnis MarvoImport(rtl::TStream*, bool withGroupAddresses) override
    {
        ++g_imports;
        g_importWith = withGroupAddresses;
        return g_importResult;
    }
    // Keeps the init file in the instance, so GetInitFileCreateUser returns what the main window
    // last set.
    void SetInitFileCreateUser(const std::string& file) override { initFileUser = file; }
    std::string GetInitFileCreateUser() override { return initFileUser; }
    std::string initFileUser;
};

struct FilesCtx : DeviceCtx {
    std::string good;
    FilesCtx()
    {
        main->NewDeviceInstanz = [](IFormMain* m, const DAL_DEVICE* d, IFormVerw* f) -> TDeviceInstanz* {
            return new ImportingDevice(m, d, f);
        };
        g_imports = 0;
        g_importResult = TImportErgebnis::Importiert;
        // Device 1 is opened visible, so the file commands have a current device and a running
        // save timer.
        EXPECT_TRUE(main->OpenMarvoVisible(1));
        good = dir.File("Vorlage.bu116");
        // A file in the device data format for device 1.
        EXPECT_TRUE(win::WriteWholeFileAtomic(good, Stream(1)));
        // Boxes of the opening are cleared before the cases.
        ui::Modal().ClearLog();
    }
    static std::string Stream(int deviceId)
    {
        // Stream(7), for example, names device 7 in its version block with one system record: data
        // of another device.
        return "<Version>\r\nDeviceId=" + std::to_string(deviceId) + "\r\n</Version>\r\n<DB>\r\n1,System\r\n</DB>\r\n";
    }
    // Counts the log lines that contain the text.
    int Count(const std::string& text) const
    {
        const auto& l = ui::Modal().LogLines();
        return static_cast<int>(
            std::count_if(l.begin(), l.end(), [&](const std::string& x) { return x.find(text) != std::string::npos; }));
    }
};

}  // namespace

TEST(MainFiles, ACancelledChoiceIsNoSuccessAndChangesNothing)
{
    FilesCtx c;
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        TImportErgebnis result;
        int imports;
        bool with;
        const char* box;  // the closing box of the command, or none
    };
    const Case cases[] = {
        {"the question answered No", {"No"}, TImportErgebnis::Importiert, 0, false, nullptr},
        {"the file choice cancelled", {"Yes", "Cancel"}, TImportErgebnis::Importiert, 0, false, nullptr},
        {"the import choice cancelled", {"Yes", "<gut>", "Cancel"}, TImportErgebnis::Importiert, 0, false, nullptr},
        {"without group addresses", {"Yes", "<gut>", "OK"}, TImportErgebnis::Importiert, 1, false, "Import beendet"},
        {"with group addresses", {"Yes", "<gut>", "Import mit ETS-Gruppenadressen|OK"}, TImportErgebnis::Importiert, 1,
         true, "Import beendet"},
        {"the group-address check cancelled", {"Yes", "<gut>", "OK"}, TImportErgebnis::Abgebrochen, 1, false, nullptr},
        {"a failed import", {"Yes", "<gut>", "OK"}, TImportErgebnis::Fehlgeschlagen, 1, false,
         "Das Gerät konnte nicht vollständig wiederhergestellt werden."},
        // The device's box said why and that nothing changed: nothing follows.
        {"a refused import", {"Yes", "<gut>", "OK"}, TImportErgebnis::Abgelehnt, 1, false, nullptr},
        {"a folder for a file", {"Yes", "<ordner>"}, TImportErgebnis::Importiert, 0, false, nullptr},
    };
    // A folder named like a data file, for the case that chooses it.
    ASSERT_EQ(::mkdir(c.dir.File("Ordner.bu116").c_str(), 0755), 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ui::Modal().ClearLog();
        g_imports = 0;
        g_importResult = k.result;
        for (std::string a : k.answers)
            ui::Modal().PushAnswer(a == "<gut>" ? c.good : a == "<ordner>" ? c.dir.File("Ordner.bu116") : a);
        c.dm->ExecuteAction("AImport");
        // Every answer was taken: the command showed exactly the dialogs the case scripted.
        EXPECT_EQ(ui::Modal().PendingAnswers(), 0u);
        EXPECT_EQ(g_imports, k.imports);
        if (k.imports > 0) {
            EXPECT_EQ(g_importWith, k.with);
        }
        // "Import beendet" appears once in the two cases whose box it is and never otherwise.
        EXPECT_EQ(c.Count("Import beendet"), k.box && std::string(k.box) == "Import beendet" ? 1 : 0);
        if (k.box) {
            EXPECT_EQ(c.Count(k.box), 1);
        }
        // Only a failed import shows the restore warning.
        EXPECT_EQ(c.Count("wiederhergestellt"), k.result == TImportErgebnis::Fehlgeschlagen ? 1 : 0);
        EXPECT_TRUE(c.dm->TimerAutoSaveActive()) << "the automatic save runs again";
    }
    // Across all cases only the folder case shows this box.
    EXPECT_EQ(c.Count("An Stelle der Datei steht ein Ordner."), 1);
    EXPECT_GT(c.Count("OpenFile|Import|Test (*.bu116)\\|*.bu116\\|Test (*.bd116)\\|*.bd116\\|Alle Dateien"), 0);
}

TEST(MainFiles, TheInitialDataFileChosenIsKeptUnderTheKeyItIsReadWith)
{
    FilesCtx c;
    // Either dialog cancelled: no success, nothing kept.
    ui::Modal().PushAnswer("Cancel");
    // The file choice is cancelled.
    EXPECT_FALSE(c.main->ImportUserDaten());
    ui::Modal().PushAnswer(c.good);
    ui::Modal().PushAnswer("Cancel");
    // A file is chosen, then the next dialog is cancelled.
    EXPECT_FALSE(c.main->ImportUserDaten());
    EXPECT_EQ(g_imports, 0);
    ui::Modal().PushAnswer(c.good);
    ui::Modal().PushAnswer("OK");
    EXPECT_TRUE(c.main->ImportUserDaten());
    EXPECT_EQ(g_imports, 1);
    std::string kept;
    TMyRegistry reg;
    // Kept under the key with the suffix "_bu16", the one it is read with.
    reg.ReadIniString(c.dm->IniFile, "Initialisierung", "InitFileCreateUser_bu16", kept, "");
    EXPECT_EQ(kept, c.good);
    // The next choice starts at the file kept.
    c.main->SetInitDataToDevice(c.main->AktDevInst);
    EXPECT_EQ(c.main->AktDevInst->GetInitFileCreateUser(), c.good);
    // Three file choices were offered over the three calls.
    EXPECT_EQ(c.Count("OpenFile|Initialisierungsdatei auswählen|Test (*.bu116)\\|*.bu116\\|Alle Dateien"), 3);
    EXPECT_TRUE(c.dm->TimerAutoSaveActive());
}

TEST(MainFiles, RestoreTakesOnlyThisDevicesSaveCopy)
{
    FilesCtx c;
    const std::string copy = c.main->AktDevInst->AutoSaveFile;
    // The save copy lies under AutoSave, the project key and the device id.
    EXPECT_NE(copy.find("/AutoSave/" + c.main->ProjectKey() + "/1.bus"), std::string::npos) << copy;
    struct Case {
        const char* name;
        std::string bytes;  // empty: no save copy
        std::vector<std::string> answers;
        int imports;
        const char* box;
    };
    const Case cases[] = {
        {"no save copy", "", {}, 0, "MessageBox|Wiederherstellen|Datei nicht gefunden.:\\n"},
        {"another device's", FilesCtx::Stream(7), {}, 0, "Die Sicherung gehört zu einem anderen Gerät"},
        {"cut", FilesCtx::Stream(1).substr(0, 40), {}, 0, "Die Datei enthält keine vollständigen Gerätedaten."},
        {"answered No", FilesCtx::Stream(1), {"No"}, 0, "MessageBox|Bestätigen|Letzte Datensicherung: "},
        {"restored", FilesCtx::Stream(1), {"Yes", "OK"}, 1, "MessageBox|Import|Import beendet"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts without a save copy, then writes the case's bytes if it has any.
        std::remove(copy.c_str());
        if (!k.bytes.empty()) {
            ASSERT_TRUE(win::WriteWholeFileAtomic(copy, k.bytes));
        }
        ui::Modal().ClearLog();
        g_imports = 0;
        for (const auto& a : k.answers)
            ui::Modal().PushAnswer(a);
        c.main->RestoreSaveCopy();
        EXPECT_EQ(g_imports, k.imports);
        // Each case shows its own box exactly once.
        EXPECT_EQ(c.Count(k.box), 1);
        EXPECT_TRUE(c.dm->TimerAutoSaveActive());
        if (k.imports) {
            // A restore imports with group addresses.
            EXPECT_TRUE(g_importWith);
        }
    }
}

TEST(MainFiles, TheRestoreIsOfferedOnlyForDataThatCanBeLost)
{
    FilesCtx c;
    TMyRegistry reg;
    // Device 1's entry in the open-device list of this project.
    const std::string entry = c.main->ProjectKey() + "/1";
    const std::string copy = c.main->AktDevInst->AutoSaveFile;
    const std::string question = "Das Programm wurde nicht ordentlich geschlossen.";
    struct Case {
        const char* name;
        std::string list;
        std::string copy;  // empty: none
        bool asked;
    };
    const Case cases[] = {
        {"not listed", "", FilesCtx::Stream(1), false},
        {"listed, no save copy", entry, "", false},
        {"listed, another device's save copy", entry, FilesCtx::Stream(7), false},
        {"listed for another project", "0-00000000/1", FilesCtx::Stream(1), false},
        {"listed, different data", entry, FilesCtx::Stream(1), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The list as the case stores it.
        reg.WriteIniString(c.dm->IniFile, "Options", "NotClosed", k.list);
        std::remove(copy.c_str());
        if (!k.copy.empty()) {
            ASSERT_TRUE(win::WriteWholeFileAtomic(copy, k.copy));
        }
        ui::Modal().ClearLog();
        if (k.asked)
            ui::Modal().PushAnswer("No");
        c.main->RecoveryCheck(true, 1);
        EXPECT_EQ(c.Count(question), k.asked ? 1 : 0);
        std::string after;
        reg.ReadIniString(c.dm->IniFile, "Options", "NotClosed", after, "");
        const auto listed = devicefiles::SplitOpenList(after);
        // Whatever the case, RecoveryCheck(true, 1) leaves exactly one entry for device 1.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), entry), 1) << after;
    }
    // The stored data equal to the save copy: nothing to offer.
    const std::string stored = FilesCtx::Stream(1);
    // The stored data and the save copy are made equal.
    ASSERT_TRUE(c.main->EtsCdiLink->BlobWrite(reinterpret_cast<const unsigned char*>(stored.data()),
                                             static_cast<unsigned long>(stored.size()), 1));
    ASSERT_TRUE(win::WriteWholeFileAtomic(copy, stored));
    reg.WriteIniString(c.dm->IniFile, "Options", "NotClosed", entry);
    ui::Modal().ClearLog();
    c.main->RecoveryCheck(true, 1);
    EXPECT_EQ(c.Count(question), 0);
}

TEST(MainFiles, ExportMakesItsFolderOrSaysWhyNot)
{
    FilesCtx c;
    struct Case {
        const char* name;
        std::string file;
        const char* box;
        bool written;
    };
    const Case cases[] = {
        {"a new folder", c.dir.File("neu/tiefer/Geraet.bu116"), "MessageBox|Export|Export beendet||OK", true},
        {"a folder that cannot be made", "/proc/dovra-gibt-es-nicht/Geraet.bu116",
         "MessageBox|Export|Can not create file :\\n/proc/dovra-gibt-es-nicht/Geraet.bu116|Warning", false},
        {"cancelled", "Cancel", nullptr, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ui::Modal().ClearLog();
        // The save dialog's answer is the file name or Cancel; a written file adds OK for the
        // closing box.
        ui::Modal().PushAnswer(k.file);
        if (k.written)
            ui::Modal().PushAnswer("OK");
        c.main->Export();
        // The cancelled case checks for a file named "Cancel", which is never written.
        EXPECT_EQ(win::FileExists(k.file), k.written);
        if (k.box) {
            EXPECT_EQ(c.Count(k.box), 1);
        }
        // The save dialog shows once per case, with the type's filter.
        EXPECT_EQ(c.Count("SaveFile|Export|Test (*.bu116)\\|*.bu116\\|Alle Dateien (*.*)\\|*.*|"), 1);
        EXPECT_TRUE(c.dm->TimerAutoSaveActive());
    }
}

namespace {

// Shows nothing: keeps the file dialogs asked for, answers questions with
// Yes and every file dialog with Cancel.
struct RecordingBackend : ui::IModalBackend {
    // Not owned; the vector lives in the test.
    std::vector<std::pair<bool, ui::FileDialogRequest>>* dialogs;
    explicit RecordingBackend(std::vector<std::pair<bool, ui::FileDialogRequest>>* d) : dialogs(d) {}
    int MessageBox(const std::string&, const std::string&, unsigned flags) override
    {
        // Only the low four bits of the flags are compared with MB_YESNO: a Yes/No question gets
        // Yes, any other box OK.
        return (flags & 0xF) == ui::MB_YESNO ? ui::IDYES : ui::IDOK;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    // Each file dialog is recorded with its kind and request, then cancelled.
    bool FileDialog(bool save, const ui::FileDialogRequest& req, std::string&) override
    {
        dialogs->emplace_back(save, req);
        return false;
    }
    int ShowModal(ui::IModalDialog&) override { return ui::mrCancel; }
};

}  // namespace

TEST(MainFiles, FileDialogsStartInTheDataFolderWithTheTypesExtension)
{
    FilesCtx c;
    // The init file set on the device becomes the third dialog's file name.
    c.main->AktDevInst->SetInitFileCreateUser("/opt/Init/default.bu16");
    // DataDir ends in a slash; every dialog must start there.
    c.main->DataDir = c.dir.File("Dovra") + "/";
    std::vector<std::pair<bool, ui::FileDialogRequest>> dialogs;
    ui::Modal().SetInteractiveBackend(std::make_unique<RecordingBackend>(&dialogs));
    // Scripted off, so every box and dialog goes to RecordingBackend.
    ui::Modal().SetScripted(false);
    c.main->Export();
    c.main->Import();
    EXPECT_FALSE(c.main->ImportUserDaten());
    // Back to scripted before the checks.
    ui::Modal().SetInteractiveBackend(nullptr);
    ui::Modal().SetScripted(true);
    struct Expected {
        bool save;
        const char* caption;
        const char* fileName;
    };
    const Expected expected[] = {
        {true, "Export", ""},
        {false, "Import", ""},
        {false, "Initialisierungsdatei auswählen", "/opt/Init/default.bu16"},
    };
    // Three dialogs, export, import and init file, in that order.
    ASSERT_EQ(dialogs.size(), std::size(expected));
    for (std::size_t i = 0; i < dialogs.size(); ++i) {
        const auto& [save, req] = dialogs[i];
        SCOPED_TRACE(expected[i].caption);
        EXPECT_EQ(save, expected[i].save);
        EXPECT_EQ(req.caption, expected[i].caption);
        EXPECT_EQ(req.initialDir, c.main->DataDir);
        EXPECT_EQ(req.defaultExt, "bu116");
        EXPECT_EQ(req.fileName, expected[i].fileName);
    }
    // All dialogs were cancelled, so nothing was imported.
    EXPECT_EQ(g_imports, 0);
    EXPECT_TRUE(c.dm->TimerAutoSaveActive());
}

// ---- Compile and RS232 download ----

TEST(MainCompiler, HeaderLineGoesBeforeTheConvertedData)
{
    const struct {
        const char* what;
        std::string set;
        bool ok;
        std::string result;
    } cases[] = {
        {"header line", "SX Version: 1. 0 CPID: 1252\r\nS10B0000\r\n", true,
         std::string("SX Version: 1. 0 CPID: 1252\0abc", 31)},
        {"line feeds only", "Kopf\nS1\n", true, std::string("Kopf\0abc", 8)},
        {"first line empty", "\r\nS10B0000\r\n", false, "abc"},
        {"no line at all", "", false, "abc"},
    };
    // Ctx(true) gives a current device; the rebuild with Ctx(false) at the end fails.
    Ctx c(true);
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        rtl::TMemoryStream converted, set;
        // The header line of the set goes in front with one NUL after it: 27 characters, the NUL
        // and "abc" make 31.
        converted.WriteString("abc");
        set.WriteString(t.set);
        // An empty first line or no line at all fails and leaves the converted data as they were.
        EXPECT_EQ(c.main->RebuildCharacterDataHeader(&converted, &set), t.ok);
        EXPECT_EQ(converted.Bytes(), t.result);
    }
    rtl::TMemoryStream converted, set;
    // A null stream on either side fails.
    EXPECT_FALSE(c.main->RebuildCharacterDataHeader(nullptr, &set));
    EXPECT_FALSE(c.main->RebuildCharacterDataHeader(&converted, nullptr));
    Ctx none(false);
    set.WriteString("Kopf\r\n");
    converted.WriteString("abc");
    EXPECT_FALSE(none.main->RebuildCharacterDataHeader(&converted, &set));
    EXPECT_EQ(converted.Bytes(), "abc");
}

TEST(MainCompiler, DebugDumpGoesOnlyIntoAnExistingFile)
{
    Ctx c(true);
    // The device's last compile result, which is what a dump writes.
    c.device->CompilerStream->WriteString("vorige Übersetzung");
    const std::string dump = c.dir.File("dump.txt");
    TMyRegistry reg;
    ASSERT_TRUE(reg.WriteIniBool(c.dm->IniFile, "Debug", "WriteNewCompData", true));
    ASSERT_TRUE(reg.WriteIniString(c.dm->IniFile, "Debug", "NewCompData", dump));
    // Without the file nothing is written; the compile itself fails here
    // (the fake device has no project to take addresses from).
    EXPECT_FALSE(c.main->Compiler(nullptr));
    EXPECT_FALSE(win::FileExists(dump));
    ASSERT_TRUE(win::WriteWholeFileAtomic(dump, "alt"));
    // With the file present, its content is replaced by the compile stream.
    c.main->Compiler(nullptr);
    rtl::TMemoryStream read;
    ASSERT_TRUE(read.LoadFromFile(dump));
    EXPECT_EQ(read.Bytes(), "vorige Übersetzung");
    // Switched off: the file stays as it is.
    ASSERT_TRUE(win::WriteWholeFileAtomic(dump, "alt"));
    ASSERT_TRUE(reg.WriteIniBool(c.dm->IniFile, "Debug", "WriteNewCompData", false));
    c.main->Compiler(nullptr);
    ASSERT_TRUE(read.LoadFromFile(dump));
    EXPECT_EQ(read.Bytes(), "alt");
}

namespace {

// The RS232 download library in the test: notes every call and answers
// from lists.
struct FakeRs232 {
    // Shared across contexts; Rs232Ctx clears calls and resets optionsAnswer, while each test sets
    // the answer lists.
    static inline std::vector<std::string> calls;
    static inline std::deque<int> connect, status;
    static inline int optionsAnswer = 1;
    static inline RecDownloadRs232DeviceInfo info{};
    static inline RecDownloadRs232Options options{};

    // Returns the next scripted answer, or 2 once the list is used up.
    static int Next(std::deque<int>& answers)
    {
        if (answers.empty())
            return 2;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // Records the call and keeps the record the main window passed; on answer 1 the dialog writes
    // new values back, as on OK.
    static int Options(void*, RecDownloadRs232Options* o)
    {
        calls.push_back("options");
        options = *o;
        if (optionsAnswer == 1) {
            o->ComPort = 5;
            o->Baudrate = 57600;
            o->OptA = 9;
            o->ContinueMode = true;
            o->AskForDeviceConnection = false;
            o->Sound = true;
            o->OptB = 5;
        }
        return optionsAnswer;
    }
    // Records the call with its last argument, for example "connect1", and keeps the device info.
    static int Connect(void*, RecDownloadRs232DeviceInfo i, int one)
    {
        calls.push_back("connect" + std::to_string(one));
        info = i;
        return Next(connect);
    }
    static void* Progress(void*, RecDownloadRs232DeviceInfo) { return calls.push_back("progress"), nullptr; }
    static void Close() { calls.push_back("close"); }
    // Records "status", "+" or "-" for ok, the two numbers and the text, as in "status-10 Download
    // …".
    static int Status(bool ok, const char* text, int one, int zero, bool, bool)
    {
        calls.push_back(std::string("status") + (ok ? "+" : "-") + std::to_string(one) + std::to_string(zero) + " " +
                        text);
        return Next(status);
    }
    // The status message noted, then shown as the library shows it: its
    // dialog takes the script's next answer.
    static int StatusDialog(bool ok, const char* text, int one, int zero, bool continueMode, bool sound)
    {
        // Noted first, so FakeRs232::calls reads the same as with Status alone.
        Status(ok, text, one, zero, continueMode, sound);
        auto dialog = MakeDlgDownloadRs232Status(nullptr, ok, text ? text : "", continueMode);
        // OK gives 1, any other result 2.
        return ui::ShowModal(*dialog) == ui::mrOk ? 1 : 2;
    }
    // A library with all five functions; tests replace or clear one to change a single behaviour.
    static std::unique_ptr<TFormMain::TDownloadRs232Library> Library()
    {
        auto l = std::make_unique<TFormMain::TDownloadRs232Library>();
        l->ShowOptions = &Options;
        l->ShowConnectDevice = &Connect;
        l->ShowProgressDialog = &Progress;
        l->CloseProgressDialog = &Close;
        l->ShowStatusMessage = &Status;
        return l;
    }
};

struct Rs232Ctx : Ctx {
    // Ctx(true): the download needs a current device.
    Rs232Ctx() : Ctx(true)
    {
        FakeRs232::calls.clear();
        FakeRs232::optionsAnswer = 1;
        // The loader gives the fake library instead of loading a file.
        main->DownloadRs232Loader = [] { return FakeRs232::Library(); };
        dm->DownloadRs232Enabled = true;
        // Nothing here may reach a serial device of the machine.
        setenv("DOVRA_RS232_DEVICE", dir.File("kein-tty").c_str(), 1);
    }
    ~Rs232Ctx() { unsetenv("DOVRA_RS232_DEVICE"); }
};

}  // namespace

TEST(MainRs232, LoopRepeatsOnlyInContinueModeAndStopsAtACancelledPrompt)
{
    // Every download fails for want of the port; the status says so.
    const std::string failed = "status-10 Download fehlerhaft oder durch Benutzer abgebrochen!\nDie Schnittstelle";
    const struct {
        const char* what;
        bool continueMode, ask;
        std::deque<int> connect, status;
        std::vector<std::string> calls;
    } cases[] = {
        {"one download, go on asked for", false, true, {1}, {1},
         {"connect1", "progress", failed, "close"}},
        {"no prompt", false, false, {}, {6}, {"progress", failed, "close"}},
        {"prompt cancelled", true, true, {2}, {}, {"connect1"}},
        {"continue: until the prompt is cancelled", true, true, {1, 1, 2}, {1, 6},
         {"connect1", "progress", failed, "close", "connect1", "progress", failed, "close", "connect1"}},
        {"continue: until the status message is declined", true, false, {}, {6, 2},
         {"progress", failed, "close", "progress", failed, "close"}},
    };
    // The connect and status answers drive the loop: in continue mode it repeats until a prompt or
    // a status message answers 2.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        Rs232Ctx c;
        c.dm->DownloadRs232ContinueMode = t.continueMode;
        c.dm->DownloadRs232AskForDeviceConnection = t.ask;
        FakeRs232::connect = t.connect;
        FakeRs232::status = t.status;
        // The start succeeds even when every download fails.
        EXPECT_TRUE(c.main->DownloadRs232Start());
        std::vector<std::string> calls = FakeRs232::calls;
        // A failed status goes on to name the port with its temporary path; such a line is cut
        // back to the common prefix, so the expected lists hold no path.
        for (std::string& call : calls)
            if (call.rfind(failed, 0) == 0 && call.find("kein-tty“ kann nicht geöffnet werden.") != std::string::npos)
                call = failed;
        EXPECT_EQ(calls, t.calls);
    }
}

// A failed download says why in its status message, below the text of every
// failure: each cause of the line and the unit, with a peer playing the unit.
// The status dialog's Zustand shows the same text to a scripted run.
TEST(MainRs232, AFailedDownloadSaysWhy)
{
    using M = TRs232PeerLogic::TMode;
    const std::string failed = "Download fehlerhaft oder durch Benutzer abgebrochen!\n";
    enum class Port { None, Unit, PlainFile, Folder, NoTerminal };
    const struct {
        const char* what;
        Port port;
        M mode;
        std::int32_t baud;
        std::string cause;  // "<port>" stands for the device opened
    } cases[] = {
        {"no port", Port::None, M::Normal, 19200,
         "Die Schnittstelle „<port>“ kann nicht geöffnet werden.\nDie Schnittstelle ist auf diesem Rechner nicht "
         "vorhanden."},
        // What is named as the port must be a serial line: a plain file
        // would take the frames and end, a folder cannot be opened for
        // writing, a character device without line settings is no line.
        {"a plain file as port", Port::PlainFile, M::Normal, 19200, "„<port>“ ist keine serielle Schnittstelle."},
        {"a folder as port", Port::Folder, M::Normal, 19200, "„<port>“ ist keine serielle Schnittstelle."},
        {"a device that is no terminal as port", Port::NoTerminal, M::Normal, 19200,
         "„<port>“ ist keine serielle Schnittstelle."},
        {"baud rate not supported", Port::Unit, M::Normal, 12345,
         "Die Baudrate 12345 wird von der Schnittstelle nicht unterstützt."},
        {"no answer", Port::Unit, M::Silent, 19200, "Das Gerät antwortet nicht."},
        {"frames refused", Port::Unit, M::RefuseAll, 19200, "Das Gerät hat die Daten abgelehnt."},
        {"answers make no sense", Port::Unit, M::Garbage, 19200, "Das Gerät antwortet nicht verständlich."},
        {"connection lost", Port::Unit, M::HangUp, 19200, "Die Verbindung zum Gerät ist unterbrochen."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Rs232Ctx c;
        // The status message shows its dialog, so the modal log gets its Zustand line.
        c.main->DownloadRs232Loader = [] {
            auto l = FakeRs232::Library();
            l->ShowStatusMessage = &FakeRs232::StatusDialog;
            return l;
        };
        std::unique_ptr<TRs232Peer> peer;
        // Without a peer the port is a path that does not exist.
        std::string port = c.dir.File("kein-tty");
        switch (k.port) {
        case Port::None:
            break;
        case Port::Unit:
            peer = std::make_unique<TRs232Peer>(k.mode);
            ASSERT_TRUE(peer->Ok());
            // The peer's device becomes the port; its mode decides how the unit answers.
            port = peer->Device();
            break;
        case Port::PlainFile:
            port = c.dir.File("port.txt");
            // A plain file holding text, to show that nothing is written into it.
            std::ofstream(port, std::ios::binary) << "kein Gerät";
            break;
        case Port::Folder:
            port = c.dir.File("port");
            ASSERT_EQ(::mkdir(port.c_str(), 0755), 0);
            break;
        case Port::NoTerminal:
            // /dev/null is a character device without line settings.
            port = "/dev/null";
            break;
        }
        setenv("DOVRA_RS232_DEVICE", port.c_str(), 1);
        c.dm->DownloadRs232AskForDeviceConnection = false;
        c.dm->DownloadRs232ContinueMode = false;
        c.dm->DownloadRs232Baudrate = k.baud;
        // The status message answers 1, ending the single download.
        FakeRs232::status = {1};
        ui::Modal().PushAnswer("OK");  // the data of this context cannot be stored: its box
        ui::Modal().PushAnswer("Zustand|OK");
        EXPECT_TRUE(c.main->DownloadRs232Start());
        std::string cause = k.cause;
        // "<port>" is six characters, replaced by the path opened.
        if (const auto at = cause.find("<port>"); at != std::string::npos)
            cause.replace(at, 6, port);
        EXPECT_EQ(FakeRs232::calls, (std::vector<std::string>{"progress", "status-10 " + failed + cause, "close"}));
        const auto& log = ui::Modal().LogLines();
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "Dialog|Download RS232 - Fehler|" + ui::EscapeLogField("Status=" + failed + cause) + "|||"),
                  log.end())
            << ::testing::PrintToString(log);
        if (peer) {
            // The unit took in nothing.
            EXPECT_TRUE(peer->Image().empty());
        }
        if (k.port == Port::PlainFile) {
            std::string bytes;
            EXPECT_TRUE(win::ReadWholeFile(port, bytes));
            EXPECT_EQ(bytes, "kein Gerät") << "nothing was written to the file";
        }
    }
}

TEST(MainRs232, NothingRunsWithoutTheLibraryTheSwitchOrADevice)
{
    {
        Rs232Ctx c;
        // The download switch is off.
        c.dm->DownloadRs232Enabled = false;
        EXPECT_FALSE(c.main->DownloadRs232Start());
        EXPECT_FALSE(c.main->DownloadRs232Options());
        EXPECT_TRUE(FakeRs232::calls.empty());
    }
    {
        Rs232Ctx c;
        // No current device.
        c.main->AktDevInst = nullptr;
        EXPECT_FALSE(c.main->DownloadRs232Start());
        EXPECT_TRUE(FakeRs232::calls.empty());
    }
    {
        // A library without one of its functions: false, no message.
        Rs232Ctx c;
        c.main->DownloadRs232Loader = [] {
            auto l = FakeRs232::Library();
            // One of the library's functions is missing.
            l->ShowStatusMessage = nullptr;
            return l;
        };
        EXPECT_FALSE(c.main->DownloadRs232Start());
        EXPECT_TRUE(FakeRs232::calls.empty());
        EXPECT_TRUE(ui::Modal().LogLines().empty());
    }
    {
        // The library file cannot be loaded: both commands say so. A bare
        // name is never handed to the loader.
        Rs232Ctx c;
        c.main->DownloadRs232Loader = nullptr;
        // A file that does not exist and a bare name both fail; each command shows the same box,
        // two lines per pass.
        for (const std::string& file : {c.dir.File("fehlt.dll"), std::string("x006_DovraDownloadRs232.dll")}) {
            c.dm->DownloadRs232DllFile = file;
            ui::Modal().ClearLog();
            EXPECT_FALSE(c.main->DownloadRs232Start());
            EXPECT_FALSE(c.main->DownloadRs232Options());
            ASSERT_EQ(ui::Modal().LogLines().size(), 2u);
            EXPECT_EQ(ui::Modal().LogLines()[0], "MessageBox|Fehler|DLL not found!|Error|OK|unscripted:OK");
        }
    }
}

TEST(MainRs232, OptionsDialogTakesAllSevenValuesOnOkOnly)
{
    Rs232Ctx c;
    // The stored values the dialog is given.
    c.dm->DownloadRs232ComPort = 2;
    c.dm->DownloadRs232Baudrate = 19200;
    c.dm->DownloadRs232OptA = 3;
    c.dm->DownloadRs232ContinueMode = false;
    c.dm->DownloadRs232AskForDeviceConnection = true;
    c.dm->DownloadRs232Sound = false;
    c.dm->DownloadRs232OptB = 2;
    // Answer 0: the dialog is cancelled and the stored values stay.
    FakeRs232::optionsAnswer = 0;
    EXPECT_FALSE(c.main->DownloadRs232Options());
    // The record the dialog got, byte by byte.
    const unsigned char expected[20] = {2, 0, 0, 0, 0x00, 0x4B, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&FakeRs232::options, expected, sizeof expected), 0);
    EXPECT_EQ(c.dm->DownloadRs232ComPort, 2);
    FakeRs232::optionsAnswer = 1;
    // On OK all seven values are taken from the dialog.
    EXPECT_TRUE(c.main->DownloadRs232Options());
    EXPECT_EQ(c.dm->DownloadRs232ComPort, 5);
    EXPECT_EQ(c.dm->DownloadRs232Baudrate, 57600);
    EXPECT_EQ(c.dm->DownloadRs232OptA, 9);
    EXPECT_TRUE(c.dm->DownloadRs232ContinueMode);
    EXPECT_FALSE(c.dm->DownloadRs232AskForDeviceConnection);
    EXPECT_TRUE(c.dm->DownloadRs232Sound);
    EXPECT_EQ(c.dm->DownloadRs232OptB, 5);
}

TEST(MainRs232, DeviceInfoRecordHoldsZeroTerminatedTexts)
{
    Rs232Ctx c;
    c.dm->DownloadRs232AskForDeviceConnection = true;
    // Connect answers 2, so the loop ends at the prompt; only the record it got is checked.
    FakeRs232::connect = {2};
    EXPECT_TRUE(c.main->DownloadRs232Start());
    // The record is read as raw bytes: each text field must end in NUL and be padded with zeros.
    const auto* bytes = reinterpret_cast<const char*>(&FakeRs232::info);
    // No address without a host: an empty text.
    EXPECT_EQ(std::string(bytes, 10), std::string(10, '\0'));
    const std::string firma = "Vantor Elektronik GmbH";
    // The fixed maker text, ending in NUL.
    EXPECT_EQ(std::string(bytes + 10, firma.size() + 1), firma + '\0');
    EXPECT_EQ(std::string(bytes + 61, 5), std::string("Test\0", 5));
    EXPECT_EQ(std::string(bytes + 112, 51), std::string(51, '\0'));
}
