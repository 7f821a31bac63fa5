#include "platform/ets2cdi/CdiChannel.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/win/Paths.h"

namespace cdi {

QByteArray EncodeFrame(const CdiMessage& message) {
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << message.kind << message.ints << message.texts << message.data << message.ints2;
        if (!message.project.isEmpty()) out << message.project;
    }
    QByteArray frame(4, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

std::optional<CdiMessage> FrameReader::Next() {
    if (broken_ || buffer_.size() < 4) return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(buffer_.constData());
    if (length > kMaxFrameSize) {
        broken_ = true;
        return std::nullopt;
    }
    if (static_cast<quint64>(buffer_.size()) < 4ull + length) return std::nullopt;
    const QByteArray payload = buffer_.mid(4, static_cast<qsizetype>(length));
    buffer_.remove(0, static_cast<qsizetype>(4 + length));
    CdiMessage message;
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_4);
    in >> message.kind >> message.ints >> message.texts >> message.data >> message.ints2;
    if (in.status() == QDataStream::Ok && !in.atEnd()) in >> message.project;
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        broken_ = true;
        return std::nullopt;
    }
    return message;
}

namespace {

QString ChannelNameOfKey(const QByteArray& key) {
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("dovra-ets-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

QByteArray UserKey() { return QByteArray::number(static_cast<qulonglong>(::getuid())) + '\n'; }

}  // namespace

QString ChannelNameFor(const FileIdentity& file) {
    return ChannelNameOfKey(UserKey() + "file " + QByteArray::number(static_cast<qulonglong>(file.device)) + ' ' +
                            QByteArray::number(static_cast<qulonglong>(file.inode)));
}

QString ChannelNameFor(const std::string& projectPath) {
    if (const auto file = IdentityOf(projectPath)) return ChannelNameFor(*file);
    const QFileInfo info(QString::fromStdString(projectPath));
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) path = info.absoluteFilePath();
    return ChannelNameOfKey(UserKey() + path.toUtf8());
}

QString SocketPathFor(const QString& channel) {
    if (channel.startsWith(QLatin1Char('/'))) return channel;
    QString folder = QDir::tempPath();
    // The temporary folder is TMPDIR (else /tmp) made canonical, so empty
    // when that names nothing: Qt would then put the socket into the root
    // folder. Its place is the folder named, which FindChannelObstacle finds
    // missing.
    if (folder.isEmpty()) {
        QString named = qEnvironmentVariable("TMPDIR");
        if (named.isEmpty()) named = QStringLiteral("/tmp");
        folder = QFileInfo(named).absoluteFilePath();
    }
    return QDir::cleanPath(folder) + QLatin1Char('/') + channel;
}

ChannelObstacle FindChannelObstacle(const QString& channel) {
    using Kind = ChannelObstacle::Kind;
    const QString socket = SocketPathFor(channel);
    const QByteArray folder = QFile::encodeName(QFileInfo(socket).path());
    const std::string name = folder.toStdString();
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT) return {Kind::FolderMissing, name, {}};
        if (error == ENOTDIR) return {Kind::NotAFolder, name, {}};
        return {Kind::FolderNotWritable, name, {}};
    }
    if (!S_ISDIR(st.st_mode)) return {Kind::NotAFolder, name, {}};
    // Asked of the system, not read from the bits: root writes past them,
    // while a read-only mount refuses everyone.
    if (::access(folder.constData(), W_OK | X_OK) != 0) return {Kind::FolderNotWritable, name, {}};
    const QByteArray at = QFile::encodeName(socket);
    // A socket's address holds its path and a closing zero.
    if (static_cast<std::size_t>(at.size()) >= sizeof(sockaddr_un{}.sun_path))
        return {Kind::NameTooLong, at.toStdString(), {}};
    if (::lstat(at.constData(), &st) == 0 && !S_ISSOCK(st.st_mode)) return {Kind::NameTaken, at.toStdString(), {}};
    return {};
}

ChannelObstacle LockObstacle(const QString& channel, const char* kind) {
    return {ChannelObstacle::Kind::LockUnavailable, QFile::encodeName(ChannelLock::LockPath(channel, kind)).toStdString(),
            QFile::encodeName(ChannelLock::FallbackLockPath(channel, kind)).toStdString()};
}

namespace {

// A lock of the open file description (not of the process): two opens in one
// process exclude each other too, and closing another descriptor of the same
// file releases nothing.
struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// The folder of the fallback locks: the user's own, made only for the user;
// false when it is not (another owner, writable by others, no folder).
bool PrivateFolder(const QString& folder) {
    const QByteArray f = QFile::encodeName(folder);
    if (!win::ForceDirectories(QFileInfo(folder).path().toStdString())) return false;
    if (::mkdir(f.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(f.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

QString ChannelLock::LockPath(const QString& channel, const char* kind) {
    return SocketPathFor(channel) + QLatin1Char('.') + QLatin1String(kind);
}

QString ChannelLock::FallbackLockPath(const QString& channel, const char* kind) {
    // Keyed by the socket's whole path, as the lock beside it is.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(SocketPathFor(channel)), QCryptographicHash::Sha256).toHex().left(32);
    return QString::fromStdString(win::UserDataDir()) + QStringLiteral("/kanalsperren/") + QString::fromLatin1(hash) +
           QLatin1Char('.') + QLatin1String(kind);
}

ChannelLock::Result ChannelLock::Take(const QString& channel, const char* kind, bool wait) {
    Release();
    const Result beside = TakeAt(QFile::encodeName(LockPath(channel, kind)), wait);
    if (beside != Result::Failed) return beside;
    const QString fallback = FallbackLockPath(channel, kind);
    if (!PrivateFolder(QFileInfo(fallback).path())) return Result::Failed;
    return TakeAt(QFile::encodeName(fallback), wait);
}

ChannelLock::Result ChannelLock::TakeAt(const QByteArray& path, bool wait) {
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) return Result::Failed;
        // Only a file of this user's own is used (and removed at the end):
        // root opens another's too, which that one could remove meanwhile.
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
            ::close(fd);
            return Result::Failed;
        }
        struct flock lock = WholeFile(F_WRLCK);
        int rc = 0;
        do rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            ::close(fd);
            return error == EAGAIN || error == EACCES ? Result::HeldElsewhere : Result::Failed;
        }
        // The holder before may have removed the file between its open here
        // and the lock: a lock on a removed file excludes nobody who comes
        // later, so the file now at the path is taken instead.
        struct stat now {};
        if (::stat(path.constData(), &now) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino) {
            fd_ = fd;
            path_ = path;
            return Result::Taken;
        }
        ::close(fd);
    }
}

void ChannelLock::Release() {
    if (fd_ < 0) return;
    // Removed while still held, so nobody takes a file that is about to go.
    ::unlink(path_.constData());
    ::close(fd_);
    fd_ = -1;
}

bool ChannelLock::HeldElsewhere(const QString& channel, const char* kind) {
    for (const QString& file : {LockPath(channel, kind), FallbackLockPath(channel, kind)}) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct flock lock = WholeFile(F_WRLCK);
        const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::close(fd);
        if (held) return true;
    }
    return false;
}

}  // namespace cdi
