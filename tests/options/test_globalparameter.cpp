// The global-parameter wizard without windows: the text table, lengths,
// addresses and backup names, version checks, status texts, the report and
// its RTF, and the transfer over a fake host that fails at each step.
#include "devicedata/DatenManager.h"
#include "devicedata/DatenStruktur.h"
#include "devicedata/TaggedStream.h"
#include "mainwindow/RtfText.h"
#include "options/GlobalParameter.h"
#include "platform/basicf/DataBasis.h"
#include "platform/basicf/Datentyp.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Modal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>

using namespace globalparam;

namespace {

// The version text that every accepted blob carries and every transfer expects. The version cases
// vary only its number or its type word against this value.
const std::string kVersion = "SX Version:0.05 Typ:MARVO/Dovra_116";

// A display as the wizard sees it: its two lines are its global parameters.
class TAnzeige : public TDataBasis {
public:
    TAnzeige() : TDataBasis(nullptr, 1, 1, "Anzeige", 0)
    {
        // InitWerte fills the field values before SetPosId gives position 1. Records built by
        // Datensatz with posId 1 match this display. The "no record" case uses posId 2 and so
        // finds none.
        InitWerte();
        SetPosId(1);
    }
    // The type matches the Typ of the display records in the blobs, dtQeltoDisplay, so the
    // transfer looks at those records.
    short GetDatentyp() const override { return dtQeltoDisplay; }
    bool HasGlobalParameter() const override { return true; }
    // The table is a function-local static, built once and shared by every TAnzeige. Its first row
    // is index 0, the one the tests mark with SetGlobalParameterValue(0, gpvUebertragen).
    const TParamTabelle& GetParamTabelle() const override
    {
        static const TParamTabelle t = {TParamDef::Textfeld("Anzeigetext Zeile 1", TFeld::String1, "", 20),
                                        TParamDef::Textfeld("Anzeigetext Zeile 2", TFeld::String2, "", 20)};
        return t;
    }
    // Sets only the first line. The transfers then expect this text in String1 of the device's
    // display record.
    void Zeile1(const std::string& text) { Werte.SetText(TFeld::String1, text); }
};

// Builds one record line through GetDatensatz. The handle also names the object, so handle 2 gives
// "Objekt 2"; posId goes into Param1 and the text into String1. Comparing a rewritten blob with
// Datensatz(..., "Willkommen") therefore checks exactly the changed field.
std::string Datensatz(int handle, Datentyp typ, int posId, const std::string& text)
{
    TDatenStruktur r;
    r.Handle = handle;
    r.Name = "Objekt " + std::to_string(handle);
    r.Typ = typ;
    r.Param1 = posId;
    r.String1 = text;
    return r.GetDatensatz();
}

// Wraps a version and record lines in the Version and DB blocks with CRLF line ends and DeviceId
// 7. Each record in db must already end in CRLF. With finalLineBreak false the blob ends right at
// "</DB>", which the writer cases use to check that the last tag keeps its line.
std::string Blob(const std::string& version, const std::string& db, bool finalLineBreak = true)
{
    return "<Version>\r\nVersion=" + version + "\r\nDeviceId=7\r\n</Version>\r\n<DB>\r\n" + db + "</DB>" +
           (finalLineBreak ? "\r\n" : "");
}

// A blob the transfer accepts: the expected version, a system record, and a display record at
// position 1 whose first text defaults to "Alt".
std::string GutesBlob(const std::string& text = "Alt")
{
    return Blob(kVersion, Datensatz(1, dtQeltoSystem, 0, "") + "\r\n" + Datensatz(2, dtQeltoDisplay, 1, text) + "\r\n");
}

// The host and the main window, with a failure where a case wants it.
struct FakeZiel : IGlobalParamZiel {
    // Blobs are keyed by device id. An id with no entry makes BlobRead fail just as readFails
    // does.
    std::map<int, std::string> blobs;
    // Backups written by SaveBackup, keyed by file name. FileExists looks only here.
    std::map<std::string, std::string> files;
    std::vector<std::string> paramWrites;  // "id:value"
    bool readFails = false, writeFails = false, backupFails = false;
    int backupError = 0;  // the system's reason of a backup not written
    // The value -1 turns this off. With 1, the first BlobWrite succeeds and every later one fails,
    // because writes is counted before the check.
    int writeFailsAfter = -1;  // the writes after this many fail
    std::set<int> paramFails;  // indexes of the parameter writes that fail
    // The code returned for the indexes in paramFails; every other call returns 0. Example:
    // paramFails {1} with answer 3 fails only the second call.
    int paramAnswer = 1;
    // Counts every BlobWrite call, failed ones included. This count drives writeFailsAfter.
    int writes = 0;

    bool BlobRead(int id, std::string& bytes) override
    {
        // Fails either when told to or when no blob was stored for the id. Otherwise it copies the
        // stored bytes.
        if (readFails || !blobs.count(id))
            return false;
        bytes = blobs[id];
        return true;
    }
    bool BlobWrite(int id, const std::string& bytes) override
    {
        ++writes;
        // The check runs before any failure is applied. A transfer that writes a device before its
        // backup was reported durable fails the test even if the write itself would succeed.
        EXPECT_TRUE(Gesichert(id)) << "device " << id << " written before its backup was on disk";
        if (writeFails || (writeFailsAfter >= 0 && writes > writeFailsAfter))
            return false;
        blobs[id] = bytes;
        return true;
    }
    int SetDeviceParam(int id, const std::string& name, int value) override
    {
        EXPECT_EQ(name, "DeviceId");
        // The index is the number of earlier calls, taken before the push, so the first call is 0.
        // Every call is recorded, failed ones too.
        const int index = static_cast<int>(paramWrites.size());
        paramWrites.push_back(std::to_string(id) + ":" + std::to_string(value));
        return paramFails.count(index) ? paramAnswer : 0;
    }
    bool SaveBackup(const std::string& bytes, const std::string& file, int& error) override
    {
        // Reset on every call, so a success never carries an earlier reason. On failure it holds
        // backupError, which the cases set to errno values such as EACCES or ENOSPC.
        error = 0;
        if (backupFails) {
            error = backupError;
            return false;
        }
        files[file] = bytes;
        return true;
    }
    std::vector<bool> BackupsDurable(const std::vector<std::string>& names) override
    {
        // Counts one call per batch of names. Names go into durable only when syncFails is off,
        // and every entry of the answer is the same flag, so a failed sync reports each name as
        // not durable.
        ++syncs;
        for (const std::string& n : names)
            if (!syncFails)
                durable.insert(n);
        return std::vector<bool>(names.size(), !syncFails);
    }
    bool FileExists(const std::string& file) override { return files.count(file) > 0; }
    // No device is written before its backup is on disk.
    bool Gesichert(int id) const
    {
        // Matches by suffix. For id 7, the backup "/s/01_01_007_7.gps" ends in "_7.gps".
        const std::string ende = "_" + std::to_string(id) + ".gps";
        for (const std::string& f : durable)
            if (f.size() >= ende.size() && f.compare(f.size() - ende.size(), ende.size(), ende) == 0)
                return true;
        return false;
    }
    // Names that BackupsDurable reported as on disk; Gesichert reads them.
    std::set<std::string> durable;
    bool syncFails = false;
    int syncs = 0;
};

class GlobalParameter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Scripted mode logs message boxes instead of showing them, so the tests read them from
        // LogLines. Resetting in both SetUp and TearDown keeps one test's log out of the next.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    void TearDown() override { ui::Modal().Reset(); }
};

int Anzahl(const std::string& text, const std::string& teil)
{
    int n = 0;
    // The search resumes one past each hit, so overlapping matches count: Anzahl("aaa", "aa") is
    // 2.
    for (std::size_t p = text.find(teil); p != std::string::npos; p = text.find(teil, p + 1))
        ++n;
    return n;
}

}  // namespace

TEST_F(GlobalParameter, TextTableOfTheGrid)
{
    std::vector<std::string> lines;
    // Each column is as wide as its widest cell. Column 1 is 3 wide because of "Bcd", and column 2
    // is 2 wide because of "12", so "3" becomes "3 ".
    ASSERT_TRUE(TextTabelle({{"A", "12", "x"}, {"Bcd", "3", "y"}}, 3, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"+---+--+-+", "|A  |12|x|", "+---+--+-+", "|Bcd|3 |y|", "+---+--+-+"}));

    ASSERT_TRUE(TextTabelle({}, 3, lines));
    // An empty grid still gives a top and a bottom border: four pluses for three zero-width
    // columns, and no rows.
    EXPECT_EQ(lines, (std::vector<std::string>{"++++", "++++"}));

    // Widths count characters: the mark "Übertragen" is ten wide.
    ASSERT_TRUE(TextTabelle({{"Zeile", "Grüße", "Übertragen"}, {"Z", "ab", "Beibehalten"}}, 3, lines));
    EXPECT_EQ(lines[1], "|Zeile|Grüße|Übertragen |");
    EXPECT_EQ(lines[3], "|Z    |ab   |Beibehalten|");

    // Fewer columns: the border keeps three segments.
    ASSERT_TRUE(TextTabelle({{"ab", "c"}}, 2, lines));
    // The row has only its two cells, while the border still draws a third, zero-width segment,
    // hence "+--+-++".
    EXPECT_EQ(lines, (std::vector<std::string>{"+--+-++", "|ab|c|", "+--+-++"}));

    // Four columns are refused. The return value is false and lines, which held the previous
    // result, ends up empty.
    EXPECT_FALSE(TextTabelle({{"a", "b", "c", "d"}}, 4, lines));
    EXPECT_TRUE(lines.empty());
}

TEST_F(GlobalParameter, StringLengthsCountCharacters)
{
    struct Case {
        std::string text;
        int n;
        std::string expected;
    } cases[] = {
        {"Abcde", 3, "Abc"}, {"Abcde", 7, "Abcde  "}, {"Abcde", 0, ""}, {"Abcde", -1, ""},
        {"Übung", 3, "Übu"}, {"Grüße", 6, "Grüße "}, {"", 2, "  "},
    };
    // Longer texts are cut and shorter ones are padded with spaces, counting characters, not
    // bytes. "Grüße" to 6 gets a single space. A width of 0 or below gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(SetNewStringLength(c.text, c.n), c.expected) << c.text << " " << c.n;
    EXPECT_EQ(Auffuellen("Küche", 8), "Küche   ");
    // Auffuellen pads but never cuts: a 30-character name stays whole at width 20.
    EXPECT_EQ(Auffuellen("Überlanger Gerätename mit Text", 20), "Überlanger Gerätename mit Text");
    EXPECT_EQ(Zeichen("Straße"), 6u);
}

TEST_F(GlobalParameter, AddressTextsAndBackupNames)
{
    // 0x1203 splits into 1, 2 and the low byte 3, shown as "01.02.003"; 0xF0FF gives 15, 0 and
    // 255. Address 0 prints dashes instead of numbers.
    EXPECT_EQ(PhysAddressToString(0x1203, "."), "01.02.003");
    EXPECT_EQ(PhysAddressToString(0xF0FF, "_"), "15_00_255");
    EXPECT_EQ(PhysAddressToString(0, "."), "-.-.-");
    // The first two parts keep four bits and the last keeps eight. So 17 becomes 1, 18 becomes 2,
    // 259 becomes 3, and the word equals the one for (1, 2, 3).
    EXPECT_EQ(PhysAddressToWord(1, 2, 3), 0x1203);
    // Each part keeps to its bits: a device number beyond 255 does not spill into the line.
    EXPECT_EQ(PhysAddressToWord(17, 18, 259), 0x1203);

    EXPECT_EQ(BackupBaseName(0x1203, 17), "01_02_003_17");
    // The base name is the address with underscores plus the device id. Address 0 gives zeros
    // here, not dashes.
    EXPECT_EQ(BackupBaseName(0, 5), "00_00_000_5");
    std::set<std::string> vorhanden;
    auto exists = [&](const std::string& f) { return vorhanden.count(f) > 0; };
    // A folder with or without a trailing slash gives the same path. A name that exists gets _1,
    // then _2: the first suffix the callback reports free.
    const std::string erste = BackupFileName("/b/GlobalParameter/", 0x1203, 17, exists);
    EXPECT_EQ(erste, "/b/GlobalParameter/01_02_003_17.gps");
    vorhanden.insert(erste);
    const std::string zweite = BackupFileName("/b/GlobalParameter", 0x1203, 17, exists);
    EXPECT_EQ(zweite, "/b/GlobalParameter/01_02_003_17_1.gps");
    vorhanden.insert(zweite);
    EXPECT_EQ(BackupFileName("/b/GlobalParameter", 0x1203, 17, exists), "/b/GlobalParameter/01_02_003_17_2.gps");

    // Each CRLF, lone LF or lone CR becomes one space, so the trailing CR leaves a trailing space.
    EXPECT_EQ(OhneZeilenumbruch("Zeile 1\r\nZeile 2\nZeile 3\r"), "Zeile 1 Zeile 2 Zeile 3 ");
}

TEST_F(GlobalParameter, StatusTexts)
{
    const std::pair<unsigned char, const char*> cases[] = {
        {246, "Produkt nicht bearbeitet"},
        {248, "Produkt nicht kompatibel"},
        {0, "Keine gleichartige Parametrierung gefunden!"},
        {3, "Ok"},
        {2, "Fehler"},
        {247, "Fehler"},
        {249, "Fehler"},
        {1, "Fehler"},
    };
    // Besides the four values with texts of their own, every tested status, 1, 2, 247 and 249
    // among them, falls back to "Fehler".
    for (const auto& [status, text] : cases)
        EXPECT_EQ(StatusToString(status), text) << int(status);
}

TEST_F(GlobalParameter, FormattedVersion)
{
    struct Case {
        const char* version;
        int parts;
        const char* expected;
    } cases[] = {
        {"5.3.1.17", 2, "5.3"}, {"5", 3, "5.0.0"},   {"5.3.1.17", 5, ""}, {"5.3.1.17", 0, ""},
        {"", 2, ""},            {"1.0.0.0", 3, "1.0.0"}, {"1.0.0.0", 4, "1.0.0.0"}, {"abc", 2, ""},
        {"99999999999", 1, ""}, {"2.x", 2, ""},
    };
    // Versions are cut or padded with zeros to the requested number of parts. A request of 0 or 5
    // parts, an empty, non-numeric, partly numeric or overflowing text gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(GetFormatedVersion(c.version, c.parts), c.expected) << c.version << " " << c.parts;
    const std::string stamp = MakeDateTimeStamp();
    // The stamp has the form "2026-12-15 01:00:00": 19 characters, with a dash at 4 and a colon at
    // 13.
    EXPECT_EQ(stamp.size(), 19u);
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[13], ':');

    TFileInfo info;
    // GetInfo is empty before any read. An empty path fails to read, and the installed program's
    // entry 3 must format as a version.
    EXPECT_EQ(info.GetInfo(3), "");
    EXPECT_FALSE(info.ReadVersionInfo(""));
    EXPECT_TRUE(info.ReadVersionInfo("/opt/dovra/dovra"));
    EXPECT_FALSE(info.GetInfo(3).empty());
    EXPECT_EQ(GetFormatedVersion(info.GetInfo(3), 3).empty(), false);
}

TEST_F(GlobalParameter, VersionChecks)
{
    struct Case {
        std::string blob;
        bool accepted;
        bool warning;
    } cases[] = {
        {Blob(kVersion, ""), true, false},
        {Blob("SX Version:0.05 Typ:MARVO/Dovra_84", ""), true, false},  // the type word is not compared
        {Blob("SX Version:0.04 Typ:MARVO/Dovra_116", ""), false, false},
        {Blob("SX Version:1.01 Typ:MARVO/Dovra_116", ""), false, false},  // older data are not rewritten here
        {Blob("SX Version:1.00 Typ:MARVO/Dovra_116", ""), false, false},
        {Blob("Müll", ""), false, true},
        {Blob("SX Version:" + std::string(10 * 1024, '9'), ""), false, true},
        {Blob("", ""), false, false},
        {"<DB>\r\n</DB>\r\n", false, false},
        {"<Version>\r\nVersion=SX Version:0.05 Typ:X\r\n", false, false},  // cut off
        {"", false, false},
    };
    for (const auto& c : cases) {
        // Clearing the log before each check makes the count cover only that check's warnings.
        // Only unparsable versions warn; parsable but different versions are refused silently.
        ui::Modal().ClearLog();
        EXPECT_EQ(CheckBlobVersion(c.blob, kVersion, true), c.accepted) << c.blob.substr(0, 60);
        EXPECT_EQ(ui::Modal().LogLines().size(), c.warning ? 1u : 0u) << c.blob.substr(0, 60);
        if (c.warning) {
            const std::string& line = ui::Modal().LogLines()[0];
            EXPECT_EQ(line.rfind("MessageBox|Versions-Überprüfung|Unbekannte Version\\n", 0), 0u) << line;
            EXPECT_NE(line.find("Erwartete Version:\\n" + kVersion), std::string::npos) << line;
            EXPECT_LT(line.size(), 400u);  // a long version text is shown shortened
        }
    }
    // With an expected version that cannot be parsed, even a good blob is refused.
    EXPECT_FALSE(CheckBlobVersion(GutesBlob(), "kaputt", false));
}

TEST_F(GlobalParameter, DeviceSortKeepsEqualKeysInOrder)
{
    SDeviceData a{1, 0x1102, "beta", "x", 246, ""};
    SDeviceData b{2, 0x1101, "Alpha", "x", 246, ""};
    SDeviceData c{3, 0x1102, "alpha", "y", 246, ""};
    // Equal keys compare as 0. Descending flips the sign: a against b by address, 0x1102 against
    // 0x1101, gives -1.
    EXPECT_EQ(CompareDevices(a, c, 0, false), 0);
    EXPECT_EQ(CompareDevices(b, c, 1, false), 0);  // CompareText ignores the case
    EXPECT_EQ(CompareDevices(a, b, 0, true), -1);
    struct Case {
        int key;
        bool descending;
        std::vector<int> order;
    } cases[] = {
        {0, false, {2, 1, 3}}, {0, true, {1, 3, 2}}, {1, false, {2, 3, 1}},
        {1, true, {1, 2, 3}},  {2, false, {1, 2, 3}}, {2, true, {3, 1, 2}},
    };
    for (const auto& k : cases) {
        std::vector<SDeviceData*> list{&a, &b, &c};
        // Each case sorts a fresh list. Equal keys keep input order in both directions: key 0
        // descending gives a, then c (both 0x1102, as given), then b.
        SortDevices(list, k.key, k.descending);
        std::vector<int> ids;
        for (auto* d : list)
            ids.push_back(d->DeviceId);
        EXPECT_EQ(ids, k.order) << k.key << " " << k.descending;
    }
}

TEST_F(GlobalParameter, ReportFileTypeFollowsTheExtension)
{
    struct Case {
        const char* chosen;
        const char* written;
        bool text;
    } cases[] = {
        {"/t/Bericht.doc", "/t/Bericht.rtf", false}, {"/t/Bericht.TXT", "/t/Bericht.rtf", false},
        {"/t/Bericht.txt", "/t/Bericht.txt", true},  {"/t/Bericht", "/t/Bericht.rtf", false},
        {"/t.d/Bericht", "/t.d/Bericht.rtf", false}, {"/t/Bericht.rtf", "/t/Bericht.rtf", false},
    };
    for (const auto& c : cases) {
        // Only a lowercase ".txt" makes a text report. Any other extension is replaced by ".rtf",
        // and a name without one gets ".rtf" appended. A dot in a folder such as "/t.d" is not
        // taken as an extension.
        EXPECT_EQ(AlsText(c.chosen), c.text) << c.chosen;
        EXPECT_EQ(BerichtDateiName(c.chosen), c.written) << c.chosen;
    }
    // The save dialog's name box when the file type changes: 2 RTF, 3 text,
    // 1 (all files) leaves the name; only the name, without its folder.
    struct Typ {
        const char* name;
        int index;
        const char* box;
    } typen[] = {
        {"/t/GlobalParameterStatus.rtf", 3, "GlobalParameterStatus.txt"},
        {"/t/GlobalParameterStatus.txt", 2, "GlobalParameterStatus.rtf"},
        {"/t/Bericht.doc", 1, "Bericht.doc"},
        {"/t.d/Bericht", 3, "Bericht.txt"},
        {"/t/Bericht.alt.rtf", 3, "Bericht.alt.txt"},
        {"Grüße.rtf", 3, "Grüße.txt"},
        {"/t/", 2, ".rtf"},
    };
    for (const auto& t : typen)
        EXPECT_EQ(BerichtNameZumTyp(t.name, t.index), t.box) << t.name << " " << t.index;
}

TEST_F(GlobalParameter, ReportLinesAndItsRtfReadBackAsThePlainText)
{
    SDeviceData ok{11, 0x1102, "Küche", "Erdgeschoss", StatusOk, ""};
    SDeviceData lang{12, 0, "Überlanger Gerätename mit Text", "", StatusNichtKompatibel, ""};
    // The braces in the name and the backslash in the table text must survive the RTF encoding.
    // The round trip below checks them.
    SDeviceData fehler{13, 0x1103, "Flur {Nord}", "", StatusNichtGeschrieben,
                       "Die Daten konnten nicht in das Projekt geschrieben werden."};
    TBerichtKopf kopf{"Projekt Ä", "Display Diele", "Zeile 1\r\nZeile 2", "1.0.0", kVersion, "2026-12-15 01:00:00"};
    const std::vector<std::string> tabelle{"+---+", "|Ä\\b|", "+---+"};
    TBericht bericht;
    // The head, the table and the device lists go into one TBericht. The plain text and the
    // colored runs below both come from it.
    ASSERT_TRUE(FillMemoWitchDeviceStatus(bericht, &kopf, "Anzeige", &tabelle, {&ok, &lang, &fehler}));
    const std::string text = bericht.Text();
    EXPECT_NE(text.find("Beschreibung: Zeile 1 Zeile 2\r\n"), std::string::npos);
    EXPECT_NE(text.find("Erfolgreich geänderte Produkte:\r\n01.01.002 Küche                 Ok  \r\n"),
              std::string::npos)
        << text;
    // Address 0 shows as "-.-.-", and the overlong name is printed whole.
    EXPECT_NE(text.find("-.-.- Überlanger Gerätename mit Text  Produkt nicht kompatibel  \r\n"), std::string::npos);
    EXPECT_NE(text.find("01.01.003 Flur {Nord}           Fehler  Die Daten"), std::string::npos);
    // The status runs: green for the changed devices, red for the others.
    int gruen = 0, rot = 0;
    // Only runs that begin with a status text are counted, and only when their color matches. The
    // one Ok run must be green and both failure runs red.
    for (const auto& l : bericht.Laeufe()) {
        if (l.Text.rfind("Ok", 0) == 0)
            gruen += l.Schrift.Farbe == FarbeGruen;
        if (l.Text.rfind("Fehler", 0) == 0 || l.Text.rfind("Produkt nicht", 0) == 0)
            rot += l.Schrift.Farbe == FarbeRot;
    }
    EXPECT_EQ(gruen, 1);
    EXPECT_EQ(rot, 2);

    const std::string rtf = bericht.Rtf();
    // After the empty default entry, the color table lists black, green and red in that order.
    EXPECT_NE(rtf.find("\\colortbl ;\\red0\\green0\\blue0;\\red0\\green128\\blue0;\\red255\\green0\\blue0;"),
              std::string::npos);
    EXPECT_NE(rtf.find("Courier New;"), std::string::npos);
    EXPECT_NE(rtf.find("\\u220?"), std::string::npos);  // Ü
    for (unsigned char ch : rtf)
        EXPECT_LT(ch, 0x80);
    // The text uses CRLF and RtfToText gives LF, so the text is normalised first. Equality shows
    // the RTF carries the same text, no more and no less.
    std::string plain = text;
    for (std::size_t p; (p = plain.find("\r\n")) != std::string::npos;)
        plain.replace(p, 2, "\n");
    EXPECT_EQ(RtfToText(rtf), plain);

    // Nothing changed: both lists say so.
    TBericht leer;
    FillMemoWitchDeviceStatus(leer, nullptr, "Anzeige", nullptr, {});
    // Each empty list is a "---" line between CRLFs, so the text holds exactly two.
    EXPECT_EQ(Anzahl(leer.Text(), "\r\n---\r\n"), 2);
}

TEST_F(GlobalParameter, TransferFailingAtEachStepChangesThatDeviceNotAtAll)
{
    TAnzeige anzeige;
    anzeige.Zeile1("Willkommen");
    // Only the first line is marked for transfer. The rewritten display record must carry
    // "Willkommen" in String1.
    anzeige.SetGlobalParameterValue(0, gpvUebertragen);
    // The backup fails with this reason of the system.
    const auto backupFailsWith = [](int error) {
        // Returns a fault setter, so several cases share the backup failure and differ only in the
        // errno value.
        return [error](FakeZiel& z) {
            z.backupFails = true;
            z.backupError = error;
        };
    };

    struct Case {
        const char* name;
        std::string blob;
        std::function<void(FakeZiel&)> fault;
        unsigned char status;
        bool changed;    // the stored data end changed
        bool backup;     // a backup was written
        std::vector<std::string> params;
        const char* message;  // part of the message ("" for an empty one)
    } cases[] = {
        {"ok", GutesBlob(), {}, StatusOk, true, true, {"7:1", "7:7"}, ""},
        {"read", GutesBlob(), [](FakeZiel& z) { z.readFails = true; }, StatusFehler, false, false, {}, ""},
        {"empty", "", {}, StatusLeer, false, false, {}, "Das Gerät hat noch keine Daten: es wurde noch nie geöffnet."},
        {"backup", GutesBlob(), [](FakeZiel& z) { z.backupFails = true; }, StatusFehler, false, false, {},
         "Fehler beim Schreiben der Datei. /s/01_01_007_7.gps"},
        // The system's reason, as the report's warning says it, before the
        // name, which may be cut off with the message.
        {"backup, folder protected", GutesBlob(), backupFailsWith(EACCES), StatusFehler, false, false, {},
         "Fehler beim Schreiben der Datei. Der Ordner ist schreibgeschützt oder Sie haben keine Berechtigung, darin "
         "zu schreiben. /s/01_01_007_7.gps"},
        {"backup, disk full", GutesBlob(), backupFailsWith(ENOSPC), StatusFehler, false, false, {},
         "Fehler beim Schreiben der Datei. Der Datenträger ist voll. /s/01_01_007_7.gps"},
        {"backup, another reason", GutesBlob(), backupFailsWith(EIO), StatusFehler, false, false, {},
         "Fehler beim Schreiben der Datei. Das System meldet: Input/output error (Fehler 5) /s/01_01_007_7.gps"},
        {"backup not on disk", GutesBlob(), [](FakeZiel& z) { z.syncFails = true; }, StatusFehler, false, true, {},
         "Fehler beim Schreiben der Datei. /s/01_01_007_7.gps"},
        {"version", Blob("SX Version:1.02 Typ:MARVO/Dovra_116", Datensatz(2, dtQeltoDisplay, 1, "Alt") + "\r\n"), {},
         StatusNichtKompatibel, false, true, {}, ""},
        {"garbage version", Blob("x", ""), {}, StatusNichtKompatibel, false, true, {}, ""},
        {"no version", "<DB>\r\n" + Datensatz(2, dtQeltoDisplay, 1, "Alt") + "\r\n</DB>\r\n", {},
         StatusNichtKompatibel, false, true, {}, ""},
        {"no DB", Blob(kVersion, "").substr(0, Blob(kVersion, "").find("<DB>")), {}, StatusKeinDatensatz, false,
         true, {}, ""},
        {"no record", Blob(kVersion, Datensatz(2, dtQeltoDisplay, 2, "Alt") + "\r\n"), {}, StatusKeinDatensatz,
         false, true, {}, ""},
        {"malformed", Blob(kVersion, "1,2,3\r\n" + Datensatz(2, dtQeltoDisplay, 1, "Alt") + "\r\n"), {},
         StatusNichtGeschrieben, false, true, {},
         "Die Datensätze des Gerätes sind fehlerhaft: Ein Datensatz hat zu wenige Felder (Handle „1“, Name „2“)."},
        {"malformed with control characters",
         Blob(kVersion, "\"\x01\",\"a\x02\x7F b\",3\r\n" + Datensatz(2, dtQeltoDisplay, 1, "Alt") + "\r\n"), {},
         StatusNichtGeschrieben, false, true, {},
         "Die Datensätze des Gerätes sind fehlerhaft: Ein Datensatz hat zu wenige Felder (Handle „\\x01“, Name "
         "„a\\x02\\x7F b“)."},
        {"write", GutesBlob(), [](FakeZiel& z) { z.writeFails = true; }, StatusNichtGeschrieben, false, true, {},
         "nicht in das Projekt geschrieben"},
        {"DeviceId 1", GutesBlob(),
         [](FakeZiel& z) {
             // Only the first call, the one that writes 1, fails, and it answers 1. Its report
             // text differs from the one the cases with answer 3 expect.
             z.paramFails = {0};
             z.paramAnswer = 1;
         },
         StatusNichtGeschrieben, false, true, {"7:1", "7:7"},
         " Clear Par-Flag Fehler: Parameter wurde nicht in der ETS-Datenbank gefunden. [DeviceId]"},
        {"DeviceId id", GutesBlob(),
         [](FakeZiel& z) {
             // Only the second call fails. The third, setting the id back to 7, succeeds and the
             // data stay unchanged.
             z.paramFails = {1};
             z.paramAnswer = 3;
         },
         StatusNichtGeschrieben, false, true, {"7:1", "7:7", "7:7"},
         " Clear Par-Flag Fehler: Parameter konnte nicht aus der ETS-Datenbank gelesen werden. [DeviceId]"},
        // The 1 written, the id neither then nor when set back: the report
        // says that the next load of the device puts it right.
        {"DeviceId stays 1", GutesBlob(),
         [](FakeZiel& z) {
             z.paramFails = {1, 2};
             z.paramAnswer = 3;
         },
         StatusNichtGeschrieben, false, true, {"7:1", "7:7", "7:7"},
         " Clear Par-Flag Fehler: Parameter konnte nicht aus der ETS-Datenbank gelesen werden. [DeviceId] "
         "„DeviceId“ bleibt 1, bis das nächste Laden des Gerätes den Parameter richtig setzt."},
        // Neither the data nor the id go back: the report names the backup
        // and what stays of the id.
        {"DeviceId stays 1, data not set back", GutesBlob(),
         [](FakeZiel& z) {
             z.paramFails = {1, 2};
             z.paramAnswer = 3;
             // The first BlobWrite succeeds and every later one fails, so the blob ends changed.
             z.writeFailsAfter = 1;
         },
         StatusNichtGeschrieben, true, true, {"7:1", "7:7", "7:7"},
         "[DeviceId] „DeviceId“ bleibt 1, bis das nächste Laden des Gerätes den Parameter richtig setzt. Die "
         "Sicherung konnte nicht zurückgeschrieben werden: /s/01_01_007_7.gps"},
        // DeviceId never became 1: nothing to say about it.
        {"DeviceId not written at all", GutesBlob(),
         [](FakeZiel& z) {
             z.paramFails = {0, 1};
             z.paramAnswer = 3;
         },
         StatusNichtGeschrieben, false, true, {"7:1", "7:7"},
         " Clear Par-Flag Fehler: Parameter konnte nicht aus der ETS-Datenbank gelesen werden. [DeviceId]"},
    };
    for (const auto& c : cases) {
        FakeZiel ziel;
        // Each case gets a fresh fake holding device 7's blob. Id 7 and address 0x1107 give the
        // backup name "/s/01_01_007_7.gps".
        ziel.blobs[7] = c.blob;
        if (c.fault)
            c.fault(ziel);
        SDeviceData d{7, 0x1107, "Display", "", StatusNichtBearbeitet, ""};
        TGlobalParamTransfer t(ziel, &anzeige, kVersion, "/s");
        t.EditDevicesFromList({&d});
        EXPECT_EQ(int(d.Status), int(c.status)) << c.name;
        // Compared against the blob the case started with, so "changed" means the data differ
        // after any attempt to set them back.
        EXPECT_EQ(ziel.blobs[7] != c.blob, c.changed) << c.name;
        EXPECT_EQ(ziel.paramWrites, c.params) << c.name;
        if (std::string(c.message).empty())
            EXPECT_EQ(d.Message, "") << c.name;
        else
            EXPECT_NE(d.Message.find(c.message), std::string::npos) << c.name << ": " << d.Message;
        // ASSERT ends the case here, so files.begin() below is never read on an empty map.
        ASSERT_EQ(ziel.files.size(), c.backup ? 1u : 0u) << c.name;
        if (c.backup) {
            EXPECT_EQ(ziel.files.begin()->first, "/s/01_01_007_7.gps") << c.name;
            EXPECT_EQ(ziel.files.begin()->second, c.blob) << c.name;  // byte for byte as read
        }
        if (c.changed) {
            const std::string& neu = ziel.blobs[7];
            // A changed blob holds the new display text, the untouched system record and exactly
            // one GlobalParam section.
            EXPECT_NE(neu.find(Datensatz(2, dtQeltoDisplay, 1, "Willkommen") + "\r\n"), std::string::npos) << neu;
            EXPECT_NE(neu.find(Datensatz(1, dtQeltoSystem, 0, "") + "\r\n"), std::string::npos);
            EXPECT_EQ(Anzahl(neu, "<GlobalParam>"), 1);
        }
    }
}

// The data of a transferred device are what the device's own writer writes
// for the same records: each record on a line of its own, the closing tag
// right after the last one, the "GlobalParam" section as the writer adds it.
TEST_F(GlobalParameter, TransferWritesTheDataAsTheDevicesOwnWriter)
{
    TAnzeige anzeige;
    anzeige.Zeile1("Willkommen");
    anzeige.SetGlobalParameterValue(0, gpvUebertragen);
    // The head, the version block, the records and a section after them, as
    // the device saves them after an edit.
    auto gespeichert = [](const std::string& text, bool globalParam) {
        TDatenManager<TDatenStruktur> daten("", 0);
        for (const std::string& zeile : {Datensatz(1, dtQeltoSystem, 0, ""), Datensatz(2, dtQeltoDisplay, 1, text)}) {
            TDatenStruktur r;
            r.Fill(zeile);
            daten.AddDatensatz(&r);
        }
        rtl::TStringList davor, danach;
        for (const std::string& zeile : {std::string("<Version>"), "Version=" + kVersion, std::string("DeviceId=7"),
                                         std::string("</Version>"), std::string("<DB>")})
            davor.Add(zeile);
        danach.Add("</DB>");
        std::string out = daten.Text(&davor, &danach) + "<CompData>\r\n\r\n</CompData>\r\n";
        return globalParam ? out + datastream::EmptySectionText("GlobalParam") : out;
    };
    // Both blobs end right at "</DB>". After the transfer, the expected result adds CRLF and then
    // the section.
    const std::string ohneUmbruch =
        Blob(kVersion, Datensatz(1, dtQeltoSystem, 0, "") + "\r\n" + Datensatz(2, dtQeltoDisplay, 1, "Alt") + "\r\n",
             false);
    const std::string ohneUmbruchNeu =
        Blob(kVersion,
             Datensatz(1, dtQeltoSystem, 0, "") + "\r\n" + Datensatz(2, dtQeltoDisplay, 1, "Willkommen") + "\r\n",
             false);
    const struct {
        const char* name;
        std::string blob;
        std::string expected;
    } cases[] = {
        {"saved by an edit", gespeichert("Alt", false), gespeichert("Willkommen", true)},
        {"with its GlobalParam section", gespeichert("Alt", true), gespeichert("Willkommen", true)},
        // The last tag keeps its line; the section gets one of its own.
        {"without a final line break", ohneUmbruch,
         ohneUmbruchNeu + "\r\n" + datastream::EmptySectionText("GlobalParam")},
    };
    for (const auto& c : cases) {
        // Names the case in every failure message raised inside the loop.
        SCOPED_TRACE(c.name);
        FakeZiel ziel;
        ziel.blobs[7] = c.blob;
        SDeviceData d{7, 0x1107, "Display", "", StatusNichtBearbeitet, ""};
        TGlobalParamTransfer t(ziel, &anzeige, kVersion, "/s");
        t.EditDevicesFromList({&d});
        EXPECT_EQ(int(d.Status), StatusOk);
        // Compares the whole blob, byte for byte.
        EXPECT_EQ(ziel.blobs[7], c.expected);
    }
}

TEST_F(GlobalParameter, TransferOfSeveralDevices)
{
    TAnzeige anzeige;
    anzeige.Zeile1("Neu");
    anzeige.SetGlobalParameterValue(0, gpvUebertragen);
    FakeZiel ziel;
    // The first keeps its section and a blob without a final line break
    // keeps its last tag; the middle one cannot be read.
    const std::string mitAbschnitt = GutesBlob() + "<GlobalParam>\r\n</GlobalParam>\r\n";
    const std::string ohneUmbruch = Blob(kVersion, Datensatz(2, dtQeltoDisplay, 1, "Alt") + "\r\n", false);
    // Device 2 has no blob, so its read fails: status error with an empty message.
    ziel.blobs = {{1, mitAbschnitt}, {3, ohneUmbruch}};
    SDeviceData a{1, 0x1101, "A", "", StatusNichtBearbeitet, ""};
    SDeviceData b{2, 0x1102, "B", "", StatusNichtBearbeitet, ""};
    SDeviceData c{3, 0x1103, "C", "", StatusNichtBearbeitet, ""};
    TGlobalParamTransfer t(ziel, &anzeige, kVersion, "/s");
    std::vector<std::pair<int, std::string>> schritte;
    // The first call labels device 1 with its name and dotted address. The last has position 3 and
    // an empty text.
    t.Fortschritt = [&](int pos, const std::string& text) { schritte.emplace_back(pos, text); };
    t.EditDevicesFromList({&a, &b, &c});
    EXPECT_EQ(int(a.Status), StatusOk);
    EXPECT_EQ(int(b.Status), StatusFehler);
    EXPECT_EQ(b.Message, "");
    EXPECT_EQ(int(c.Status), StatusOk);
    EXPECT_EQ(Anzahl(ziel.blobs[1], "<GlobalParam>"), 1);
    const std::string& neu = ziel.blobs[3];
    EXPECT_NE(neu.find("</DB>\r\n<GlobalParam>\r\n\r\n</GlobalParam>\r\n"), std::string::npos) << neu;
    // One wait of the disk for the backups of all devices.
    EXPECT_EQ(ziel.syncs, 1);
    // Only the two readable devices got backups, so exactly two names are durable.
    EXPECT_EQ(ziel.durable.size(), 2u);
    EXPECT_EQ(schritte.front(), (std::pair<int, std::string>{1, "A [01.01.001]"}));
    EXPECT_EQ(schritte.back(), (std::pair<int, std::string>{3, ""}));

    // A cancel before the second device: the others are not handled.
    FakeZiel zweiter;
    zweiter.blobs = {{1, GutesBlob()}, {2, GutesBlob()}, {3, GutesBlob()}};
    SDeviceData d[3] = {{1, 0x1101, "A", "", 246, ""}, {2, 0x1102, "B", "", 246, ""}, {3, 0x1103, "C", "", 246, ""}};
    TGlobalParamTransfer u(zweiter, &anzeige, kVersion, "/s");
    int gefragt = 0;
    // Asked before the devices: false the first time and true after that. Only the first device is
    // transferred and backed up.
    u.Abgebrochen = [&] { return ++gefragt > 1; };
    u.EditDevicesFromList({&d[0], &d[1], &d[2]});
    EXPECT_EQ(int(d[0].Status), StatusOk);
    EXPECT_EQ(int(d[1].Status), StatusNichtBearbeitet);
    EXPECT_EQ(int(d[2].Status), StatusNichtBearbeitet);
    EXPECT_EQ(zweiter.blobs[2], GutesBlob());
    EXPECT_EQ(zweiter.files.size(), 1u);

    // Without a data object the transfer lacks its means: nothing is written.
    FakeZiel dritter;
    dritter.blobs = {{1, GutesBlob()}};
    SDeviceData e{1, 0x1101, "A", "", 246, ""};
    // Without a data object, device 1 ends with status error and its blob stays as it was.
    TGlobalParamTransfer v(dritter, nullptr, kVersion, "/s");
    v.EditDevicesFromList({&e});
    EXPECT_EQ(int(e.Status), StatusFehler);
    EXPECT_EQ(dritter.blobs[1], GutesBlob());
}
