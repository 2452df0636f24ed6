// The screen's start-up and "add all", offscreen with real widgets, opened by the real shell.
#include "figures.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Pkg_fis01500/fis01500.h"

#include "host/shell_window.h"
#include "platform/data/client_data_set.h"
#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/list_box.h"
#include "platform/ui/mask_edit.h"
#include "platform/ui/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QTest>

#include <cstdio>

namespace bench {

namespace {

// The remote module that both floors, startupCalls and Sends, connect to.
const QString kModule = QStringLiteral("Fis01500.rdmParamFiscal");
// Both the screen's "add all" and the direct sends choose reports for this one tax, so the figure
// and its floor write the same rows.
const QString kTax = QStringLiteral("01");

// The report catalogue holds exactly n reports, none chosen for any tax.
void setCatalogue(DirectSqlite& db, int n)
{
    // One transaction for the deletes and the inserts: 5,000 rows cost one commit, and the
    // server's connection sees either the old catalogue or the new one.
    db.exec(QStringLiteral("BEGIN"));
    // Choices left from an earlier figure would break addAll, which expects exactly n chosen
    // reports after the click.
    db.exec(QStringLiteral("DELETE FROM RELATIMPOS"));
    db.exec(QStringLiteral("DELETE FROM RELATUSER"));
    // Both %1 markers take the same number, padded to seven digits: i = 42 gives code R0000042, so
    // the codes have one length and are distinct.
    for (int i = 0; i < n; ++i)
        db.exec(QStringLiteral("INSERT INTO RELATUSER (CDRELATORIO, DSRELATORIO) VALUES ('R%1', 'Relatório fiscal de apuração nº %1')")
                    .arg(i, 7, 10, QLatin1Char('0')));
    db.exec(QStringLiteral("COMMIT"));
}

// Lets closed windows really go away. Handling an event can post more events, hence the three
// rounds, and objects given to deleteLater are deleted by the explicit DeferredDelete pass.
void flush()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// One shell window with its screen, and a record of the dialogs they raise. The form is reached
// through the global frmParamFiscal, not through a return value of the shell. Call open before
// chooseTax or click, and close before the catalogue changes, because open compares the listed
// reports with the expected count.
class Screen {
public:
    Screen(const Target& t, const QString& databaseUrl) : port_(t.port)
    {
        HostSettings h;
        h.server = ServerAddress{QStringLiteral("127.0.0.1"), t.port};
        h.databaseUrl = databaseUrl;
        h.user = t.user;
        h.password = t.password;
        // The screen build this program links (all its symbols visible), as the shell loads it.
        shell_ = std::make_unique<ShellWindow>(h, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lib/testing")));
        // An unopened database stops the run here, with the texts of the error dialogs as the
        // reason.
        if (!shell_->openDatabase()) fail("the shell did not open its database: " + errors());
        shell_->resize(1000, 700);
        shell_->show();
        flush();
    }
    ~Screen()
    {
        // The form goes before the shell that opened it, and events run after each step, while
        // dialogs_ still exists.
        close();
        shell_.reset();
        flush();
    }

    // Module entry to a shown, loaded screen.
    TfrmParamFiscal* open(int expectedReports)
    {
        // This is the stretch timed for startup5000, so it runs pending events once and not the
        // three rounds of flush.
        shell_->openFiscal();
        QCoreApplication::processEvents();
        if (!boStCriado || !frmParamFiscal || !frmParamFiscal->isVisible()) fail("the screen did not open: " + errors());
        // A wrong count would mean that a different catalogue was loaded and timed.
        if (frmParamFiscal->lsbExistentes->Count() != expectedReports) fail("the screen lists another number of reports");
        return frmParamFiscal;
    }
    void close()
    {
        // With no form open, only the pending events run, so the destructor can call this after an
        // explicit close.
        if (boStCriado && frmParamFiscal) frmParamFiscal->close();
        flush();
    }
    // The tax typed and checked, as when the user leaves its field.
    void chooseTax(TfrmParamFiscal* frm)
    {
        // Setting the text moves no focus, so the exit handler is called by hand to start the
        // check of the tax.
        frm->medCdImposto->SetText(kTax);
        frm->medCdImpostoExit(frm->medCdImposto);
        flush();
        // The enabled button is the sign that the tax was accepted; a click on a disabled one
        // would do nothing and be timed as work.
        if (!frm->sbtTodosDir->isEnabled()) fail("the tax check did not enable \"add all\": " + errors());
    }
    void click(TButtonFlat* b)
    {
        // The press and release are delivered before mouseClick returns, so a direct handler has
        // finished when the errors are read.
        QTest::mouseClick(b, Qt::LeftButton);
        if (!errors().empty()) fail(errors());
    }
    std::string errors() const
    {
        // Nothing in this class clears the recorded messages, so one error dialog makes each later
        // click fail too.
        std::string out;
        for (const auto& c : dialogs_.messages())
            if (c.type == mtError) out += c.text.toStdString() + "\n";
        return out;
    }

private:
    int port_;
    // Declared before shell_, so it is there when the shell is built and outlives it.
    ScriptedDialogs dialogs_;
    std::unique_ptr<ShellWindow> shell_;
};

// The start-up's remote calls alone, decoded as the screen decodes them.
// The screen signs in when it connects; so do they.
void startupCalls(const Target& t)
{
    // A new connection each time, so the floor includes connecting, signing in and closing besides
    // the two calls.
    TNetConnection conn;
    conn.ServerName = kModule;
    conn.Host = QStringLiteral("127.0.0.1");
    conn.Port = t.port;
    conn.User = t.user;
    conn.Password = t.password;
    conn.Open();
    TClientDataSet reports, geral, fiscal;
    // The screen reads its packets straight from the replies, in the walks that check them.
    reports.LoadPacket(conn.AppServer().CallPacket(QStringLiteral("GetRelatUser")));
    // The reply must hold two packets: the first is loaded into geral, the second into fiscal.
    const std::optional<QList<DataPacket>> p = conn.AppServer().CallPackets(QStringLiteral("GetParametro"), {}, 2);
    if (!p) fail("GetParametro: not two packets");
    geral.LoadPacket(p->at(0));
    fiscal.LoadPacket(p->at(1));
    conn.Close();
}

// n single sends of one chosen report each, as the screen's send would make them.
class Sends {
public:
    // Connecting and loading both data sets happen here, outside the clock that later runs around
    // sendAll.
    explicit Sends(const Target& t)
    {
        conn_.ServerName = kModule;
        conn_.Host = QStringLiteral("127.0.0.1");
        conn_.Port = t.port;
        conn_.User = t.user;
        conn_.Password = t.password;
        conn_.Open();
        reports_.SetData(CheckResultServ(conn_.AppServer().Call(QStringLiteral("GetRelatUser")), true, 0));
        choices_.SetData(CheckResultServ(conn_.AppServer().Call(QStringLiteral("GetRelatImpos"), {kTax}), true, 0));
    }
    void sendAll()
    {
        TField* code = reports_.FieldByName(QStringLiteral("CDRELATORIO"));
        // With 1,000 reports this makes 1,000 calls, each carrying a delta of one inserted row.
        for (reports_.First(); !reports_.Eof(); reports_.Next()) {
            choices_.Insert();
            choices_.FieldByName(QStringLiteral("CDIMPOSTO"))->SetAsString(kTax);
            choices_.FieldByName(QStringLiteral("CDRELATORIO"))->SetAsString(code->AsString());
            choices_.Post();
            CheckResultServ(conn_.AppServer().Call(QStringLiteral("SetRelatImpos"), {choices_.DeltaJson(), kTax}), true, 0);
            // Merging empties the change log; without it the second delta would carry two rows,
            // the third three, and so on.
            choices_.MergeChangeLog();
        }
    }
    void removeAll()
    {
        // The reply replaces the rows that sendAll merged locally, so the next round starts from
        // the server's answer.
        choices_.SetData(CheckResultServ(conn_.AppServer().Call(QStringLiteral("GetDelRelatImpos"), {kTax}), true, 0));
    }

private:
    TNetConnection conn_;
    TClientDataSet reports_, choices_;
};

// "Add all" in the screen, timed; the choices are removed again afterwards.
double addAll(Screen& s, TfrmParamFiscal* frm, int n)
{
    // The tax check stays outside the clock; only the click on "add all" is timed.
    s.chooseTax(frm);
    const double us = timeOnce([&] { s.click(frm->sbtTodosDir); });
    if (frm->lsbEscolhidos->Count() != n) fail("\"add all\" did not choose every report: " + s.errors());
    // Takes the choices back, untimed, so that the next round or the direct sends start with none.
    s.click(frm->sbtTodosEsq);
    flush();
    return us;
}

}  // namespace

// Fills the three screen figures in turn, each in its own block with its own catalogue. Figure and
// floor alternate within a round, so a slow spell of the machine touches both medians.
ScreenFigures screen(const Target& t, DirectSqlite& serverFile, const QString& databaseUrl, const Options& o)
{
    ScreenFigures out;
    const QString prefix = t.plan.prefix();
    Screen s(t, databaseUrl);
    {
        setCatalogue(serverFile, 5000);
        Samples figure, floor;
        // One untimed pass of both paths first, so that costs paid only once stay out of the
        // samples.
        s.open(5000);
        s.close();
        startupCalls(t);
        for (int r = 0; r < o.screenRounds; ++r) {
            figure.add(timeOnce([&] { s.open(5000); }));
            s.close();
            floor.add(timeOnce([&] { startupCalls(t); }));
        }
        out.startup5000 = Pair{figure.median(), floor.median()};
        std::printf("%-34s %12.0f us  (remote calls alone %.0f us)\n", qPrintable(prefix + QStringLiteral("startup5000")),
                    out.startup5000.figure, out.startup5000.floor);
        std::fflush(stdout);
    }
    {
        setCatalogue(serverFile, 1000);
        Samples figure, floor;
        TfrmParamFiscal* frm = s.open(1000);
        // Created after the catalogue was set, as it reads the reports only once.
        Sends sends(t);
        for (int r = 0; r < o.screenRounds; ++r) {
            figure.add(addAll(s, frm, 1000));
            floor.add(timeOnce([&] { sends.sendAll(); }));
            // The next addAll needs the tax without choices again.
            sends.removeAll();
        }
        s.close();
        out.addAll1000 = Pair{figure.median(), floor.median()};
        std::printf("%-34s %12.0f us  (1,000 single sends alone %.0f us)\n", qPrintable(prefix + QStringLiteral("addall1000")),
                    out.addAll1000.figure, out.addAll1000.floor);
        std::fflush(stdout);
    }
    {
        Samples small, large;
        for (int r = 0; r < o.screenRounds; ++r) {
            setCatalogue(serverFile, 100);
            // The screen is opened while the arguments are evaluated, before addAll starts its
            // clock. The time is divided by the reports: 20,000 us for 100 is 200 us each,
            // comparable with the 5,000 case.
            small.add(addAll(s, s.open(100), 100) / 100);
            s.close();
            setCatalogue(serverFile, 5000);
            large.add(addAll(s, s.open(5000), 5000) / 5000);
            s.close();
        }
        // Similar values at both sizes mean that the cost grows in line with the number of
        // reports; a much larger second one means that it grows faster.
        out.perReport100 = small.median();
        out.perReport5000 = large.median();
        std::printf("%-34s %12.1f us per report at 100, %.1f us per report at 5,000\n",
                    qPrintable(prefix + QStringLiteral("addall")), out.perReport100, out.perReport5000);
        std::fflush(stdout);
    }
    return out;
}

}  // namespace bench
