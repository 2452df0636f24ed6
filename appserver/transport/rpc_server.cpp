/*
 * Accepts clients on one polling thread and gives each a thread of its own, which serves the
 * connection, closes the socket and queues its number for the accepting loop to join. Clients over
 * the cap, or for whom no thread or descriptor is left, get a busy reply, and most such sockets
 * then linger in a list the same loop polls. listen() has to succeed before run() can accept
 * anyone, and run() returns only when the connection threads have ended. The thread map and the
 * finished list are guarded by the mutex and the active count is atomic; the lingering and pause
 * state is used without a lock by the accepting thread.
 */
#include "rpc_server.h"

#include "call_log.h"
#include "connection_worker.h"
#include "dispatcher.h"
#include "request_budget.h"
#include "tls_channel.h"

#include <QDeadlineTimer>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// After running out of descriptors, accepting waits this long before it tries again.
constexpr int kAcceptPauseMs = 100;
// A refused client has this long to read its reply before its socket is closed.
constexpr int kRefusalLingerMs = 2000;
// Refused sockets waiting for their client to read the reply; beyond this they close at once.
constexpr size_t kMostLingering = 256;

// The kernel cuts a longer backlog down to somaxconn, so its value is the most worth asking for.
// If SOMAXCONN is 128, a file saying 1024 gives 1024, while 64 or an unreadable file gives 128.
int systemBacklog()
{
    QFile file(QStringLiteral("/proc/sys/net/core/somaxconn"));
    bool ok = false;
    int value = 0;
    if (file.open(QIODevice::ReadOnly)) value = file.readAll().trimmed().toInt(&ok);
    return ok && value > SOMAXCONN ? value : SOMAXCONN;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

struct RpcServer::State {
    // The budget reads settings, not s, which is already moved from; settings must stay declared
    // before budget so that it is initialised first.
    explicit State(ServerSettings s) : settings(std::move(s)), budget(settings.requestMemory) {}

    ServerSettings settings;
    RequestBudget budget;
    int listenFd = -1;
    // Polled by run() and handed to each connection; nothing here reads it, so one write reaches
    // them all.
    int stopFd = -1;
    int spareFd = -1;  // closed for a moment to accept and refuse when descriptors run out
    QString error;
    QHostAddress address;
    quint16 port = 0;

    std::mutex mutex;
    std::map<quint64, std::thread> threads;
    // Connections whose thread has nothing left to do but return; reap() joins them.
    std::vector<quint64> finished;
    std::atomic<int> active{0};
    // Refused clients use up a number too, so each log scope has its own.
    quint64 nextNumber = 1;

    // A refused socket kept open for a while: closing it with unread input would make TCP reset
    // the connection, and the client could lose the reply.
    struct Lingering {
        int fd;
        QDeadlineTimer until;
        // A refusal to a TLS client: its handshake and then the reply go on here, as far as
        // the socket lets them without waiting, each time it is ready.
        std::unique_ptr<TlsChannel> tls{};
        QByteArray reply{};  // what is left of the reply to send over tls
        bool secured = false;
        // What poll waits for; a TLS step may need to write before it can read.
        short events = POLLIN;
    };
    std::vector<Lingering> lingering;
    bool paused = false;
    bool pauseLogged = false;  // until a connection is taken again
    QDeadlineTimer pausedUntil;

    void acceptAll();
    void admit(int fd);
    void refuse(int fd, const QString& message, bool linger = true);
    void serviceLingering(const std::vector<pollfd>& polled, size_t first);
    static bool advance(Lingering& l);
    void pause(int error);
    void reap();
    void joinAll();
};

RpcServer::RpcServer(ServerSettings settings) : d_(std::make_unique<State>(std::move(settings)))
{
    d_->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d_->spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

RpcServer::~RpcServer()
{
    // The connection threads still poll stopFd until they are joined, so the descriptors are
    // closed only after that.
    stop();
    d_->joinAll();
    for (const State::Lingering& l : d_->lingering) ::close(l.fd);
    if (d_->listenFd >= 0) ::close(d_->listenFd);
    if (d_->spareFd >= 0) ::close(d_->spareFd);
    if (d_->stopFd >= 0) ::close(d_->stopFd);
}

bool RpcServer::listen(const QHostAddress& address, quint16 port)
{
    // Large enough and aligned for either address family.
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(storage);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        const Q_IPV6ADDR ip = address.toIPv6Address();
        std::memcpy(&a.sin6_addr, &ip, sizeof ip);
        a.sin6_scope_id = address.scopeId().toUInt();
        length = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(storage);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        // toIPv4Address() gives host byte order; the socket wants network order.
        a.sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof a;
    }
    // Non-blocking, because acceptAll() accepts until it gets EAGAIN; a blocking listener would
    // hold the loop there.
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        d_->error = systemError(errno);
        return false;
    }
    // Lets a restarted server bind its port while old connections are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, systemBacklog()) != 0) {
        // Read before close(), which may change errno.
        d_->error = systemError(errno);
        ::close(fd);
        return false;
    }
    // With port 0 the kernel picks a free port, so the address and port in force are asked back
    // from the socket.
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    d_->address = QHostAddress(reinterpret_cast<const sockaddr*>(&bound));
    d_->port = v6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port) : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
    d_->listenFd = fd;
    return true;
}

QString RpcServer::errorString() const { return d_->error; }
QHostAddress RpcServer::serverAddress() const { return d_->address; }
quint16 RpcServer::serverPort() const { return d_->port; }

void RpcServer::stop()
{
    const uint64_t one = 1;
    // Async-signal-safe: an eventfd, once written, stays readable for every thread that polls it.
    [[maybe_unused]] ssize_t n = ::write(d_->stopFd, &one, sizeof one);
}

void RpcServer::run()
{
    State& d = *d_;
    std::vector<pollfd> polled;
    for (;;) {
        d.reap();
        if (d.paused && d.pausedUntil.hasExpired()) d.paused = false;
        polled.clear();
        polled.push_back({d.stopFd, POLLIN, 0});
        const bool accepting = d.listenFd >= 0 && !d.paused;
        // poll skips a negative descriptor. Keeping the slot while paused leaves the indexes
        // fixed: 0 is stop, 1 the listener, and lingering sockets start at 2.
        polled.push_back({accepting ? d.listenFd : -1, POLLIN, 0});
        for (const State::Lingering& l : d.lingering) polled.push_back({l.fd, l.events, 0});
        // Deadlines and finished threads do not wake poll, so the timeout bounds how late they are
        // noticed: a refusal's 2000 ms may run about 250 ms over, and an idle server reaps about
        // once a second.
        const int timeout = d.paused ? kAcceptPauseMs : d.lingering.empty() ? 1000 : 250;
        const int rc = ::poll(polled.data(), nfds_t(polled.size()), timeout);
        // After a signal the revents are still 0, so the rest of the round only expires deadlines.
        if (rc < 0 && errno != EINTR) {
            logLine(QStringLiteral("erp-appserver: waiting for connections failed: %1").arg(systemError(errno)));
            break;
        }
        if (polled[0].revents != 0) break;
        // Done before accepting, while polled[2 + i] still describes lingering[i]; it also frees
        // places for new refusals.
        d.serviceLingering(polled, 2);
        if (accepting && polled[1].revents != 0) d.acceptAll();
    }
    // New clients are turned away while the open connections finish.
    if (d.listenFd >= 0) {
        ::close(d.listenFd);
        d.listenFd = -1;
    }
    d.joinAll();
}

void RpcServer::State::acceptAll()
{
    for (;;) {
        // On Linux the accepted socket does not inherit the listener's non-blocking mode, which is
        // why the plain refusal code passes MSG_DONTWAIT.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            admit(fd);
            continue;
        }
        const int error = errno;
        switch (error) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;  // that client left before it was taken: take the next
        case EAGAIN:
#if EAGAIN != EWOULDBLOCK
        // Where both names have one value, as on Linux, a second case label would not compile.
        case EWOULDBLOCK:
#endif
            return;
        // Running out of descriptors, for example: the client still waiting keeps the listener
        // readable, so poll would return at once.
        default:
            pause(error);
            return;
        }
    }
}

void RpcServer::State::admit(int fd)
{
    const quint64 number = nextNumber++;
    const LogConnectionScope scope(number);
    // Only the accepting thread raises the count, so between this check and the increment it can
    // only fall, and the cap holds.
    if (active.load() >= settings.maxConnections) {
        logLine(QStringLiteral("connection %1 refused: %2 connections open, the maximum").arg(number).arg(settings.maxConnections));
        refuse(fd, QStringLiteral("O servidor de aplicação já atende o número máximo de conexões (%1). "
                                  "Tente novamente mais tarde.")
                       .arg(settings.maxConnections));
        return;
    }
    if (pauseLogged) {
        logLine(QStringLiteral("erp-appserver: accepting connections again"));
        pauseLogged = false;
    }
    // Counted before the thread starts, since a short connection could otherwise lower the count
    // first.
    ++active;
    try {
        std::thread thread([this, fd, number] {
            // The context refers to this State's settings and budget; joinAll() keeps State alive
            // until the thread is done with them.
            serveConnection(fd, number, ConnectionContext{settings, budget, stopFd});
            ::close(fd);
            // The socket is closed before the count falls, so a newcomer let in by the lower count
            // does not add to a descriptor still open.
            std::lock_guard lock(mutex);
            finished.push_back(number);
            --active;
        });
        // The thread may already have queued its number. reap() runs on this same thread, so it
        // looks only after the entry is in the map.
        std::lock_guard lock(mutex);
        threads.emplace(number, std::move(thread));
    } catch (const std::system_error& e) {
        // The thread never started, so the count is undone here and fd still belongs to this
        // function.
        --active;
        logLine(QStringLiteral("connection %1 refused: no thread for it (%2)").arg(number).arg(QString::fromLocal8Bit(e.what())));
        refuse(fd, QStringLiteral("O servidor de aplicação está sem recursos para novas conexões. Tente novamente mais tarde."));
    }
}

// Takes over fd: it is closed here or put in lingering. The reply has a null id because no request
// was read.
void RpcServer::State::refuse(int fd, const QString& message, bool linger)
{
    const QByteArray frame = net::encodeFrame(Dispatcher::errorReply(QJsonValue(QJsonValue::Null), rpc::kServerBusy, message));
    if (settings.tls && linger && lingering.size() < kMostLingering) {
        Lingering l{.fd = fd, .until = QDeadlineTimer(kRefusalLingerMs), .tls = std::make_unique<TlsChannel>(*settings.tls, fd),
                    .reply = frame};
        // The first step is tried at once, as the client's handshake may already have arrived;
        // run() drives the rest.
        if (advance(l))
            ::close(fd);
        else
            lingering.push_back(std::move(l));
        return;
    }
    // Neither a full send buffer may block the accepting loop nor a client already gone raise
    // SIGPIPE; a reply that cannot be sent is given up.
    [[maybe_unused]] ssize_t n = ::send(fd, frame.constData(), size_t(frame.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    if (!linger || lingering.size() >= kMostLingering) {
        ::close(fd);
        return;
    }
    lingering.push_back({.fd = fd, .until = QDeadlineTimer(kRefusalLingerMs)});
}

// Moves a TLS refusal on without waiting: handshake, reply, end of the stream. True once the
// socket can close (the client has read the reply and closed, or something failed).
bool RpcServer::State::advance(Lingering& l)
{
    if (!l.tls) return false;
    if (!l.secured) {
        short events = POLLIN;
        switch (l.tls->step(events)) {
        case HandshakeStatus::Pending: l.events = events; return false;
        case HandshakeStatus::Done: l.secured = true; break;
        case HandshakeStatus::NotTls: {
            // A plain client over the cap: the plain refusal, then it lingers as any plain one.
            [[maybe_unused]] ssize_t n = ::send(l.fd, l.reply.constData(), size_t(l.reply.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
            ::shutdown(l.fd, SHUT_WR);
            // Without tls, serviceLingering() treats the socket as a plain one from here on.
            l.tls.reset();
            l.events = POLLIN;
            return false;
        }
        default: return true;
        }
    }
    while (!l.reply.isEmpty()) {
        const iovec part{l.reply.data(), size_t(l.reply.size())};
        const net::IoResult r = l.tls->send(&part, 1);
        if (r.status == net::IoStatus::Done) {
            // A send may take only part: of 150 bytes with 100 sent, 50 stay for the next pass or
            // the next call. The write side is shut down once, when nothing is left.
            l.reply.remove(0, qsizetype(r.n));
            if (l.reply.isEmpty()) l.tls->shutdownWrite();
            continue;
        }
        if (r.status == net::IoStatus::WantRead || r.status == net::IoStatus::WantWrite) {
            // TLS may have to read before it can send, so the wait follows what the channel asks
            // for, not the direction of the data.
            l.events = r.status == net::IoStatus::WantRead ? POLLIN : POLLOUT;
            return false;
        }
        return true;
    }
    l.events = POLLIN;
    // Whatever the client sent is read and dropped until its end of stream or an error; when
    // nothing more is ready, the socket goes back to poll.
    for (;;) {
        char scratch[1024];
        const net::IoResult r = l.tls->receive(scratch, sizeof scratch);
        if (r.status == net::IoStatus::Done) continue;
        if (r.status == net::IoStatus::WantRead || r.status == net::IoStatus::WantWrite) return false;
        return true;
    }
}

// A refused socket closes once its client has closed (it has read the reply) or its time is up.
void RpcServer::State::serviceLingering(const std::vector<pollfd>& polled, size_t first)
{
    std::vector<Lingering> kept;
    for (size_t i = 0; i < lingering.size(); ++i) {
        Lingering& l = lingering[i];
        // Checked even when the socket is silent; the deadline is never extended, so a client that
        // keeps sending cannot hold its place.
        bool done = l.until.hasExpired();
        const bool ready = !done && polled.size() > first + i && polled[first + i].revents != 0;
        if (ready && l.tls) {
            done = advance(l);
        } else if (ready) {
            char scratch[1024];
            // One read a round is enough: input left over keeps the socket readable, and poll
            // returns again.
            const ssize_t n = ::recv(l.fd, scratch, sizeof scratch, MSG_DONTWAIT);
            // Zero means the client closed; an error that only says to try again keeps the socket.
            done = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
        if (done)
            ::close(l.fd);
        else
            kept.push_back(std::move(l));
    }
    lingering.swap(kept);
}

// Out of descriptors (or of kernel memory): the one waiting client still gets an answer, through
// the spare descriptor, and accepting rests a moment instead of spinning or giving up.
void RpcServer::State::pause(int error)
{
    // Closing the spare frees one descriptor, which the accept below can use.
    if (spareFd >= 0) {
        ::close(spareFd);
        spareFd = -1;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            const quint64 number = nextNumber++;
            const LogConnectionScope scope(number);
            logLine(QStringLiteral("connection %1 refused: %2").arg(number).arg(systemError(error)));
            // No lingering: the socket must close at once to give its descriptor back to the spare
            // reopened below.
            refuse(fd, QStringLiteral("O servidor de aplicação está sem recursos para novas conexões. Tente novamente mais tarde."),
                   false);
        }
        spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    // Logged once per shortage, not on each retry; admit() clears the flag when a client is taken
    // again.
    if (!pauseLogged)
        logLine(QStringLiteral("erp-appserver: accepting paused (%1); trying again every %2 ms").arg(systemError(error)).arg(kAcceptPauseMs));
    pauseLogged = true;
    paused = true;
    pausedUntil = QDeadlineTimer(kAcceptPauseMs);
}

void RpcServer::State::reap()
{
    // Threads are moved out under the lock and joined outside it. A queued thread has only its
    // last steps left, so the accepting loop waits briefly.
    std::vector<std::thread> done;
    {
        std::lock_guard lock(mutex);
        for (const quint64 number : finished) {
            auto it = threads.find(number);
            if (it == threads.end()) continue;
            done.push_back(std::move(it->second));
            threads.erase(it);
        }
        finished.clear();
    }
    for (std::thread& t : done) t.join();
}

void RpcServer::State::joinAll()
{
    // Joining under the lock would deadlock, since each thread needs the mutex to queue its number
    // before it ends. A second call, as from the destructor after run(), finds an empty map.
    std::map<quint64, std::thread> all;
    {
        std::lock_guard lock(mutex);
        all.swap(threads);
        finished.clear();
    }
    for (auto& [number, thread] : all) thread.join();
}
