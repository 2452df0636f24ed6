/*
 * Checks how the shell's start-up settings are worked out from the command line, the environment
 * and an INI file, and which inputs are refused. The tests pass the arguments and a hand-built
 * environment to HostSettings::resolve, which turns server text into ServerAddress values, so
 * nothing depends on the variables of the machine running them. The files they name live in a
 * temporary directory, and an INI file has to be complete on disk before resolve reads it.
 * Refusals are expected as EErp, and where the text matters to the user the exact Portuguese
 * message is compared.
 */
#include "host/host_settings.h"

#include "platform/lib/errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// Starts from an empty QProcessEnvironment rather than the system one, so an ERP_ variable set on
// the test machine cannot leak in. A name given twice keeps its last value, because insert
// replaces.
QProcessEnvironment env(std::initializer_list<std::pair<const char*, const char*>> vars)
{
    QProcessEnvironment e;
    for (const auto& [k, v] : vars) e.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    return e;
}

}  // namespace

TEST(ServerAddress, ParsesHostAndPort)
{
    struct Case { const char* text; const char* host; int port; };
    // The port limits 1 and 65535 are both accepted, blanks around the text are dropped, and an
    // IPv6 host is stored without its brackets.
    const Case cases[] = {
        {"127.0.0.1:8211", "127.0.0.1", 8211},
        {"servidor.local:1", "servidor.local", 1},
        {" localhost:65535 ", "localhost", 65535},
        {"[::1]:7000", "::1", 7000},
    };
    for (const Case& c : cases) {
        const ServerAddress a = ServerAddress::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(a.host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
    // The brackets taken off by parse have to come back here: without them "::1:7000" could not be
    // split into host and port again.
    EXPECT_EQ(ServerAddress::parse("[::1]:7000").toString(), "[::1]:7000");
}

TEST(ServerAddress, RefusesMalformedAddresses)
{
    // Covers a missing host, a missing port, the first values outside 1 to 65535 on either side, a
    // port with trailing letters, and a closing bracket with no colon after it.
    for (const char* text : {"", "localhost", ":8211", "host:", "host:0", "host:65536", "host:12ab", "[::1]7000"}) {
        EXPECT_THROW(ServerAddress::parse(QString::fromUtf8(text)), EErp) << text;
    }
}

TEST(HostSettings, CommandLineBeatsEnvironmentBeatsFileBeatsDefaults)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("erp-shell.conf");
    {
        // The block ends the life of the QSettings object, whose destructor writes pending values
        // to disk. Without it resolve could read the file before the values are there.
        QSettings s(file, QSettings::IniFormat);
        s.setValue("server", "arquivo:1001");
        s.setValue("database", "sqlite:/arquivo.db");
    }
    const QStringList noArgs{"erp-shell"};
    // Uses both spellings of an option, the value as the next argument and the value after an
    // equals sign, so both are covered by the checks below.
    const QStringList args{"erp-shell", "--server", "linha:1003", "--database=sqlite:/linha.db", "--settings", file};

    // File only.
    HostSettings s = HostSettings::resolve({"erp-shell", "--settings", file}, env({}));
    EXPECT_EQ(s.server.toString(), "arquivo:1001");
    EXPECT_EQ(s.databaseUrl, "sqlite:/arquivo.db");

    // Environment over the file (the file named by the environment too).
    s = HostSettings::resolve(noArgs, env({{"ERP_APPSERVER", "ambiente:1002"},
                                           {"ERP_DATABASE", "sqlite:/ambiente.db"},
                                           {"ERP_SHELL_SETTINGS", file.toUtf8().constData()}}));
    EXPECT_EQ(s.server.toString(), "ambiente:1002");
    EXPECT_EQ(s.databaseUrl, "sqlite:/ambiente.db");
    // The path itself must come back in the result, not just the values read from that file.
    EXPECT_EQ(s.settingsFile, file);

    // Command line over both.
    s = HostSettings::resolve(args, env({{"ERP_APPSERVER", "ambiente:1002"}, {"ERP_DATABASE", "sqlite:/ambiente.db"}}));
    EXPECT_EQ(s.server.toString(), "linha:1003");
    EXPECT_EQ(s.databaseUrl, "sqlite:/linha.db");

    // Nothing anywhere (an empty settings file): the defaults.
    const QString empty = dir.filePath("empty.conf");
    // The temporary QFile is closed at the end of the statement and leaves a file of zero bytes.
    // It has to exist, since naming a missing settings file is an error.
    QFile(empty).open(QIODevice::WriteOnly);
    s = HostSettings::resolve({"erp-shell", "--settings", empty}, env({}));
    EXPECT_EQ(s.server.host, "127.0.0.1");
    EXPECT_EQ(s.server.port, HostSettings::kDefaultPort);
    EXPECT_EQ(s.databaseUrl, HostSettings::defaultDatabaseUrl());
    // Compares just the ending, so the directory in front of it may differ between machines.
    EXPECT_TRUE(s.databaseUrl.endsWith("/var/erp.db")) << s.databaseUrl.toStdString();
    EXPECT_TRUE(s.screenshotDir.isEmpty());

    s = HostSettings::resolve({"erp-shell", "--screenshot", "/tmp/paginas", "--settings", file}, env({}));
    EXPECT_EQ(s.screenshotDir, "/tmp/paginas");
}

TEST(HostSettings, RefusesBadOptionsAndAddresses)
{
    // In order: an unknown option, an option without its value, an address without a port, a port
    // above 65535 coming from the environment, and a stray argument left after a valid option.
    EXPECT_THROW(HostSettings::resolve({"erp-shell", "--servidor", "x:1"}, env({})), EErp);
    EXPECT_THROW(HostSettings::resolve({"erp-shell", "--server"}, env({})), EErp);
    EXPECT_THROW(HostSettings::resolve({"erp-shell", "--server", "semporta"}, env({})), EErp);
    EXPECT_THROW(HostSettings::resolve({"erp-shell"}, env({{"ERP_APPSERVER", "x:99999"}})), EErp);
    EXPECT_THROW(HostSettings::resolve({"erp-shell", "--server", "x:1", "sobra"}, env({})), EErp);
}

TEST(HostSettings, ASettingsFileNamedButMissingIsAnErrorNamingIt)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("absent.conf");
    // The same missing path is named once by option and once by variable, and both must give the
    // same message.
    for (const auto& [args, environment] :
         {std::pair{QStringList{"erp-shell", "--settings", missing}, env({})},
          std::pair{QStringList{"erp-shell"}, env({{"ERP_SHELL_SETTINGS", missing.toUtf8().constData()}})}}) {
        try {
            HostSettings::resolve(args, environment);
            // Reached only when resolve returns normally. EXPECT_THROW would not do here, because
            // the message has to be examined too.
            ADD_FAILURE() << "a missing settings file was accepted";
        } catch (const EErp& e) {
            EXPECT_EQ(e.message(), QStringLiteral("O arquivo de configurações %1 não existe.").arg(missing));
        }
    }
    // Qt's own options may still be in the raw arguments read before the application starts.
    const ShellOptions early = ShellOptions::parse({"erp-shell", "-platform", "offscreen", "--version"}, true);
    // With true as its second argument, parse tolerates the unknown -platform and its value and
    // still finds --version. With false the same unknown option is refused, as the next check
    // shows.
    EXPECT_TRUE(early.version);
    EXPECT_THROW(ShellOptions::parse({"erp-shell", "-platform", "offscreen"}, false), EErp);
}

TEST(HostSettings, AListOfServersFromEachPlace)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("erp-shell.conf");
    {
        // Written by hand as an administrator would: QSettings reads "a,b" back as a list.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The blank before c:1003 is deliberate: the expected list has "c:1003", so each address
        // must be trimmed after the split.
        f.write("server=a:1001,b:1002, c:1003\n");
    }
    struct Case {
        QStringList args;
        QProcessEnvironment environment;
        QStringList expected;
    };
    // A list from a stronger place replaces the weaker one and is not merged with it: the file
    // holds three servers, yet the third case expects just the two of ERP_APPSERVER and the fourth
    // the single one of --server.
    const Case cases[] = {
        {{"erp-shell", "--settings", file}, env({}), {"a:1001", "b:1002", "c:1003"}},
        {{"erp-shell", "--server", "x:1,y:2"}, env({}), {"x:1", "y:2"}},
        {{"erp-shell", "--settings", file}, env({{"ERP_APPSERVER", "p:7,[::1]:8"}}), {"p:7", "[::1]:8"}},
        {{"erp-shell", "--server", "balanceador:8211", "--settings", file}, env({}), {"balanceador:8211"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const HostSettings s = HostSettings::resolve(c.args, c.environment);
        // The first address is kept in server and the rest in moreServers, so the full list is
        // rebuilt in that order. For "x:1,y:2", server is x:1 and moreServers holds y:2.
        QStringList got{s.server.toString()};
        for (const ServerAddress& a : s.moreServers) got << a.toString();
        EXPECT_EQ(got, c.expected);
    }
    // One bad entry refuses the whole list: an empty one at the end, an empty one in the middle,
    // or a second address without a port.
    for (const char* bad : {"a:1,", "a:1,,b:2", "a:1,b"})
        EXPECT_THROW(HostSettings::resolve({"erp-shell", "--server", bad}, env({})), EErp) << bad;
}

TEST(HostSettings, TlsFromEachPlaceAndAMissingAuthorityFile)
{
    QTemporaryDir dir;
    const QString ca = dir.filePath("ca.pem");
    // An empty file is enough, because resolve accepts the authority file here without any
    // certificate in it.
    QFile(ca).open(QIODevice::WriteOnly);
    const QString file = dir.filePath("erp-shell.conf");
    {
        QSettings s(file, QSettings::IniFormat);
        s.setValue("tls-ca", ca);
    }
    const QString empty = dir.filePath("empty.conf");
    QFile(empty).open(QIODevice::WriteOnly);
    struct Case {
        const char* name;
        QStringList args;
        QProcessEnvironment environment;
        // Expected state of the switch alone. Naming an authority leaves it false, although TLS is
        // then in use.
        bool enabled;
        QString caFile;
    };
    const Case cases[] = {
        {"nothing: plain TCP", {"erp-shell", "--settings", empty}, env({}), false, ""},
        {"the system's authorities", {"erp-shell", "--tls", "--settings", empty}, env({}), true, ""},
        {"the environment's switch", {"erp-shell", "--settings", empty}, env({{"ERP_TLS", "1"}}), true, ""},
        {"an authority on the command line", {"erp-shell", "--tls-ca", ca, "--settings", empty}, env({}), false, ca},
        {"an authority from the environment", {"erp-shell", "--settings", empty},
         env({{"ERP_TLS_CA", ca.toUtf8().constData()}}), false, ca},
        {"an authority from the settings file", {"erp-shell", "--settings", file}, env({}), false, ca},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostSettings s = HostSettings::resolve(c.args, c.environment);
        EXPECT_EQ(s.tls.enabled, c.enabled);
        EXPECT_EQ(s.tls.caFile, c.caFile);
        // TLS is on when the switch is set or an authority is named: for "--tls-ca" enabled is
        // false and caFile is filled, so on() must be true. With neither it is false.
        EXPECT_EQ(s.tls.on(), c.enabled || !c.caFile.isEmpty());
    }
    const QString missing = dir.filePath("ausente.pem");
    try {
        HostSettings::resolve({"erp-shell", "--tls-ca", missing, "--settings", empty}, env({}));
        ADD_FAILURE() << "a missing authority file was accepted";
    } catch (const EErp& e) {
        EXPECT_EQ(e.message(), QStringLiteral("O arquivo de autoridades certificadoras %1 não existe.").arg(missing));
    }
}
