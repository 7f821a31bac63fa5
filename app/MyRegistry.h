// The one class through which the program reads and writes its settings:
// values of ini files by file, section and key, and registry values by root
// key, key path and value name. Every read takes a default for a missing
// value. Created on the stack for one sequence of reads or writes.
#pragma once

#include "platform/win/Registry.h"

#include <cstdint>
#include <memory>
#include <string>

// True the first time a write of `file` failed in this program run: a file
// that cannot be written is reported once (the box of a save copy written
// every few minutes would come back again and again), never dropped silently.
bool FirstWriteFailureOf(const std::string& file);

class TMyRegistry {
public:
    TMyRegistry();
    explicit TMyRegistry(std::uint32_t access);
    ~TMyRegistry();
    TMyRegistry(const TMyRegistry&) = delete;
    TMyRegistry& operator=(const TMyRegistry&) = delete;

    // Ini files. Texts are read through a buffer of 1024 characters.
    bool ReadIniString(const std::string& file, const std::string& section, const std::string& key, std::string& value,
                       const std::string& def);
    bool ReadIniBool(const std::string& file, const std::string& section, const std::string& key, bool& value, bool def);
    bool ReadIniInteger(const std::string& file, const std::string& section, const std::string& key, int& value, int def);
    // A settings file that cannot be written is reported once (see
    // FirstWriteFailureOf); the answer is false then.
    bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);
    bool WriteIniInteger(const std::string& file, const std::string& section, const std::string& key, int value);
    bool WriteIniBool(const std::string& file, const std::string& section, const std::string& key, bool value);
    bool IniValueExists(const std::string& file, const std::string& section, const std::string& key);
    bool IniSectionExists(const std::string& file, const std::string& section);
    // For a list stored as "<prefix>0" .. "<prefix><count - 1>" in a section:
    // how many of those keys are worth reading. Past the last key of that
    // form the section holds, every read gives its default, so a count that
    // is far too large (a damaged file) costs no more than the keys present.
    int IniNumberedKeyBound(const std::string& file, const std::string& section, const std::string& prefix,
                            int count);

    // Registry.
    bool ReadRegString(HKEY root, const std::string& keyPath, const std::string& name, std::string& value,
                       const std::string& def);
    bool ReadRegBool(HKEY root, const std::string& keyPath, const std::string& name, bool& value, bool def);

    static constexpr int kIniBufferSize = 1024;
    static constexpr int kSectionBufferSize = 32000;
    static inline const std::string kNoEntryMarker = "##kein Eintrag gefunden##";

private:
    std::unique_ptr<win::TRegistry> reg_;
};
