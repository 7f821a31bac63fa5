// What may stand at the name of a channel's lock file instead of a lock file
// of the user's own: a folder, a link, a read-only file of another owner
// (root writes past its bits but opens no folder or link for writing).
#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct LockFileObstacle {
    const char* what;
    // Puts it at the path; false when it could not be put there.
    std::function<bool(const QByteArray& path)> put;
};

inline std::vector<LockFileObstacle> LockFileObstacles()
{
    return {
        {"a folder", [](const QByteArray& path) { return ::mkdir(path.constData(), 0700) == 0; }},
        {"a link to nowhere", [](const QByteArray& path) { return ::symlink("/nirgends/da", path.constData()) == 0; }},
        {"a read-only file of another owner",
         [](const QByteArray& path) {
             const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0444);
             if (fd < 0)
                 return false;
             ::close(fd);
             return ::geteuid() != 0 || ::chown(path.constData(), 65534, 65534) == 0;
         }},
    };
}
