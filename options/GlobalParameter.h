// What the global-parameter wizard does without windows: the text table of
// the marked parameters, the device records with their statuses, address
// texts and backup names, the check of a target's data version, the rewrite
// of a target's records and the transfer into the chosen devices, the report
// as runs of formatted text with its RTF and plain-text forms, and the
// program's version values.
//
// Texts are UTF-8; every width and length here counts characters, not bytes,
// so a name with umlauts lines up with one without.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TDataBasis;
class TEts2Cdi;

namespace globalparam {

// ---------------------------------------------------------------- texts

// Number of characters of a UTF-8 text.
std::size_t Zeichen(const std::string& text);
// Exactly n characters: the text cut to n characters or filled up with
// blanks; empty for n <= 0.
std::string SetNewStringLength(const std::string& text, int n);
// The text filled up with blanks to at least n characters, never cut.
std::string Auffuellen(const std::string& text, int n);

// The text table of a grid: one border line, then each row followed by a
// border line ("+---+--+-+" and "|A  |12|x|"). The border has three
// segments whatever the number of columns; a table without rows is two
// border lines. False, lines empty, for four or more columns.
bool TextTabelle(const std::vector<std::vector<std::string>>& zellen, int spalten, std::vector<std::string>& zeilen);

// ---------------------------------------------------------------- devices

// Results of the transfer, with the texts of the report.
enum : unsigned char {
    StatusKeinDatensatz = 0,        // no matching record, or nothing to write
    StatusLeer = 2,                 // the device has no data
    StatusOk = 3,                   // written, and nothing else
    StatusNichtBearbeitet = 246,    // listed, not handled (e.g. after a cancel)
    StatusFehler = 247,             // not read, or its backup not written
    StatusNichtKompatibel = 248,    // data of a version this program does not rewrite
    StatusNichtGeschrieben = 249,   // the rewrite or its write failed: the device kept its data
};

// One candidate device of the project.
struct SDeviceData {
    int DeviceId = 0;
    std::uint16_t PhysAddress = 0;  // area bits 15-12, line 11-8, device 7-0; 0 until read
    std::string Name;
    std::string Description;        // CR LF replaced by one blank
    unsigned char Status = StatusNichtBearbeitet;
    std::string Message;            // at most 255 characters
};

// "-.-.-" for address 0, else "%02d<sep>%02d<sep>%03d".
std::string PhysAddressToString(std::uint16_t address, const std::string& separator);
// The parts are masked to their bits (area 4, line 4, device 8).
std::uint16_t PhysAddressToWord(int area, int line, int device);
std::string StatusToString(unsigned char status);
// CR LF, and a single CR or LF, as one blank.
std::string OhneZeilenumbruch(const std::string& text);

// The name of a device's backup: "%02d_%02d_%03d_<id>.gps" in the folder,
// also for address 0; when that exists "_1", "_2", ... before the
// extension: an existing backup is never overwritten.
std::string BackupBaseName(std::uint16_t address, int deviceId);
std::string BackupFileName(const std::string& folder, std::uint16_t address, int deviceId,
                           const std::function<bool(const std::string&)>& exists);

// Sort keys of the device list and their comparison: 0 address, 1 name,
// 2 description; 0 for equal keys, so a stable sort keeps their order.
int CompareDevices(const SDeviceData& a, const SDeviceData& b, int key, bool descending);
void SortDevices(std::vector<SDeviceData*>& list, int key, bool descending);

// ---------------------------------------------------------------- versions

// The stored version of a device's data against the program's version text
// ("SX Version:%2d.%2d Typ:%s"): accepted exactly when major and minor are
// the current ones (the loader's rule: older data are converted only by
// loading the device, never rewritten here). A stored text that cannot be
// read shows a warning when asked. No Version section or value: refused
// without a warning.
bool CheckBlobVersion(const std::string& blob, const std::string& currentVersion, bool showWarning);

// The first `parts` numbers (1 to 4) of a dotted version, missing ones 0;
// empty for an empty text, 0 or more than 4 parts, or a text whose numbers
// cannot be read.
std::string GetFormatedVersion(const std::string& version, int parts);
// Now, as "%04d-%02d-%02d %02d:%02d:%02d".
std::string MakeDateTimeStamp();

// The version values compiled into the program, as the version resource
// of the program file holds them elsewhere: 1 CompanyName, 2
// FileDescription, 3 FileVersion, 4 InternalName, 5 LegalCopyright, 6
// OriginalFilename, 7 ProductName, 8 ProductVersion, 9 Comments, 10
// LegalTrademarks; 0 the file name.
class TFileInfo {
public:
    explicit TFileInfo(const std::string& fileName = std::string());
    // False without a name; the values stay empty then.
    bool ReadVersionInfo(const std::string& fileName);
    std::string GetInfo(int index) const;

private:
    std::string Werte_[11];
};

// ---------------------------------------------------------------- transfer

// What the transfer needs of the host and the main window; the program's
// own goes through the link library, tests bring a fake.
class IGlobalParamZiel {
public:
    virtual ~IGlobalParamZiel() = default;
    // The device's plug-in data; false when not read.
    virtual bool BlobRead(int deviceId, std::string& bytes) = 0;
    // Stores the data whole; false: nothing changed.
    virtual bool BlobWrite(int deviceId, const std::string& bytes) = 0;
    // A device parameter: 0 done, 1 not found, another value not readable.
    virtual int SetDeviceParam(int deviceId, const std::string& name, int value) = 0;
    // Writes a backup file; false when it was not written, with the system's
    // reason (errno, 0 when none is known) in `error`. It need not be on disk
    // yet: BackupsDurable makes the written ones durable together.
    virtual bool SaveBackup(const std::string& bytes, const std::string& fileName, int& error) = 0;
    // Per backup file, in order: true when it is on disk (it survives a
    // crash). No device is changed before its backup is.
    virtual std::vector<bool> BackupsDurable(const std::vector<std::string>& fileNames) = 0;
    virtual bool FileExists(const std::string& fileName) = 0;
};

// The program's road to the host: the link library for the data and the
// "DeviceId" parameter, the main window's writer for the backups, which
// SyncFiles then makes durable all at once. A
// parameter is looked up once in the product data and once per device (both
// writes of a device go to the same record): with hundreds of devices the
// look-ups, not the writes, would take the time.
class TEtsGlobalParamZiel : public IGlobalParamZiel {
public:
    using BackupWriter = std::function<bool(const std::string& bytes, const std::string& fileName, int& error)>;
    TEtsGlobalParamZiel(TEts2Cdi* cdi, BackupWriter backup);
    ~TEtsGlobalParamZiel() override;
    TEtsGlobalParamZiel(const TEtsGlobalParamZiel&) = delete;
    TEtsGlobalParamZiel& operator=(const TEtsGlobalParamZiel&) = delete;

    bool BlobRead(int deviceId, std::string& bytes) override;
    bool BlobWrite(int deviceId, const std::string& bytes) override;
    int SetDeviceParam(int deviceId, const std::string& name, int value) override;
    bool SaveBackup(const std::string& bytes, const std::string& fileName, int& error) override;
    std::vector<bool> BackupsDurable(const std::vector<std::string>& fileNames) override;
    bool FileExists(const std::string& fileName) override;

private:
    // The product parameter of a name: its id, 0 when there is none, -1
    // when the product data cannot be read.
    int ParameterId(const std::string& name);
    TEts2Cdi* Cdi_;
    BackupWriter Backup_;
    std::map<std::string, int> Parameter_;
    std::map<std::pair<int, int>, int> DeviceParam_;  // (device, parameter) -> device parameter
};

// Result of rewriting one device's data in memory.
enum : int {
    WgpOhneMittel = -9,       // no data object or version text
    WgpVersion = -8,          // the stored version is not accepted
    WgpFehlerhaft = -7,       // the records cannot be read or put back: nothing changed
};

// Writes the data object's marked parameters into the first record of its
// Datentyp and position in the "DB" section of the data and adds the
// "GlobalParam" section when missing; both as the device's own writer writes
// them, so that the data equal those an edit of the device saves. Above 0: the data were rewritten; 0:
// no such record (data unchanged); below 0 the codes above (data
// unchanged, `message` says why for WgpFehlerhaft).
int WriteGlobalParam(std::string& blob, TDataBasis* object, const std::string& currentVersion,
                     std::string& message, bool showWarning = true);
// The same, the data left as they are: above 0 `neu` holds the new data.
int WriteGlobalParam(const std::string& blob, std::string& neu, TDataBasis* object,
                     const std::string& currentVersion, std::string& message, bool showWarning = true);

// The transfer into the devices of a list, in list order: each device is
// read, backed up into the folder and rewritten in memory; once the backups
// of many devices are durable (one wait of the disk for them all), each of
// them is written back and its "DeviceId" parameter set to 1 and then to its
// id, so that the host sees its parameters changed. A device is changed
// whole or not at all, and never before its backup is on disk; the others
// go on. Devices after a cancel keep StatusNichtBearbeitet; those before it
// are finished.
class TGlobalParamTransfer {
public:
    TGlobalParamTransfer(IGlobalParamZiel& ziel, TDataBasis* object, std::string currentVersion,
                         std::string backupFolder);
    // Called before each device: true ends the transfer.
    std::function<bool()> Abgebrochen;
    // Position (1 for the first device) and text ("" after the device).
    std::function<void(int position, const std::string& text)> Fortschritt;

    void EditDevicesFromList(const std::vector<SDeviceData*>& list);
    // Sets "DeviceId" 1 then the id; false, with the reason appended to
    // the message, when a write failed (the second is not tried then).
    // `einsGeschrieben` tells whether the 1 was written.
    bool ResetParameterFlag(int deviceId, std::string& message, bool* einsGeschrieben = nullptr);

private:
    struct Offen;
    // Read, backup written, rewritten: true when the device waits for its
    // backup to be durable, false when its status is final.
    bool Vorbereite(SDeviceData& device, Offen& offen);
    // The devices waiting: their backups made durable, then each written.
    void Schreibe(std::vector<Offen>& offen);
    void Schreibe(Offen& offen);
    IGlobalParamZiel& Ziel_;
    TDataBasis* Object_;
    std::string Version_;
    std::string Folder_;
};

// ---------------------------------------------------------------- report

// Colours as the platform writes them: 0x00BBGGRR.
enum : std::uint32_t { FarbeSchwarz = 0x000000, FarbeGruen = 0x008000, FarbeRot = 0x0000FF };

struct TSchrift {
    std::string Name = "MS Sans Serif";
    int Groesse = 8;                  // points
    std::uint32_t Farbe = FarbeSchwarz;
    bool Fett = false;
    bool Unterstrichen = false;
    bool operator==(const TSchrift&) const = default;
};

// A run of report text in one font; line ends are "\r\n".
struct TBerichtLauf {
    std::string Text;
    TSchrift Schrift;
};

// The report of a transfer: runs of text, as the rich-text view shows them.
class TBericht {
public:
    explicit TBericht(TSchrift grund = TSchrift()) : Grund_(std::move(grund)) {}
    void OutText(const std::string& text, const TSchrift& schrift);
    void OutLine(const std::string& text, const TSchrift& schrift) { OutText(text + "\r\n", schrift); }
    // An empty line in the view's own font.
    void Leerzeile() { OutText("\r\n", Grund_); }
    const std::vector<TBerichtLauf>& Laeufe() const { return Laeufe_; }
    const TSchrift& Grund() const { return Grund_; }
    bool Leer() const { return Laeufe_.empty(); }
    // The whole text (UTF-8, CR LF), as the plain-text file holds it.
    std::string Text() const;
    // The report as RTF: font and colour tables, \b, \ul, \fs, \cf, \par,
    // every character beyond ASCII as \uN?.
    std::string Rtf() const;

private:
    TSchrift Grund_;
    std::vector<TBerichtLauf> Laeufe_;
};

// What the report's header shows of the current device.
struct TBerichtKopf {
    std::string Projekt;
    std::string Geraet;
    std::string Kommentar;
    std::string Version;        // the formatted program version
    std::string DatenVersion;   // the device instance's version text
    std::string Zeitstempel;
};

// Builds the report: title, header, object, table, changed devices (status
// green) and the others (status red). False when it holds no line.
bool FillMemoWitchDeviceStatus(TBericht& bericht, const TBerichtKopf* kopf, const std::string& objektName,
                               const std::vector<std::string>* tabelle, const std::vector<SDeviceData*>& geraete);
// "%s %-20s  " (address, name padded to 20 characters) in the font, then
// "%s  %s\r\n" (status text, message) in the status font.
void AddDeviceStatus(TBericht& bericht, const SDeviceData& device, const TSchrift& schrift,
                     const TSchrift& statusSchrift);

// The file type a report is saved as, by the chosen name's extension
// (letter case counts): "txt" plain text, anything else RTF. The name
// gets ".txt" or ".rtf" in place of its extension.
bool AlsText(const std::string& fileName);
std::string BerichtDateiName(const std::string& fileName);
// The save dialog's name box after a change of file type (filter index 1
// all files, 2 RTF, 3 text): the current name's part after its folder, with
// ".rtf" for 2 and ".txt" for 3 in place of its extension; 1 leaves it.
std::string BerichtNameZumTyp(const std::string& fileName, int filterIndex);

}  // namespace globalparam
