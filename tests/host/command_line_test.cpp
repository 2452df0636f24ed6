// erp-shell's command line, through the built program and without a display.
#include "support/app_server.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the built erp-shell as a child process and compares its exit status and its two output
// streams with what a user at a terminal should get. Each test passes arguments, and where needed
// extra environment variables, to one helper, which starts from a cleaned copy of the caller's
// environment and returns the result by value. The tests share no state, so they can run in any
// order. The exit code starts at -1, a value no test expects, so a run that never finished fails
// its first check.
struct ShellRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// No display at all: neither X11, Wayland nor the offscreen platform the tests use.
ShellRun shell(const QStringList& args, const QProcessEnvironment& extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited ERP_SHELL_SETTINGS would reach every run and could bring in a settings file the
    // test did not choose.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ERP_SHELL_SETTINGS"})
        env.remove(QString::fromLatin1(v));
    // Inserted after the removals, so a test can put back a variable just removed, as the last
    // test does with QT_QPA_PLATFORM.
    for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(erpBinary("erp-shell"), args);
    ShellRun r;
    // Also false when the program could not be started; the result then keeps exit code -1 and
    // empty output.
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Reaps the killed child before the QProcess is destroyed.
        p.waitForFinished();
        return r;
    }
    // A crash becomes -2, so it cannot pass for the expected 0 or 2.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(ErpShellCommandLine, HelpAndVersionAnswerWithoutADisplay)
{
    for (const char* option : {"--help", "-h"}) {
        const ShellRun r = shell({QString::fromLatin1(option)});
        EXPECT_EQ(r.exitCode, 0) << option << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("Uso: erp-shell [OPÇÃO]...\n")) << r.out.toStdString();
        // Defaults and exit codes are part of the help.
        for (const char* text : {"--server HOST:PORTA", "padrão 127.0.0.1:8211", "--database URL", "--settings ARQUIVO",
                                 "--screenshot PASTA", "--version", "Códigos de saída:", "  0  sucesso",
                                 "  1  erro durante a execução", "  2  opção, endereço ou arquivo"})
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(text))) << text;
        EXPECT_FALSE(r.out.contains("/bin/")) << "the help names the program, not its path";
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    const ShellRun v = shell({"--version"});
    EXPECT_EQ(v.exitCode, 0) << v.err.toStdString();
    EXPECT_TRUE(QRegularExpression("^erp-shell \\d+\\.\\d+\\.\\d+\\n$").match(v.out).hasMatch()) << v.out.toStdString();
}

// One missing file is named in three ways (separate argument, "=" form, environment variable), and
// all three must end in the same message.
TEST(ErpShellCommandLine, MistakesAreRefusedWithStatusTwoWithoutADisplay)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("nao-existe.conf");
    struct Case {
        QStringList args;
        QProcessEnvironment env;
        const char* message;
    };
    QProcessEnvironment viaEnvironment;
    viaEnvironment.insert("ERP_SHELL_SETTINGS", missing);
    const Case cases[] = {
        {{"--bogus"}, {}, "erp-shell: Opção desconhecida: --bogus\n"},
        {{"--server"}, {}, "erp-shell: A opção --server precisa de um valor.\n"},
        {{"--settings", missing}, {}, "erp-shell: O arquivo de configurações %1 não existe.\n"},
        {{"--settings=" + missing}, {}, "erp-shell: O arquivo de configurações %1 não existe.\n"},
        {{}, viaEnvironment, "erp-shell: O arquivo de configurações %1 não existe.\n"},
    };
    for (const Case& c : cases) {
        const ShellRun r = shell(c.args, c.env);
        // Puts the temporary path where the message has %1; messages without it, such as the one
        // for --bogus, stay as they are.
        const QString expected = QString::fromUtf8(c.message).replace("%1", missing);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString() << r.err.toStdString();
        // Only the beginning is compared, so further text may follow the message.
        EXPECT_TRUE(r.err.startsWith(expected)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(ErpShellCommandLine, StrayArgumentsAndBadAddressesAreRefused)
{
    // These are read once the application is up, so a display is given.
    QProcessEnvironment offscreen;
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    const QString settings = dir.filePath("erp-shell.conf");
    // Creates an empty file, since a missing one would be refused with its own message before the
    // argument under test mattered.
    QFile(settings).open(QIODevice::WriteOnly);
    struct Case {
        QStringList args;
        const char* message;
    };
    const Case cases[] = {
        {{"--settings", settings, "extra"}, "erp-shell: Argumento inesperado: extra\n"},
        {{"--settings", settings, "-x"}, "erp-shell: Opção desconhecida: -x\n"},
        {{"--settings", settings, "--server", "semporta"}, "erp-shell: Endereço do servidor de aplicação inválido"},
    };
    for (const Case& c : cases) {
        const ShellRun r = shell(c.args, offscreen);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
}

}  // namespace
