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

// A communication object of the stored data, its links in the order the
// data keep them: the record's own link first (the sending one), then its
// continuation records.
struct DataObject {
    int number = 0;
    std::vector<std::int64_t> links;
};

struct DeviceView {
    std::map<std::int64_t, ProjectObject> project;  // by device object id
    bool hasData = false;                           // the device has stored data
    std::map<std::int64_t, DataObject> data;        // by device object id
    std::string blob;                               // the stored data, byte for byte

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

// The first difference on the device's active objects (the project's
// active objects against the data's communication objects), or on a link
// the project keeps on an inactive object; empty when there is none.
std::string ObjectDifference(const DeviceView& view);
// The first difference on the links of the active objects: per object the
// data's links against the project's in the order of their places, and the
// send flag (the project's sending link is its first, the data's first
// sends); empty when there is none.
std::string LinkDifference(const DeviceView& view);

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
