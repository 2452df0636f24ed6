/*
 * Merges the command line, the environment, the settings file and built-in defaults into the one
 * set of values the shell starts with. ShellOptions::parse turns the arguments into raw texts, and
 * HostSettings::resolve fills those still empty from each later source, then turns the server text
 * into addresses. An empty text means "not given" all along this path, which is what lets the next
 * source step in. Input that is refused is thrown as EErp, with a message in Portuguese meant for
 * the user.
 */
#include "host_settings.h"

#include "platform/lib/errors.h"
#include "platform/net/address.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

ServerAddress ServerAddress::parse(const QString& text)
{
    // Blanks around the text are dropped for the parsing only; the error message quotes the text
    // as it was given.
    HostPort hp;
    // Port 0 means "any free port" to a server; a client needs the real one.
    if (!parseHostPort(text.trimmed(), hp) || hp.port == 0)
        throw EErp(QStringLiteral("Endereço do servidor de aplicação inválido: \"%1\". Use HOST:PORTA.").arg(text));
    return ServerAddress{hp.host, hp.port};
}

QList<ServerAddress> ServerAddress::parseList(const QString& text)
{
    // Since parse trims each piece, "a:1, b:2" gives a:1 and b:2. split keeps empty pieces, so
    // these go through parse as well, and one refused piece refuses the whole list.
    QList<ServerAddress> list;
    for (const QString& one : text.split(QLatin1Char(','))) list << parse(one);
    return list;
}

QString ServerAddress::toString() const { return formatHostPort(host, port); }

QString HostSettings::defaultDatabaseUrl()
{
    // build/bin/erp-shell -> the checkout's var/erp.db, the file scripts/run creates.
    const QDir bin(QCoreApplication::applicationDirPath());
    // absoluteFilePath leaves the ".." steps in the path and cleanPath folds them: from
    // /src/build/bin the result is sqlite:/src/var/erp.db.
    return QStringLiteral("sqlite:") + QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../../var/erp.db")));
}

QString HostSettings::defaultSettingsFile()
{
    // The generic location does not depend on the application or organization name. This matters
    // because main asks for the settings file once before those names are set and again
    // afterwards, and both must give the same path.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("erp/erp-shell.conf"));
}

QString HostSettings::usage()
{
    // The default port and the exit statuses are spelled out by hand in this text, so a change to
    // kDefaultPort or to the kExit constants has to be repeated here.
    return QStringLiteral(
        "Uso: erp-shell [OPÇÃO]...\n"
        "Abre o shell do ERP com a tela de parâmetros fiscais.\n"
        "\n"
        "  --server HOST:PORTA[,HOST:PORTA...]\n"
        "                        servidor de aplicação, balanceador ou lista de servidores\n"
        "                        separados por vírgula (ERP_APPSERVER; chave \"server\";\n"
        "                        padrão 127.0.0.1:8211)\n"
        "  --database URL        banco de dados compartilhado (ERP_DATABASE; chave \"database\";\n"
        "                        padrão sqlite:var/erp.db da pasta de instalação)\n"
        "  --tls                 conecta com TLS, confiando nas autoridades certificadoras do\n"
        "                        sistema (ERP_TLS=1; chave \"tls\"; padrão sem TLS)\n"
        "  --tls-ca ARQUIVO      conecta com TLS, confiando só nas autoridades certificadoras\n"
        "                        deste arquivo PEM (ERP_TLS_CA; chave \"tls-ca\")\n"
        "  --settings ARQUIVO    arquivo de configurações, que deve existir (ERP_SHELL_SETTINGS;\n"
        "                        padrão ~/.config/erp/erp-shell.conf, que pode faltar)\n"
        "  --screenshot PASTA    abre a tela fora do vídeo, grava um PNG por página e sai\n"
        "  -h, --help            mostra esta ajuda e sai\n"
        "      --version         mostra a versão e sai\n"
        "\n"
        "Cada configuração vem da linha de comando, do ambiente, do arquivo de configurações\n"
        "ou do padrão, nessa ordem. As opções do Qt (por exemplo -platform) também valem.\n"
        "O usuário e a senha são pedidos ao abrir; ERP_USER e ERP_PASSWORD no ambiente os\n"
        "informam sem perguntar (para scripts e testes).\n"
        "\n"
        "Códigos de saída:\n"
        "  0  sucesso\n"
        "  1  erro durante a execução (--screenshot encontrou um erro)\n"
        "  2  opção, endereço ou arquivo de configurações inválido\n");
}

QString HostSettings::version()
{
    // ERP_VERSION must be a macro holding a string literal, because it is joined to its neighbours
    // at compile time.
    return QStringLiteral("erp-shell " ERP_VERSION "\n");
}

namespace {

// Takes the value from "--name=value" or else from the next argument. In the second form it
// advances the caller's loop index, so that the value is not read again as an argument of its own:
// after "--server a:1" the loop goes on behind "a:1". "--server=" gives an empty text, which
// resolve treats as not given.
QString optionValue(const QStringList& args, int& i, const QString& name)
{
    const QString arg = args.at(i);
    if (arg.startsWith(name + QLatin1Char('='))) return arg.mid(name.size() + 1);
    if (i + 1 >= args.size()) throw EErp(QStringLiteral("A opção %1 precisa de um valor.").arg(name));
    return args.at(++i);
}

const QString kHelpHint = QStringLiteral("Use \"erp-shell --help\" para ver as opções.");

// A switch of the environment or the settings file: 1, true, yes or on.
bool isTrue(const QString& text)
{
    // Any other text, the empty one of an unset variable or key included, counts as false.
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on");
}

}  // namespace

ShellOptions ShellOptions::parse(const QStringList& arguments, bool qtArgumentsLeft)
{
    // A repeated option overwrites the earlier one, so the last on the line wins.
    ShellOptions o;
    // arguments[0] is the program.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        // The part before the first "=" selects the options that take a value. The switches
        // further down compare the whole argument instead, so "--tls=1" is refused as unknown.
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("--server")) o.server = optionValue(arguments, i, name);
        else if (name == QLatin1String("--database")) o.database = optionValue(arguments, i, name);
        else if (name == QLatin1String("--settings")) o.settingsFile = optionValue(arguments, i, name);
        else if (name == QLatin1String("--screenshot")) o.screenshotDir = optionValue(arguments, i, name);
        else if (name == QLatin1String("--tls-ca")) o.tlsCaFile = optionValue(arguments, i, name);
        else if (arg == QLatin1String("--tls")) o.tls = true;
        else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) o.help = true;
        else if (arg == QLatin1String("--version")) o.version = true;
        // Before the application has taken Qt's options (-platform offscreen, -style X) out,
        // single-dash words and the plain words after them may be Qt's.
        else if (qtArgumentsLeft && !arg.startsWith(QLatin1String("--"))) continue;
        else if (arg.startsWith(QLatin1Char('-')))
            throw EErp(QStringLiteral("Opção desconhecida: %1\n%2").arg(arg, kHelpHint));
        else
            throw EErp(QStringLiteral("Argumento inesperado: %1\n%2").arg(arg, kHelpHint));
    }
    return o;
}

QString HostSettings::settingsFileOf(const ShellOptions& options, const QProcessEnvironment& environment)
{
    QString file = options.settingsFile;
    // An unset variable reads as an empty text, so unset and empty both lead on to the next
    // source.
    if (file.isEmpty()) file = environment.value(QStringLiteral("ERP_SHELL_SETTINGS"));
    if (file.isEmpty()) return defaultSettingsFile();
    // A file the user named and that is not there is a mistake, not an empty configuration.
    if (!QFileInfo(file).isFile())
        throw EErp(QStringLiteral("O arquivo de configurações %1 não existe.").arg(file));
    return file;
}

HostSettings HostSettings::resolve(const QStringList& arguments, const QProcessEnvironment& environment)
{
    // The caller passes what QApplication left over, so a word that is still unknown here can no
    // longer be one of Qt's and is refused.
    const ShellOptions o = ShellOptions::parse(arguments, false);
    QString server = o.server, database = o.database, tlsCa = o.tlsCaFile;
    bool tls = o.tls;
    if (server.isEmpty()) server = environment.value(QStringLiteral("ERP_APPSERVER"));
    if (database.isEmpty()) database = environment.value(QStringLiteral("ERP_DATABASE"));
    if (tlsCa.isEmpty()) tlsCa = environment.value(QStringLiteral("ERP_TLS_CA"));
    if (!tls) tls = isTrue(environment.value(QStringLiteral("ERP_TLS")));
    // Runs even if the file turns out not to be needed below, so a wrongly named one is reported
    // in every case.
    const QString settingsFile = settingsFileOf(o, environment);

    // The file is opened only while one of the four settings is still open. A default file that
    // does not exist reads as an empty one with status NoError, so it passes the check below.
    if (server.isEmpty() || database.isEmpty() || tlsCa.isEmpty() || !tls) {
        const QSettings file(settingsFile, QSettings::IniFormat);
        if (file.status() != QSettings::NoError)
            throw EErp(QStringLiteral("O arquivo de configurações %1 não pôde ser lido.").arg(settingsFile));
        // An unquoted "A,B" is read back by QSettings as a list of texts.
        if (server.isEmpty()) server = file.value(QStringLiteral("server")).toStringList().join(QLatin1Char(','));
        if (database.isEmpty()) database = file.value(QStringLiteral("database")).toString();
        if (tlsCa.isEmpty()) tlsCa = file.value(QStringLiteral("tls-ca")).toString();
        if (!tls) tls = isTrue(file.value(QStringLiteral("tls")).toString());
    }
    // Named and missing is a mistake, found now rather than at the first connection.
    if (!tlsCa.isEmpty() && !QFileInfo(tlsCa).isFile())
        throw EErp(QStringLiteral("O arquivo de autoridades certificadoras %1 não existe.").arg(tlsCa));

    HostSettings s;
    if (server.isEmpty()) {
        s.server = ServerAddress{QStringLiteral("127.0.0.1"), kDefaultPort};
    } else {
        // Splitting a non-empty text gives at least one piece, so takeFirst has something to take.
        // "a:1,b:2,c:3" leaves a:1 in server and b:2, c:3 in moreServers.
        s.moreServers = ServerAddress::parseList(server);
        s.server = s.moreServers.takeFirst();
    }
    s.databaseUrl = database.isEmpty() ? defaultDatabaseUrl() : database;
    s.tls = net::TlsSettings{.enabled = tls, .caFile = tlsCa};
    s.screenshotDir = o.screenshotDir;
    // Recorded even when the earlier sources settled everything and the file was never opened.
    s.settingsFile = settingsFile;
    s.user = environment.value(QStringLiteral("ERP_USER"));
    s.password = environment.value(QStringLiteral("ERP_PASSWORD"));
    return s;
}
