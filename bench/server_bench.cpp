// erp-bench: what a call of the screen costs, against what it cannot cost less than.
//
// In one run it starts a real erp-appserver on a fresh SQLite file with the sample data and times
//   GetParametro    a round trip of Fis01500.rdmParamFiscal.GetParametro through TNetConnection;
//   SetParamFiscal  a one-row delta changing one flag of the PARAMFISCAL row ("S"/"N" in turn);
//   Ping            a round trip of the built-in Server.Ping: the transport without any module work;
//   echo            a blocking POSIX-socket exchange over loopback with the same request and
//                   reply sizes as GetParametro (the floor of any round trip);
//   commit          a bare SQLite transaction updating the same flag (WAL, synchronous=NORMAL,
//                   as the server runs).
// Each figure is the median of many timed operations, in microseconds.
//
//   erp-bench [--iterations N]   (N: round trips of the cheap figures; default 2000)
#include "platform/data/packet.h"
#include "platform/lib/errors.h"
#include "platform/net/frame.h"
#include "platform/net/net_connection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Being noreturn, it lets flagField end without a return value. The exception travels up to main,
// and on its way the destructors stop the server and remove the temporary folder.
[[noreturn]] void fail(const std::string& why)
{
    throw std::runtime_error(why);
}

// Runs op untimed first, then times each call on its own and returns the median, which a few slow
// outliers hardly move. With 2,000 iterations there are 100 warm-up calls. The index passed to op
// starts again at 0 for the timed part. At least one iteration is needed.
template <class F>
double medianMicros(int iterations, F&& op)
{
    for (int i = 0; i < std::max(10, iterations / 20); ++i) op(i);  // warm-up
    std::vector<double> t;
    t.reserve(size_t(iterations));
    for (int i = 0; i < iterations; ++i) {
        const auto start = Clock::now();
        op(i);
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // A full sort is not needed, only the middle element in its place. For an even count this is
    // the upper of the two middle values: index 1000 of 2,000.
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    return t[t.size() / 2];
}

// ---- the real server ---------------------------------------------------------------------------

class ServerProcess {
public:
    // Returns only when the server has printed its address, so port() is usable from then on.
    ServerProcess(const QString& dbPath, const QString& logPath) : logPath_(logPath)
    {
        const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("erp-appserver"));
        // Its log (a line per call) goes to a file, out of the figures' way.
        process_.setStandardErrorFile(logPath);
        // Port 0 lets the system pick a free port, which avoids clashes with other servers; the
        // real one is read from the first output line.
        process_.start(program, {QStringLiteral("--database"), QStringLiteral("sqlite:") + dbPath, QStringLiteral("--create-sample"),
                                 QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        if (!process_.waitForStarted(10000)) fail("erp-appserver did not start: " + program.toStdString());
        QByteArray out;
        QDeadlineTimer deadline(60000);
        // The line may arrive in pieces, so output is gathered until a newline. Waiting in slices
        // of 200 ms lets the loop notice a server that has died, long before the 60 seconds are
        // over.
        while (!out.contains('\n')) {
            if (deadline.hasExpired() || process_.state() != QProcess::Running)
                fail("erp-appserver did not report its address: " + log());
            process_.waitForReadyRead(200);
            out += process_.readAllStandardOutput();
        }
        const QString line = QString::fromUtf8(out.left(out.indexOf('\n')));
        port_ = line.section(':', -1).toInt();
        if (!line.startsWith(QLatin1String("listening ")) || port_ <= 0) fail("unexpected first line: " + line.toStdString());
    }
    ~ServerProcess()
    {
        // A polite request first, then a kill after ten seconds. The last wait collects the ended
        // process, so that QProcess is not destroyed while it still runs.
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(5000);
    }
    int port() const { return port_; }
    std::string log() const
    {
        // Only the last 2,000 bytes, enough for an error message; an unreadable log gives an empty
        // string.
        QFile f(logPath_);
        return f.open(QIODevice::ReadOnly) ? f.readAll().right(2000).toStdString() : std::string();
    }

private:
    QString logPath_;
    QProcess process_;
    int port_ = 0;
};

// ---- the floor: a minimal blocking echo over loopback -------------------------------------------

bool readFull(int fd, char* p, size_t n)
{
    // A stream socket may deliver fewer bytes than asked for, so the loop goes on until n are
    // there. A result of 0 means that the peer has closed, which is how the echo thread learns to
    // stop.
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool writeFull(int fd, const char* p, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error result; otherwise SIGPIPE
        // would end the whole process.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

void noDelay(int fd)
{
    // Without this, small segments may be held back until earlier ones are acknowledged, and the
    // floor would measure that delay.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Reads a request frame, answers with a reply frame of the given body size; until the client leaves.
class EchoServer {
public:
    // The reply frame is built once here, so an exchange costs only the socket work.
    explicit EchoServer(qsizetype replySize) : reply_(net::encodeFrame(QByteArray(replySize, 'x')))
    {
        // The address keeps port 0, so the kernel assigns one and getsockname reads it back. The
        // socket listens before the thread starts, so a client can connect even if accept has not
        // been reached yet.
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 1) != 0)
            fail("echo: cannot listen");
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Serves exactly one connection and then ends; a second client would never be answered.
        thread_ = std::thread([this] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            noDelay(fd);
            std::vector<char> body;
            char header[4];
            while (readFull(fd, header, 4)) {
                // The four header bytes carry the body's length; the body must be read in full, or
                // the next header would be taken from its middle.
                body.resize(net::decodeFrameLength(header));
                if (!readFull(fd, body.data(), body.size())) break;
                if (!writeFull(fd, reply_.constData(), size_t(reply_.size()))) break;
            }
            ::close(fd);
        });
    }
    ~EchoServer()
    {
        // Returns only after the client has closed its socket, since the thread is otherwise
        // blocked in recv. The thread uses the listener and the reply, so it must end before they
        // go.
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    QByteArray reply_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Both sizes are those of the bodies; the frame header is added to each. The client socket is
// closed before server leaves scope, because the destructor of EchoServer waits for that.
double echoMicros(qsizetype requestSize, qsizetype replySize, int iterations)
{
    EchoServer server(replySize);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(server.port()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("echo: cannot connect");
    noDelay(fd);
    const QByteArray request = net::encodeFrame(QByteArray(requestSize, 'x'));
    // Kept outside the timed operation, so its storage is reused after the first reply.
    std::vector<char> body;
    const double us = medianMicros(iterations, [&](int) {
        char header[4];
        if (!writeFull(fd, request.constData(), size_t(request.size())) || !readFull(fd, header, 4)) fail("echo: broken");
        body.resize(net::decodeFrameLength(header));
        if (!readFull(fd, body.data(), body.size())) fail("echo: broken");
    });
    ::close(fd);
    return us;
}

// ---- the bare commit ----------------------------------------------------------------------------

void sqliteExec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    // The message is allocated by SQLite: it is copied before sqlite3_free, as fail does not
    // return.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string why = err ? err : "?";
        sqlite3_free(err);
        fail(std::string("sqlite: ") + sql + ": " + why);
    }
}

// Times the smallest durable form of the same change: begin, update one row, commit. keys and
// keyValues run in parallel, and keys must not be empty, or the WHERE clause has no condition.
double commitMicros(const QString& dbPath, const QString& table, const QString& flag, const QStringList& keys,
                    const QStringList& keyValues, int iterations)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK) fail("sqlite: cannot open " + dbPath.toStdString());
    // The server may still be closing its connection to the same file.
    sqlite3_busy_timeout(db, 10000);
    // WAL mode is stored in the file, but synchronous belongs to the connection, so this one has
    // to set it itself.
    sqliteExec(db, "PRAGMA journal_mode=WAL");
    sqliteExec(db, "PRAGMA synchronous=NORMAL");
    // Names cannot be bound as parameters, so they are pasted in; the values are bound. With two
    // keys A and B the text is UPDATE T SET F = ? WHERE A = ? AND B = ?.
    QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE ").arg(table, flag);
    for (int k = 0; k < keys.size(); ++k) sql += (k ? QStringLiteral(" AND ") : QString()) + keys[k] + QStringLiteral(" = ?");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) fail("sqlite: " + sql.toStdString());
    // SQLITE_STATIC makes SQLite keep the pointers without copying, so these bytes must live as
    // long as the statement uses them.
    std::vector<QByteArray> keyBytes;
    for (const QString& v : keyValues) keyBytes.push_back(v.toUtf8());
    const double us = medianMicros(iterations, [&](int i) {
        sqliteExec(db, "BEGIN");
        // Parameter 1 is the flag, so key k is bound at k + 2: the first key at 2, the second at
        // 3.
        sqlite3_bind_text(stmt, 1, i % 2 ? "S" : "N", 1, SQLITE_STATIC);
        for (size_t k = 0; k < keyBytes.size(); ++k)
            sqlite3_bind_text(stmt, int(k + 2), keyBytes[k].constData(), int(keyBytes[k].size()), SQLITE_STATIC);
        // sqlite3_changes counts the rows matched by the update, even when the flag already held
        // that value, so 1 is right in every round.
        if (sqlite3_step(stmt) != SQLITE_DONE || sqlite3_changes(db) != 1) fail("sqlite: update did not change one row");
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(stmt);
        sqliteExec(db, "COMMIT");
    });
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return us;
}

// ---- the figures --------------------------------------------------------------------------------

// The first one-character flag of the row holding "S" or "N".
int flagField(const DataPacket& p)
{
    // Needs at least one row; run checks that before calling. Key fields are passed over because
    // the bare commit finds its row by them, and read-only ones because the flag is to be written.
    for (int i = 0; i < p.fields.size(); ++i) {
        const FieldDef& f = p.fields[i];
        const QVariant v = p.rows.first().value(i);
        if (f.type == FieldType::String && f.size == 1 && !f.key && !f.readOnly
            && (v.toString() == QLatin1String("S") || v.toString() == QLatin1String("N")))
            return i;
    }
    fail("no S/N flag in the PARAMFISCAL packet");
}

QVariantMap rowMap(const DataPacket& p, const QVariantList& row)
{
    // Turns a row ordered by position into one keyed by field name, the form in which a DeltaRow
    // holds its old and new values.
    QVariantMap m;
    for (int i = 0; i < p.fields.size(); ++i) m.insert(p.fields[i].name, row.value(i));
    return m;
}

void print(const char* name, double us)
{
    std::printf("%-16s %10.1f us/op\n", name, us);
}

// Measures the real calls first and then the floors, which need their results: the sizes of the
// first GetParametro for the echo, and the table, flag and keys of the fiscal packet for the
// commit.
int run(int iterations)
{
    QTemporaryDir dir;
    if (!dir.isValid()) fail("cannot create a temporary folder");
    const QString dbPath = dir.filePath(QStringLiteral("bench.db"));
    // Declared after dir, so it is destroyed earlier and the server has stopped before its folder
    // is removed.
    ServerProcess server(dbPath, dir.filePath(QStringLiteral("server.log")));

    TNetConnection conn;
    conn.ServerName = QStringLiteral("Fis01500.rdmParamFiscal");
    conn.Host = QStringLiteral("127.0.0.1");
    conn.Port = server.port();
    conn.Open();

    // One call first, for the sizes of the floor and the row to change.
    const QJsonValue firstReply = conn.AppServer().Call(QStringLiteral("GetParametro"), {});
    const QJsonArray packets = CheckResultServ(firstReply, true, 0).toArray();
    // The request is rebuilt as compact JSON just to learn its length; the echo sends that many
    // filler bytes.
    const qsizetype requestSize = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                                            {"id", 1},
                                                            {"method", conn.ServerName + QStringLiteral(".GetParametro")},
                                                            {"params", QJsonArray{}}})
                                      .toJson(QJsonDocument::Compact)
                                      .size();
    const qsizetype replySize = QJsonDocument(firstReply.toObject()).toJson(QJsonDocument::Compact).size();
    std::printf("GetParametro request %lld bytes, reply %lld bytes; median of %d operations\n",
                (long long)requestSize, (long long)replySize, iterations);

    const double get = medianMicros(iterations, [&](int) {
        // Checking the reply is part of the timed work, as a caller cannot use the result without
        // it.
        const QJsonValue payload = CheckResultServ(conn.AppServer().Call(QStringLiteral("GetParametro"), {}), true, 0);
        if (!payload.isArray()) fail("GetParametro: no payload");
    });

    // The transport alone: the built-in module's Ping on a connection of its own.
    TNetConnection admin;
    admin.ServerName = QStringLiteral("Server");
    admin.Host = conn.Host;
    admin.Port = conn.Port;
    admin.Open();
    const double ping = medianMicros(iterations, [&](int) {
        CheckResultServ(admin.AppServer().Call(QStringLiteral("Ping"), {}), true, 0);
    });
    admin.Close();

    // The second packet of GetParametro is the PARAMFISCAL one.
    const DataPacket fiscal = DataPacket::fromJson(packets.at(1));
    if (fiscal.rows.isEmpty()) fail("the sample has no PARAMFISCAL row");
    const int flag = flagField(fiscal);
    const QString flagName = fiscal.fields[flag].name;
    QVariantList row = fiscal.rows.first();
    // Writes cost more, so a quarter as many are made, but at least 50: 2,000 iterations give 500
    // writes.
    const int writes = std::max(50, iterations / 4);
    // Each round sends the row as last accepted and the same row with its flag turned. Building
    // the delta is inside the clock.
    const double set = medianMicros(writes, [&](int) {
        Delta delta;
        delta.table = fiscal.table;
        delta.fields = fiscal.fields;
        DeltaRow change;
        change.kind = ChangeKind::Update;
        change.original = rowMap(fiscal, row);
        QVariantList next = row;
        next[flag] = row[flag].toString() == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S");
        change.current = rowMap(fiscal, next);
        delta.rows.append(change);
        CheckResultServ(conn.AppServer().Call(QStringLiteral("SetParamFiscal"), {delta.toJson()}), true, 0);
        // Moves on only after the server has accepted the change, so the original values of the
        // next delta match the stored row.
        row = next;
    });
    conn.Close();

    const double echo = echoMicros(requestSize, replySize, iterations);

    QStringList keys, keyValues;
    for (int i = 0; i < fiscal.fields.size(); ++i)
        if (fiscal.fields[i].key) {
            // The keys have not changed during the writes, since flagField never picks a key
            // field.
            keys << fiscal.fields[i].name;
            keyValues << row.value(i).toString();
        }
    // Works on the server's own file while the server still runs, with as many operations as
    // SetParamFiscal had.
    const double commit = commitMicros(dbPath, fiscal.table, flagName, keys, keyValues, writes);

    print("GetParametro", get);
    print("SetParamFiscal", set);
    print("Ping", ping);
    print("echo", echo);
    print("commit", commit);
    // 300 us against an echo of 60 us prints 5.00: the call costs five bare round trips.
    std::printf("ratio GetParametro/echo %.2f\n", get / echo);
    // A write cannot avoid one round trip and one commit, so its floor is their sum.
    std::printf("ratio SetParamFiscal/(echo+commit) %.2f\n", set / (echo + commit));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Needed before applicationDirPath and arguments can be used.
    QCoreApplication app(argc, argv);
    int iterations = 2000;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--iterations"));
    // Index 0 is the program's own name. A value that is no number reads as 0, and anything below
    // 20 becomes 20.
    if (at > 0 && at + 1 < args.size()) iterations = std::max(20, args.at(at + 1).toInt());
    try {
        // Each failure below is printed and ends in exit code 1, so a script can tell a broken run
        // from a measured one.
        return run(iterations);
    } catch (const EServerError& e) {
        std::fprintf(stderr, "erp-bench: the server refused: %s\n", e.what());
    } catch (const EErp& e) {
        std::fprintf(stderr, "erp-bench: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erp-bench: %s\n", e.what());
    }
    return 1;
}
