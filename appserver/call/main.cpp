// erp-call: calls one method of the application server and prints its payload as JSON.
//   erp-call --server HOST:PORT[,HOST:PORT...] MODULE.METHOD [ARG...]
// With several servers the call goes to the first that accepts the connection, from a random
// one on; a call whose reply never came is not made again.
// Each ARG that is a valid JSON value is passed as that value; any other ARG is passed as text
// (so 5 is a number, "\"5\"" and 05 are texts, "" is the empty text).
// Exit codes: 0 success, 1 the server refused the call, 2 no connection or a broken reply, 64 usage.
#include "platform/lib/errors.h"
#include "platform/net/address.h"
#include "platform/net/net_connection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

constexpr int kServerError = 1;
constexpr int kConnectionError = 2;
constexpr int kUsage = 64;

void printErr(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

QJsonValue parseArgument(const QString& text)
{
    // Wrapped in a list: the JSON parser takes only objects and lists at the top.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]", &error);
    if (error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1) return doc.array().first();
    return text;
}

QByteArray toJsonText(const QJsonValue& value)
{
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    if (value.isUndefined()) return "null\n";
    QByteArray s = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return s.mid(1, s.size() - 2) + '\n';
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("erp-call"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Calls a method of the application server and prints the reply as JSON."));
    parser.addHelpOption();
    const QCommandLineOption serverOpt(QStringLiteral("server"), QStringLiteral("Application server address, or several separated by commas."),
                                       QStringLiteral("HOST:PORT[,HOST:PORT...]"));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"), QStringLiteral("Seconds to wait for the reply."),
                                        QStringLiteral("SECONDS"), QStringLiteral("30"));
    parser.addOptions({serverOpt, timeoutOpt});
    parser.addPositionalArgument(QStringLiteral("method"), QStringLiteral("Full method name, e.g. Fis01500.rdmParamFiscal.GetParametro"));
    parser.addPositionalArgument(QStringLiteral("args"), QStringLiteral("Arguments: JSON values, or plain texts."), QStringLiteral("[ARG...]"));
    // Arguments such as -1 are values of the call, not options.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.process(app);

    QList<HostPort> servers;
    if (!parser.isSet(serverOpt) || !parseHostPortList(parser.value(serverOpt), servers)) {
        printErr(QStringLiteral("erp-call: --server HOST:PORT[,HOST:PORT...] is required"));
        return kUsage;
    }
    const QStringList positional = parser.positionalArguments();
    const QString method = positional.value(0);
    const qsizetype dot = method.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == method.size() - 1) {
        printErr(QStringLiteral("erp-call: METHOD must be MODULE.METHOD, e.g. Fis01500.rdmParamFiscal.GetParametro"));
        return kUsage;
    }
    bool ok = false;
    const double timeout = parser.value(timeoutOpt).toDouble(&ok);
    if (!ok || timeout <= 0) {
        printErr(QStringLiteral("erp-call: --timeout must be a number of seconds above 0"));
        return kUsage;
    }

    QJsonArray args;
    for (qsizetype i = 1; i < positional.size(); ++i) args.append(parseArgument(positional.at(i)));

    TNetConnection connection;
    connection.ServerName = method.left(dot);
    if (servers.size() == 1) {
        connection.Host = servers.first().host;
        connection.Port = servers.first().port;
    } else {
        connection.Servers = servers;
    }
    connection.ReadTimeout = int(timeout * 1000);
    try {
        connection.Open();
        const QJsonValue payload = CheckResultServ(connection.AppServer().Call(method.mid(dot + 1), args), true, 0);
        const QByteArray text = toJsonText(payload);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    } catch (const EServerError& e) {
        printErr(e.message());
        return kServerError;
    } catch (const EConnectionError& e) {
        printErr(e.message());
        return kConnectionError;
    } catch (const EErp& e) {
        printErr(e.message());
        return kConnectionError;
    }
}
