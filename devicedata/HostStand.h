// What the project holds of one device beside its plug-in data: the values
// of its device parameters (they decide which communication objects are
// active), the five flags and the links of its device objects. An import
// reads it before its first change and sets it back when a step fails; an
// edit session reads it when the device opens, so that "Verwerfen" leaves
// the project as the stored data expect it. The load of a device brings the
// project into line with the stored data (EtsParameterAngleichen).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class TDeviceInstanz;
class TEts2Cdi;
struct DAL_DEVICE_OBJECT;

struct THostStand {
    struct Param {
        std::int32_t DeviceParamId;
        std::int32_t ParameterId;
        std::int32_t Value;
    };
    struct Link {
        std::int32_t SubGroupId;
        bool Sending;
        bool operator==(const Link&) const = default;
    };
    // Communication, read, write, transmit and update flag of a device object.
    struct Flags {
        bool Wert[5] = {};
        bool operator==(const Flags&) const = default;
    };
    std::vector<Param> Params;
    std::map<std::int32_t, std::vector<Link>> Links;  // by device object, in link order
    std::map<std::int32_t, int> ObjectNumber;         // by device object
    std::map<std::int32_t, Flags> Flaggen;            // by device object; empty when not read
};

// The links of a device object in link order; false when they cannot be read.
bool LiesLinks(TEts2Cdi& cdi, std::int32_t deviceObjectId, std::vector<THostStand::Link>& links);

// Whether the project links the device object to the sub group; false also
// when its links cannot be read.
bool ProjektHaeltLink(TEts2Cdi& cdi, std::int32_t deviceObjectId, std::int32_t subGroupId);

// Whether a device object's record names links of it.
bool HatLinks(const DAL_DEVICE_OBJECT& o);

// Every device object of the device in the project, in one walk: `jedes`
// sees each record. False when they cannot be read.
bool JedesGeraeteObjekt(TEts2Cdi& cdi, std::int32_t deviceId,
                        const std::function<void(const DAL_DEVICE_OBJECT&)>& jedes);

// The device's parameters, and the links of the device objects named
// (an import names those of the device's and of the imported objects).
bool LiesHostStand(TEts2Cdi& cdi, std::int32_t deviceId, const std::set<std::int32_t>& objekte, THostStand& stand);

// The device's parameters and every device object of it with its flags and
// links (the state at the start of an edit session).
bool LiesGeraeteStand(TEts2Cdi& cdi, std::int32_t deviceId, THostStand& stand);

// The name of a parameter of the product data (its id when it has none).
std::string ParameterName(TEts2Cdi& cdi, std::int32_t parameterId);

// A line naming a link of object `number` to a sub group: catalogue text
// `textId` with the sub group's address for "%s" (its id where the project
// has no such sub group) and the number for "%d".
std::string VerbindungsZeile(TDeviceInstanz& device, int textId, std::int32_t subGroupId, int number);

// A short identification of plug-in data (their size and a 64-bit hash),
// to see whether the data are still those a session started from.
std::string DatenKennung(const std::string& data);

// The session's start kept in a file while the session lasts, so that the
// load after a crash can set the project back as "Verwerfen" would: the
// identification of the stored data the session started from, then the
// state. False when the file cannot be written or read as such.
bool SchreibeSitzungsStand(const std::string& file, const std::string& datenKennung, const THostStand& stand);
bool LiesSitzungsStand(const std::string& file, std::string& datenKennung, THostStand& stand);

// A link the host made or removed in its project before it delivered the
// request that tells the plug-in (link and unlink requests).
struct THostVerbindung {
    int ObjectNumber = 0;
    std::int32_t SubGroupId = 0;
    bool Verbunden = true;  // false: removed
};

// The start of a session that did not end, with the host's link or unlink
// of the request being served taken into it, so that the set-back keeps it:
// the host wrote it after the session, and the plug-in records it in the
// stored data once the device is loaded. It goes to the device object that
// the stored data's object of that number names (deviceObjectId), where the
// plug-in records it, behind the object's links as the host appends it;
// the first link of an object sends.
void UebernimmHostVerbindung(THostStand& start, std::int32_t deviceObjectId, const THostVerbindung& verbindung);

// Sets the project back to what it held before: the parameters first (a
// device object takes links only while active), then the links of every
// object read before, then the flags where they were read. Answers what
// could not be set back, one text each.
std::vector<std::string> SetzeZurueck(TDeviceInstanz& device, TEts2Cdi& cdi, const THostStand& vorher);
