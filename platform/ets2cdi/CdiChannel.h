// The channel between the host (etshost) and the plug-in program.
//
// The plug-in listens on a local socket (QLocalServer, never a network port);
// the host connects. The plug-in program is started by the host with the
// module name as its first argument and learns the rest from its environment:
//   DOVRA_ETS_PROJECT  path of the project database file (SQLite); a request
//                      names it too, as its host knows it (see below)
//   DOVRA_ETS_CHANNEL  name of the local socket to listen on
// ChannelNameFor() derives the name from the user and the project file, known
// by what it is (device and inode), so two projects (or two tests) never share
// a channel, and two names of one file (a hard link, a file moved) never get
// two: whatever name a host uses, the plug-in that holds the file is asked.
//
// One plug-in serves a project: it listens only while it holds the channel's
// serve lock (ChannelLock), and a plug-in that finds it held by another ends;
// one that cannot listen ends too (FindChannelObstacle says what is in the
// way). A host starts a plug-in only while it holds the channel's start lock,
// so a second host waits for the plug-in the first one starts and is served
// by it.
//
// Every message is one frame: a 32-bit little-endian length followed by that
// many bytes of payload (a QDataStream of a CdiMessage). Frames above
// kMaxFrameSize are refused and end the connection.
//
// Messages:
//   host -> plug-in   "request"  texts[0] = request name (edit, edit-object, create,
//                                delete, copy, export, import, link, unlink, download,
//                                reconstruct, stop), ints = arguments after the two
//                                out-parameters, texts[1..] = text arguments,
//                                data = the 36-byte download request; of a stop,
//                                kStopForFileBefore when it is meant only for the
//                                program of the file that stood at `project` before,
//                                ints2 = the out-parameters as passed (finished, result),
//                                then kAskTake when the host wants the call "take",
//                                project = the project file as the host names it (absolute;
//                                may be absent: the plug-in then keeps the file it serves)
//   plug-in -> host   "answer"   ints = finished, result; texts = the file list;
//                                data = kRefusedBusy or kRefusedSession when the
//                                request was refused at once, unheard; kFileLost
//                                when its project file was lost while it ran;
//                                kServesAnother for a stop meant for another file's
//                                program (texts[0] = the file this one serves)
//   plug-in -> host   "call"     texts[0] = meter-open | meter-caption | meter-text |
//                                meter-text1 | meter-text2 | meter-position |
//                                meter-abort | meter-close | return | take; ints, texts[1] = arguments
//                                ("take": the request is taken and runs once the host
//                                answers 1; the host changes its project for it then)
//   host -> plug-in   "reply"    ints[0] = the call's answer
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ets2cdi/FileIdentity.h"

namespace cdi {

constexpr std::uint32_t kMaxFrameSize = 64u * 1024u * 1024u;

// ints2[2] of a request: call "take" before the request runs. A host that
// asks for it knows for sure whether its request was taken: one that got no
// call and no answer when the channel closed was never taken.
constexpr qint64 kAskTake = 1;
// data of an answer that refused its request unheard: a request ran, or an
// edit session was open.
inline const char* const kRefusedBusy = "busy";
inline const char* const kRefusedSession = "session";
// data of an answer of failure: the project file was moved, renamed or
// deleted while the request ran, and its writes did not reach it.
inline const char* const kFileLost = "lost";
// data of a stop the host sends on the channel of a file that stood at the
// request's project path before the one there now (a backup put back with
// mv): only the program that still serves that file under that name ends.
// A program whose file stands at another name it served since, or whose
// channel another file took over with the inode the old one freed, serves
// another project and goes on.
inline const char* const kStopForFileBefore = "before";
// data of the answer to such a stop from a program that serves another
// file; texts[0] names the file it serves.
inline const char* const kServesAnother = "another";

struct CdiMessage {
    QString kind;
    QList<qint64> ints;
    QStringList texts;
    QByteArray data;
    QList<qint64> ints2;
    // Only in a request; written after the other fields, and only when set,
    // so every other message keeps its bytes and a request without it reads.
    QString project;
};

// The frame (length word + payload) of a message.
QByteArray EncodeFrame(const CdiMessage& message);

// Collects bytes and hands out complete frames.
class FrameReader {
public:
    void Append(const QByteArray& bytes) { buffer_.append(bytes); }
    // The next complete message, or nullopt when more bytes are needed. A
    // frame that is too large or does not decode sets Broken().
    std::optional<CdiMessage> Next();
    bool Broken() const { return broken_; }

private:
    QByteArray buffer_;
    bool broken_ = false;
};

// What a file is, whatever its name: its device and inode (IdentityOf: the
// file at a path, links followed; nullopt when there is none).
using etsdb::FileIdentity;
using etsdb::IdentityOf;

// The channel name of a project file for the current user: keyed by the
// file's identity, by its path only while no file stands there.
QString ChannelNameFor(const std::string& projectPath);
// The channel name of the file `file` for the current user, wherever it
// stands now (or whether it stands anywhere still).
QString ChannelNameFor(const FileIdentity& file);

// The path of the channel's socket file, by QLocalServer's rule: a name
// without a slash lies in the temporary folder.
QString SocketPathFor(const QString& channel);

// What keeps a plug-in from listening on a channel: the folder of its socket
// (the temporary folder, $TMPDIR) missing, no folder or not writable, its
// path too long for a socket's address, or something other than a socket at
// the socket's name; `path` names it. Or no
// lock to be had: `path` the lock file beside the socket, `otherPath` its
// stand-in in the user's folder. ListenFailed: none of these found, the
// socket (`path`) still refused.
struct ChannelObstacle {
    enum class Kind {
        None, FolderMissing, NotAFolder, FolderNotWritable, NameTooLong, NameTaken, LockUnavailable, ListenFailed
    };
    Kind kind = Kind::None;
    std::string path;
    std::string otherPath;
};
// What FindChannelObstacle finds of the socket's place (never LockUnavailable).
ChannelObstacle FindChannelObstacle(const QString& channel);
// The lock obstacle of a lock of `kind` on `channel`.
ChannelObstacle LockObstacle(const QString& channel, const char* kind);

// An advisory lock on a file of its own beside the channel's socket
// ("<socket>.<kind>"), so it is keyed as the channel is: two projects, users
// or checkouts never share one. The system releases it when the process
// holding it ends, however it ends, so a killed holder blocks nobody; an
// orderly release removes the file.
//
// Where that file cannot be had (a folder, a link, a file of another owner or
// one this user may not write stands at its name, the folder is none), the lock is taken on a file
// of the same key in the user's own folder (FallbackLockPath), which nobody
// else can block; every process of the user meets the same obstacle and so
// the same file. Failed only where neither can be had.
class ChannelLock {
public:
    enum class Result { Taken, HeldElsewhere, Failed };

    ChannelLock() = default;
    ~ChannelLock() { Release(); }
    ChannelLock(const ChannelLock&) = delete;
    ChannelLock& operator=(const ChannelLock&) = delete;

    // Takes the lock, waiting until it is free when `wait`, else answering
    // HeldElsewhere at once. Failed: the file could not be made or locked.
    Result Take(const QString& channel, const char* kind, bool wait);
    void Release();
    bool Held() const { return fd_ >= 0; }

    // True while another process (or another ChannelLock) holds it; takes nothing.
    static bool HeldElsewhere(const QString& channel, const char* kind);

    // The lock's file beside the socket, and the one in the user's folder.
    static QString LockPath(const QString& channel, const char* kind);
    static QString FallbackLockPath(const QString& channel, const char* kind);

private:
    Result TakeAt(const QByteArray& path, bool wait);

    int fd_ = -1;
    QByteArray path_;
};

// Held by the plug-in for as long as it listens on the channel.
inline constexpr const char* kServeLock = "serve";
// Held by a host from its failed connect until the plug-in it started listens.
inline constexpr const char* kStartLock = "start";

// Environment variable names.
inline constexpr const char* kEnvProject = "DOVRA_ETS_PROJECT";
inline constexpr const char* kEnvChannel = "DOVRA_ETS_CHANNEL";

}  // namespace cdi
