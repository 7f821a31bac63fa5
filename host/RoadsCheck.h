// What etsroads compares: one device as the project file holds it (its
// objects, their activity and links) and as its stored plug-in data hold it
// (the communication-object records and their link chains), and the
// differences between the two that docs/host.md rules out.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace etsdb {
class Database;
}

namespace roads {

// Opens the project file read only (a checker changes nothing in it).
bool OpenReadOnly(etsdb::Database& db, const std::string& projectFile);

struct ProjectLink {
    std::int64_t subGroup = 0;
    std::int64_t position = 0;
    bool sending = false;
};

// A device object of the project, its links in the order of their places.
struct ProjectObject {
    int number = 0;
    bool active = false;
    std::vector<ProjectLink> links;
};

// A link of the stored data: the sub group and the group address stored
// with it (16 bits: main, middle and sub group).
struct DataLink {
    std::int64_t subGroup = 0;
    int address = 0;
};

// A communication object of the stored data, its links in the order the
// data keep them: the record's own link first (the sending one), then its
// continuation records. `ownLink` tells whether the record's own slot holds
// a link; without it the data send on none.
struct DataObject {
    int number = 0;
    int displayOrder = 0;   // of the parameter that enables it
    int enablingValue = 0;  // the value of that parameter it needs
    bool ownLink = false;
    std::vector<DataLink> links;
    std::vector<std::int64_t> SubGroups() const;
};

struct DeviceView {
    std::map<std::int64_t, ProjectObject> project;  // by device object id
    bool hasData = false;                           // the device has stored data
    std::map<std::int64_t, DataObject> data;        // by device object id
    std::string dataError;                          // what of the data could not be read
    std::string blob;                               // the stored data, byte for byte
    std::map<std::int64_t, int> addresses;          // the project's address of each sub group
    std::map<int, std::int64_t> displayOrderValues; // the device's value of each display-order parameter

    // (object number, sub group) of every link of the project, or of the
    // data.
    std::set<std::pair<int, std::int64_t>> ProjectLinkSet() const;
    std::set<std::pair<int, std::int64_t>> DataLinkSet() const;
    bool ProjectHolds(int number, std::int64_t subGroup) const;
    bool DataHold(int number, std::int64_t subGroup) const;
};

// Reads device `device` of the project file (read only); false with the
// reason when the file or the device cannot be read.
bool ReadDevice(const std::string& projectFile, int device, DeviceView& out, std::string& error);

// The ids of the project's devices with stored data; false with the reason
// when the file is no project file that can be read.
bool DevicesWithData(const std::string& projectFile, std::vector<int>& out, std::string& error);

// What of the stored data cannot be read (a record, a link chain), named
// as a difference; empty when all of it reads.
std::string UnreadableData(const DeviceView& view);
// The first difference on the device's active objects (the project's
// active objects against the data's communication objects, their numbers,
// and the display-order parameters against the values the data's objects
// need), or on a link the project keeps on an inactive object; empty when
// there is none.
std::string ObjectDifference(const DeviceView& view);
// The first difference that holds whatever the project did behind the
// data's back: a data object with links but none in its own (sending)
// slot, a data link whose stored group address is not the project's
// address of its sub group, a link to group address 0/0/0 (which the data
// know as no link); empty when there is none.
std::string AddressDifference(const DeviceView& view);
// The first difference on the links of the active objects: per object the
// data's links against the project's in the order of their places, and the
// send flag (the project's sending link is its first, the data's first
// sends); empty when there is none.
std::string LinkDifference(const DeviceView& view);
// The first of the four above, in that order (links only with `links`).
std::string Difference(const DeviceView& view, bool links);

// A group address as text ("1/0/3") from its 16 bits.
std::string AddressText(int address);

// Every table of the project file as text, row by row (to tell whether a
// request changed anything at all).
std::string ProjectDump(const std::string& projectFile);
// What the project holds of one device beside its data: parameters, object
// activity and flags, links with place and send flag (without the links' row
// ids, which a set-back may give anew).
std::string DeviceState(const std::string& projectFile, int device);

// The links as text, "number>sub group" each.
std::string LinkText(const std::set<std::pair<int, std::int64_t>>& links);

}  // namespace roads
