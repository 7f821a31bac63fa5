// The request side of the link library: listens on the channel, calls the
// bound events and answers the host; carries the plug-in's calls (meter,
// return) to the connected host.
//
// The plug-in serves one host at a time. A request answered unfinished opens
// an edit session that only ReturnToEts ends; while it is open, and while a
// request runs (a modal dialog of a handler keeps the event loop turning), a
// request from anywhere is answered at once with failure (finished 1,
// result 0) and reaches no event: a second host must neither wait for the
// user nor change the device that is being edited. The answer names why
// (cdi::kRefusedBusy, cdi::kRefusedSession), so that the host can say it.
//
// A host that asks for it (cdi::kAskTake) is called "take" when its request
// is taken, before its event runs: only then does it change its project for
// the request, so a request refused changes nothing, and a request the
// program never took (it ended first) is one the host may give to the next
// program. Once the program ends (EndServing) it takes no request more: it
// stops listening and drops every connection but the one it serves, whose
// hosts then go to the next program.
//
// The program serves the file its channel is keyed by: one started on a path
// where that file no longer stands never listens (ProjectFileGone), and a
// request naming another file is refused, but never a stop, so that no
// program holding no session stays out of its hosts' reach. Only the host's
// stop for the file that stood at a path before the one there now depends on
// the file it names: it ends only the program that still serves that file
// there, never one that serves a file standing elsewhere now.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "platform/ets2cdi/CdiChannel.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/rtl/Classes.h"

namespace {
constexpr int kReplyTimeoutMs = 60000;

// The answer of a request that fails without running its event: finished,
// result 0; `refused` names why it was refused unheard (empty: it was not).
cdi::CdiMessage FailureAnswer(const char* refused = nullptr) {
    cdi::CdiMessage answer;
    answer.kind = QStringLiteral("answer");
    answer.ints << 1 << 0;
    if (refused) answer.data = refused;
    return answer;
}

bool IsStop(const cdi::CdiMessage& request) { return request.texts.value(0) == QLatin1String("stop"); }

// The answer to a stop for another file's program: this one goes on,
// naming the file it serves.
cdi::CdiMessage ServesAnotherAnswer(const std::string& served) {
    cdi::CdiMessage answer = FailureAnswer(cdi::kServesAnother);
    answer.texts << QString::fromStdString(served);
    return answer;
}

// Whether two absolute names name one place: the same name, or one in the
// same folder reached another way (a link in a folder's path).
bool SamePlace(const std::string& a, const std::string& b) {
    const QFileInfo x(QDir::cleanPath(QString::fromStdString(a))), y(QDir::cleanPath(QString::fromStdString(b)));
    if (x.filePath() == y.filePath()) return true;
    if (x.fileName() != y.fileName()) return false;
    const QString folderX = QFileInfo(x.absolutePath()).canonicalFilePath(),
                  folderY = QFileInfo(y.absolutePath()).canonicalFilePath();
    return !folderX.isEmpty() && folderX == folderY;
}
}  // namespace

struct TEts2Cdi_Extended1::Channel {
    struct Connection {
        QPointer<QLocalSocket> socket;
        cdi::FrameReader reader;
        std::deque<cdi::CdiMessage> replies;
    };

    TEts2Cdi_Extended1* link = nullptr;
    // Declared before the server, so it is released only after the server
    // has closed and removed its socket file.
    cdi::ChannelLock serveLock;
    bool takenByOther = false;  // another plug-in holds the channel
    bool projectGone = false;   // the channel's file was not at the project's path at the start
    cdi::ChannelObstacle obstacle;  // why a named channel is not listened on
    // The file of the channel: the one the plug-in was started on.
    std::optional<cdi::FileIdentity> file;
    bool ending = false;        // the program ends: no request is taken any more
    std::unique_ptr<QLocalServer> server;
    std::vector<std::unique_ptr<Connection>> connections;
    std::deque<std::pair<Connection*, cdi::CdiMessage>> requests;
    bool busy = false;
    bool scheduled = false;
    bool sessionOpen = false;         // answered unfinished, ReturnToEts not yet called
    Connection* current = nullptr;    // the connection of the running request
    Connection* returnTo = nullptr;   // the connection that waits for ReturnToEts
    std::vector<Connection*> dropLater;
    int calling = 0;

    bool Alive(Connection* c) const {
        if (!c) return false;
        for (const auto& p : connections)
            if (p.get() == c) return c->socket && c->socket->state() == QLocalSocket::ConnectedState;
        return false;
    }

    // Sorts the frames that arrived: requests into the queue, replies to the
    // connection's reply list. A broken stream ends the connection.
    void Drain(Connection* c) {
        if (!c->socket) return;
        c->reader.Append(c->socket->readAll());
        while (auto m = c->reader.Next()) {
            if (m->kind == QLatin1String("request") && ending)
                continue;  // never taken; the host goes to the next program
            if (m->kind == QLatin1String("request") && (busy || sessionOpen))
                Refuse(c);
            else if (m->kind == QLatin1String("request"))
                requests.emplace_back(c, std::move(*m));
            else if (m->kind == QLatin1String("reply"))
                c->replies.push_back(std::move(*m));
        }
        if (c->reader.Broken()) c->socket->abort();
    }

    void Schedule() {
        if (scheduled || busy || requests.empty() || !server) return;
        scheduled = true;
        QTimer::singleShot(0, server.get(), [this] {
            scheduled = false;
            Process();
        });
    }

    void Process() {
        if (busy) return;
        busy = true;
        while (!requests.empty() && !ending) {
            auto [conn, request] = std::move(requests.front());
            requests.pop_front();
            if (!Alive(conn)) continue;
            if (sessionOpen) {
                Refuse(conn);
                continue;
            }
            current = conn;
            cdi::CdiMessage answer;
            // The host readies its project for the request now that it is
            // taken; one that cannot (or has gone) gets failure, no event,
            // and so does a request for another file, before its host
            // changes anything. A stop changes no file: it ends the program
            // whatever file it names, but the stop meant for the file that
            // stood at a path before, which another file's program refuses.
            if (IsStop(request) && !link->StopIsForItsFile(request)) {
                Answer(conn, ServesAnotherAnswer(link->ProjectPath()));
                current = nullptr;
                continue;
            }
            if ((!IsStop(request) && !link->ServesProjectOf(request)) ||
                (request.ints2.value(2) == cdi::kAskTake && Call(conn, "take", 0, {}) <= 0)) {
                Answer(conn, FailureAnswer());
                current = nullptr;
                continue;
            }
            try {
                link->DeliverRequest(request, answer);
            } catch (...) {
                // The host gets its answer (failure) and the channel stays
                // usable; the exception goes on to the program's handler.
                Answer(conn, FailureAnswer());
                current = nullptr;
                busy = false;
                Schedule();
                throw;
            }
            Answer(conn, answer);
            current = nullptr;
        }
        busy = false;
        DropPending();
    }

    void Refuse(Connection* conn) {
        Answer(conn, FailureAnswer(sessionOpen ? cdi::kRefusedSession : cdi::kRefusedBusy));
    }

    // Takes no request any more: no new connection, and every connection
    // but the served one and the one an edit session returns to is closed,
    // its request untaken.
    void EndServing() {
        if (ending) return;
        ending = true;
        requests.clear();
        if (!server) return;
        server->close();
        std::vector<QPointer<QLocalSocket>> untaken;
        for (const auto& c : connections)
            if (c.get() != current && c.get() != returnTo) untaken.push_back(c->socket);
        for (const auto& socket : untaken)
            if (socket) socket->abort();
    }

    void Answer(Connection* conn, const cdi::CdiMessage& answer) {
        // The program is in its edit session even when the host has gone.
        const bool unfinished = !answer.ints.isEmpty() && answer.ints[0] == 0;
        if (unfinished) sessionOpen = true;
        if (!Alive(conn)) return;
        if (unfinished) returnTo = conn;
        conn->socket->write(cdi::EncodeFrame(answer));
        conn->socket->flush();
        conn->socket->waitForBytesWritten(5000);
    }

    void DropPending() {
        if (busy || calling > 0) return;
        auto later = std::move(dropLater);
        dropLater.clear();
        for (Connection* c : later) Drop(c);
    }

    void Accept() {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            auto conn = std::make_unique<Connection>();
            conn->socket = socket;
            Connection* c = conn.get();
            connections.push_back(std::move(conn));
            QObject::connect(socket, &QLocalSocket::readyRead, server.get(), [this, c] {
                Drain(c);
                Schedule();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, server.get(), [this, c] { Drop(c); });
        }
    }

    void Drop(Connection* c) {
        if (busy || calling > 0) {
            // Keep the object while a request or a call runs; it is removed afterwards.
            dropLater.push_back(c);
            return;
        }
        if (returnTo == c) returnTo = nullptr;
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if (it->get() == c) {
                if (c->socket) c->socket->deleteLater();
                connections.erase(it);
                break;
            }
        }
    }

    std::int64_t Call(Connection* c, const std::string& what, std::int64_t arg, const std::string& text) {
        ++calling;
        const std::int64_t answer = CallOnce(c, what, arg, text);
        --calling;
        DropPending();
        return answer;
    }

    std::int64_t CallOnce(Connection* c, const std::string& what, std::int64_t arg, const std::string& text) {
        if (!Alive(c)) return -1;
        cdi::CdiMessage call;
        call.kind = QStringLiteral("call");
        call.texts << QString::fromStdString(what) << QString::fromStdString(text);
        call.ints << arg;
        c->socket->write(cdi::EncodeFrame(call));
        c->socket->flush();
        QElapsedTimer timer;
        timer.start();
        while (c->replies.empty()) {
            if (!Alive(c) || timer.elapsed() > kReplyTimeoutMs) return -1;
            if (c->socket->bytesToWrite() > 0) c->socket->waitForBytesWritten(50);
            if (c->socket->bytesAvailable() > 0 || c->socket->waitForReadyRead(50)) Drain(c);
        }
        const cdi::CdiMessage reply = std::move(c->replies.front());
        c->replies.pop_front();
        return reply.ints.isEmpty() ? -1 : reply.ints[0];
    }
};

TEts2Cdi_Extended1::TEts2Cdi_Extended1(QObject* owner, const std::string& moduleName, bool,
                                       const std::string& projectPath, const std::string& channelName)
    : TEts2Cdi(moduleName, projectPath), channel_(std::make_unique<Channel>()) {
    channel_->link = this;
    channel_->file = cdi::IdentityOf(ProjectPath());
    std::string name = channelName;
    if (name.empty()) {
        if (const char* env = std::getenv(cdi::kEnvChannel)) name = env;
    }
    if (name.empty()) return;
    (void)owner;  // the server lives as long as this object
    const QString qname = QString::fromStdString(name);
    // The host keys the channel by its project file as it found it before
    // the start. A file moved, renamed or replaced since then is not the
    // one this program is asked about: it would refuse every request under
    // the file's new name until its idle time. It ends instead, before it
    // takes the channel, and the next request starts a program on the file
    // where it stands.
    if (!ProjectPath().empty() && (!channel_->file || cdi::ChannelNameFor(ProjectPath()) != qname)) {
        channel_->projectGone = true;
        return;
    }
    // Listening replaces the socket file that is there, also the one of a
    // live plug-in, which would go on running out of every host's reach. So
    // only the holder of the serve lock listens: the lock is free while no
    // plug-in lives for the channel, and a socket file left then is a killed
    // plug-in's, taken over here. Without the lock (neither its file nor the
    // stand-in in the user's folder can be had) nobody is served.
    switch (channel_->serveLock.Take(qname, cdi::kServeLock, false)) {
    case cdi::ChannelLock::Result::HeldElsewhere:
        channel_->takenByOther = true;
        return;
    case cdi::ChannelLock::Result::Failed:
        channel_->obstacle = cdi::LockObstacle(qname, cdi::kServeLock);
        return;
    case cdi::ChannelLock::Result::Taken:
        break;
    }
    // Nothing is listened on where the socket cannot stand: Qt would put it
    // into the root folder when TMPDIR names none, and remove a file of
    // the user's at its name to make room.
    if (const cdi::ChannelObstacle in = cdi::FindChannelObstacle(qname); in.kind != cdi::ChannelObstacle::Kind::None) {
        channel_->obstacle = in;
        channel_->serveLock.Release();
        return;
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(qname)) {
        // A socket file left by a program that ended without closing it is
        // removed.
        QLocalServer::removeServer(qname);
        if (!server->listen(qname)) {
            // A plug-in that cannot listen is out of every host's reach: it
            // says what is in the way and ends.
            channel_->obstacle = cdi::FindChannelObstacle(qname);
            if (channel_->obstacle.kind == cdi::ChannelObstacle::Kind::None)
                channel_->obstacle = {cdi::ChannelObstacle::Kind::ListenFailed,
                                      cdi::SocketPathFor(qname).toStdString(), {}};
            channel_->serveLock.Release();
            return;
        }
    }
    channel_->server = std::move(server);
    Channel* ch = channel_.get();
    QObject::connect(ch->server.get(), &QLocalServer::newConnection, ch->server.get(), [ch] { ch->Accept(); });
}

TEts2Cdi_Extended1::~TEts2Cdi_Extended1() {
    if (channel_->server) {
        for (auto& c : channel_->connections)
            if (c->socket) c->socket->disconnect(channel_->server.get());
        channel_->server->disconnect();
        channel_->server->close();
    }
}

bool TEts2Cdi_Extended1::Listening() const { return channel_->server && channel_->server->isListening(); }

bool TEts2Cdi_Extended1::ChannelTakenByOther() const { return channel_->takenByOther; }

bool TEts2Cdi_Extended1::ProjectFileGone() const { return channel_->projectGone; }

bool TEts2Cdi_Extended1::ChannelUnusable() const {
    return channel_->obstacle.kind != cdi::ChannelObstacle::Kind::None;
}

const cdi::ChannelObstacle& TEts2Cdi_Extended1::ChannelObstacleFound() const { return channel_->obstacle; }

bool TEts2Cdi_Extended1::EditSessionOpen() const { return channel_->sessionOpen; }

void TEts2Cdi_Extended1::EndServing() { channel_->EndServing(); }

bool TEts2Cdi_Extended1::ReturnToEts(int keep) {
    // The session's end: the host may copy the project file once it hears
    // of it, with the plug-in still resident. A connection still in use up
    // the stack is only folded in.
    if (!ReleaseDatabaseWhenIdle()) CheckpointDatabase();
    Channel* ch = channel_.get();
    ch->sessionOpen = false;
    // The window's own end after its return (hidden, its state stored) may
    // open the project again: that connection is closed once the program is
    // idle, unless a request or a new session has it by then.
    if (ch->server) {
        QTimer::singleShot(0, ch->server.get(), [this] {
            if (!channel_->busy && !channel_->sessionOpen) ReleaseDatabaseWhenIdle();
        });
    }
    Channel::Connection* c = ch->Alive(ch->returnTo) ? ch->returnTo : ch->current;
    if (!ch->Alive(c)) return false;
    if (c == ch->returnTo) ch->returnTo = nullptr;
    return ch->Call(c, "return", keep, {}) > 0;
}

std::int64_t TEts2Cdi_Extended1::HostCall(const std::string& what, std::int64_t arg, const std::string& text) {
    Channel* ch = channel_.get();
    Channel::Connection* c = ch->Alive(ch->current) ? ch->current : ch->returnTo;
    return ch->Call(c, what, arg, text);
}

bool TEts2Cdi_Extended1::ServesProjectOf(const cdi::CdiMessage& request) {
    // The host names the project file as it knows it (a name of its own, a
    // file moved since the start): it is served under that name when it is
    // the file of the channel, else refused.
    if (request.project.isEmpty()) return true;
    const std::string path = request.project.toStdString();
    const auto file = cdi::IdentityOf(path);
    const bool same = channel_->file ? file == channel_->file : path == ProjectPath();
    if (!same || !ServeProjectAt(path)) {
        if (!same && OnForeignProject) OnForeignProject(path);
        return false;
    }
    if (!channel_->file) channel_->file = file;
    return true;
}

bool TEts2Cdi_Extended1::StopIsForItsFile(const cdi::CdiMessage& request) const {
    if (!IsStop(request) || request.data != cdi::kStopForFileBefore || request.project.isEmpty()) return true;
    const std::string path = request.project.toStdString();
    // Its file is still there (under that name, or one it stands at too);
    // else it is the file that stood there as long as this program has not
    // been asked for it under another name since.
    if (channel_->file && cdi::IdentityOf(path) == channel_->file) return true;
    return SamePlace(path, ProjectPath());
}

bool TEts2Cdi_Extended1::DeliverRequest(const cdi::CdiMessage& request, cdi::CdiMessage& answer) {
    if (!StopIsForItsFile(request)) {
        answer = ServesAnotherAnswer(ProjectPath());
        return false;
    }
    answer = cdi::CdiMessage{};
    answer.kind = QStringLiteral("answer");
    unsigned char finished = 1;
    int result = 0;
    if (request.ints2.size() >= 2) {
        finished = static_cast<unsigned char>(request.ints2[0]);
        result = static_cast<int>(request.ints2[1]);
    }
    const QString name = request.texts.value(0);
    const auto& a = request.ints;
    auto arg = [&](int i) { return static_cast<std::int32_t>(a.value(i)); };
    const std::string text = request.texts.value(1).toStdString();
    auto need = [&](int n) { return a.size() == n; };
    if (!IsStop(request) && !ServesProjectOf(request)) {
        answer = FailureAnswer();
        return false;
    }
    // The host waits for the answer and changes nothing meanwhile.
    BeginHostRequest();
    RequestScope scope(*this);
    bool known = true;
    bool ok = true;
    if (name == QLatin1String("create")) {
        ok = need(3);
        if (ok && OnCdiCreateDevice) OnCdiCreateDevice(finished, result, arg(0), arg(1), arg(2), text);
    } else if (name == QLatin1String("delete")) {
        ok = need(2);
        if (ok && OnCdiDeleteDevice) OnCdiDeleteDevice(finished, result, arg(0), arg(1));
    } else if (name == QLatin1String("edit")) {
        ok = need(2);
        if (ok && OnCdiEditParameters) OnCdiEditParameters(finished, result, arg(0), arg(1));
    } else if (name == QLatin1String("stop")) {
        ok = need(1);
        if (ok && OnWmUserSvStop) OnWmUserSvStop(finished, result, arg(0));
    } else if (name == QLatin1String("download")) {
        ok = request.data.size() == static_cast<qsizetype>(sizeof(tagCDI_DOWNLOAD_REQUEST));
        if (ok && OnCdiDoDownload2) {
            tagCDI_DOWNLOAD_REQUEST block;
            std::memcpy(&block, request.data.constData(), sizeof block);
            OnCdiDoDownload2(finished, result, block);
        }
    } else if (name == QLatin1String("link") || name == QLatin1String("unlink")) {
        ok = need(5);
        auto& event = name == QLatin1String("link") ? OnCdiLinkObjToSubGroup : OnCdiUnlinkObjFromSubGroup;
        if (ok && event) event(finished, result, arg(0), arg(1), arg(2), static_cast<short>(arg(3)), arg(4));
    } else if (name == QLatin1String("edit-object")) {
        ok = need(3);
        if (ok && OnCdiEditObject) OnCdiEditObject(finished, result, arg(0), arg(1), arg(2));
    } else if (name == QLatin1String("export")) {
        ok = need(3);
        if (ok && OnCdiExportDevice) {
            rtl::TStringList files;
            OnCdiExportDevice(finished, result, arg(0), arg(1), arg(2), &files);
            for (const auto& f : files.Items()) answer.texts << QString::fromStdString(f);
        }
    } else if (name == QLatin1String("import")) {
        ok = need(3);
        if (ok && OnCdiImportDevice) OnCdiImportDevice(finished, result, arg(0), arg(1), arg(2));
    } else if (name == QLatin1String("copy")) {
        ok = need(5);
        if (ok && OnCdiCopyDevice) OnCdiCopyDevice(finished, result, arg(0), arg(1), arg(2), arg(3), arg(4) != 0);
    } else if (name == QLatin1String("reconstruct")) {
        ok = need(5);
        if (ok && OnCdiDoReconstruct)
            OnCdiDoReconstruct(finished, result, arg(0), arg(1), arg(2), arg(3), arg(4), text.c_str());
    } else {
        known = false;
    }
    if (!known || !ok) {
        finished = 1;
        result = 0;
    }
    if (!RequestWritesReachedFile()) {
        finished = 1;
        result = 0;
        answer.data = cdi::kFileLost;
    }
    answer.ints << finished << result;
    return known && ok;
}
