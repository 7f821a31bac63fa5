// The host's record of its project files: which file uses which host folder
// and which project id.
//
// The program keeps files per host folder and per project id (save copies,
// export copies, the open-device list, the group-address view and range
// file). A project file copied beside its original keeps the original's
// relative host folder and id, so the copy would work on the original's save
// copies. The host, which never hands out one project twice, therefore claims
// each file when it opens it: a file whose host folder or id belongs to
// another project file that still uses them is given a host folder and an id
// of its own; the other file keeps its own.
//
// Which of two files is the copy is told by the files themselves: each claim
// leaves the file's path in it (meta row "served_from"), and a copy carries
// its original's. The record (a JSON file) helps where the files cannot
// tell: files from before the path was kept, files never opened here, and
// an original no longer where it stood. It knows each file by its device and
// inode as well, which a move within the file system keeps and a copy does
// not: the original moved away is itself wherever it now stands, and a copy
// carrying its old path is a copy, whichever is opened first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ets2cdi/FileIdentity.h"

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
    std::string foundFolder;     // a moved file's host folder, found where it stood or moved along
    bool ownerGone = false;      // idOwner (the original) is no longer where it stood
    std::string madeFolder;      // the host folder was missing and is made anew
    std::string error;
    // What went wrong with the record (it could not be read and was set
    // aside, or it could not be written): to be said, the claim stands.
    std::vector<std::string> notes;
};

// Claims the host folder and the project id of the project file for it (the
// database open for writing), keeps the file's path in it and records them in
// the register file. A file whose kept path names another existing file with
// the same id is a copy of that file: it takes a new id, and a new host folder
// when it shares the other's. A host folder or id that another existing
// project file still holds by the record makes this file take a new one as
// well. A new host folder lies beside the file, named after it, with a copy
// of the old one's Ets20.ini and profile (not its exports; a setting that
// cannot be copied refuses the claim); a new id is random. A file given a new
// id whose folder is missing and bears another file's name (a copy put into
// another folder) has the folder named after it made beside it. A file that was
// renamed or moved (its kept path is gone, and the record knows it there by
// its inode or knows no inode there) keeps what it had, as does a file
// met first: of two files not yet recorded that share a host folder, the one
// whose name the folder bears keeps it. A file carrying the path of a file
// the record knows by another inode of the same device, no longer at that
// path, is a copy of it as well (its original was moved or deleted, which
// cannot be told). A file moved to another folder
// without its host folder is served the folder where it stood (named by its
// whole path from then on), one whose folder moved along the folder named
// after it beside it, each only when no other project file holds it. A file
// the record binds to the id it holds (by its inode, or by its path where the
// inode is not known or the file there holds that id) keeps it whatever path
// it carries. A host folder that is missing is made as a new project's
// (`madeFolder`), or named in a note when it cannot be. The
// record is locked while it is read and written, so two hosts claim one after
// the other; a record that cannot be read is renamed to
// "<record>.defekt-<date>-<time>" and a new one begun. Only regular files
// are read as the record, its lock and the settings of a host folder.
Claim ClaimProject(const std::string& registerPath, const std::string& projectPath, etsdb::Database& db);

// The files the record knows to have stood at the project file's path before
// the one there now (a backup put back with mv is another inode at the same
// name), newest first: a program started on one of them still serves it on
// the channel named after it.
std::vector<etsdb::FileIdentity> FilesThatStoodAt(const std::string& registerPath, const std::string& projectPath);

}  // namespace host
