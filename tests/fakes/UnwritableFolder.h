// A folder tree that nobody can write while this object lives, root
// included, as a system-wide install: made immutable (chattr -R +i) when the
// tests run as root, else without write permission. `ok` is false when
// neither could be done here.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <unistd.h>

struct UnwritableFolder {
    QString path;
    bool immutable = false;
    bool ok = false;

    // `probeIn` is the folder of the tree where a write must fail (default:
    // the folder itself).
    explicit UnwritableFolder(const QString& folder, const QString& probeIn = QString()) : path(folder)
    {
        if (::geteuid() == 0)
            immutable =
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-R"), QStringLiteral("+i"), path}) == 0;
        else
            SetWritable(path, false);
        // Only a write that fails proves it.
        QFile probe((probeIn.isEmpty() ? path : probeIn) + QStringLiteral("/probe"));
        ok = !probe.open(QIODevice::WriteOnly);
        if (!ok)
            probe.remove();
    }
    ~UnwritableFolder()
    {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-R"), QStringLiteral("-i"), path});
        else
            SetWritable(path, true);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    static void SetWritable(const QString& dir, bool writable)
    {
        const QFileDevice::Permissions rx = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            SetWritable(fi.absoluteFilePath(), writable);
        QFile(dir).setPermissions(writable ? rx | QFileDevice::WriteOwner : rx);
    }
};
