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
#include <unistd.h>

namespace cdi {

QByteArray EncodeFrame(const CdiMessage& message) {
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << message.kind << message.ints << message.texts << message.data << message.ints2;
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
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        broken_ = true;
        return std::nullopt;
    }
    return message;
}

QString ChannelNameFor(const std::string& projectPath) {
    const QFileInfo info(QString::fromStdString(projectPath));
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) path = info.absoluteFilePath();
    const QByteArray key = QByteArray::number(static_cast<qulonglong>(::getuid())) + '\n' + path.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("dovra-ets-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

QString SocketPathFor(const QString& channel) {
    if (channel.startsWith(QLatin1Char('/'))) return channel;
    return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + channel;
}

namespace {

QByteArray LockPath(const QString& channel, const char* kind) {
    return QFile::encodeName(SocketPathFor(channel) + QLatin1Char('.') + QLatin1String(kind));
}

// A lock of the open file description (not of the process): two opens in one
// process exclude each other too, and closing another descriptor of the same
// file releases nothing.
struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

}  // namespace

ChannelLock::Result ChannelLock::Take(const QString& channel, const char* kind, bool wait) {
    Release();
    const QByteArray path = LockPath(channel, kind);
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return Result::Failed;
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
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &now) == 0 && held.st_dev == now.st_dev &&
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
    const QByteArray path = LockPath(channel, kind);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct flock lock = WholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

}  // namespace cdi
