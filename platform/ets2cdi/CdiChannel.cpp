#include "platform/ets2cdi/CdiChannel.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>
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

}  // namespace cdi
