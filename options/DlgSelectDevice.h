// "Geräte auswählen": the middle step of the global-parameter wizard. It
// lists the other devices of the project that are of the current device's
// kind; for the chosen ones, after a question, it backs up, rewrites and
// writes back their data (TGlobalParamTransfer) and shows the report
// (TDlgGlobalParameterStatus).
//
// Scripted steps: Auswahl=<address>;<address> (exactly the items with those
// address texts selected), Alle, Sortieren=<column caption>, Zustand (one
// "Zeile <n>=<address>;<name>;<description>" per item in list order), OK
// ("Weiter": the question and the report take the next answers), Zurück
// and Cancel.
#pragma once

#include "options/GlobalParameter.h"
#include "platform/ui/Modal.h"
#include "platform/win/WinApi.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class IFormMain;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TDataBasis;
class TEts2Cdi;

class TDlgSelectDevice : public QDialog, public ui::IModalDialog, public win::IMessageTarget {
public:
    TDlgSelectDevice(QWidget* owner, IFormMain* mainForm, TEts2Cdi* cdi, TDataBasis* dataObject, int deviceId,
                     std::vector<std::string> tableLines);
    ~TDlgSelectDevice() override;

    // Loading the list (FormCreate).
    void InitData();
    bool GetDeviceData(int deviceId, int& projectId, int& kindReference);
    void GetDevicesFromProject(int projectId, int kindReference);
    void FillListView();
    bool GetPhysAddress(int deviceId, std::uint16_t& address);

    void SetButtons();
    void BtnAllClick();
    // "Weiter": answers mrOk when the transfer and its report are done,
    // mrNone when the dialog stays open.
    int BtnNextClick();
    void lvProjectDevicesColumnClick(int column);
    std::vector<globalparam::SDeviceData*> AddSelectedDevicesToList() const;
    void EditDevicesFromList(const std::vector<globalparam::SDeviceData*>& list);
    int CreateDlgGlobalParameterStatus(const std::vector<globalparam::SDeviceData*>& list);

    // The listed devices in list order.
    std::vector<globalparam::SDeviceData*> Listed() const;

    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgSelectDevice"; }
    int ExecModal() override;
    int ApplyScriptAnswer(const std::string& answer) override;
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) override;
    HWND Handle() const { return handle_.Get(); }

    QTreeWidget* lvProjectDevices = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* BtnAll = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnNext = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void LadeTexte();
    void Spaltentitel();
    QTreeWidgetItem* NeuesItem(globalparam::SDeviceData* d);
    std::string Zustand() const;
    bool Auswahl(const std::string& adressen);
    bool Sortieren(const std::string& titel);

    IFormMain* MainForm_;
    TEts2Cdi* Cdi_;
    TDataBasis* DataObject_;
    int DeviceId_;
    std::vector<std::string> Table_;
    std::vector<std::unique_ptr<globalparam::SDeviceData>> Devices_;
    bool Cancel_ = false;
    int SortKey_ = 1;
    bool Descending_ = false;
    win::WindowHandle handle_;
};
