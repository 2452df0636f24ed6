#include "dispatcher.h"

#include "call_log.h"
#include "server_module.h"

#include "auth/roles.h"
#include "auth/sign_in.h"
#include "core/method_args.h"
#include "core/sql_session.h"

#include "platform/data/json_reader.h"
#include "platform/data/packet.h"
#include "platform/data/packet_values.h"
#include "platform/lib/errors.h"

#include <QCborValue>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString kJsonRpc = QStringLiteral("2.0");

// A refusal carried to the reply: code and the message the user will read.
struct Refusal {
    int code;
    QString message;
    QString detail;  // for the log only
};

QByteArray reply(const QJsonValue& id, const QString& key, const QJsonValue& value)
{
    const QJsonObject o{{QLatin1String("jsonrpc"), kJsonRpc}, {QLatin1String("id"), id}, {key, value}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The reply of a success around the payload's text, written as reply() would write it
// (members by name), without turning the payload into a JSON tree again.
QByteArray resultReply(const QJsonValue& id, const QByteArray& payload)
{
    static const QByteArray version = jsonText(kJsonRpc);
    // A whole-number id (the usual one) is written as the JSON writer writes an integer,
    // without building a document for it.
    char digits[24];
    QByteArrayView idText;
    QByteArray written;
    const QCborValue number = id.isDouble() ? QCborValue::fromJsonValue(id) : QCborValue();
    if (number.isInteger()) {
        const qint64 n = number.toInteger();
        quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
        int at = sizeof digits;
        do {
            digits[--at] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        if (n < 0) digits[--at] = '-';
        idText = QByteArrayView(digits + at, qsizetype(sizeof digits) - at);
    } else {
        written = jsonText(id);
        idText = written;
    }
    static constexpr QByteArrayView head("{\"id\":"), middle(",\"jsonrpc\":"), result(",\"result\":");
    QByteArray out(head.size() + idText.size() + middle.size() + version.size() + result.size() + payload.size() + 1,
                   Qt::Uninitialized);
    char* o = out.data();
    for (const QByteArrayView part : {head, idText, middle, QByteArrayView(version), result, QByteArrayView(payload)}) {
        std::memcpy(o, part.data(), size_t(part.size()));
        o += part.size();
    }
    *o = '}';
    return out;
}

// An id is echoed as it came: whole numbers are kept exactly up to 64 bits; beyond that the parser
// holds only a double, whose text would differ from the one the client sent.
bool idEchoesExactly(const QJsonValue& id)
{
    if (!id.isDouble()) return true;
    const QCborValue number = QCborValue::fromJsonValue(id);
    return number.isInteger() || std::abs(number.toDouble()) < 9007199254740992.0;  // 2^53
}

// The members of a request that the dispatcher reads, as Qt's JSON object would hold them (the
// last of a repeated name); the arguments stay text, for the module to read.
struct Envelope {
    bool isObject = false;
    QJsonValue id{QJsonValue::Undefined};
    // Only compared with texts: read, not turned into JSON values.
    packet_values::Scalar jsonrpc;
    packet_values::Scalar method;
    QByteArrayView methodText;  // as written
    bool hasParams = false;
    bool paramsIsArray = false;
    ArgumentTexts params;  // the list's elements only when it is one
};

// The value at the reader, checked, and its text. Written as `knownText` was, it is `known`
// (no string is made for it).
packet_values::Scalar scalarAt(JsonReader& r, QByteArrayView knownText, const QString& known, QByteArrayView* text = nullptr)
{
    const QByteArrayView v = r.skipValue();
    if (text) *text = v;
    packet_values::Scalar s;
    if (!knownText.isEmpty() && v == knownText) {
        s.kind = packet_values::Scalar::Kind::String;
        s.text = known;
        return s;
    }
    JsonReader again(v);
    return packet_values::scalarOf(again);
}

// Reads the whole document (every value checked, as Qt's parser would) before anything of it
// is judged. lastMethod: the method of the previous call, and its text. Throws JsonSyntaxError.
Envelope readEnvelope(QByteArrayView body, const QString& lastMethod, QByteArrayView lastMethodText)
{
    static const QByteArray versionText = jsonText(kJsonRpc);
    Envelope e;
    JsonReader r(body);
    if (r.beginDocument() == JsonReader::Type::Array) {
        r.skipValue();
        r.endDocument();
        return e;
    }
    e.isObject = true;
    r.beginObject();
    JsonKey key;
    while (r.nextMember(key)) {
        if (key == QLatin1String("id")) {
            e.id = packet_values::scalarOf(r).toJsonValue();
        } else if (key == QLatin1String("jsonrpc")) {
            e.jsonrpc = scalarAt(r, versionText, kJsonRpc);
        } else if (key == QLatin1String("method")) {
            e.method = scalarAt(r, lastMethodText, lastMethod, &e.methodText);
        } else if (key == QLatin1String("params")) {
            e.hasParams = true;
            e.paramsIsArray = r.peek() == JsonReader::Type::Array;
            e.params.elements.clear();
            if (!e.paramsIsArray) {
                e.params.list = r.skipValue();
                continue;
            }
            // Checked as skipValue checks an array, each element's text kept on the way.
            const qsizetype start = r.offset();
            r.beginArray();
            while (r.nextElement()) e.params.elements.append(r.skipValue());
            e.params.list = body.sliced(start, r.offset() - start);
        } else {
            r.skipValue();
        }
    }
    r.endDocument();
    return e;
}

// Milliseconds with three decimals, "0.063": whole microseconds, rounded. Written into `text`
// (room for 24 characters), returning their count.
int millisecondsText(qint64 nanoseconds, char* text)
{
    const qint64 micros = std::max<qint64>(0, (nanoseconds + 500) / 1000);
    char digits[24];
    int n = 0;
    for (qint64 whole = micros / 1000; n == 0 || whole > 0; whole /= 10) digits[n++] = char('0' + whole % 10);
    int at = 0;
    while (n > 0) text[at++] = digits[--n];
    text[at++] = '.';
    text[at++] = char('0' + micros % 1000 / 100);
    text[at++] = char('0' + micros % 100 / 10);
    text[at++] = char('0' + micros % 10);
    return at;
}

QString millisecondsText(qint64 nanoseconds)
{
    char text[24];
    return QString::fromLatin1(text, millisecondsText(nanoseconds, text));
}

// The line of a call that succeeded with a name that logSafe leaves as it is (short printable
// ASCII, as method names are), written without building any string; false for another name.
bool logSucceeded(const QString& method, qint64 nanoseconds)
{
    constexpr int kMaxName = 200;  // logSafe's length
    const qsizetype size = method.size();
    if (size == 0 || size > kMaxName) return false;
    char line[kMaxName + 48];
    std::memcpy(line, "call ", 5);
    int at = 5;
    for (const QChar c : method) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F) return false;
        line[at++] = char(c.unicode());
    }
    line[at++] = ' ';
    at += millisecondsText(nanoseconds, line + at);
    std::memcpy(line + at, "ms ok", 5);
    logLine(QByteArrayView(line, at + 5));
    return true;
}

void logCall(const QString& method, const QElapsedTimer& timer, const Refusal* refusal)
{
    const qint64 nanoseconds = timer.nsecsElapsed();
    if (!refusal && logSucceeded(method, nanoseconds)) return;
    const QString duration = millisecondsText(nanoseconds);
    const QString name = method.isEmpty() ? QStringLiteral("-") : logSafe(method);
    if (!refusal) {
        logLine(QLatin1String("call ") + name + QLatin1Char(' ') + duration + QLatin1String("ms ok"));
        return;
    }
    QString line = QStringLiteral("call %1 %2ms error %3 %4").arg(name, duration).arg(refusal->code).arg(logSafe(refusal->message, 300));
    if (!refusal->detail.isEmpty()) line += QStringLiteral(" (%1)").arg(logSafe(refusal->detail, 300));
    logLine(line);
}

}  // namespace

Dispatcher::Dispatcher(std::function<QSqlDatabase()> database) : database_(std::move(database)) {}

// Modules first: they hold handles of the database that the owner closes afterwards.
Dispatcher::~Dispatcher() { modules_.clear(); }

QByteArray Dispatcher::errorReply(const QJsonValue& id, int code, const QString& message)
{
    return reply(id, QStringLiteral("error"), QJsonObject{{QLatin1String("code"), code}, {QLatin1String("message"), message}});
}

RemoteModule* Dispatcher::module(const QString& name)
{
    auto it = modules_.constFind(name);
    if (it != modules_.constEnd()) return it->get();
    if (!ModuleRegistry::contains(name)) return nullptr;
    // The built-in module answers health checks even while the database is out of reach.
    QSqlDatabase db = name == kServerModuleName ? QSqlDatabase() : database_();
    std::shared_ptr<RemoteModule> m = ModuleRegistry::create(name, db);
    if (!m) return nullptr;
    m->setCaller(&caller_);
    modules_.insert(name, m);
    return m.get();
}

QJsonValue Dispatcher::login(const ArgumentTexts& params)
{
    const MethodArgs args(kServerModuleName + QLatin1Char('.') + kLoginMethod, params);
    args.expectCount(2);
    const QString login = args.text(0, QStringLiteral("usuário"));
    const QString password = args.text(1, QStringLiteral("senha"));
    // A failed attempt leaves the connection signed out, whoever it was before.
    caller_ = Caller{};
    // A session of its own, closed again at once: the connection signs in once, and its
    // modules' sessions keep theirs.
    SqlSession session(database_());
    caller_ = signIn(session, login, password);
    return QJsonObject{{QLatin1String("login"), caller_.login},
                       {QLatin1String("name"), caller_.name},
                       {QLatin1String("role"), caller_.role}};
}

QByteArray Dispatcher::handle(QByteArray requestBody)
{
    QElapsedTimer timer;
    timer.start();
    QJsonValue id(QJsonValue::Null);
    QString method;
    Refusal refusal{0, {}, {}};
    try {
        // The body stays as it came: the arguments are read from it by the module.
        Envelope request;
        try {
            request = readEnvelope(requestBody, route_.method, route_.text);
        } catch (const JsonSyntaxError& e) {
            throw Refusal{rpc::kParseError, QStringLiteral("A mensagem recebida não é um JSON válido."),
                          QStringLiteral("%1 at byte %2").arg(QLatin1String(e.reason)).arg(e.offset)};
        }
        if (!request.isObject)
            throw Refusal{rpc::kInvalidRequest, QStringLiteral("A mensagem recebida não é uma chamada: esperado um objeto JSON."), {}};
        const QJsonValue rawId = request.id;
        if (!idEchoesExactly(rawId))
            throw Refusal{rpc::kInvalidRequest,
                          QStringLiteral("O identificador (id) da chamada é um número grande demais para ser devolvido "
                                         "exatamente: use um inteiro de até 18 dígitos ou um texto."),
                          {}};
        if (rawId.isDouble() || rawId.isString()) id = rawId;
        if (!request.jsonrpc.isString() || request.jsonrpc.text != kJsonRpc)
            throw Refusal{rpc::kInvalidRequest, QStringLiteral("A chamada não está no formato JSON-RPC 2.0."), {}};
        if (!(rawId.isDouble() || rawId.isString()))
            throw Refusal{rpc::kInvalidRequest, QStringLiteral("A chamada não tem identificador (id)."), {}};
        if (!request.method.isString() || request.method.text.isEmpty())
            throw Refusal{rpc::kInvalidRequest, QStringLiteral("A chamada não informa o método."), {}};
        method = std::move(request.method.text);
        if (request.hasParams && !request.paramsIsArray)
            throw Refusal{rpc::kInvalidRequest, QStringLiteral("Os argumentos da chamada %1 devem ser uma lista.").arg(method), {}};
        if (method != route_.method) {
            const qsizetype dot = method.lastIndexOf(QLatin1Char('.'));
            if (dot <= 0 || dot == method.size() - 1)
                throw Refusal{rpc::kMethodNotFound,
                              QStringLiteral("Método %1 inválido: esperado MÓDULO.MÉTODO.").arg(method), {}};
            route_ = Route{.method = method,
                           .text = request.methodText.toByteArray(),
                           .moduleName = method.left(dot),
                           .methodName = method.mid(dot + 1)};
        }
        const QString& moduleName = route_.moduleName;
        const QString& methodName = route_.methodName;
        const bool builtIn = moduleName == kServerModuleName;
        if (builtIn && methodName == kLoginMethod) {
            const QByteArray result = jsonText(login(request.params));
            logCall(method, timer, nullptr);
            return resultReply(id, result);
        }
        // Health checks (Server.Ping) need no sign-in; everything else does.
        if (!builtIn && !caller_.signedIn())
            throw Refusal{rpc::kNotSignedIn,
                          QStringLiteral("A conexão ainda não entrou no sistema: informe usuário e senha antes de chamar %1.")
                              .arg(method),
                          {}};
        RemoteModule* m = module(moduleName);
        if (!m)
            throw Refusal{rpc::kMethodNotFound,
                          QStringLiteral("O módulo %1 não existe no servidor de aplicação.").arg(moduleName), {}};
        if (m->changesData(methodName) && !roleMayWrite(caller_.role))
            throw Refusal{rpc::kAccessDenied,
                          QStringLiteral("O usuário %1 tem o papel %2, que só permite consultar: %3 altera dados e não lhe é permitido.")
                              .arg(caller_.login, caller_.role, methodName),
                          {}};
        const QByteArray result = m->invokeText(methodName, request.params);
        logCall(method, timer, nullptr);
        return resultReply(id, result);
    } catch (const Refusal& r) {
        refusal = r;
    } catch (const EServerError& e) {
        refusal = {e.code() != 0 ? e.code() : rpc::kApplicationError, e.message(), {}};
    } catch (const EDatabaseError& e) {
        refusal = {rpc::kDatabaseError, e.message(), {}};
    } catch (const EPacketError& e) {
        refusal = {rpc::kInvalidParams, e.message(), {}};
    } catch (const EErp& e) {
        refusal = {rpc::kInternalError, e.message(), {}};
    } catch (const std::exception& e) {
        refusal = {rpc::kInternalError,
                   QStringLiteral("Erro interno do servidor de aplicação ao executar %1.").arg(method),
                   QString::fromUtf8(e.what())};
    } catch (...) {
        refusal = {rpc::kInternalError,
                   QStringLiteral("Erro interno do servidor de aplicação ao executar %1.").arg(method), {}};
    }
    logCall(method, timer, &refusal);
    return errorReply(id, refusal.code, refusal.message);
}
