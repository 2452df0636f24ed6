// GetParametro and SetParamFiscal against their floors, and 100 concurrent writers.
#include "figures.h"
#include "sign_in.h"

#include "rdm/record_sets.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/errors.h"
#include "platform/net/frame.h"
#include "platform/net/net_connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cstdio>
#include <latch>
#include <mutex>
#include <thread>

namespace bench {

namespace {

const QString kModule = QStringLiteral("Fis01500.rdmParamFiscal");

void openConnection(TNetConnection& conn, const Target& t)
{
    conn.ServerName = kModule;
    conn.Host = QStringLiteral("127.0.0.1");
    conn.Port = t.port;
    conn.User = t.user;
    conn.Password = t.password;
    openSignedIn(conn);
}

QByteArray paramsText(const QJsonArray& params) { return QJsonDocument(params).toJson(QJsonDocument::Compact); }

// A reply that is not a JSON object parses to an empty one, so it fails here just like an error
// reply. Capturing a refusal would otherwise give the echo the wrong bytes to play back.
void expectResult(const QByteArray& reply, const char* what)
{
    const QJsonObject o = QJsonDocument::fromJson(reply).object();
    if (!o.contains(QLatin1String("result"))) fail(std::string(what) + ": the server refused: " + reply.left(300).toStdString());
}

// Rounds of a batch of the figure, then a batch of its floor; the first round is a warm-up.
Pair interleave(int rounds, int perRound, const std::function<void(int)>& figure, const std::function<void(int)>& floor)
{
    Samples f, b;
    // Warm-up times go into a set nobody reads. A batch of 100 warms up with 25 calls, one of 12
    // with 5 rather than 3.
    Samples warm;
    timeOps(warm, std::max(5, perRound / 4), figure);
    timeOps(warm, std::max(5, perRound / 4), floor);
    // Figure and floor alternate, so a slow spell of the machine weighs on both rather than on
    // one.
    for (int r = 0; r < rounds; ++r) {
        timeOps(f, perRound, figure);
        timeOps(b, perRound, floor);
    }
    // Each median is taken over the samples of all rounds together, not over one median per round.
    return Pair{f.median(), b.median()};
}

}  // namespace

QStringList getParametroSelects()
{
    using namespace recordsets;
    return {QStringLiteral("SELECT %1 FROM PARAMGERAL ORDER BY CDPARGERAL").arg(columnList(paramGeralFields())),
            QStringLiteral("SELECT %1 FROM PARAMFISCAL ORDER BY CDPARFISCAL").arg(columnList(paramFiscalFields()))};
}

// The floor is the least the call could cost: an echo process exchanges the same request and reply
// bytes, and the two selects run directly on the database. One real call, made first, supplies
// those bytes.
Pair getParametro(const Target& t, DirectDb& direct, const Options& o)
{
    TNetConnection conn;
    openConnection(conn, t);
    RawClient raw(t.port);
    raw.signIn(t.user, t.password);
    const QByteArray request = requestBody(kModule, QStringLiteral("GetParametro"), "[]", 1);
    const QByteArray reply = raw.call(request);
    expectResult(reply, "GetParametro");
    EchoProcess echo(reply, t.plan, t.tmpDir + QStringLiteral("/get.reply"));
    RawClient echoClient(echo.port());
    // Framed once, outside the timing, so the floor pays for the exchange and not for building the
    // request.
    const QByteArray requestFrame = net::encodeFrame(request);
    direct.prepareSelects(getParametroSelects());
    std::printf("%sGetParametro: request %lld bytes, reply %lld bytes\n", qPrintable(t.plan.prefix()), (long long)request.size(),
                (long long)reply.size());

    // Both data sets outlive the calls, so each load replaces the packet of the one before, as on
    // a screen that refreshes.
    TClientDataSet geral, fiscal;
    std::vector<char> buffer;
    return interleave(
        o.rounds, o.callsPerRound,
        [&](int) {
            // As the screen reads them: straight from the reply, in the walk that checks it.
            const std::optional<QList<DataPacket>> packets = conn.AppServer().CallPackets(QStringLiteral("GetParametro"), {}, 2);
            if (!packets) fail("GetParametro: not two packets");
            geral.LoadPacket(packets->at(0));
            fiscal.LoadPacket(packets->at(1));
        },
        [&](int) {
            echoClient.exchange(requestFrame, buffer);
            direct.runSelects();
        });
}

namespace {

// The first one-character flag of the row holding "S" or "N".
TField* flagField(TClientDataSet& ds)
{
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Field(i);
        // The key is passed over because the floor's update finds its row by it; a toggled key
        // would point elsewhere.
        if (f->DataType() == FieldType::String && f->Size() == 1 && !f->Def().key && !f->ReadOnly() &&
            (f->AsString() == QLatin1String("S") || f->AsString() == QLatin1String("N")))
            return f;
    }
    fail("no S/N flag in the PARAMFISCAL packet");
}

// Applied twice it gives back the start only for S and N, which flagField makes sure of.
QString toggled(const QString& v) { return v == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S"); }

}  // namespace

// Every timed call writes a real change, since the flag flips each time. The floor exchanges the
// captured bytes with the echo and commits the same kind of one-column update on a separate copy
// of the database.
Pair setParamFiscal(const Target& t, DirectSqlite& copy, const Options& o)
{
    TNetConnection conn;
    openConnection(conn, t);
    TClientDataSet fiscal;
    // GetParametro answers with two packets, PARAMGERAL first, so index 1 is PARAMFISCAL.
    fiscal.SetData(CheckResultServ(conn.AppServer().Call(QStringLiteral("GetParametro")), true, 0).toArray().at(1));
    if (fiscal.IsEmpty()) fail("the sample has no PARAMFISCAL row");
    TField* flag = flagField(fiscal);
    TField* key = fiscal.FieldByName(QStringLiteral("CDPARFISCAL"));
    const QString keyValue = key->AsString();
    // The screen's change: edit, post, send the delta, merge the log.
    auto change = [&] {
        fiscal.Edit();
        flag->SetAsString(toggled(flag->AsString()));
        fiscal.Post();
    };

    // The bytes of one such send, for the echo.
    RawClient raw(t.port);
    raw.signIn(t.user, t.password);
    // Read before change() flips the flag, because the floor's copy still holds this value.
    const QString initial = flag->AsString();
    change();
    const QByteArray request = requestBody(kModule, QStringLiteral("SetParamFiscal"), paramsText({fiscal.DeltaJson()}), 1);
    const QByteArray reply = raw.call(request);
    expectResult(reply, "SetParamFiscal");
    // The captured call really changed the server's row. Starting from S, the server now holds N
    // and the first timed call sends N to S, while the floor's first update goes from S to N.
    fiscal.MergeChangeLog();
    EchoProcess echo(reply, t.plan, t.tmpDir + QStringLiteral("/set.reply"));
    RawClient echoClient(echo.port());
    const QByteArray requestFrame = net::encodeFrame(request);
    std::printf("%sSetParamFiscal: request %lld bytes, reply %lld bytes\n", qPrintable(t.plan.prefix()), (long long)request.size(),
                (long long)reply.size());

    copy.prepareUpdate(fiscal.TableName(), flag->FieldName(), key->FieldName());
    // The copy was made before any write: it holds the value the capture started from.
    QString copyValue = initial;
    std::vector<char> buffer;
    return interleave(
        o.rounds, o.writesPerRound,
        [&](int) {
            change();
            // The delta's text is wrapped in brackets by hand to make the one-element argument
            // array.
            CheckResultServ(conn.AppServer().CallWithArgsText(QStringLiteral("SetParamFiscal"), '[' + fiscal.DeltaText() + ']'),
                            true, 0);
            // Empties the change log, so the next delta carries one change instead of adding to
            // those already sent.
            fiscal.MergeChangeLog();
        },
        [&](int) {
            echoClient.exchange(requestFrame, buffer);
            const QString next = toggled(copyValue);
            copy.updateCommit(keyValue, copyValue, next);
            // Has to advance with the row, as the next update is given this as its old value.
            copyValue = next;
        });
}

// Each writer has its own thread, connection and report, so the writers compete for the server and
// its database rather than for the same row. Two latches keep connecting and signing in out of the
// measured time.
Writers writers100(const Target& t, DirectSqlite& serverFile, const Options& o)
{
    constexpr int kWriters = 100;
    const QString tax = QStringLiteral("01");
    // Clears what an earlier run left under the BW codes, so the inserts below start from none.
    serverFile.exec(QStringLiteral("DELETE FROM RELATIMPOS WHERE CDRELATORIO LIKE 'BW%'"));
    serverFile.exec(QStringLiteral("DELETE FROM RELATUSER WHERE CDRELATORIO LIKE 'BW%'"));
    // One transaction around the hundred inserts means one commit instead of a hundred.
    serverFile.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < kWriters; ++i)
        serverFile.exec(QStringLiteral("INSERT INTO RELATUSER (CDRELATORIO, DSRELATORIO) VALUES ('BW%1', 'Relatório do escritor %1')")
                            .arg(i, 6, 10, QLatin1Char('0')));
    serverFile.exec(QStringLiteral("COMMIT"));

    TNetConnection probe;
    openConnection(probe, t);
    // Only the table name and field definitions of this packet are used, to build the writers'
    // deltas.
    const DataPacket shape =
        DataPacket::fromJson(CheckResultServ(probe.AppServer().Call(QStringLiteral("GetRelatImpos"), {tax}), true, 0));
    probe.Close();

    std::mutex lock;
    Samples all;
    std::atomic<int> errors{0};
    // ready counts the hundred writers plus this thread, 101 in all; go holds the writers back
    // until it is released.
    std::latch ready(kWriters + 1), go(1);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            std::vector<double> mine;
            try {
                pinThisThread(t.plan);
                TNetConnection conn;
                openConnection(conn, t);
                QVariantMap row{{QStringLiteral("CDIMPOSTO"), tax},
                                {QStringLiteral("CDRELATORIO"), QStringLiteral("BW%1").arg(w, 6, 10, QLatin1Char('0'))},
                                {QStringLiteral("DSRELATORIO"), QStringLiteral("Relatório do escritor %1").arg(w, 6, 10, QLatin1Char('0'))}};
                // Both deltas describe the same row, so the delete undoes the insert.
                Delta insert{.table = shape.table, .fields = shape.fields, .rows = {DeltaRow{.kind = ChangeKind::Insert, .current = row}}};
                Delta remove{.table = shape.table, .fields = shape.fields, .rows = {DeltaRow{.kind = ChangeKind::Delete, .original = row}}};
                const QJsonArray insertArgs{insert.toJson(), tax}, removeArgs{remove.toJson(), tax};
                ready.count_down();
                go.wait();
                // Even calls insert and odd ones delete: four calls add and remove the row twice,
                // while an odd number leaves it in place.
                for (int i = 0; i < o.writerCalls; ++i) {
                    const auto start = Clock::now();
                    try {
                        const QJsonValue reply = conn.AppServer().Call(QStringLiteral("SetRelatImpos"), i % 2 ? removeArgs : insertArgs);
                        if (CheckResultServ(reply, false, 0).isUndefined()) ++errors;
                    } catch (const std::exception&) {
                        ++errors;
                        try {
                            // Without reopening, one dropped connection would turn all the
                            // writer's remaining calls into errors. If this fails as well, the
                            // loop simply goes on to the next call.
                            if (!conn.Connected()) conn.Open();
                        } catch (const std::exception&) {
                        }
                    }
                    // Failed calls are sampled too, with the time spent reopening included.
                    mine.push_back(microsSince(start));
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "erp-bench: writer %d: %s\n", w, e.what());
                ++errors;
                // A writer that could not connect must still be counted, or the main thread would
                // wait at ready forever.
                ready.count_down();
            }
            // Times are merged once, after the writer's last call, so the lock does not disturb
            // the calls being timed.
            std::lock_guard<std::mutex> g(lock);
            for (double us : mine) all.add(us);
        });
    ready.arrive_and_wait();
    go.count_down();
    for (std::thread& th : threads) th.join();
    // Read after the joins, when no writer can still add a sample or an error.
    return Writers{.p50 = all.percentile(50), .p99 = all.percentile(99), .max = all.percentile(100), .errors = errors.load()};
}

}  // namespace bench
