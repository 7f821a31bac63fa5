// Project files of the host stand-in: creating a demo project, adding
// devices, listing them, the host's version words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/ProductData.h"

namespace etsdb {
class Database;
}

namespace host {

// Version words given to a new project: 1.3.0.0, newer than the lowest host
// version the plug-in accepts.
constexpr std::uint32_t kDefaultVersionMS = 0x00010003;
constexpr std::uint32_t kDefaultVersionLS = 0x00000000;
inline constexpr const char* kDefaultModuleName = "244_ID";

struct DemoOptions {
    int typeNumber = 116;
    int keys = -1;  // -1: from the type number (bits 0-2)
    // The project's id in the host. The host gives every project an id of
    // its own, and the program keeps settings per project id (the
    // group-address view, the range file, save copies): see NewProjectId.
    std::int32_t projectId = 1;
};

// A new project id as the host gives one: random and positive, so that two
// projects made apart practically never share it.
std::int32_t NewProjectId();

// Creates a new project file with the product data, one area, one line, one
// display device and a few group addresses. The file is built under a
// temporary name and renamed, and an existing file is never overwritten.
bool CreateDemoProject(const std::string& path, const ProductData& product, const DemoOptions& options,
                       std::string& error);

// Adds a device of a type of the product data to a line of the project (0:
// the first line); answers its id, or -1.
std::int64_t AddDevice(etsdb::Database& db, int typeNumber, int keys, int deviceNumber, const std::string& name,
                       const std::string& comment, std::int64_t lineId = 0);

// Adds a device on the project's first line with the next free device
// number, as the host does when the user adds one: of a type with a number
// of keys (-1: from the type number), or, with `likeId` set, as a copy of
// that device: its type, name, parameter values (the "DeviceId" parameter
// too), object activity and flags, but neither its links nor its plug-in
// data. Answers the new id, or -1 with a message.
std::int64_t AddProjectDevice(etsdb::Database& db, int typeNumber, int keys, std::int64_t likeId, std::string& error);

// The same with a physical address, a name and a comment of the user's:
// with an address the device goes on that line with that device number
// (area and line made when missing; an address in use is refused, nothing
// added); a name or comment replaces the type's name or what --like
// copies. Line breaks in them are stored as CR LF, as the host keeps them.
struct NewDevice {
    int typeNumber = 116;
    int keys = -1;
    std::int64_t likeId = 0;
    bool hasAddress = false;
    int area = 0;    // 0 to 15
    int line = 0;    // 0 to 15
    int device = 0;  // 0 to 255
    bool hasName = false;
    std::string name;
    bool hasComment = false;
    std::string comment;
};
std::int64_t AddProjectDevice(etsdb::Database& db, const NewDevice& device, std::string& error);
// "A.L.D" with area and line 0 to 15 and device 0 to 255.
bool ParseDeviceAddress(const std::string& text, int& area, int& line, int& device);
// Every line break (LF, CR or CR LF) as CR LF.
std::string WithCrLf(const std::string& text);

// Makes a host folder with what the host keeps there for the plug-in: its
// Ets20.ini and the product profile below Profile/ (files there are kept).
bool FillHostFolder(const std::string& folder, std::string& error);

// The host folder of the project file (the folder where the host keeps the
// files of its plug-ins' exports); empty when the project names none.
std::string HostFolder(etsdb::Database& db, const std::string& projectPath);

struct DeviceRow {
    std::int64_t id = 0;
    std::string address;  // "aa.ll.ddd"
    int typeNumber = 0;
    std::string name;
};
bool ListDevices(etsdb::Database& db, std::vector<DeviceRow>& rows);

// Fills the project with group addresses: the lowest free addresses of the
// three-level space (0/0/1 up to 31/7/255; 0/0/0 is no group address, as in
// the engineering tool's own projects) are added until the project holds
// `count` sub groups (1 to 65,535). Existing groups keep their names; new main
// and middle groups are named after their number, new sub groups after their
// address. One transaction: all or nothing. False with a message.
constexpr int kMaxGroupAddresses = 32 * 8 * 256 - 1;
bool FillGroupAddresses(etsdb::Database& db, int count, std::string& error);

// Links a device's communication object to a sub group in the project, as
// the host does before it tells the plug-in: the link is appended after the
// object's other links, the first link of an object is its sending one, and a
// sub group without an object type takes the object's. The object is the
// active device object of that object number.
//   Done: linked; Unchanged: the project holds that link already (a request
//   repeated), nothing changed; NotPossible: the project cannot take this
//   link (no active object of that number, no such sub group, another object
//   type), nothing changed; NoAddress: the sub group has the address 0,
//   which is no group address (etsdb::SubGroupAddress), nothing changed;
//   Failed: the project could not be written. `message` says why.
enum class LinkChange { Done, Unchanged, NotPossible, NoAddress, Failed };
// What a link or unlink changed in the project (when Done), so that it can be
// undone once the plug-in answers that it did not record it.
struct LinkUndo {
    bool link = false;
    std::int64_t deviceObjectId = 0, subGroupId = 0;
    std::int64_t position = 0, sending = 0;  // unlink: the link's place and send flag
    bool typeTaken = false;                  // link: the sub group took the object's type
    std::int64_t sendingTakenBy = 0;         // unlink: the sub group whose link took the send flag
    // link: the device and object number, and the other device objects of
    // that number that held the link already; the plug-in's load may move
    // the link to the object of that number it leaves active.
    std::int64_t deviceId = 0;
    int objectNumber = 0;
    std::vector<std::int64_t> heldBefore;
};
LinkChange LinkDeviceObject(etsdb::Database& db, std::int64_t deviceId, int objectNumber, std::int64_t subGroupId,
                            std::string& message, LinkUndo* undo = nullptr);
// Removes such a link; the links behind it move up one place, and when it was
// the sending one, the object's first remaining link sends. Unchanged when
// the project lacks the link but would take it (removed already), else
// NotPossible as above. A link the project holds to a sub group of the
// address 0 is removed like any other.
LinkChange UnlinkDeviceObject(etsdb::Database& db, std::int64_t deviceId, int objectNumber, std::int64_t subGroupId,
                              std::string& message, LinkUndo* undo = nullptr);
// Undoes what LinkDeviceObject or UnlinkDeviceObject did: the link made is
// removed, also from another object of its number the plug-in's load moved
// it to (the links behind it move up, the sub group's type goes again when
// it took it and no link is left), the link removed comes back at its place
// with its send flag (the link that took the flag from it gives it back),
// unless its object is no longer active. What is so
// already stays. `message` says what the link now is in the project, or,
// false, why the project could not be written.
bool UndoLinkChange(etsdb::Database& db, const LinkUndo& undo, std::string& message);
// Whether the project takes that link (`link`) or the removal of that link,
// changing nothing: Done when it does, Unchanged when the project is so
// already; NotPossible or Failed (the project could not be read) as above,
// `message` saying why.
LinkChange TakesLinkChange(etsdb::Database& db, bool link, std::int64_t deviceId, int objectNumber,
                           std::int64_t subGroupId, std::string& message);

bool SetVersionWords(etsdb::Database& db, std::uint32_t ms, std::uint32_t ls);
// "H.L" (two 16-bit halves) or one number (decimal or 0x hex) into a word.
bool ParseVersionWord(const std::string& text, std::uint32_t& word);
// "aa.ll.ddd" (or a plain number) into a 16-bit physical address.
bool ParsePhysAddr(const std::string& text, std::uint16_t& addr);
std::string FormatPhysAddr(int area, int line, int device);

}  // namespace host
