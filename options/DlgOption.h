// The options dialog: program options and grid look (settings file), the
// device's language, firmware, download settings and download flags (the
// host's profile of the module and the device's system object).
#pragma once

#include "app/DaMo.h"
#include "devicedata/DevInst.h"
#include "platform/ui/Modal.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Declares the options dialog TDlgOptionen together with IOptionProfile, an abstract reader and
// writer of sectioned keys, and TDlgOptionenUmgebung, which lets a caller supply the profile
// factory and the product profile file lookup. The dialog is a QDialog that also implements
// ui::IModalDialog, so it can be run with ExecModal or driven step by step through
// ApplyScriptAnswer, whose state line comes from Zustand. Its handlers are grouped as program
// options and grid look, device language, and firmware and download. Plain fields hold the values
// between reading and writing, and the control pointers reach the widgets.
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TEts2Cdi;

// The device settings in the host's profile of the module. Reads deliver
// the stored value or the default and answer true; false is a failure.
class IOptionProfile {
public:
    // Virtual so that a unique_ptr<IOptionProfile>, as the environment's Profile factory returns,
    // destroys the derived profile through this base.
    virtual ~IOptionProfile() = default;
    virtual bool ReadInt(const std::string& section, const std::string& key, int def, int& value) = 0;
    virtual bool ReadBool(const std::string& section, const std::string& key, bool def, bool& value) = 0;
    virtual bool ReadText(const std::string& section, const std::string& key, const std::string& def,
                          std::string& value) = 0;
    // Writes report success by their bool; WriteUnsigned takes an unsigned long, which can hold
    // values an int cannot, and has no matching read in this interface.
    virtual bool WriteInt(const std::string& section, const std::string& key, int value) = 0;
    virtual bool WriteBool(const std::string& section, const std::string& key, bool value) = 0;
    virtual bool WriteText(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual bool WriteUnsigned(const std::string& section, const std::string& key, unsigned long value) = 0;
};

// Where the dialog finds the device settings; each part left empty takes
// the host's (the profile of the ETS link, the product profile file named by
// GetEtsInfo).
struct TDlgOptionenUmgebung {
    // A factory: each call returns a new profile owned by the caller through unique_ptr; a
    // default-constructed std::function is the case left empty above.
    std::function<std::unique_ptr<IOptionProfile>()> Profile;
    // Delivers the file name through its reference argument; the bool answers whether that
    // succeeded.
    std::function<bool(std::string& file)> ProductProfileFile;
};

class TDlgOptionen : public QDialog, public ui::IModalDialog {
public:
    // owner, etsCdi and devInst are kept as raw pointers in Owner, EtsCdi and DevInst, so nothing
    // here owns them; umgebung defaults to {}, both parts empty, so the host's sources apply.
    TDlgOptionen(TDM* owner, TEts2Cdi* etsCdi, TDeviceInstanz* devInst, QWidget* parent = nullptr,
                 const TDlgOptionenUmgebung& umgebung = {});
    ~TDlgOptionen() override;

    // ---- Modal seam ----
    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgOptionen"; }
    int ExecModal() override;
    // Steps separated by "|" (README): Seite=<n>, <control>=<value>, a button
    // name, Zustand; the last one OK, Cancel or Schließen.
    int ApplyScriptAnswer(const std::string& answer) override;
    // The state line of "Zustand": one <control>=<value> per shown control.
    std::string Zustand() const;

    // ---- Frame and program options ----
    void FormCreate();
    void FormDestroy() {}
    void LadeTexte();
    void GetRegData();
    void SetRegData();
    void BtnOkClick();
    void BtnCancelClick();
    // The title bar's close box: acts as Cancel.
    void FormCloseBox();

    void PnlColorGridCommonDblClick();
    void PnlColorGridCellDblClick();
    void PnlColorGridTitleDblClick();
    void PnlColorGridCellReadOnlyDblClick();
    void ButtonColorPreviewClick();
    void CBGridLineClick();
    void CBGridAutoSizeClick();
    void EditGridColDefSizeEnter();
    void EditGridColDefSizeExit();
    void CheckBoxAutoCellClick();
    void EditAutoCellRowExit();
    void CBShowGlobalParameterTagClick();
    void CBAutoSaveClick();
    void EditAutoSaveChange();
    void RBInitNoneClick();
    void RBInitAskClick();
    void RBInitFileClick();
    void EditInitFileChange();
    void BtnInitFileClick();
    void ButtonDBCheckClick();

    // ---- Device language ----
    bool ReadDeviceTextFileDataFromProfile(std::map<int, std::string>& map);
    bool ReadCharSetFileDataFromProfile(std::map<int, std::string>& map);
    bool ReadCharSetToLanguageData(std::map<int, int>& map);
    bool FillCbxWithLanguages(QComboBox* box, const std::string& pattern, std::map<int, std::string>& languages,
                              const std::string& selectedFile);
    // Static, so it needs no dialog instance; style is 0 when the caller leaves it out.
    static std::string GetLanguageFromLCID(int lcid, unsigned char style = 0);
    // Searches the map it is given rather than a member map, and as a const method changes no
    // state of the dialog.
    int GetLCIDFromLanguage(const std::string& name, const std::map<int, std::string>& languages) const;
    bool SelectLanguageFromLCID(QComboBox* box, int lcid);
    // These inline setters only store the value; they update no control.
    void SetLCIDSelectedLanguage(int lcid) { LCIDSelectedLanguage = lcid; }
    void SetFileDeviceText(const std::string& file) { FileDeviceText = file; }
    void CbxDeviceLanguageNameEnter();
    void CbxDeviceLanguageNameChange();
    bool ChangeLanguageSetting(const std::string& name);
    bool CheckLanguageChangesCharacterSet(const std::string& name, std::string& file, bool);
    bool CheckLanguageChangesDeviceText(const std::string& name, std::string& file);
    bool ChangeDeviceText(const std::string& name);
    bool ChangeCharacterSet(const std::string& name);

    // ---- Firmware, download, defaults ----
    bool GetEtsRegData();
    bool SetEtsRegData();
    void GetSystemFlags();
    void SetSystemFlags();
    void ButtonDefaultClick();
    void CbxIdUserFirmChange();
    void EditRepeatExit();
    bool ReadFirmwareFileDataFromProfile(std::map<int, std::string>& map);
    bool FillCbxWithIdUserFirm(QComboBox* box, const std::string& pattern, const std::string& selectedFile);
    bool SelectFirmwareIdFromId(QComboBox* box, int id);
    void SetIdUserFirm(int id) { IdUserFirm = id; }
    void SetIdBcuFirm(int id) { IdBcuFirm = id; }
    void SetFileUserFirm(const std::string& file);

    // ---- Members ----
    TDM* Owner = nullptr;
    TEts2Cdi* EtsCdi = nullptr;
    TDeviceInstanz* DevInst = nullptr;
    tagRecDeviceEtsInfo EtsInfo;
    std::string InitKeySuffix;
    std::uint8_t InitModus = 0;
    std::string InitFile;
    std::string InitFileUser;
    bool AutoSave = false;
    bool ShowGlobalParameterTag = false;
    TColor OldColorGridCommon = 0, OldColorGridCell = 0, OldColorGridTitle = 0, OldColorGridCellReadOnly = 0;
    // Each int here that starts at -1 keeps -1 until the dialog sets it, so an unset value can be
    // told apart from a real 0.
    int OldGitternetzlinien = -1;
    int GridColDefSizeOnEnter = -1;
    std::string FirmwareDir;
    std::string DeviceLanguageDir;

    std::map<int, std::string> MapDeviceText;
    std::map<int, std::string> MapCharSet;
    std::map<int, int> MapLCIDToCPID;
    std::map<int, std::string> MapLanguage;
    int LCIDSelectedLanguage = 0;
    std::string FileDeviceText;
    int LanguageIndexOnEnter = -1;

    std::map<int, std::string> MapUserFirm;
    int UserFirmwareVersion = -1;
    std::string FileUserFirmProfile;
    int IdUserFirm = -1;
    std::string FileUserFirm;
    int BcuFirmwareVersion = -1;
    int IdBcuFirm = -1;
    int MaxRepeat = -1;
    bool ShowFwUpgradeMessage = false;
    bool DoDownloadAll = false;
    bool AktDatenUserDeviceParam = false;
    bool AktDatenSzenenfunktion = false;
    // What the opening sequence delivered: OK writes only what was read.
    bool FirmwareRead = false;
    bool RepeatRead = false;
    bool ShowFwUpgradeRead = false;

    // ---- Controls ----
    QTabWidget* PageControl = nullptr;
    QWidget *TabSheetGrid = nullptr, *TabSheetOption = nullptr, *TabSheetCompDown = nullptr;
    QPushButton *BtnOk = nullptr, *BtnCancel = nullptr, *BtnHelp = nullptr;
    QGroupBox* GBColor = nullptr;
    QFrame *PnlColorGridCommon = nullptr, *PnlColorGridCell = nullptr, *PnlColorGridTitle = nullptr,
           *PnlColorGridCellReadOnly = nullptr;
    QLabel *LabelColorGridCommon = nullptr, *LabelColorGridCell = nullptr, *LabelColorGridTitle = nullptr,
           *LabelColorGridCellReadOnly = nullptr;
    QCheckBox* CBGridLine = nullptr;
    QPushButton* ButtonColorPreview = nullptr;
    QGroupBox* GBCols = nullptr;
    QCheckBox* CBGridAutoSize = nullptr;
    QLineEdit* EditGridColDefSize = nullptr;
    QLabel* LabelGridColDefSize = nullptr;
    QGroupBox* GroupBoxCell = nullptr;
    QCheckBox* CheckBoxAutoCell = nullptr;
    QLineEdit* EditAutoCellRow = nullptr;
    QLabel* LabelAutoCellRow = nullptr;
    QGroupBox* GBGlobalParameter = nullptr;
    QCheckBox* CBShowGlobalParameterTag = nullptr;
    QCheckBox* CBAutoSave = nullptr;
    QLineEdit* EditAutoSave = nullptr;
    QSpinBox* UpDownAutoSave = nullptr;
    QLabel *LabelMinuten = nullptr, *LabelDBCheck = nullptr;
    QPushButton* ButtonDBCheck = nullptr;
    QGroupBox* GBInit = nullptr;
    QRadioButton *RBInitNone = nullptr, *RBInitAsk = nullptr, *RBInitFile = nullptr;
    QLineEdit* EditInitFile = nullptr;
    QPushButton* BtnInitFile = nullptr;
    QCheckBox *CBAskOverwrite = nullptr, *CBNoSystemFiles = nullptr, *CBShowDlgAbfrName = nullptr,
              *CBHighAccess = nullptr;
    QGroupBox* GroupBoxFirmware = nullptr;
    QLabel *LabelIdUserFirm = nullptr, *LabelFileUserFirm = nullptr;
    QComboBox* CbxIdUserFirm = nullptr;
    QLabel* PanelFileUserFirm = nullptr;
    QGroupBox* GroupBoxDeviceLanguage = nullptr;
    QComboBox* CbxDeviceLanguageName = nullptr;
    QGroupBox* GroupBoxDownload = nullptr;
    QLabel* LabelRepeat = nullptr;
    QLineEdit* EditRepeat = nullptr;
    QCheckBox *CheckBoxShowFwUpgradeMessage = nullptr, *CheckBoxAllTransfer = nullptr,
              *CheckBoxKeepUserParameter = nullptr, *CheckBoxKeepScenesParameter = nullptr;
    QPushButton* ButtonDefault = nullptr;

protected:
    // reject is what QDialog calls for the Escape key, so overriding it lets Escape pass through
    // the dialog's own code rather than QDialog's default.
    void closeEvent(QCloseEvent* event) override;
    // eventFilter sees the events of every object the dialog has been installed on as a filter,
    // before those objects handle them.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void BuildForm();
    // The failure box of the device settings: shows it and throws.
    [[noreturn]] void Fehler(const std::string& method, const std::string& message, int line);
    // Read a profile section into lines or into an int-keyed map; false is a failure, as with the
    // profile's own reads.
    bool ReadLookupLines(const std::string& section, std::vector<std::string>& lines);
    bool ReadTextLookup(const std::string& section, std::map<int, std::string>& map);
    // Returns a profile the caller owns, the same type the environment's Profile factory yields.
    std::unique_ptr<IOptionProfile> MakeProfile();
    // Takes the colour by reference, so the choice is written in place; the bool reports the
    // outcome.
    bool ChooseColour(TColor& colour);
    void ColourPanel(QFrame* panel, TColor& colour);
    // Static: its effect depends only on the panel and colour passed in.
    static void PaintPanel(QFrame* panel, TColor colour);
    void EnableInitControls();
    // The LCID of a language name: the chosen item's own when it carries
    // that name (two locales may share one cut name), else the first.
    int LCIDOfName(const std::string& name) const;
    bool HasFunction(short datentyp) const;
    // Controls are looked up by name here, the same names the script steps and Zustand use as
    // <control>.
    bool SetControl(const std::string& name, const std::string& value);
    QWidget* ControlByName(const std::string& name) const;

    TDlgOptionenUmgebung umgebung_;
    // An optional, so "no colour given" is distinct from every TColor value, 0 included.
    std::optional<TColor> scriptColour_;
    bool closing_ = false;
};
