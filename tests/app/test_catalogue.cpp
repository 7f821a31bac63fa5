// The text catalogue: the compiled-in texts, the Txt<id> globals of the
// catalogue units, the catalogue file format, and a check of every text
// quoted with its id in the documents of the folder DOVRA_DESIGN_DOCS.
#include "app/TextCatalogue.h"

#include "app/Sprcheckga.h"
#include "app/Spredit.h"
#include "app/Sprgaets4.h"
#include "app/Sprkmxdovra.h"
#include "app/Sprkmxirfktdovra.h"
#include "app/Sprkmxmarvoetsh.h"
#include "app/Sprkmxmodults.h"
#include "app/Sprkmxrtrfktdovra.h"
#include "app/Sprkmxsufktdovra.h"
#include "app/Sprkmxszfktdovra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An inclusive id range: both bounds are valid ids, so {1000, 1047} covers 48 ids.
struct Range {
    int first;
    int last;
};

// The id ranges of the ten catalogue units; 16223 has no text.
constexpr Range kRanges[] = {
    {9000, 9327}, {1000, 1047}, {8000, 8021}, {11001, 11197}, {12000, 12304},
    {14000, 14225}, {16000, 16028}, {16202, 16224}, {16500, 16559}, {25000, 25019},
};

// Answers whether an id should have a text. The single excluded id is tested first because 16223
// lies inside {16202, 16224}: 16224 gives true, 16223 false and 16225 false.
bool InRanges(int id)
{
    if (id == 16223)
        return false;
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [id](const Range& r) { return id >= r.first && id <= r.last; });
}

// ---------------------------------------------------------------------------
// Globals and compiled-in texts

TEST(TextCatalogue, GlobalsHoldTheirTexts)
{
    // Binds a reference to each Txt global, so the check reads the global itself through the
    // reference member.
    struct Case {
        const std::string& global;
        int id;
        const char* text;
    };
    const Case cases[] = {
        {Txt9039, 9039, "Info"},
        {Txt9048, 9048, "Fehler"},
        {Txt9123, 9123,
         "Die Registry konnte nicht ge\xC3\xB6" "ffnet werden.\nBitte \xC3\xBC"
         "berpr\xC3\xBC" "fen Sie Ihre Zugriffsrechte."},
        {Txt16016, 16016,
         "Die Datentyp\xC3\xA4nderung des Ausgangs %d hat in den folgenden\n\r"
         "Szenen eine Deaktivierung des Ausgangs zur Folge.\n\r\n\r"},
        {Txt1004, 1004, "4 Bit"},
        {Txt1047, 1047, "%s [%s]"},
        {Txt8021, 8021, "Fehlende GA erzeugen"},
        {Txt11040, 11040, "Dovra_Deu.hlp"},
        {Txt11098, 11098, "Qelto-Display"},
        {Txt12000, 12000, "Lang-Kurz"},
        {Txt14000, 14000, "Heizen"},
        {Txt16000, 16000, "Ausgang %d"},
        {Txt16202, 16202, "Datenformat"},
        {Txt16559, 16559, "IR-Fernbedienung"},
        {Txt25019, 25019, "Gruppenadressbereiche importieren"},
        {Txt9292, 9292, "Status "},
        {Txt9323, 9323, " (imported from Template)"},
    };
    // Each case reaches the same text two ways, through the global and through LoadCatalogueText,
    // so both must equal the literal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.global, c.text);
        EXPECT_EQ(LoadCatalogueText(c.id), c.text);
    }
}

// Quoted texts with a plain typing fault: the catalogue holds them mended
// (and the documents still quote them as below, see QuotedTexts).
struct Correction {
    // The quoted field is the document's spelling and shown is the catalogue's spelling; the two
    // differ only by the mended fault.
    int id;
    const char* quoted;
    const char* shown;
};
// Read by two tests: PlainTypingFaultsAreMended checks shown against the catalogue, and
// QuotedTexts accepts the quoted spelling for exactly these ids.
const Correction kCorrections[] = {
    {9022, "Anwendung schliessen", "Anwendung schlie\xC3\x9F" "en"},
    {9033, "Datenbank \xC3\x9C" "berpr\xC3\xBC" "fung erfogreich beendet.",
     "Datenbank \xC3\x9C" "berpr\xC3\xBC" "fung erfolgreich beendet."},
    {9106, "Fehler: Paramater wurde nicht in der ETS-Datenbank gefunden.",
     "Fehler: Parameter wurde nicht in der ETS-Datenbank gefunden."},
    {9115, "Beim Laden der Gruppendressen ist ein Fehler aufgetreten.",
     "Beim Laden der Gruppenadressen ist ein Fehler aufgetreten."},
    {9143, "Die Gruppenadresse [%s] ist fuer diesen Objekt-Typ nicht geeignet!",
     "Die Gruppenadresse [%s] ist f\xC3\xBCr diesen Objekt-Typ nicht geeignet!"},
    {9293, "Die Parameter der ausgewaehlten Geraete werden global angepasst.\n\nFortfahren?",
     "Die Parameter der ausgew\xC3\xA4hlten Ger\xC3\xA4te werden global angepasst.\n\nFortfahren?"},
    {25007, "ETS4  Gruppenadressen (*.xml)|*.xml", "ETS4 Gruppenadressen (*.xml)|*.xml"},
    {25018,
     "F\xC3\xBCr den Import der Gruppenadressbereiche der freien Gruppenadressstruktur ben\xC3\xB6tigen Sie ein "
     "XML-Export der Gruppenadressen der ETS.",
     "F\xC3\xBCr den Import der Gruppenadressbereiche der freien Gruppenadressstruktur ben\xC3\xB6tigen Sie einen "
     "XML-Export der Gruppenadressen der ETS."},
};

// This check needs no documents folder, so mended texts are still checked when the QuotedTexts
// fixture skips.
TEST(TextCatalogue, PlainTypingFaultsAreMended)
{
    for (const Correction& c : kCorrections)
        EXPECT_EQ(LoadCatalogueText(c.id), c.shown) << c.id;
}

// No text has two blanks in a row or a blank before a comma: typing faults
// the eye misses in a box.
TEST(TextCatalogue, NoTextHasStrayBlanks)
{
    // Walks every id of every range, 16223 included; that id loads as an empty string and so
    // passes both finds.
    for (const Range& r : kRanges)
        for (int id = r.first; id <= r.last; ++id) {
            const std::string text = LoadCatalogueText(id);
            EXPECT_EQ(text.find("  "), std::string::npos) << id << ": " << text;
            EXPECT_EQ(text.find(" ,"), std::string::npos) << id << ": " << text;
        }
}

// Each unit's first and last global must match what the loader returns for the range bounds, so a
// unit that is shifted or cut short fails at its edges.
TEST(TextCatalogue, EveryRangeHasGlobalsFromFirstToLastId)
{
    struct Case {
        const std::string& first;
        const std::string& last;
        Range range;
    };
    const Case cases[] = {
        {Txt9000, Txt9327, {9000, 9327}},     {Txt1000, Txt1047, {1000, 1047}},
        {Txt8000, Txt8021, {8000, 8021}},     {Txt11001, Txt11197, {11001, 11197}},
        {Txt12000, Txt12304, {12000, 12304}}, {Txt14000, Txt14225, {14000, 14225}},
        {Txt16000, Txt16028, {16000, 16028}}, {Txt16202, Txt16224, {16202, 16224}},
        {Txt16500, Txt16559, {16500, 16559}}, {Txt25000, Txt25019, {25000, 25019}},
    };
    // SCOPED_TRACE tags each failure with the range's first id, which tells the units apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.first);
        EXPECT_EQ(c.first, LoadCatalogueText(c.range.first));
        EXPECT_EQ(c.last, LoadCatalogueText(c.range.last));
    }
    // Every id of the ranges has a text, quoted or our own.
    for (const Range& r : kRanges) {
        // InRanges skips 16223, the one id inside a range that may stay empty.
        for (int id = r.first; id <= r.last; ++id) {
            if (InRanges(id)) {
                EXPECT_FALSE(LoadCatalogueText(id).empty()) << id;
            }
        }
    }
}

// Probes ids just past many range bounds, plus 16223, 0 and -1; each must load as an empty string
// and not as a neighbour's text.
TEST(TextCatalogue, IdsOutsideTheRangesHaveNoText)
{
    for (const int id : {16223, 999, 1048, 7999, 8022, 8999, 9328, 11000, 11198, 11999, 12305,
                         14226, 16029, 16201, 16225, 16499, 16560, 24999, 25020, 0, -1})
        EXPECT_EQ(LoadCatalogueText(id), "") << id;
}

// ---------------------------------------------------------------------------
// Catalogue file format

TEST(TextCatalogue, ParsesLinesFlagsAndEscapes)
{
    // One line for each parser rule: comment and blank lines, the * flag, escapes, CR LF, an empty
    // text, a repeated id, malformed ids, a missing tab and a last line with no line feed.
    const std::string data =
        "# comment\t1\n"
        "\n"
        "1\tplain\n"
        "*2\tour own text\n"
        "3\tline\\nfeed\\r\\tand \\\\ backslash\n"
        "4\tunknown \\q escape and end \\\n"
        "5\tcr lf line end\r\n"
        "6\t\n"
        "7\tfirst\n"
        "7\tsecond\n"
        "x8\tnot an id\n"
        "9 no tab\n"
        "\t10 no id\n"
        "*\tno digits\n"
        "11\tlast line without line feed";
    const std::map<int, std::string> expected = {
        {1, "plain"},
        {2, "our own text"},
        {3, "line\nfeed\r\tand \\ backslash"},
        {4, "unknown \\q escape and end \\"},
        {5, "cr lf line end"},
        {6, ""},
        {7, "first"},
        {11, "last line without line feed"},
    };
    EXPECT_EQ(ParseCatalogue(data), expected);
}

// ---------------------------------------------------------------------------
// Texts quoted by the design documents

struct Quote {
    // The where field holds "file:line" and appears in failure messages only.
    int id;
    std::string text;
    std::string where;
};

// A quoted document text as program bytes: "\n" is a line feed, "\r" a
// carriage return.
std::string DocText(std::string text)
{
    // Replaces \n over the whole text first, then \r. For example, the document characters x\r\n
    // become x, carriage return, line feed.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\\n", "\n"}, {"\\r", "\r"}}) {
        std::string out;
        std::size_t at = 0, hit;
        // Appends the gap before each match and then the replacement, and resumes after the match,
        // so inserted characters are never searched again.
        while ((hit = text.find(from, at)) != std::string::npos) {
            out.append(text, at, hit - at);
            out += to;
            at = hit + from.size();
        }
        out.append(text, at, std::string::npos);
        text = std::move(out);
    }
    return text;
}

// Characters that can stand right before a number inside a word, path, version or format. A digit
// run after one of them, as in %1004 or v9111, is not read as an id.
bool WordOrIdChar(unsigned char c)
{
    return std::isalnum(c) || c >= 0x80 || c == '_' || c == '.' || c == '%' || c == '/' ||
           c == '\\' || c == '-';
}

// The quoted (id, text) pairs of one document line. A double quote opens a
// text when an even number of double quotes stands before it in the line.
std::vector<std::pair<int, std::string>> QuotesOfLine(const std::string& line)
{
    // Positions are pushed in ascending order, which the lower_bound in opening relies on.
    std::vector<std::size_t> quotes;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '"')
            quotes.push_back(i);
    // A position opens a text only if it holds a quote with an even index among the line's quotes.
    // In a "x" 9000 "y", the quote before y has index 2 and opens; the quote after x has index 1
    // and closes.
    auto opening = [&](std::size_t pos) {
        const auto it = std::lower_bound(quotes.begin(), quotes.end(), pos);
        return it != quotes.end() && *it == pos && (it - quotes.begin()) % 2 == 0;
    };
    // Takes the text up to the next quote. With no closing quote, find returns npos and substr
    // clamps the length, so the rest of the line is taken.
    auto textAt = [&](std::size_t open) {
        return line.substr(open + 1, line.find('"', open + 1) - open - 1);
    };
    std::vector<std::pair<int, std::string>> found;

    // A run: texts 1001 to 1007 ("1 Bit" to "7 Bit").
    static const std::regex run(R"re(texts (\d{4,5}) to (\d{4,5}) \("([^"]*)" to "([^"]*)"\))re");
    // Splits a text into prefix, first number and suffix. The prefix class excludes digits, so "1
    // Bit" splits into "", "1" and " Bit".
    static const std::regex counted(R"re(([^0-9]*)(\d+)(.*))re");
    // Spans of the run matches. The id scan skips them, so a run's ids are never paired with the
    // run's first or last text.
    std::vector<std::pair<std::size_t, std::size_t>> runSpans;
    for (std::sregex_iterator m(line.begin(), line.end(), run), end; m != end; ++m) {
        runSpans.emplace_back(m->position(0), m->position(0) + m->length(0));
        const int first = std::stoi((*m)[1]), last = std::stoi((*m)[2]);
        std::smatch a, b;
        const std::string ta = (*m)[3], tb = (*m)[4];
        // A run is expanded only when both ends share prefix and suffix and their numbers differ
        // by as much as the ids do. texts 1001 to 1007 with "1 Bit" to "7 Bit" gives seven pairs,
        // 1004 with "4 Bit"; any mismatch gives nothing.
        if (std::regex_match(ta, a, counted) && std::regex_match(tb, b, counted) &&
            a[1] == b[1] && a[3] == b[3] && std::stoi(b[2]) - std::stoi(a[2]) == last - first)
            for (int k = 0; k <= last - first; ++k)
                found.emplace_back(first + k, a[1].str() + std::to_string(std::stoi(a[2]) + k) + a[3].str());
    }

    // An id followed by its text: 9111 "Export Fehler", 9020 ("..."),
    // or (... 9029, "Konvertiere Daten").
    for (std::size_t i = 0; i < line.size();) {
        // A digit starts an id only at a word start. Inside a word every digit is stepped over one
        // at a time, because each has a digit before it.
        if (!std::isdigit(static_cast<unsigned char>(line[i])) ||
            (i > 0 && WordOrIdChar(static_cast<unsigned char>(line[i - 1])))) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j])))
            ++j;
        const bool inRun = std::any_of(runSpans.begin(), runSpans.end(),
                                       [i](const auto& s) { return i >= s.first && i < s.second; });
        // Only numbers of 4 or 5 digits are taken, which covers every catalogue id from 1000 to
        // 25019.
        if (j - i >= 4 && j - i <= 5 && !inRun) {
            const int id = std::stoi(line.substr(i, j - i));
            std::size_t open = std::string::npos;
            // Covers the forms 9111 "text" and 9020 ("text"; open is the quote's position.
            if (line.compare(j, 2, " \"") == 0)
                open = j + 1;
            else if (line.compare(j, 3, " (\"") == 0)
                open = j + 2;
            // The quote after the id must be an opening one, so a number at the end of a quoted
            // text, as in "a 9000" b, is ignored.
            if (open != std::string::npos && opening(open))
                found.emplace_back(id, textAt(open));
            // The form 9029, "text" counts only when the closing quote is directly followed by
            // ')'.
            if (line.compare(j, 3, ", \"") == 0 && opening(j + 2)) {
                const std::size_t close = line.find('"', j + 3);
                if (close + 1 < line.size() && line[close + 1] == ')')
                    found.emplace_back(id, textAt(j + 2));
            }
        }
        // Jumps past the whole digit run, so the tail of a longer number is never retried as an
        // id.
        i = j;
    }

    // A text followed by its id: "Adresse" (text 9053).
    static const std::regex textThenId(R"re("([^"]*)" \((?:catalogue )?texts? (\d{4,5})\b)re");
    // Each match starts at its quote, so a match whose first quote closes an earlier text is
    // rejected.
    for (std::sregex_iterator m(line.begin(), line.end(), textThenId), end; m != end; ++m)
        if (opening(m->position(0)))
            found.emplace_back(std::stoi((*m)[2]), (*m)[1]);

    // Ids outside the catalogue ranges, and 16223, are dropped here; the kept texts get \n and \r
    // decoded.
    std::vector<std::pair<int, std::string>> result;
    for (auto& [id, text] : found)
        if (InRanges(id))
            result.emplace_back(id, DocText(text));
    return result;
}

class QuotedTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset or wrong folder skips every test of this fixture; GTEST_SKIP in SetUp skips the
        // test body too.
        const char* folder = std::getenv("DOVRA_DESIGN_DOCS");
        if (!folder || !std::filesystem::is_directory(folder))
            GTEST_SKIP() << "documents folder not found (DOVRA_DESIGN_DOCS="
                         << (folder ? folder : "") << "): quoted texts not checked";
        std::vector<std::filesystem::path> files;
        // Reads only .md files directly in the folder; directory_iterator does not descend into
        // subfolders.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".md")
                files.push_back(entry.path());
        // Sorting fixes the order of each id's places, so places.front() is always the first quote
        // by file name and line.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // Binary mode keeps CR bytes, so the pop_back below removes a CR LF line end's CR,
            // which would otherwise end up in a text.
            std::ifstream in(file, std::ios::binary);
            std::string line;
            for (int no = 1; std::getline(in, line); ++no) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                for (auto& [id, text] : QuotesOfLine(line))
                    quotes_[id].push_back(
                        {id, text, file.filename().string() + ":" + std::to_string(no)});
            }
        }
    }

    // Every place an id is quoted, grouped by id, in file-then-line order.
    std::map<int, std::vector<Quote>> quotes_;
};

// The ids that the documents quote with different texts: the catalogue holds
// the text of the place that defines it (9114: the full version-conflict
// message, elsewhere quoted by its first line only).
const std::set<int> kDifferentlyQuoted = {9114};

TEST_F(QuotedTexts, EveryQuotedTextIsInTheCatalogueByteForByte)
{
    for (const auto& [id, places] : quotes_) {
        std::set<std::string> texts;
        for (const Quote& q : places)
            texts.insert(q.text);
        const std::string actual = LoadCatalogueText(id);
        // The init-capture copies the structured binding id, which C++17 lambdas cannot capture
        // directly.
        const auto mended = std::find_if(std::begin(kCorrections), std::end(kCorrections),
                                         [id = id](const Correction& c) { return c.id == id; });
        // A mended id must be quoted only in its faulty spelling, and the catalogue must hold the
        // mended one.
        if (mended != std::end(kCorrections)) {
            EXPECT_EQ(texts, std::set<std::string>{mended->quoted}) << "id " << id;
            EXPECT_EQ(actual, mended->shown) << "id " << id;
            continue;
        }
        // One distinct quoted text must equal the catalogue text byte for byte; only the first
        // place is reported.
        if (texts.size() == 1) {
            EXPECT_EQ(actual, *texts.begin()) << "id " << id << " quoted at " << places.front().where;
            continue;
        }
        std::ostringstream where;
        for (const Quote& q : places)
            where << "\n  " << q.where << ": \"" << q.text << "\"";
        // Several texts are allowed only for listed ids, and the catalogue must then hold one of
        // them.
        EXPECT_TRUE(kDifferentlyQuoted.count(id)) << "id " << id << " quoted differently:" << where.str();
        EXPECT_TRUE(texts.count(actual)) << "id " << id << " holds none of the quoted texts:" << where.str();
    }
    // Each listed id must still be quoted somewhere, so the list cannot keep an id that no
    // document quotes any more.
    for (const int id : kDifferentlyQuoted)
        EXPECT_TRUE(quotes_.count(id)) << id;
}

// The reader of the documents finds each quoting form.
TEST_F(QuotedTexts, FindsEveryQuotingForm)
{
    struct Case {
        int id;
        const char* text;
    };
    // Each case needs the documents to contain that form; the trailing comments show the quoting
    // that yields it.
    const Case cases[] = {
        {9111, "Export Fehler"},                   // text 9111 "Export Fehler"
        {9039, "Info"},                            // catalogue text 9039 "Info"
        {11042, "Anzeige"},                        // | 6551 | 11042 "Anzeige" |
        {9020, "\xC3\x9C" "berpr\xC3\xBC" "fe Daten..."}, // catalogue text 9020 ("...")
        {9029, "Konvertiere Daten"},               // catalogue text 9029, "Konvertiere Daten")
        {9270, "Objektnummer:"},                   // (text 9270 "Objektnummer:")
        {9053, "Adresse"},                         // "Adresse" (text 9053)
        {1004, "4 Bit"},                           // texts 1001 to 1007 ("1 Bit" to "7 Bit")
        {9123, "Die Registry konnte nicht ge\xC3\xB6" "ffnet werden.\nBitte \xC3\xBC"
               "berpr\xC3\xBC" "fen Sie Ihre Zugriffsrechte."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // ASSERT returns from the whole test, so quotes_.at is never called for an absent id.
        ASSERT_TRUE(quotes_.count(c.id));
        EXPECT_EQ(quotes_.at(c.id).front().text, c.text);
    }
    // A run's first and last text are not read as the texts of its ids.
    for (const Quote& q : quotes_[1007])
        EXPECT_EQ(q.text, "7 Bit") << q.where;
}

} // namespace
