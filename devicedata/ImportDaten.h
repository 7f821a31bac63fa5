// A device data file on its way into a device: its sections read and its
// records checked before anything of the device or the project is touched.
// Everything here works on the bytes and on a record container of its own;
// a refusal comes with its reason as a German catalogue text.
#pragma once

#include "devicedata/DatenManager.h"
#include "devicedata/DatenStruktur.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace importdaten {

// Import data larger than this are refused before they are read. A device
// with every function and every object linked to three group addresses
// writes well under one megabyte; the bound keeps a wrong file from making
// the program hold several copies of something far larger.
constexpr std::size_t MaxBytes = 16u * 1024 * 1024;

// The sections of an import file that the import takes.
struct TDatei {
    std::string Version;           // the "Version" value
    std::string SwCreatedVersion;  // "SW-Created-Version", "unknown" when empty
    std::string SwCreatedDate;     // "SW-Created-Date", "unknown" when empty
    std::string Db;                // the record text, every text as UTF-8
    std::string CharSet;
    bool HatCharSet = false;
    std::string DeviceText;
    bool HatDeviceText = false;
    std::string GlobalParam;
    bool HatGlobalParam = false;
};

// Reads the sections. False with the reason when the data are larger than
// MaxBytes, when "Version" or "DB" is missing or cut, or when the version
// lines name no "Version". Lines of the version and the records that are no
// valid UTF-8 are taken as Windows-1252 (data of older installations).
bool Lesen(std::string_view bytes, TDatei& datei, std::string& grund);

// Builds the record container from the record text. False with the reason
// when a line is not one record of 41 items, holds a NUL byte or a section
// tag (the rebuilt data stream would split there).
bool Datensaetze(const std::string& db, std::unique_ptr<TDatenManager<TDatenStruktur>>& records,
                 std::string& grund);

// Checks the records as a whole: no handle twice, every chain of `Next`
// ending without running round, exactly one system record (`Typ` 111).
bool Pruefen(const TDatenManager<TDatenStruktur>& records, std::string& grund);

}  // namespace importdaten
