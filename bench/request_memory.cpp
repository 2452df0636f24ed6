// The memory one request costs the server. For each shape of request a fresh server gets one
// request just under its frame limit; the figure is the growth of the server's peak resident
// memory (VmHWM, reset just before the request) over the request's size.
#include "figures.h"

#include "platform/net/frame.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace bench {

namespace {

const QString kModule = QStringLiteral("Fis01500.rdmParamFiscal");
constexpr int kInvalidParams = -32602;  // JSON-RPC: arguments that do not fit the method

// The server's peak resident memory in bytes, from /proc.
qint64 peakResident(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) fail("cannot read the server's /proc status");
    static const QRegularExpression hwm(QStringLiteral("VmHWM:\\s*(\\d+) kB"));
    const QRegularExpressionMatch m = hwm.match(QString::fromLatin1(f.readAll()));
    if (!m.hasMatch()) fail("no VmHWM in the server's /proc status");
    return m.captured(1).toLongLong() * 1024;
}

// The peak becomes the memory resident now.
void resetPeak(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1) fail("cannot reset the server's peak memory (clear_refs)");
}

// A request body of `method` whose params are `head`, `unit` repeated and `tail`, as many units
// as keep the body within `limit` bytes.
QByteArray filled(const QString& method, const QByteArray& head, const QByteArray& unit, const QByteArray& tail, qint64 limit)
{
    const qint64 fixed = requestBody(kModule, method, head + tail, 1).size();
    const qint64 count = (limit - fixed) / unit.size();
    QByteArray params = head;
    params.reserve(head.size() + count * unit.size() + tail.size());
    for (qint64 i = 0; i < count; ++i) params += unit;
    if (params.endsWith(',')) params.chop(1);
    params += tail;
    return requestBody(kModule, method, params, 1);
}

struct Shape {
    const char* name;
    QByteArray body;
};

}  // namespace

double requestMemory(const Options&)
{
    // Just under the frame limit: the frame header aside, and some room for the id.
    const qint64 limit = net::kDefaultMaxRequestSize - 64;
    const Shape shapes[] = {
        {"text", filled(QStringLiteral("GetVdTipoOper"), "[\"", "x", "\",\"S\"]", limit)},
        {"numbers", filled(QStringLiteral("GetBxOperComp"), "[[", "7,", "]]", limit)},
        {"changes",
         filled(QStringLiteral("SetBxOperComp"),
                "[{\"changes\":[",
                "{\"kind\":\"update\",\"new\":{\"CDTPBAIXAREC\":\"01\"},\"old\":{\"CDTPBAIXAREC\":\"01\"}},",
                "],\"fields\":[{\"key\":true,\"name\":\"CDTPBAIXAREC\",\"type\":\"string\"}],\"table\":\"TIPOBAIXAREC\"}]", limit)},
    };
    double worst = 0;
    for (const Shape& s : shapes) {
        QTemporaryDir dir;
        if (!dir.isValid()) fail("cannot create a temporary folder");
        ServerProcess server(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("memory.db")), true, unpinned(),
                             dir.filePath(QStringLiteral("server.log")));
        RawClient client(server.port());
        client.signIn(server.login(), server.password());
        // The connection's module and database are opened by a first, small call.
        client.call(requestBody(kModule, QStringLiteral("GetBxOperComp"), "[]", 1));
        resetPeak(server.pid());
        const qint64 before = peakResident(server.pid());
        const QByteArray reply = client.call(s.body);
        const qint64 growth = peakResident(server.pid()) - before;
        // The request must have reached its method: answered, or refused for its arguments.
        const QJsonObject answer = QJsonDocument::fromJson(reply).object();
        const int code = answer.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt();
        if (!answer.contains(QLatin1String("result")) && code != kInvalidParams)
            fail(std::string("request-memory ") + s.name + ": the server refused the request: " + reply.left(300).toStdString());
        const double ratio = double(growth) / double(s.body.size());
        std::printf("request-memory %-8s request %lld bytes, peak memory +%lld bytes (%.2f)\n", s.name, (long long)s.body.size(),
                    (long long)growth, ratio);
        std::fflush(stdout);
        worst = std::max(worst, ratio);
    }
    return worst;
}

}  // namespace bench
