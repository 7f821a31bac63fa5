// The files the program ships beside itself, for a copy of the program that a
// whole-program test or a benchmark runs in a folder of its own.
//
// The built program's folder Dovra/ also holds what runs of it wrote there
// (save copies, blob and compiler files, global-parameter backups and their
// status report, ...), after scripts/run.sh or an example of the README say.
// A copy takes only the folders the build installs, so what a test sees never
// depends on what an earlier run left in the build.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The folders below Dovra/ that the build fills (resources/CMakeLists.txt and
// the quick help of mainwindow/CMakeLists.txt).
inline constexpr const char* kShippedProgramFolders[] = {"CharacterSet", "DeviceLanguage", "Firmware", "Help",
                                                         "PreviewImages"};

namespace programresources {

inline bool CopyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir() ? !CopyFolder(fi.absoluteFilePath(), target) : !QFile::copy(fi.absoluteFilePath(), target))
            return false;
    }
    return true;
}

}  // namespace programresources

// Copies the shipped folders of the program `program` (the executable's path)
// into `toDovra` (the copy's Dovra/ folder); false when one cannot be copied.
inline bool CopyProgramResources(const QString& program, const QString& toDovra)
{
    const QString from = QFileInfo(program).absolutePath() + QStringLiteral("/Dovra/");
    if (!QDir().mkpath(toDovra))
        return false;
    for (const char* folder : kShippedProgramFolders) {
        const QString source = from + QLatin1String(folder);
        if (QFileInfo(source).isDir() &&
            !programresources::CopyFolder(source, toDovra + QLatin1Char('/') + QLatin1String(folder)))
            return false;
    }
    return true;
}
