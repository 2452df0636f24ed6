#include "host_settings.h"

#include "platform/lib/errors.h"
#include "platform/net/address.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

ServerAddress ServerAddress::parse(const QString& text)
{
    HostPort hp;
    // Port 0 means "any free port" to a server; a client needs the real one.
    if (!parseHostPort(text.trimmed(), hp) || hp.port == 0)
        throw EErp(QStringLiteral("Endereço do servidor de aplicação inválido: \"%1\". Use HOST:PORTA.").arg(text));
    return ServerAddress{hp.host, hp.port};
}

QList<ServerAddress> ServerAddress::parseList(const QString& text)
{
    QList<ServerAddress> list;
    for (const QString& one : text.split(QLatin1Char(','))) list << parse(one);
    return list;
}

QString ServerAddress::toString() const { return formatHostPort(host, port); }

QString HostSettings::defaultDatabaseUrl()
{
    // build/bin/erp-shell -> the checkout's var/erp.db, the file scripts/run creates.
    const QDir bin(QCoreApplication::applicationDirPath());
    return QStringLiteral("sqlite:") + QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../../var/erp.db")));
}

QString HostSettings::defaultSettingsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("erp/erp-shell.conf"));
}

QString HostSettings::usage()
{
    return QStringLiteral(
        "Uso: erp-shell [--server HOST:PORTA[,HOST:PORTA...]] [--database URL] [--settings ARQUIVO] [--screenshot DIR]\n"
        "  --server HOST:PORTA  servidor de aplicação, ou balanceador, ou lista de servidores separados por vírgula\n"
        "                       (ERP_APPSERVER; chave \"server\")\n"
        "  --database URL       banco de dados compartilhado (ERP_DATABASE; chave \"database\")\n"
        "  --settings ARQUIVO   arquivo de configurações (ERP_SHELL_SETTINGS)\n"
        "  --screenshot DIR     abre a tela de parâmetros fiscais fora da tela, grava um PNG por página e sai\n");
}

namespace {

QString optionValue(const QStringList& args, int& i, const QString& name)
{
    const QString arg = args.at(i);
    if (arg.startsWith(name + QLatin1Char('='))) return arg.mid(name.size() + 1);
    if (i + 1 >= args.size()) throw EErp(QStringLiteral("A opção %1 precisa de um valor.").arg(name));
    return args.at(++i);
}

}  // namespace

HostSettings HostSettings::resolve(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QString server, database, settingsFile, screenshot;
    // arguments[0] is the program.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("--server")) server = optionValue(arguments, i, name);
        else if (name == QLatin1String("--database")) database = optionValue(arguments, i, name);
        else if (name == QLatin1String("--settings")) settingsFile = optionValue(arguments, i, name);
        else if (name == QLatin1String("--screenshot")) screenshot = optionValue(arguments, i, name);
        else if (arg.startsWith(QLatin1Char('-'))) throw EErp(QStringLiteral("Opção desconhecida: %1\n%2").arg(arg, usage()));
        // Other plain arguments (Qt's own were removed by QApplication) are ignored.
    }
    if (server.isEmpty()) server = environment.value(QStringLiteral("ERP_APPSERVER"));
    if (database.isEmpty()) database = environment.value(QStringLiteral("ERP_DATABASE"));
    if (settingsFile.isEmpty()) settingsFile = environment.value(QStringLiteral("ERP_SHELL_SETTINGS"));
    if (settingsFile.isEmpty()) settingsFile = defaultSettingsFile();

    if (server.isEmpty() || database.isEmpty()) {
        const QSettings file(settingsFile, QSettings::IniFormat);
        if (file.status() != QSettings::NoError)
            throw EErp(QStringLiteral("O arquivo de configurações %1 não pôde ser lido.").arg(settingsFile));
        // An unquoted "A,B" is read back by QSettings as a list of texts.
        if (server.isEmpty()) server = file.value(QStringLiteral("server")).toStringList().join(QLatin1Char(','));
        if (database.isEmpty()) database = file.value(QStringLiteral("database")).toString();
    }

    HostSettings s;
    if (server.isEmpty()) {
        s.server = ServerAddress{QStringLiteral("127.0.0.1"), kDefaultPort};
    } else {
        s.moreServers = ServerAddress::parseList(server);
        s.server = s.moreServers.takeFirst();
    }
    s.databaseUrl = database.isEmpty() ? defaultDatabaseUrl() : database;
    s.screenshotDir = screenshot;
    s.settingsFile = settingsFile;
    return s;
}
