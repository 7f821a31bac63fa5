// The options dialog on a real display device (type 84): the settings file,
// the device settings in a profile that fails where a test wants, the
// product profile's lookup tables, the language change, the download flags,
// and the order of the messages to the main window.
#include "options/DlgOption.h"

#include "platform/dovralib/QeltoSystem.h"
#include "platform/previewlib/PreviewLib.h"
#include "platform/win/FileIo.h"
#include "platform/win/Profile.h"
#include "tests/device/DeviceFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

// The device settings in memory. Every read and write counts as one call;
// the call numbered failAt fails.
struct ProfileState {
    // Keys are the section and the key joined by a slash, so "Download/MaxRepeat" is key MaxRepeat
    // in section Download. A read of a missing key hands back the caller's default and does not
    // store it.
    std::map<std::string, std::string> values;  // "Section/Key" -> text
    // Counts every Read and Write, failing ones included. ReadInt and ReadBool each reach Read
    // once, so each is one call.
    int calls = 0;
    // calls is raised before the comparison, so the first call is number 1. A failAt of 0 or below
    // therefore never fails. Only the one numbered call fails; the calls after it succeed again.
    int failAt = 0;
    // Only successful writes are recorded, in call order, so a test can check both which keys were
    // written and in what order.
    std::vector<std::string> writes;  // "Section/Key=value", in order
};

// Implements the dialog's profile interface over a ProfileState held by reference. Every object
// that Open creates reads and writes the one state of the test, so that state must outlive the
// dialog.
class FakeProfile : public IOptionProfile {
public:
    explicit FakeProfile(ProfileState& s) : s_(s) {}
    // The whole text must be an integer. "5" gives 5 and true. "5x" sets v to 5 but returns false,
    // because only 1 of 2 characters was used. "abc" makes stoi throw, so it returns false. A
    // number out of int range throws too and also gives false.
    bool ReadInt(const std::string& sec, const std::string& key, int def, int& v) override
    {
        std::string text;
        // The default is turned into text so that a missing key goes through the same parse as a
        // stored one.
        if (!Read(sec, key, std::to_string(def), text))
            return false;
        try {
            std::size_t used = 0;
            v = std::stoi(text, &used);
            return used == text.size();
        } catch (const std::exception&) {
            return false;
        }
    }
    // Any nonzero integer reads as true, so a stored "7" is true. A text that is not a whole
    // integer fails, as in ReadInt.
    bool ReadBool(const std::string& sec, const std::string& key, bool def, bool& v) override
    {
        int i = 0;
        if (!ReadInt(sec, key, def ? 1 : 0, i))
            return false;
        v = i != 0;
        return true;
    }
    bool ReadText(const std::string& sec, const std::string& key, const std::string& def, std::string& v) override
    {
        return Read(sec, key, def, v);
    }
    bool WriteInt(const std::string& sec, const std::string& key, int v) override
    {
        return Write(sec, key, std::to_string(v));
    }
    // Writes "1" or "0", which ReadBool reads back to the same value.
    bool WriteBool(const std::string& sec, const std::string& key, bool v) override
    {
        return Write(sec, key, v ? "1" : "0");
    }
    bool WriteText(const std::string& sec, const std::string& key, const std::string& v) override
    {
        return Write(sec, key, v);
    }
    // Stored as decimal text. ReadInt would fail on a value above the int range.
    bool WriteUnsigned(const std::string& sec, const std::string& key, unsigned long v) override
    {
        return Write(sec, key, std::to_string(v));
    }

private:
    // The counter is raised before the failure check, so the failing call still counts and shifts
    // the numbering of all later calls.
    bool Read(const std::string& sec, const std::string& key, const std::string& def, std::string& v)
    {
        if (++s_.calls == s_.failAt)
            return false;
        const auto it = s_.values.find(sec + "/" + key);
        // A missing key yields the default without adding it to the map, so a later count() on
        // that key still finds nothing.
        v = it == s_.values.end() ? def : it->second;
        return true;
    }
    // On the failing call nothing is stored and nothing is recorded in writes.
    bool Write(const std::string& sec, const std::string& key, const std::string& v)
    {
        if (++s_.calls == s_.failAt)
            return false;
        s_.values[sec + "/" + key] = v;
        s_.writes.push_back(sec + "/" + key + "=" + v);
        return true;
    }
    ProfileState& s_;
};

// The product profile: CRLF lines in four sections. They map firmware ids to files (one file in a
// subfolder), locale ids to device-text files, code-page ids to character-set files, and locale
// ids to code pages. Tests cut pieces out by exact substring and length, so its text must stay as
// it is. For example, "291=Fw0123.dat\r\n6751=Firmware\\Fw1A5F.dat" is 40 characters.
const char* const kProductProfile =
    "[UserFirmware]\r\n291=Fw0123.dat\r\n6751=Firmware\\Fw1A5F.dat\r\n"
    "[DeviceText]\r\n1031=Dl0407.dlg\r\n1033=Dl0409.dlg\r\n"
    "[CharacterSet]\r\n1252=Cs01252.mzs\r\n1250=Cs01250.mzs\r\n"
    "[LocaleId_2_CodePageId]\r\n1031=1252\r\n1033=1252\r\n";

// Reads a whole file into a string. The tests use it to copy default files and to compare the
// device's streams with files on disk.
std::string ReadAll(const std::string& path)
{
    std::string s;
    win::ReadWholeFile(path, s);
    return s;
}

// A TDataBasis named "Funktion" that reports only the data type it was given. This lets a test
// place a function of a chosen type below the system object.
class FunctionObject : public TDataBasis {
public:
    FunctionObject(HWND main, int system, int parent, int handle, short typ)
        : TDataBasis(main, system, parent, "Funktion", handle), typ_(typ)
    {
    }
    short GetDatentyp() const override { return typ_; }

private:
    short typ_;
};

// Sets up a program folder with its data subfolders, device texts, character sets, firmware files
// and a product profile, and creates a device of the base fixture's type. Tests then open the
// options dialog against it.
class OptionTest : public DeviceTest {
    // Raised on each AddFunction, so each added function gets its own handle starting at 30000.
    int nextHandle_ = 30000;

protected:
    // bin is the program folder. data is its Dovra subfolder with a trailing slash, so file names
    // are appended directly. productProfile is the path of the product INI.
    std::string bin, data, productProfile;
    // Shared with every FakeProfile that Open creates. Tests fill values before Open and inspect
    // writes afterwards.
    ProfileState profile;

    void SetUp() override
    {
        DeviceTest::SetUp();
        // A fatal failure in the base setup leaves dm and dev unusable, so the rest of the setup
        // is skipped.
        if (HasFatalFailure())
            return;
        bin = dir.File("bin");
        data = bin + "/Dovra/";
        for (const char* d : {"Firmware", "DeviceLanguage", "CharacterSet"})
            std::filesystem::create_directories(data + d);
        // The program name sits inside bin, and test 464 expects the default initial-data file at
        // bin + "/Init/default.bu84".
        dm->ExeName = bin + "/dovra";
        dm->MainWindowHandle = main.handle;
        // Locale 1031 matches Dl0407.dlg and the first [DeviceText] line, which is why the dialog
        // opens on "Deutsch".
        dm->DeviceTextLcid = 1031;
        const std::string cs = ReadAll(DOVRA_DEFAULTS_DIR "/Cs01252.mzs");
        const std::string dl = ReadAll(DOVRA_DEFAULTS_DIR "/Dl0407.dlg");
        std::string cs1250 = cs;
        // A copy of the 1252 set whose header tag says 1250. "CPID: 1252" is 10 characters, so the
        // replacement keeps the length. Test 674 checks that this file's bytes are loaded when the
        // code page changes.
        cs1250.replace(cs1250.find("CPID: 1252"), 10, "CPID: 1250");
        ASSERT_TRUE(win::WriteWholeFileAtomic(data + "CharacterSet/Cs01252.mzs", cs));
        ASSERT_TRUE(win::WriteWholeFileAtomic(data + "CharacterSet/Cs01250.mzs", cs1250));
        ASSERT_TRUE(win::WriteWholeFileAtomic(data + "DeviceLanguage/Dl0407.dlg", dl));
        // English device text with a header naming locale 0x0409 and code page 1252, plus one text
        // line.
        ASSERT_TRUE(win::WriteWholeFileAtomic(data + "DeviceLanguage/Dl0409.dlg",
                                              "SX Version: 1. 0 Typ:MARVO/DeviceText Device:Dovra LCID:0x0409 "
                                              "CPID: 1252\r\n1=Monday\r\n"));
        // This file lies in the folder but no profile line names it, so the language list must
        // come from the profile rather than from the folder.
        ASSERT_TRUE(win::WriteWholeFileAtomic(data + "DeviceLanguage/Dl0410.dlg", "not named by the profile\r\n"));
        // Extra.dat is named by no [UserFirmware] line. The other two are the files for ids 291
        // and 6751.
        for (const char* f : {"Extra.dat", "Fw0123.dat", "Fw1A5F.dat"})
            ASSERT_TRUE(win::WriteWholeFileAtomic(data + "Firmware/" + f, "firmware"));
        // The installation's default files. Test 674 checks that a language change leaves
        // DeviceTextFile as set here.
        dm->CharSetFile = data + "CharacterSet/Cs01252.mzs";
        dm->DeviceTextFile = data + "DeviceLanguage/Dl0407.dlg";
        productProfile = dir.File("Dovra.ini");
        WriteProductProfile(kProductProfile);
        // The device is created only after the data folders, files and product profile are in
        // place.
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        // The preview library holds the device's character set (code page 1252).
        rtl::TMemoryStream set;
        // The character set is loaded and must parse as an S19 map, or the setup stops. The same
        // stream is then copied into the device.
        ASSERT_TRUE(set.LoadFromFile(dm->CharSetFile));
        TCharMap glyphs;
        ASSERT_TRUE(LoadS19StreamToMap(&set, glyphs));
        dev->CharSetStream->LoadFromStream(set);
        // The device-text stream is replaced with the German text, so tests comparing
        // DeviceTextStream start from known bytes.
        dev->DeviceTextStream->Clear();
        dev->DeviceTextStream->WriteString(dl);
        // Boxes shown during setup are cleared, so tests that expect an empty log see only the
        // dialog's own boxes.
        ui::Modal().ClearLog();
        // What loading the device posted (preview updates) is not the dialog's.
        ProcessMessages();
        main.received.clear();
    }

    // A device function below the system object (the units that build them
    // come later; the dialog asks only whether one is there).
    void AddFunction(short datentyp)
    {
        // The function's parent and system handles come from the device's system object, which
        // places it directly below that object.
        TDataBasis* system = dev->GetDevice();
        // Each function gets the next handle, is added to the device's list, and then has its data
        // record fetched.
        auto* f = new FunctionObject(main.handle, system->GetSystemHandle(), system->GetHandle(), nextHandle_++, datentyp);
        dev->SetPointer2List(f);
        dev->GetDatenSatz(f);
    }

    // An ASSERT inside a void helper returns only from the helper, so the calling test keeps
    // running after a failed write.
    void WriteProductProfile(const std::string& text) { ASSERT_TRUE(win::WriteWholeFileAtomic(productProfile, text)); }
    void WriteIni(const std::string& text) { ASSERT_TRUE(win::WriteWholeFileAtomic(dm->IniFile, text)); }
    // "<fehlt>" comes back when the key is missing, so a test can tell a key that was never
    // written from an empty one.
    std::string Ini(const std::string& section, const std::string& key)
    {
        return win::GetPrivateProfileString(section, key, "<fehlt>", dm->IniFile);
    }

    // Each call builds a fresh dialog. Its profile factory makes a new FakeProfile over the shared
    // state each time it is called. Its product-profile callback always succeeds with the
    // fixture's file.
    std::unique_ptr<TDlgOptionen> Open()
    {
        TDlgOptionenUmgebung env;
        env.Profile = [this] { return std::make_unique<FakeProfile>(profile); };
        env.ProductProfileFile = [this](std::string& f) {
            f = productProfile;
            return true;
        };
        return std::make_unique<TDlgOptionen>(dm.get(), cdi.get(), dev.get(), nullptr, env);
    }

    // Opens the dialog and runs a scripted answer as ShowModal would.
    int Run(const std::string& answer)
    {
        // The answer is queued only after the dialog is built, so boxes shown while it opens find
        // no scripted answer.
        auto dlg = Open();
        ui::Modal().PushAnswer(answer);
        return ui::ShowModal(*dlg);
    }

    // The value of one control in the dialog's state line.
    static std::string Value(const TDlgOptionen& dlg, const std::string& control)
    {
        // Padding with newlines on both sides lets the first and last lines match "\n<control>=".
        // Because '=' follows the name, "CbxIdUserFirm" does not match "CbxIdUserFirm.Liste=".
        const std::string text = "\n" + dlg.Zustand() + "\n";
        const std::size_t at = text.find("\n" + control + "=");
        // A control missing from the state line is reported as "<nicht gezeigt>", which the tests
        // use for hidden controls.
        if (at == std::string::npos)
            return "<nicht gezeigt>";
        // Skips the leading newline, the name and the '='. For "EditRepeat" (10 characters) the
        // value starts at at + 12.
        const std::size_t start = at + control.size() + 2;
        // The trailing newline added above guarantees that find succeeds, even for the last line.
        return text.substr(start, text.find('\n', start) - start);
    }

    // The ids of the messages the main window received, in the order it received them.
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> out;
        for (const auto& m : main.received)
            out.push_back(m.msg);
        return out;
    }

    // The six system flags in the order GetSystemFlags fills them. Index 0 is the flag shown by
    // CheckBoxAllTransfer.
    std::array<bool, 6> Flags()
    {
        std::array<bool, 6> f{};
        dev->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
        return f;
    }

    // True if any logged line contains part anywhere in it.
    bool LogHas(const std::string& part) const
    {
        const auto& log = ui::Modal().LogLines();
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

}  // namespace

TEST_F(OptionTest, OpensWithTheEntriesTheProfilesName)
{
    // Firmware id 6751 is chosen and its file text matches the product profile, so the combo opens
    // on that entry.
    profile.values["Compiler/UserFirmwareVersion"] = "6751";
    profile.values["UserFirmware/6751"] = "Firmware\\Fw1A5F.dat";
    profile.values["DeviceText/1031"] = "Dl0407.dlg";
    profile.values["Download/MaxRepeat"] = "5";
    profile.values["Download/ShowFwUpgradeMessage"] = "0";
    auto dlg = Open();
    // Extra.dat is named by no [UserFirmware] line and comes first: not offered.
    EXPECT_EQ(Value(*dlg, "CbxIdUserFirm"), "v1A.5 [6751]");
    // The list holds only the ids named in [UserFirmware], in this order.
    EXPECT_EQ(Value(*dlg, "CbxIdUserFirm.Liste"), "v1.2 [291];v1A.5 [6751]");
    EXPECT_EQ(Value(*dlg, "PanelFileUserFirm"), "Fw1A5F.dat");
    // The name comes from locale 1031's device-text file. "Englisch" is the entry for 1033.
    EXPECT_EQ(Value(*dlg, "CbxDeviceLanguageName"), "Deutsch");
    EXPECT_EQ(Value(*dlg, "CbxDeviceLanguageName.Liste"), "Deutsch;Englisch");
    EXPECT_EQ(Value(*dlg, "EditRepeat"), "5");
    // The unchecked box shows "0" because ShowFwUpgradeMessage is stored as 0.
    EXPECT_EQ(Value(*dlg, "CheckBoxShowFwUpgradeMessage"), "0");
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Optionen");
    // A complete profile opens without any box.
    EXPECT_TRUE(ui::Modal().LogLines().empty());
}

TEST_F(OptionTest, TwoLocalesWithOneNameAreTwoItemsEachWithItsOwnLocale)
{
    // The profile's file text in another letter case than the file's.
    std::string product = kProductProfile;
    // Inserts a 3079 line after the 17-character "1033=Dl0409.dlg\r\n" line, with its file name in
    // another letter case than the file written below.
    product.replace(product.find("1033=Dl0409.dlg\r\n"), 17, "1033=Dl0409.dlg\r\n3079=dl0c07.DLG\r\n");
    // The appended line falls into [LocaleId_2_CodePageId], the last section, mapping 3079 to code
    // page 1252.
    WriteProductProfile(product + "3079=1252\r\n");
    ASSERT_TRUE(win::WriteWholeFileAtomic(data + "DeviceLanguage/Dl0C07.dlg",
                                          "SX Version: 1. 0 Typ:MARVO/DeviceText Device:Dovra LCID:0x0C07 "
                                          "CPID: 1252\r\n1=Montag\r\n"));
    auto dlg = Open();
    // Locales 1031 and 3079 both show "Deutsch" and stay two entries; item 1 carries 3079.
    EXPECT_EQ(Value(*dlg, "CbxDeviceLanguageName.Liste"), "Deutsch;Deutsch;Englisch");
    EXPECT_EQ(dlg->CbxDeviceLanguageName->currentIndex(), 0);
    dlg->CbxDeviceLanguageName->setCurrentIndex(1);
    // The change handler is called directly after the index is set. It records item 1's locale,
    // 3079.
    dlg->CbxDeviceLanguageNameChange();
    EXPECT_EQ(dlg->LCIDSelectedLanguage, 3079);
    ui::Modal().PushAnswer("OK");
    ui::ShowModal(*dlg);
    // On OK the device takes the locale and loads the bytes of the file found for it.
    EXPECT_EQ(dm->DeviceTextLcid, 3079);
    EXPECT_EQ(dev->DeviceTextStream->Bytes(), ReadAll(data + "DeviceLanguage/Dl0C07.dlg"));
}

TEST_F(OptionTest, AnUnknownFirmwareIdOpensOnTheHighestAndOkStoresIt)
{
    // Id 5 has no [UserFirmware] line in the product profile.
    profile.values["Compiler/UserFirmwareVersion"] = "5";
    {
        // The host profile names no file for the id: no entry is selected.
        auto dlg = Open();
        EXPECT_EQ(Value(*dlg, "CbxIdUserFirm"), "");
    }
    // OK with no entry selected stores the highest id, 6751.
    EXPECT_EQ(Run("OK"), ui::mrOk);
    EXPECT_EQ(profile.values["Compiler/UserFirmwareVersion"], "6751");
    // The host profile named no file for the id: the text read (" ") goes back.
    EXPECT_EQ(profile.values["UserFirmware/6751"], " ");
    // No MaxRepeat was stored, so the count written is 3.
    EXPECT_EQ(profile.values["Download/MaxRepeat"], "3");
    // The firmware chosen in the box is the one stored.
    EXPECT_EQ(Run("CbxIdUserFirm=v1.2 [291]|EditRepeat=abc|OK"), ui::mrOk);
    EXPECT_EQ(profile.values["Compiler/UserFirmwareVersion"], "291");
    EXPECT_EQ(profile.values["UserFirmware/291"], "Fw0123.dat");
    EXPECT_EQ(profile.values["Download/MaxRepeat"], "3") << "no number: the count read";
}

// Each case breaks one step of the opening: a missing section, a failing profile call or a missing
// firmware folder. It then checks the two boxes shown, which controls were filled, and what OK
// still writes. The profile calls fail in this order: 1 firmware id, 2 firmware file text, 3
// device text, 4 repeat count, 5 upgrade note.
TEST_F(OptionTest, EachStepOfTheOpeningStopsWithItsFailureBox)
{
    const std::string all = kProductProfile;
    // Cuts from "[section]" up to the next '[' or to the end. without("DeviceText") keeps the
    // other three sections.
    auto without = [&](const std::string& section) {
        const std::size_t a = all.find("[" + section + "]");
        const std::size_t b = all.find('[', a + 1);
        return all.substr(0, a) + (b == std::string::npos ? "" : all.substr(b));
    };
    // Removes the section and appends it at the end with only the given lines.
    auto replaced = [&](const std::string& section, const std::string& lines) {
        return without(section) + "[" + section + "]\r\n" + lines;
    };
    const struct {
        const char* what;
        std::string product;
        int failAt;
        const char* noFirmwareFiles;
        const char* message;
        bool firmwareFilled, languageFilled, repeatFilled;
        bool firmwareRead;
    } cases[] = {
        {"no [UserFirmware]", without("UserFirmware"), 0, "", "Can't read: ReadFirmwareFileDataFromProfile()", false, false, false, false},
        {"firmware id unreadable", all, 1, "", "Can't read: UserFirmwareVersion", false, false, false, false},
        {"no firmware line of the form", replaced("UserFirmware", "a=b\r\n"), 0, "", "Can't read: GetLastValidFirmwareId()", false, false, false, false},
        {"only ids that are no firmware id", replaced("UserFirmware", "-5=Fw0123.dat\r\n"), 0, "", "Can't read: GetLastValidFirmwareId()", false, false, false, false},
        {"firmware file text unreadable", all, 2, "", "Can't read: 6751", false, false, false, false},
        {"no firmware file", all, 0, "x", "Can't read: FillCbxWithIdUserFirm()", false, false, false, true},
        {"no [DeviceText]", without("DeviceText"), 0, "", "Can't read: ReadDeviceTextFileDataFromProfile()", true, false, false, true},
        {"no [LocaleId_2_CodePageId]", without("LocaleId_2_CodePageId"), 0, "", "Can't read: ReadCharSetToLanguageData()", true, false, false, true},
        {"no [CharacterSet]", without("CharacterSet"), 0, "", "Can't read: ReadCharSetFileDataFromProfile()", true, false, false, true},
        {"no device-text line of the form", replaced("DeviceText", "1031 Dl0407.dlg\r\n"), 0, "", "Can't read: GetLastValidLCIDDeviceTextFromMap()", true, false, false, true},
        {"device text unreadable", all, 3, "", "Can't read: 1031", true, false, false, true},
        {"repeat count unreadable", all, 4, "", "Can't read: MaxRepeat", true, true, false, true},
        {"upgrade note unreadable", all, 5, "", "Can't read: ShowFwUpgradeMessage", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProductProfile(c.product);
        // Each case starts with fresh state, so call numbers count from 1 again for its Open.
        profile = ProfileState{};
        profile.failAt = c.failAt;
        // An empty text keeps the folder. Any other text renames it away, so no firmware file
        // exists.
        if (*c.noFirmwareFiles)
            std::filesystem::rename(data + "Firmware", data + "Firmware.weg");
        // 7 differs from the form's own 3, which shows whether the repeat count was read.
        profile.values["Download/MaxRepeat"] = "7";
        ui::Modal().ClearLog();
        auto dlg = Open();
        const auto& log = ui::Modal().LogLines();
        // Exactly two boxes: the error box, then a second box with an empty title that has no
        // scripted answer.
        ASSERT_EQ(log.size(), 2u);
        // rfind at position 0 is a starts-with test. The line number after "Line: " is not
        // compared.
        EXPECT_EQ(log[0].rfind("MessageBox|TDlgOptionen::GetEtsRegData-Error|" + std::string(c.message) +
                                   "\\nFile: DlgOption.cpp\\nLine: ",
                               0),
                  0u)
            << log[0];
        // The two characters before "|Error|OK|" must be the logged "\n", meaning the message text
        // ends with a line break.
        EXPECT_EQ(log[0].substr(log[0].find("|Error|OK|") - 2, 2), "\\n") << "the text ends with a line break";
        EXPECT_EQ(log[1], "MessageBox||||OK|unscripted:OK");
        EXPECT_EQ(Value(*dlg, "CbxIdUserFirm.Liste").empty(), !c.firmwareFilled);
        EXPECT_EQ(Value(*dlg, "CbxDeviceLanguageName.Liste").empty(), !c.languageFilled);
        EXPECT_EQ(Value(*dlg, "EditRepeat"), c.repeatFilled ? "7" : "3");
        // OK writes only what the opening delivered.
        const int before = profile.calls;
        // From here on no call fails, so every write that OK attempts is recorded.
        profile.failAt = 0;
        profile.writes.clear();
        ui::Modal().PushAnswer("OK");
        ui::ShowModal(*dlg);
        // Firmware keys may be written only if the firmware data was read, MaxRepeat only if it
        // was filled, and no value may be -1.
        for (const std::string& w : profile.writes) {
            if (!c.firmwareRead) {
                EXPECT_EQ(w.find("UserFirmware"), std::string::npos) << w;
            }
            if (!c.repeatFilled) {
                EXPECT_EQ(w.find("MaxRepeat"), std::string::npos) << w;
            }
            EXPECT_EQ(w.find("=-1"), std::string::npos) << w;
        }
        (void)before;
        // The folder is put back so the following cases find the firmware files.
        if (*c.noFirmwareFiles)
            std::filesystem::rename(data + "Firmware.weg", data + "Firmware");
    }
}

TEST_F(OptionTest, AFailingWriteOnOkSkipsTheLaterWritesButAppliesTheRest)
{
    auto dlg = Open();
    // The second call after opening fails. The firmware id write succeeds, and the write of the
    // firmware file text for 6751 fails.
    profile.failAt = profile.calls + 2;  // the firmware file text
    profile.writes.clear();
    ui::Modal().PushAnswer("CheckBoxAllTransfer=1|OK");
    ui::ShowModal(*dlg);
    // After the failing write no later profile write is attempted.
    EXPECT_EQ(profile.writes, (std::vector<std::string>{"Compiler/UserFirmwareVersion=6751"}));
    EXPECT_TRUE(LogHas("MessageBox|TDlgOptionen::SetEtsRegData-Error|Can't write: UserFirmware\\nFile: "));
    // The download flag and the settings file are written even though a profile write failed.
    EXPECT_TRUE(Flags()[0]) << "the flags are applied all the same";
    EXPECT_EQ(Ini("Options", "AutoSave"), "1");
}

TEST_F(OptionTest, SettingsFileDefaultsClampsAndRoundTrip)
{
    {
        auto dlg = Open();
        // Without a settings file: 10 minutes, row 1, automatic width, and a width of 150 that is
        // disabled while the width is automatic. "(aus)" marks a disabled control.
        EXPECT_EQ(Value(*dlg, "EditAutoSave"), "10");
        EXPECT_EQ(Value(*dlg, "EditAutoCellRow"), "1");
        EXPECT_EQ(Value(*dlg, "CBGridAutoSize"), "1");
        EXPECT_EQ(Value(*dlg, "EditGridColDefSize"), "150 (aus)");
        EXPECT_EQ(Value(*dlg, "CBShowGlobalParameterTag"), "<nicht gezeigt>");
        EXPECT_EQ(Value(*dlg, "CBAskOverwrite"), "<nicht gezeigt>");
        EXPECT_EQ(dlg->PageControl->currentIndex(), 0);
    }
    const struct {
        const char* stored;
        const char* shown;
    } minutes[] = {{"0", "1"}, {"75", "60"}, {"-4", "1"}, {"30", "30"}};
    for (const auto& m : minutes) {
        WriteIni(std::string("[Options]\nAutoSaveMinuten=") + m.stored + "\nDlgOptRegKarte=5\n");
        auto dlg = Open();
        EXPECT_EQ(Value(*dlg, "EditAutoSave"), m.shown) << m.stored;
        EXPECT_EQ(dlg->PageControl->currentIndex(), 0);
    }
    // Stored values outside their ranges: row -3 opens as 1, and AskOverwrite 7 is written back as
    // 1.
    WriteIni("[Options]\nAutoSaveMinuten=75\nTabelAutoCellActivateRowNumber=-3\nAskOverwrite=7\nNoSysFile=0\n"
             "GridAutoSize=0\nDlgOptRegKarte=1\n");
    {
        auto dlg = Open();
        EXPECT_EQ(dlg->PageControl->currentIndex(), 1);
        EXPECT_EQ(Value(*dlg, "EditAutoCellRow"), "1");
        EXPECT_EQ(Value(*dlg, "EditGridColDefSize"), "150");
    }
    // Typed row 3 is stored as 2. "x" leaves the 75 that was read, held at 60. "abc" keeps the
    // width of 150.
    EXPECT_EQ(Run("Seite=2|EditAutoCellRow=3|EditGridColDefSize=abc|EditAutoSave=x|OK"), ui::mrOk);
    EXPECT_EQ(Ini("Options", "TabelAutoCellActivateRowNumber"), "2");
    EXPECT_EQ(dm->TableAutoCellActivateRow, 2);
    EXPECT_EQ(Ini("Options", "AutoSaveMinuten"), "60");
    EXPECT_EQ(dm->AutoSaveMinuten, 60);
    EXPECT_EQ(Ini("Options", "DlgOptRegKarte"), "2");
    EXPECT_EQ(Ini("Options", "AskOverwrite"), "1") << "hidden boxes write back what was read, normalised";
    EXPECT_EQ(Ini("Options", "NoSysFile"), "0");
    EXPECT_EQ(Ini("Options", "GridColDefSize"), "150") << "no number: the old width";
    // The key name is written as it stands, with the current common grid colour.
    EXPECT_EQ(Ini("Options", "ColorGridCommmon"), std::to_string(dm->ColorGridCommon));
    EXPECT_TRUE(dm->TimerAutoSaveActive());
    // The timer runs at 60 minutes times 60000 ms per minute.
    EXPECT_EQ(dm->TimerAutoSaveInterval(), 60 * 60000);
    EXPECT_EQ(Run("EditAutoSave=25|EditAutoCellRow=0|OK"), ui::mrOk);
    EXPECT_EQ(Ini("Options", "AutoSaveMinuten"), "25");
    EXPECT_EQ(Ini("Options", "TabelAutoCellActivateRowNumber"), "0");
}

TEST_F(OptionTest, TheAutoSaveEditShowsTheIntervalOkStores)
{
    // Typed as a user types, from the interval the settings hold: the edit
    // shows the up-down's position, also when that stayed where it was.
    const struct {
        const char* start;
        const char* typed;
        const char* shown;
    } cases[] = {{"60", "75", "60"}, {"1", "0", "1"}, {"10", "75", "60"}, {"10", "0", "1"}, {"10", "25", "25"}};
    for (const auto& c : cases) {
        WriteIni(std::string("[Options]\nAutoSaveMinuten=") + c.start + "\n");
        auto dlg = Open();
        // The "Zustand" step logs the state after typing and before OK.
        ui::Modal().PushAnswer(std::string("Seite=1|EditAutoSave=") + c.typed + "|Zustand|OK");
        ui::Modal().ClearLog();
        ui::ShowModal(*dlg);
        EXPECT_EQ(Value(*dlg, "EditAutoSave"), c.shown) << c.start << " " << c.typed;
        EXPECT_EQ(Ini("Options", "AutoSaveMinuten"), c.shown) << c.start << " " << c.typed;
    }
}

TEST_F(OptionTest, InitialDataKeysUseTheSuffixOfDeviceCreation)
{
    {
        // The read default is device creation's: Init/default.bu84 beside the program.
        auto dlg = Open();
        // The default comes from device creation: bin/Init/default.bu84 for type 84. It is
        // disabled while the mode is none.
        EXPECT_EQ(Value(*dlg, "EditInitFile"), bin + "/Init/default.bu84 (aus)");
        EXPECT_EQ(Value(*dlg, "RBInitNone"), "1");
    }
    const std::string file = dir.File("vorlage.bu84");
    ASSERT_TRUE(win::WriteWholeFileAtomic(file, "x"));
    // The ask mode is stored as 1 and the file key stays unwritten.
    EXPECT_EQ(Run("RBInitAsk=1|OK"), ui::mrOk);
    EXPECT_EQ(Ini("Initialisierung", "Modus_bu84"), "1");
    EXPECT_EQ(Ini("Initialisierung", "InitFileCreate_bu84"), "<fehlt>");
    // An existing file stores mode 2 and its path.
    EXPECT_EQ(Run("RBInitFile=1|EditInitFile=" + file + "|OK"), ui::mrOk);
    EXPECT_EQ(Ini("Initialisierung", "Modus_bu84"), "2");
    EXPECT_EQ(Ini("Initialisierung", "InitFileCreate_bu84"), file);
    ui::Modal().ClearLog();
    // A missing file stores mode 0, keeps the earlier path, and shows a warning naming the path,
    // yet OK is returned.
    EXPECT_EQ(Run("RBInitFile=1|EditInitFile=" + dir.File("fehlt.bu84") + "|OK"), ui::mrOk);
    EXPECT_EQ(Ini("Initialisierung", "Modus_bu84"), "0");
    EXPECT_EQ(Ini("Initialisierung", "InitFileCreate_bu84"), file);
    EXPECT_TRUE(LogHas("MessageBox|Fehler|Fehler: InitialisierungsdateiDatei nicht gefunden.\\n" +
                       dir.File("fehlt.bu84") + "\\nData wurde nicht gespeichert.|Warning|OK|"));
    auto dlg = Open();
    // Mode 0 opens with the stored file shown and disabled.
    EXPECT_EQ(Value(*dlg, "EditInitFile"), file + " (aus)");
}

TEST_F(OptionTest, TheInitialDataFileIsChosenInTheOpenDialog)
{
    const std::string file = dir.File("gewaehlt.bu84");
    ASSERT_TRUE(win::WriteWholeFileAtomic(file, "x"));
    auto dlg = Open();
    ui::Modal().PushAnswer("RBInitFile=1|BtnInitFile|OK");
    // Answers are consumed in queue order: the first by the options dialog, the second by the open
    // dialog that BtnInitFile shows.
    ui::Modal().PushAnswer(file);  // the open dialog's answer
    EXPECT_EQ(ui::ShowModal(*dlg), ui::mrOk);
    // The title carries the type number. The filter offers the device name with *.bu84 and then
    // all files. The pipes are escaped in the log.
    EXPECT_TRUE(LogHas("OpenFile|84:Initialisierungsdatei auswählen|" + dev->GetDeviceName() +
                       " (*.bu84)\\|*.bu84\\|Alle Dateien (*.*)\\|*.*|"))
        << ui::Modal().LogLines().front();
    EXPECT_EQ(Ini("Initialisierung", "Modus_bu84"), "2");
    EXPECT_EQ(Ini("Initialisierung", "InitFileCreate_bu84"), file);
}

// A type text of three characters: the data files are named after all of it,
// the settings keys after its last two characters.
class OptionTest116 : public OptionTest {
protected:
    // Type 116 has a three-character type text.
    int TypeNumber() const override { return 116; }
};

TEST_F(OptionTest116, TheInitialDataDialogOffersTheDataFilesOfTheWholeType)
{
    const std::string file = dir.File("gewaehlt.bu116");
    ASSERT_TRUE(win::WriteWholeFileAtomic(file, "x"));
    auto dlg = Open();
    ui::Modal().PushAnswer("RBInitFile=1|BtnInitFile|OK");
    ui::Modal().PushAnswer(file);
    EXPECT_EQ(ui::ShowModal(*dlg), ui::mrOk);
    EXPECT_TRUE(LogHas("OpenFile|116:Initialisierungsdatei auswählen|" + dev->GetDeviceName() +
                       " (*.bu116)\\|*.bu116\\|Alle Dateien (*.*)\\|*.*|"))
        << ui::Modal().LogLines().front();
    // The settings keys end in "bu16", the last two characters of "116", while the filter used
    // bu116.
    EXPECT_EQ(Ini("Initialisierung", "Modus_bu16"), "2");
    EXPECT_EQ(Ini("Initialisierung", "InitFileCreate_bu16"), file);
}

TEST_F(OptionTest, TheInitialDataButtonOpensNothingWhenTheDeviceTypeCannotBeRead)
{
    // The link to the host is gone: the device type cannot be read, neither
    // when the dialog opens nor when the button asks for the device's name.
    TEts2Cdi unreachable("244_ID", dir.File("no/such/project.etsdb"));
    main.cdi = &unreachable;
    // Drops the device's cached parameters, so the device type must be read through the cdi again.
    auto forget = [&] {
        delete dev->EtsDeviceParam;
        dev->EtsDeviceParam = nullptr;
    };
    // Done before Open, so the opening cannot read the type either.
    forget();
    auto dlg = Open();
    ui::Modal().ClearLog();
    ui::Modal().PushAnswer("RBInitFile=1|BtnInitFile|Cancel");
    EXPECT_EQ(ui::ShowModal(*dlg), ui::mrCancel);
    // The button shows the device-info error and opens no file dialog.
    EXPECT_TRUE(LogHas("MessageBox|DeviceInstanz::GetDeviceEtsInfo-Error|"));
    EXPECT_FALSE(LogHas("OpenFile|"));
    // main.cdi is reset before unreachable goes out of scope, since it holds that object's
    // address.
    forget();
    main.cdi = cdi.get();
}

TEST_F(OptionTest, AnInitModeOfNoMeaningLeavesTheFormDefaultAndIsWrittenBack)
{
    // Mode 7 matches none of the radio buttons.
    WriteIni("[Initialisierung]\nModus_bu84=7\n");
    {
        auto dlg = Open();
        EXPECT_EQ(Value(*dlg, "RBInitNone"), "1");
        // Without "(aus)" the file controls are enabled.
        EXPECT_EQ(Value(*dlg, "EditInitFile"), bin + "/Init/default.bu84") << "the file controls stay enabled";
    }
    EXPECT_EQ(Run("OK"), ui::mrOk);
    // OK writes the 7 back unchanged.
    EXPECT_EQ(Ini("Initialisierung", "Modus_bu84"), "7") << "device creation takes it as none";
}

TEST_F(OptionTest, TheHostsOwnProfileAndProductProfileFile)
{
    // No stand-ins: the profile of the ETS link and the file GetEtsInfo names.
    tagETSINFO info;
    // The product profile is written to the file that GetEtsInfo names.
    ASSERT_TRUE(cdi->GetEtsInfo(info));
    ASSERT_TRUE(win::WriteWholeFileAtomic(info.ProfileDir + info.ProfileName + ".ini", kProductProfile));
    ASSERT_TRUE(cdi->CoProfileWrite("Compiler", "UserFirmwareVersion", "291"));
    ASSERT_TRUE(cdi->CoProfileWrite("UserFirmware", "291", "Fw0123.dat"));
    {
        // The three-argument constructor uses the host link's own profile and product-profile file
        // instead of a test environment.
        auto dlg = std::make_unique<TDlgOptionen>(dm.get(), cdi.get(), dev.get());
        EXPECT_EQ(Value(*dlg, "CbxIdUserFirm"), "v1.2 [291]");
        EXPECT_TRUE(ui::Modal().LogLines().empty());
        ui::Modal().PushAnswer("CbxIdUserFirm=v1A.5 [6751]|EditRepeat=4|OK");
        ui::ShowModal(*dlg);
    }
    std::string value;
    bool found = false;
    // The values stored by OK are read back through the host link.
    ASSERT_TRUE(cdi->CoProfileRead("Compiler", "UserFirmwareVersion", value, found));
    EXPECT_EQ(value, "6751");
    ASSERT_TRUE(cdi->CoProfileRead("Download", "MaxRepeat", value, found));
    EXPECT_EQ(value, "4");
    // A number stored as text cannot be read: the failure box.
    ASSERT_TRUE(cdi->CoProfileWrite("Download", "MaxRepeat", "viele"));
    auto dlg = std::make_unique<TDlgOptionen>(dm.get(), cdi.get(), dev.get());
    EXPECT_TRUE(LogHas("MessageBox|TDlgOptionen::GetEtsRegData-Error|Can't read: MaxRepeat\\nFile: "));
    EXPECT_EQ(Value(*dlg, "EditRepeat"), "3") << "the form's own text";
}

TEST_F(OptionTest, DownloadFlagsMapToTheBoxesAndKeepTheOtherThree)
{
    // A controller and a scene function make both keep boxes enabled.
    AddFunction(dtReglerFunktion);
    AddFunction(dtSzenenFunktion);
    // The boxes show flag 0, and flags 1 and 2 inverted: flag 1 false shows keep-user 1, and flag
    // 2 true shows keep-scenes 0.
    dev->SetSystemFlags(true, false, true, true, false, true);
    {
        auto dlg = Open();
        EXPECT_EQ(Value(*dlg, "CheckBoxAllTransfer"), "1");
        EXPECT_EQ(Value(*dlg, "CheckBoxKeepUserParameter"), "1");
        EXPECT_EQ(Value(*dlg, "CheckBoxKeepScenesParameter"), "0");
    }
    EXPECT_EQ(Run("CheckBoxAllTransfer=0|CheckBoxKeepUserParameter=0|Cancel"), ui::mrCancel);
    EXPECT_EQ(Flags(), (std::array<bool, 6>{true, false, true, true, false, true})) << "Cancel changes no flag";
    EXPECT_EQ(Run("CheckBoxAllTransfer=0|CheckBoxKeepUserParameter=0|OK"), ui::mrOk);
    // AllTransfer 0 clears flag 0, and keep-user 0 sets flag 1. Flags 2 to 5 stay as they were.
    EXPECT_EQ(Flags(), (std::array<bool, 6>{false, true, true, true, false, true}));
}

TEST_F(OptionTest, TheDefaultButtonLoadsTheDefaultsWithAndWithoutController)
{
    // The default values the default button reads from the profile.
    profile.values["Default/UserFirmwareVersion"] = "291";
    profile.values["Default/LCIDDeviceLanguage"] = "1033";
    profile.values["Default/MaxRepeat"] = "9";
    profile.values["Default/DoDownloadAll"] = "1";
    profile.values["Default/AktDatenUserDeviceParam"] = "0";
    {
        // Without controller and scenes both boxes are disabled, their
        // entries neither read nor written, and their flags kept.
        dev->SetSystemFlags(false, true, false, false, false, false);
        auto dlg = Open();
        EXPECT_EQ(Value(*dlg, "CheckBoxKeepUserParameter"), "0 (aus)");
        EXPECT_EQ(Value(*dlg, "CheckBoxKeepScenesParameter"), "1 (aus)");
        profile.writes.clear();
        ui::Modal().PushAnswer("ButtonDefault|OK");
        ui::ShowModal(*dlg);
        for (const std::string& w : profile.writes)
            EXPECT_EQ(w.find("AktDaten"), std::string::npos) << w;
        // DoDownloadAll 1 sets flag 0. Flags 1 and 2 stay because their boxes are disabled.
        EXPECT_EQ(Flags(), (std::array<bool, 6>{true, true, false, false, false, false}));
    }
    AddFunction(dtReglerFunktion);
    AddFunction(dtSzenenFunktion);
    dev->SetSystemFlags(false, true, false, false, false, false);
    auto dlg = Open();
    profile.writes.clear();
    ui::Modal().PushAnswer("ButtonDefault|Cancel");
    ui::ShowModal(*dlg);
    EXPECT_EQ(Value(*dlg, "CbxIdUserFirm"), "v1.2 [291]");
    EXPECT_EQ(Value(*dlg, "PanelFileUserFirm"), "Fw0123.dat");
    EXPECT_EQ(Value(*dlg, "CbxDeviceLanguageName"), "Englisch");
    EXPECT_EQ(Value(*dlg, "EditRepeat"), "9");
    // The default button writes these keys in this order, including the three keys with no preset
    // value.
    const std::vector<std::string> expected = {
        "Default/BcuFirmwareVersion=0",  "Default/UserFirmwareVersion=291", "Default/LCIDDeviceLanguage=1033",
        "Default/MaxRepeat=9",           "Default/ShowFwUpgradeMessage=1",  "Default/DoDownloadAll=1",
        "Default/AktDatenUserDeviceParam=0", "Default/AktDatenSzenenfunktion=1"};
    EXPECT_EQ(profile.writes, expected);
    // Cancel does not undo the default button's flags.
    EXPECT_EQ(Flags(), (std::array<bool, 6>{true, false, true, false, false, false}));
}

TEST_F(OptionTest, TheDefaultButtonStopsAtItsFirstFailure)
{
    // Locale -1 fails the language step of the default button.
    profile.values["Default/LCIDDeviceLanguage"] = "-1";
    dev->SetSystemFlags(false, true, true, false, false, false);
    auto dlg = Open();
    ui::Modal().ClearLog();
    ui::Modal().PushAnswer("ButtonDefault|OK");
    ui::ShowModal(*dlg);
    EXPECT_TRUE(LogHas("MessageBox|TDlgOptionen::ButtonDefaultClick-Error|Can't read: Profile.Read(\"Default\", "
                       "\"LCIDDeviceLanguage\", ...)\\nFile: DlgOption.cpp"));
    EXPECT_TRUE(LogHas("MessageBox||||OK|"));
    // The firmware step wrote the current id 6751 before the failure.
    EXPECT_EQ(profile.values["Default/UserFirmwareVersion"], "6751") << "the steps before took effect";
    EXPECT_EQ(profile.values.count("Default/MaxRepeat"), 0u) << "the later ones not";

    // A firmware table of negative ids only: no id to fall back on.
    std::string product = kProductProfile;
    // Replaces both 40-character firmware lines with a single negative id.
    product.replace(product.find("291=Fw0123.dat\r\n6751=Firmware\\Fw1A5F.dat"), 40, "-5=Fw0123.dat");
    WriteProductProfile(product);
    profile = ProfileState{};
    auto negative = Open();
    ui::Modal().ClearLog();
    ui::Modal().PushAnswer("ButtonDefault|OK");
    ui::ShowModal(*negative);
    EXPECT_TRUE(LogHas("MessageBox|TDlgOptionen::ButtonDefaultClick-Error|Can't read: GetLastValidFirmwareId()"));
    // The default button stops before writing either firmware id.
    EXPECT_EQ(profile.values.count("Default/UserFirmwareVersion"), 0u);
    EXPECT_EQ(profile.values.count("Compiler/UserFirmwareVersion"), 0u);
}

TEST_F(OptionTest, LanguageChangeLoadsTheStreamsAndRedrawsOnlyForAnotherCodePage)
{
    const std::string charSet = dev->CharSetStream->Bytes();
    bool tableClosed = false;
    // The callback only records that the character table was closed.
    SetZeichentabelle([&] { tableClosed = true; });
    // Same code page: only the device texts change.
    EXPECT_EQ(Run("Seite=2|CbxDeviceLanguageName=Englisch|OK"), ui::mrOk);
    ProcessMessages();
    EXPECT_EQ(dev->DeviceTextStream->Bytes(), ReadAll(data + "DeviceLanguage/Dl0409.dlg"));
    EXPECT_EQ(dm->DeviceTextLcid, 1033);
    EXPECT_EQ(dev->CharSetStream->Bytes(), charSet);
    EXPECT_EQ(main.Count(WM_USER_UPDATEPREVIEWCHARDATA), 0);
    EXPECT_FALSE(tableClosed);
    EXPECT_EQ(dm->DeviceTextFile, data + "DeviceLanguage/Dl0407.dlg") << "the installation default stays";

    // Another code page: the character set follows, the preview redraws.
    std::string product = kProductProfile;
    // The 1033 line becomes "1031=1250", with the same 9 characters.
    product.replace(product.find("1033=1252"), 9, "1031=1250");
    // Removes the old 1031=1252 line, which is 34 characters together with the section header.
    product.replace(product.find("[LocaleId_2_CodePageId]\r\n1031=1252"), 34, "[LocaleId_2_CodePageId]\r\n");
    // Now 1031 maps to 1250 and 1033 to 1252. After the first run the current locale is 1033, so
    // choosing Deutsch changes the code page.
    WriteProductProfile(product + "1033=1252\r\n");
    main.received.clear();
    EXPECT_EQ(Run("CbxDeviceLanguageName=Deutsch|OK"), ui::mrOk);
    ProcessMessages();
    EXPECT_EQ(dev->CharSetStream->Bytes(), ReadAll(data + "CharacterSet/Cs01250.mzs"));
    EXPECT_EQ(dev->DeviceTextStream->Bytes(), ReadAll(data + "DeviceLanguage/Dl0407.dlg"));
    EXPECT_EQ(dm->DeviceTextLcid, 1031);
    // One preview update is posted and the table is closed.
    EXPECT_EQ(main.Count(WM_USER_UPDATEPREVIEWCHARDATA), 1);
    EXPECT_TRUE(tableClosed);
    SetZeichentabelle(nullptr);
}

TEST_F(OptionTest, ACodePageLineThatIsNoNumberLeavesTheNextLineOfItsLocale)
{
    // "1033=x" is no "%d=%d" line: the later line of 1033 counts.
    std::string product = kProductProfile;
    // "1033=x" comes before a valid line for the same locale.
    product.replace(product.find("1033=1252"), 9, "1033=x\r\n1033=1252");
    WriteProductProfile(product);
    auto dlg = Open();
    // The line that is no number adds nothing, and 1033 takes 1252 from the next line.
    EXPECT_EQ(dlg->MapLCIDToCPID, (std::map<int, int>{{1031, 1252}, {1033, 1252}}));
    ui::Modal().ClearLog();
    ui::Modal().PushAnswer("CbxDeviceLanguageName=Englisch|OK");
    ui::ShowModal(*dlg);
    EXPECT_FALSE(LogHas("MessageBox|")) << ui::Modal().LogLines().front();
    EXPECT_EQ(dm->DeviceTextLcid, 1033);
}

TEST_F(OptionTest, ALanguageWithoutCharacterSetIsRefusedAndTheChoiceGoesBack)
{
    // A code page whose character-set file is a folder counts as missing too.
    std::filesystem::create_directory(data + "CharacterSet/Cs01251.mzs");
    // Maps 1033 to code page 1251, and [CharacterSet] names the folder for 1251.
    std::string product = std::string(kProductProfile).replace(std::string(kProductProfile).find("1033=1252"), 9,
                                                                "1033=1251");
    WriteProductProfile(product.replace(product.find("[CharacterSet]\r\n"), 16,
                                        "[CharacterSet]\r\n1251=Cs01251.mzs\r\n"));
    const std::string texts = dev->DeviceTextStream->Bytes();
    ui::Modal().ClearLog();
    auto dlg = Open();
    ui::Modal().PushAnswer("CbxDeviceLanguageName=Englisch|Zustand|OK");
    ui::ShowModal(*dlg);
    // First the missing file is reported, then the refused language.
    EXPECT_TRUE(LogHas("MessageBox|Fehler|Can't find: " + data + "CharacterSet/Cs01251.mzs|Warning|OK|"));
    EXPECT_TRUE(LogHas("MessageBox|Fehler|Die gewünschte Gerätesprache (Englisch) kann aufgrund \\neines internen "
                       "Fehlers nicht eingestellt werden!|Warning|OK|"));
    // The choice goes back to Deutsch, and the streams and locale stay as they were.
    EXPECT_TRUE(LogHas("CbxDeviceLanguageName=Deutsch\\n"));
    EXPECT_EQ(dev->DeviceTextStream->Bytes(), texts);
    EXPECT_EQ(dm->DeviceTextLcid, 1031);

    // Without a [CharacterSet] line for the code page the folder alone is missing.
    WriteProductProfile(std::string(kProductProfile).replace(std::string(kProductProfile).find("1033=1252"), 9,
                                                              "1033=1251"));
    ui::Modal().ClearLog();
    EXPECT_EQ(Run("CbxDeviceLanguageName=Englisch|OK"), ui::mrOk);
    EXPECT_TRUE(LogHas("MessageBox|Fehler|Can't find: " + data + "CharacterSet/|Warning|OK|"));
    EXPECT_EQ(dm->DeviceTextLcid, 1031);
}

TEST_F(OptionTest, MessagesOfOkCancelAndTheCloseBox)
{
    const TColor oldCell = dm->ColorGridCell;
    dm->EnableGlobalParameter = true;
    dm->ShowGlobalParameterTag = false;
    // Cancel after the preview restores the cell colour and leaves grid lines at 1, and the window
    // receives two colour reloads.
    EXPECT_EQ(Run("PnlColorGridCell=255|ButtonColorPreview|CBGridLine=0|Cancel"), ui::mrCancel);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER_RELOADCOLORS, WM_USER_RELOADCOLORS}));
    EXPECT_EQ(dm->ColorGridCell, oldCell);
    EXPECT_EQ(dm->Gitternetzlinien, 1);

    main.received.clear();
    // CBGridAutoSize=0 comes first, so the width edit is enabled when 90 is typed.
    EXPECT_EQ(Run("PnlColorGridCell=255|CBGridAutoSize=0|EditGridColDefSize=90|Schließen"), ui::mrCancel);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER_RELOADCOLORS}));
    EXPECT_EQ(dm->ColorGridCell, oldCell) << "the close box acts as Cancel";
    EXPECT_EQ(dm->GridColDefSize, 90) << "nothing else is undone";

    main.received.clear();
    EXPECT_EQ(Run("PnlColorGridCell=255|CBShowGlobalParameterTag=1|ButtonDBCheck|OK"), ui::mrOk);
    // OK sends these three in order. The view refresh arrives only after the message queue is
    // processed.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER_ETSOBJEKTCHECK, WM_USER_RELOADCOLORS, WM_USER_RELOADSIZES}));
    ProcessMessages();
    EXPECT_EQ(Messages().back(), WM_USER_REFRESHALLVIEWS);
    EXPECT_EQ(dm->ColorGridCell, 255);
    EXPECT_TRUE(dm->ShowGlobalParameterTag);
    EXPECT_EQ(Ini("Options", "ColorGridCell"), "255");

    // Without global parameters the tag read is written back and nothing posted.
    dm->EnableGlobalParameter = false;
    main.received.clear();
    EXPECT_EQ(Run("CBShowGlobalParameterTag=0|OK"), ui::mrOk);
    ProcessMessages();
    EXPECT_EQ(main.Count(WM_USER_REFRESHALLVIEWS), 0);
    EXPECT_TRUE(LogHas("|Schritt \"CBShowGlobalParameterTag=0\" übersprungen"));
    EXPECT_EQ(Ini("Options", "ShowGlobalParameterTag"), "1");
    EXPECT_TRUE(dm->ShowGlobalParameterTag);
}

TEST_F(OptionTest, ScriptStepsTheDialogCannotDoAreLoggedAndSkipped)
{
    ui::Modal().ClearLog();
    // Five steps the dialog cannot do, then Zustand, which logs the state.
    const std::string answer = "Seite=7|Unbekannt=1|EditGridColDefSize=80|BtnHelp|RBInitNone=0|Zustand";
    EXPECT_EQ(Run(answer), ui::mrCancel);
    // EditGridColDefSize is disabled while the width is automatic; each step
    // the dialog cannot do is logged as every dialog logs it, and the answer
    // without a closing step ends with the close box.
    std::vector<std::string> log = ui::Modal().LogLines();
    // The log holds five skip lines, the state, the added close-box step and the ShowModal
    // summary.
    ASSERT_EQ(log.size(), 8u);
    // Every skip line starts with the whole answer, its pipes escaped.
    const std::string line = "Script|answer Seite=7\\|Unbekannt=1\\|EditGridColDefSize=80\\|BtnHelp\\|RBInitNone=0\\|"
                             "Zustand|Schritt \"";
    const char* const refused[] = {"Seite=7", "Unbekannt=1", "EditGridColDefSize=80", "BtnHelp", "RBInitNone=0"};
    for (std::size_t i = 0; i < std::size(refused); ++i)
        EXPECT_EQ(log[i].rfind(line + refused[i] + "\" übersprungen: ", 0), 0u) << log[i];
    // The state line starts with the common grid colour.
    EXPECT_EQ(log[5].rfind("Dialog|Optionen|PnlColorGridCommon=", 0), 0u) << log[5];
    // An answer without a closing step ends with the close box, and ShowModal returns Cancel.
    EXPECT_EQ(log[6], "Script|Optionen|Schließen|||");
    EXPECT_EQ(log[7], "ShowModal|Optionen|TDlgOptionen|||Seite=7\\|Unbekannt=1\\|EditGridColDefSize=80\\|BtnHelp\\|"
                      "RBInitNone=0\\|Zustand");
}

int main(int argc, char** argv)
{
    // The QApplication exists before any test builds a widget. InitGoogleTest then takes the gtest
    // flags from the arguments.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
