// What a user reads of a caught error: no class or function names, the
// record's fault in German, quoted data with control characters masked.
#include "app/FehlerText.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

// Each case passes a raw exception message through FehlerText and compares the result with what
// the user is meant to read.
TEST(FehlerText, CaughtErrorsReadWithoutInternalNames)
{
    // what labels the case in failure output, meldung is the raw message and text is the expected
    // result. The record cases show that a TDatenStruktur::Fill message becomes one German
    // sentence quoting Handle and Name in „…“. A "%s" in the data comes out literally, and a Fill
    // line without items drops the parentheses.
    const struct {
        const char* what;
        std::string meldung;
        std::string text;
    } cases[] = {
        {"record line with two items", "TDatenStruktur::Fill(String Datensatz)\nHandle: 5\nName  : a b",
         "Ein Datensatz hat zu wenige Felder (Handle „5“, Name „a b“)."},
        {"record line with one item", "TDatenStruktur::Fill(String Datensatz)\nHandle: 7",
         "Ein Datensatz hat zu wenige Felder (Handle „7“)."},
        {"record line with control characters",
         std::string("TDatenStruktur::Fill(String Datensatz)\nHandle: \x01\nName  : x\x1B\x7F") + "y",
         "Ein Datensatz hat zu wenige Felder (Handle „\\x01“, Name „x\\x1B\\x7Fy“)."},
        {"record line whose handle holds the marker", "TDatenStruktur::Fill(String Datensatz)\nHandle: %s\nName  : b",
         "Ein Datensatz hat zu wenige Felder (Handle „%s“, Name „b“)."},
        {"record line without items", "TDatenStruktur::Fill(String Datensatz)", "Ein Datensatz hat zu wenige Felder."},
        {"function before a colon", "TFDlgGrpAddrChange::TFDlgGrpAddrChange: FEHLER, Gruppenadress-Daten sind leer!",
         "FEHLER, Gruppenadress-Daten sind leer!"},
        {"function before a spaced colon", "TDeviceInstanz::CheckObjectVerbunden : Object not exist",
         "Object not exist"},
        {"qualified name with arguments", "Zeile 3: TKlasse::Lies(int a, char b)\nDatei fehlt",
         "Zeile 3: Datei fehlt"},
        {"a plain German text stays", "Feld nicht vorhanden: String5", "Feld nicht vorhanden: String5"},
        {"line breaks stay, CR LF is one", "Zeile 1\r\nZeile 2\tTab", "Zeile 1\nZeile 2\tTab"},
        {"other control characters masked", std::string("Wert \x02 und \r allein"), "Wert \\x02 und \\x0D allein"},
        {"nothing left", "std::bad_alloc", "Unbekannter Fehler"},
        {"empty", "", "Unbekannter Fehler"},
    };
    // SCOPED_TRACE adds the case's label to any failure inside this iteration, so a failing row
    // can be found in the table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FehlerText(c.meldung), c.text);
    }
    // The bad_alloc overload gives its own memory message; stripped by name alone,
    // "std::bad_alloc" would leave nothing and read "Unbekannter Fehler".
    EXPECT_EQ(FehlerText(std::bad_alloc()), "Es ist nicht genug Arbeitsspeicher frei.");
    // what() of other exceptions goes through the same stripping, so "TKlasse::Tu(): " is dropped.
    EXPECT_EQ(FehlerText(std::runtime_error("TKlasse::Tu(): Datei fehlt")), "Datei fehlt");
    // The length 7 is passed so the embedded NUL stays in the string. Bytes 0x00, 0x1F and 0x7F
    // are masked as \xNN, while the two bytes at 0x80 and above pass unchanged.
    EXPECT_EQ(MaskierteDaten(std::string("a\0b\x1F\x7F\xC3\xA4", 7)), "a\\x00b\\x1F\\x7F\xC3\xA4");
}
