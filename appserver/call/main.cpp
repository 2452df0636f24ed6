// erp-call: calls one method of the application server and prints its payload as JSON.
//   erp-call --server HOST:PORT[,HOST:PORT...] [--tls | --tls-ca FILE] [--user LOGIN] MODULE.METHOD [ARG...]
// With --user it signs in first, with the password of ERP_PASSWORD or one typed at a prompt.
// With several servers the call goes to the first that accepts the connection, from a random
// one on; a call whose reply never came is not made again.
// Each ARG that is a valid JSON value is passed as that value; any other ARG is passed as text
// (so 5 is a number, "\"5\"" and 05 are texts, "" is the empty text).
// Exit codes: 0 success, 1 the server refused the call, 2 no connection or a broken reply, 64 usage.
#include "platform/lib/errors.h"
#include "platform/lib/secret_input.h"
#include "platform/net/address.h"
#include "platform/net/net_connection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>

#ifndef ERP_VERSION
// Used when the build defines no version.
#define ERP_VERSION "0"
#endif

namespace {

// These numbers are repeated in the text of printHelp and scripts may depend on them, so both
// change together.
constexpr int kServerError = 1;
constexpr int kConnectionError = 2;
constexpr int kUsage = 64;  // EX_USAGE
constexpr int kDefaultTimeoutSeconds = 30;

// The name the program was started under, without its folder, for messages and help. The fixed
// name serves when the argument list is empty.
QString programName()
{
    const QStringList args = QCoreApplication::arguments();
    return args.isEmpty() ? QStringLiteral("erp-call") : QFileInfo(args.first()).fileName();
}

void printErr(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", programName().toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

// Ends the process at once, so code after a call may rely on the condition tested. std::exit does
// not destroy the local objects of main; the calls all come before the connection is opened.
[[noreturn]] void usageError(const QString& message)
{
    printErr(message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", programName().toLocal8Bit().constData());
    std::exit(kUsage);
}

// Goes to stdout, as help that was asked for, while errors go to stderr. Each %1 becomes the
// program name and %2 the default timeout.
void printHelp()
{
    const QString text = QStringLiteral(
        "Usage: %1 --server HOST:PORT[,HOST:PORT...] [OPTION]... MODULE.METHOD [ARG]...\n"
        "Calls a method of the application server and prints its payload as indented JSON.\n"
        "Each ARG that is a valid JSON value is passed as that value (5 is a number, {\"a\":1}\n"
        "an object); any other ARG is passed as text (C, 05; '\"5\"' is the text 5).\n"
        "\n"
        "  --server HOST:PORT[,HOST:PORT...]\n"
        "                       the application server (an IPv6 host in brackets: [::1]:7000);\n"
        "                       with several of one database, the call goes to the first that\n"
        "                       accepts the connection\n"
        "  --user LOGIN         sign in as LOGIN first (every module but Server needs it); the\n"
        "                       password comes from ERP_PASSWORD, else it is asked for (without\n"
        "                       echo) or read from standard input\n"
        "  --timeout SECONDS    how long to wait for the reply (default %2)\n"
        "  --tls                speak TLS, trusting the system's certificate authorities\n"
        "  --tls-ca FILE        speak TLS, trusting only the authorities of this PEM file\n"
        "  -h, --help           show this help and exit\n"
        "      --version        show the version and exit\n"
        "\n"
        "Example:\n"
        "  %1 --server 127.0.0.1:7000 --user maria Fis01500.rdmParamFiscal.GetTpOperFat C\n"
        "\n"
        "Exit status:\n"
        "  0   the call succeeded\n"
        "  1   the server refused the call or the sign-in (its message on stderr)\n"
        "  2   no connection, or a broken reply\n"
        "  64  wrong usage\n")
                             .arg(programName())
                             .arg(kDefaultTimeoutSeconds);
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

QJsonValue parseArgument(const QString& text)
{
    // Wrapped in a list: the JSON parser takes only objects and lists at the top.
    QJsonParseError error;
    // The size test matters as much as the parse. 5 becomes [5] and gives a number; 05 is not
    // valid JSON and stays text; an empty ARG becomes [], with no element, and stays the empty
    // text; 1,2 becomes a list of two and stays the text 1,2.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]", &error);
    if (error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1) return doc.array().first();
    return text;
}

// Objects and lists are printed indented, single values on one line; each form ends with a line
// break.
QByteArray toJsonText(const QJsonValue& value)
{
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    // An absent payload is printed as null, so the output is still valid JSON.
    if (value.isUndefined()) return "null\n";
    // QJsonDocument holds only an object or a list at the top, so a single value is wrapped in a
    // list and the brackets are cut off again: true becomes [true], then true.
    QByteArray s = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return s.mid(1, s.size() - 2) + '\n';
}

}  // namespace

// Checks the whole command line, and asks for the password if needed, before it connects; wrong
// usage therefore never reaches a server. After that, what happens in the try block decides the
// exit status.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("erp-call"));
    QCommandLineParser parser;
    const QCommandLineOption helpOpt(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOpt(QStringLiteral("version"));
    const QCommandLineOption serverOpt(QStringLiteral("server"), QString(), QStringLiteral("HOST:PORT"));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"), QString(), QStringLiteral("SECONDS"),
                                        QString::number(kDefaultTimeoutSeconds));
    const QCommandLineOption userOpt(QStringLiteral("user"), QString(), QStringLiteral("LOGIN"));
    const QCommandLineOption tlsOpt(QStringLiteral("tls"));
    const QCommandLineOption tlsCaOpt(QStringLiteral("tls-ca"), QString(), QStringLiteral("FILE"));
    parser.addOptions({helpOpt, versionOpt, serverOpt, timeoutOpt, userOpt, tlsOpt, tlsCaOpt});
    // Arguments such as -1 are values of the call, not options.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // parse only reports a mistake, where process would end the program with Qt's own message and
    // status; this way wrong usage gives 64.
    if (!parser.parse(QCoreApplication::arguments())) usageError(parser.errorText());
    // Help and version come before the required options are tested, so they work on their own.
    if (parser.isSet(helpOpt)) {
        printHelp();
        return 0;
    }
    if (parser.isSet(versionOpt)) {
        std::printf("erp-call %s\n", ERP_VERSION);
        return 0;
    }

    if (!parser.isSet(serverOpt)) usageError(QStringLiteral("--server HOST:PORT is required"));
    QList<HostPort> servers;
    // Spaces around the commas are allowed when the list is quoted. One bad address refuses the
    // whole list, and port 0 is refused since no server can be reached on it.
    for (const QString& one : parser.value(serverOpt).split(QLatin1Char(','))) {
        HostPort server;
        if (!parseHostPort(one.trimmed(), server) || server.port == 0)
            usageError(QStringLiteral("invalid address '%1' (expected HOST:PORT)").arg(one.trimmed()));
        servers << server;
    }
    const QStringList positional = parser.positionalArguments();
    const QString method = positional.value(0);
    // The last dot divides the name, because a module name may hold dots:
    // Fis01500.rdmParamFiscal.GetParametro is the method GetParametro of the module
    // Fis01500.rdmParamFiscal.
    const qsizetype dot = method.lastIndexOf(QLatin1Char('.'));
    // Refuses a name without a dot (-1), one that starts with its only dot (0) and one that ends
    // with a dot, so neither half can be empty.
    if (dot <= 0 || dot == method.size() - 1)
        usageError(method.isEmpty() ? QStringLiteral("MODULE.METHOD is required, e.g. Fis01500.rdmParamFiscal.GetParametro")
                                    : QStringLiteral("invalid method '%1' (expected MODULE.METHOD, e.g. "
                                                     "Fis01500.rdmParamFiscal.GetParametro)")
                                          .arg(method));
    bool ok = false;
    const double timeout = parser.value(timeoutOpt).toDouble(&ok);
    // Fractions are accepted, so 0.5 is half a second. The limit of one day also keeps the
    // milliseconds within an int: 86400 s is 86,400,000.
    if (!ok || timeout <= 0 || timeout > 24 * 3600)
        usageError(QStringLiteral("--timeout must be a number of seconds above 0, not '%1'").arg(parser.value(timeoutOpt)));

    QJsonArray args;
    // Starts at 1, as word 0 is the method. The order of the words is the order of the arguments.
    for (qsizetype i = 1; i < positional.size(); ++i) args.append(parseArgument(positional.at(i)));

    TNetConnection connection;
    connection.ServerName = method.left(dot);
    // A single address goes into Host and Port; Servers is filled only when there is a choice to
    // make.
    if (servers.size() == 1) {
        connection.Host = servers.first().host;
        connection.Port = servers.first().port;
    } else {
        connection.Servers = servers;
    }
    connection.ReadTimeout = int(timeout * 1000);
    connection.Tls = net::TlsSettings{.enabled = parser.isSet(tlsOpt), .caFile = parser.value(tlsCaOpt)};
    // Without --user, User and Password are left as they are, and ERP_PASSWORD is not read.
    if (parser.isSet(userOpt)) {
        connection.User = parser.value(userOpt);
        if (connection.User.isEmpty()) usageError(QStringLiteral("--user needs a login"));
        connection.Password = qEnvironmentVariable("ERP_PASSWORD");
        // An empty ERP_PASSWORD counts as unset and leads to the prompt. No input at all is wrong
        // usage, while an empty line is taken as the password and left for the server to judge.
        if (connection.Password.isEmpty()) {
            const std::optional<QString> typed = readSecret(QStringLiteral("Password for %1: ").arg(connection.User));
            if (!typed) usageError(QStringLiteral("no password for %1: set ERP_PASSWORD or type it").arg(connection.User));
            connection.Password = *typed;
        }
    }
    try {
        connection.Open();
        // The second half of the name is the method; the first was set as ServerName above.
        // Opening, calling and checking the reply share one try block, so a failure in any of them
        // skips the printing and stdout stays empty.
        const QJsonValue payload = CheckResultServ(connection.AppServer().Call(method.mid(dot + 1), args), true, 0);
        const QByteArray text = toJsonText(payload);
        // JSON is written as UTF-8 bytes whatever the locale, unlike the messages on stderr, which
        // are converted to the local encoding.
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    } catch (const EServerError& e) {
        // The server answered and said no, which scripts can tell by status 1 from a call that got
        // no proper answer.
        printErr(e.message());
        return kServerError;
    } catch (const EConnectionError& e) {
        printErr(e.message());
        return kConnectionError;
    } catch (const EErp& e) {
        // Handlers are tried in order, so only errors that are neither of the two kinds above
        // arrive here. They share status 2 with a lost connection.
        printErr(e.message());
        return kConnectionError;
    }
}
