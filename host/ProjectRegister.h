// The host's record of its project files: which file uses which host folder
// and which project id.
//
// The program keeps files per host folder and per project id (save copies,
// export copies, the open-device list, the group-address view and range
// file). A project file copied beside its original keeps the original's
// relative host folder and id, so without this record the copy would work on
// the original's save copies. The host, which never hands out one project
// twice, therefore claims each file when it opens it: a file whose host folder
// or id belongs to another project file that still uses them is given a host
// folder and an id of its own; the other file keeps its own.
#pragma once

#include <cstdint>
#include <string>

namespace etsdb {
class Database;
}

namespace host {

// Where etshost keeps its record: beside itself, or in the user's data
// folder when its own folder cannot be written.
std::string DefaultRegisterPath();

struct Claim {
    bool ok = false;
    std::string hostFolder;     // the file's host folder now (absolute)
    std::int64_t projectId = 0;  // its project id now
    bool newHostFolder = false;  // it was given a host folder of its own
    bool newProjectId = false;   // it was given an id of its own
    std::string folderOwner;     // the file the old host folder belongs to
    std::string idOwner;         // the file the old id belongs to
    std::string error;
};

// Claims the host folder and the project id of the project file for it (the
// database open for writing) and records them in the register file. A host
// folder or id that another existing project file still holds makes this
// file take a new one: a new host folder beside the file, named after it,
// with a copy of the old one's Ets20.ini and profile (not its exports), and a
// new random id. A file that was renamed or moved keeps what it had, as does
// a file met first: of two files not yet recorded that share a host folder,
// the one whose name the folder bears keeps it. The record is locked while
// it is read and written, so two hosts claim one after the other.
Claim ClaimProject(const std::string& registerPath, const std::string& projectPath, etsdb::Database& db);

}  // namespace host
