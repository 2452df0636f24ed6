// The history of changes: every row a Set method writes leaves one history row per changed
// field (inserted and deleted rows: per column), in the same transaction, and
// GetHistAlteracao reads it back newest first, a page at a time.
#include "rdm_fixture.h"

#include "appserver/core/remote_module.h"
#include "platform/data/client_data_set.h"

#include <QDateTime>

namespace {

// One history row as the tests compare it: kind, method, table, key, field, old, new.
using Hist = QVariantList;
// The seven values stand in the order of the columns history() selects, because the lists are
// compared position by position; a column added or moved there has to be added or moved here too.
Hist hist(const char* kind, const char* method, const char* table, const QString& key, const char* field,
          const QVariant& before, const QVariant& after)
{
    return Hist{QString::fromLatin1(kind), QString::fromLatin1(method), QString::fromLatin1(table), key,
                QString::fromLatin1(field), before, after};
}
// Stands for the side of a change that has no value: the old value of an insert, the new value of
// a delete, and also a column stored as NULL.
const QVariant kNull;

// The text form in which a date is expected in the old and new value columns, down to the
// millisecond: midnight on 1 March 2025 becomes 2025-03-01T00:00:00.000.
QString iso(const QDateTime& dt) { return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

}  // namespace

// Helpers to change data through the server and look at the history two ways: history() and
// historyCount() query the table directly, while page() goes through GetHistAlteracao. Tests of
// what is written use the first, so they don't depend on the reading method being right.
class RdmAuditTest : public RdmTest {
protected:
    // The history in the order it was written.
    QList<Hist> history()
    {
        // Ordering by the history key is what lets a test compare the whole list, sequence
        // included, across several calls.
        return rows(QStringLiteral("SELECT IDTPALTERACAO, NMMETODO, NMTABELA, DSCHAVE, NMCAMPO, DSVALORANTIGO, DSVALORNOVO"
                                   "  FROM HISTALTERACAO ORDER BY CDHISTALTERACAO"));
    }
    int historyCount() { return rows(QStringLiteral("SELECT COUNT(*) FROM HISTALTERACAO"))[0][0].toInt(); }
    // GetParametro answers with an array of packets: element 0 is the general record (PARAMGERAL),
    // element 1 the fiscal one (PARAMFISCAL).
    DataPacket fiscal() { return DataPacket::fromJson(call(QStringLiteral("GetParametro")).toArray()[1]); }
    // Sends the pending changes as the first argument, with any extra arguments after it in their
    // given order.
    void send(TClientDataSet& cds, const QString& method, const QJsonArray& extra = {})
    {
        QJsonArray args{cds.DeltaJson()};
        for (const QJsonValue& v : extra) args.append(v);
        call(method, args);
        // Once sent, the changes become the set's new baseline, so a later send from the same set
        // carries only what was changed after this one. Tests that send the same set several times
        // would otherwise repeat earlier changes.
        cds.MergeChangeLog();
    }
    // An empty key or field leaves that filter out, so with both empty the page covers the whole
    // table's history.
    DataPacket page(const QString& table, const QString& key, const QString& field, int skip, int count)
    {
        return packet(QStringLiteral("GetHistAlteracao"), {table, key, field, skip, count});
    }
};

TEST_P(RdmAuditTest, UpdateRecordsEachChangedFieldWithTheCallerTheTimeAndTheMethod)
{
    TClientDataSet cds;
    cds.LoadPacket(fiscal());
    // The old values have to be read before Edit, since afterwards the set shows the new ones.
    const QString oldDir = cds.FieldByName("DSDIRARQMAG")->AsString();
    const QVariant oldStart = cds.FieldByName("DTININFFORPER")->Value();
    const QString oldFlag = cds.FieldByName("IDCONSINSESTA")->AsString();
    // Flips the flag instead of assigning a fixed value, so it differs from the stored one
    // whatever the sample data holds; an equal value would leave no history row.
    const QString newFlag = oldFlag == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S");
    const QDateTime start(QDate(2025, 3, 1), QTime(0, 0));
    // One second of slack here, and another at the upper bound below, keeps rounding of the stored
    // time from failing the test.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    // The fields are set in another order than the table's columns, date first, so the expected
    // list shows that the history follows the table and not the order of the edits.
    cds.Edit();
    cds.FieldByName("DTININFFORPER")->SetValue(start);
    cds.FieldByName("DSDIRARQMAG")->SetValue(QStringLiteral("C:\\Fiscal\\Magnéticos\\"));
    cds.FieldByName("IDCONSINSESTA")->SetValue(newFlag);
    cds.FieldByName("DSTPCTPAGAR")->SetValue(cds.FieldByName("DSTPCTPAGAR")->Value());  // no change
    cds.Post();
    send(cds, QStringLiteral("SetParamFiscal"));

    // In the table's column order, one row per changed field.
    const QList<Hist> expected{
        hist("A", "SetParamFiscal", "PARAMFISCAL", "1", "IDCONSINSESTA", oldFlag, newFlag),
        hist("A", "SetParamFiscal", "PARAMFISCAL", "1", "DSDIRARQMAG", oldDir, QStringLiteral("C:\\Fiscal\\Magnéticos\\")),
        hist("A", "SetParamFiscal", "PARAMFISCAL", "1", "DTININFFORPER", oldStart.isNull() ? kNull : QVariant(iso(oldStart.toDateTime())),
             iso(start)),
    };
    // Comparing the complete list also proves that DSTPCTPAGAR, assigned its own value, left no
    // fourth row.
    EXPECT_EQ(history(), expected);

    // The caller is the login the connection signed in as.
    ASSERT_FALSE(server_->adminLogin().isEmpty());
    // DISTINCT reduces the three rows to one only if they all carry the same login; the time below
    // is checked the same way.
    const QList<QVariantList> who = rows(QStringLiteral("SELECT DISTINCT NMLOGIN FROM HISTALTERACAO"));
    EXPECT_EQ(who, (QList<QVariantList>{{server_->adminLogin()}}));
    // One time for the call, in UTC.
    const QList<QVariantList> when = rows(QStringLiteral("SELECT DISTINCT DTALTERACAO FROM HISTALTERACAO"));
    ASSERT_EQ(when.size(), 1);
    QDateTime at = QDateTime::fromString(when[0][0].toString(), Qt::ISODateWithMs);
    // Text without a zone is parsed as local time. This relabels it as UTC without shifting the
    // clock value; otherwise the comparisons would be off by the machine's offset from UTC.
    at.setTimeSpec(Qt::UTC);
    EXPECT_GE(at, before) << when[0][0].toString().toStdString();
    EXPECT_LE(at, QDateTime::currentDateTimeUtc().addSecs(1)) << when[0][0].toString().toStdString();
}

TEST_P(RdmAuditTest, InsertsAndDeletesRecordTheWholeRowAsStored)
{
    // An exit type in no list yet goes into the composing list and out again.
    const DataPacket candidates = packet(QStringLiteral("GetVdTipoOper"), {"T", "S"});
    // The next lines read row 0, so an empty candidate list has to stop the test here.
    ASSERT_FALSE(candidates.rows.isEmpty());
    const QString code = rowMap(candidates, 0).value("CDTIPOOPER").toString();
    TClientDataSet ops;
    ops.LoadPacket(packet(QStringLiteral("GetTpOperFat"), {"C"}));
    ops.Append();
    ops.FieldByName("CDTIPOOPER")->SetValue(code);
    // The name and the S flag belong to the record set but not to TPOPERFAT: the expected history
    // lists only CDTIPOOPER and IDTPFATAPURA for this row.
    ops.FieldByName("NMTIPOOPER")->SetValue(rowMap(candidates, 0).value("NMTIPOOPER"));
    ops.FieldByName("IDENTRSAIDOP")->SetValue(QStringLiteral("S"));
    ops.FieldByName("IDTPFATAPURA")->SetValue(QStringLiteral("C"));
    ops.Post();
    send(ops, QStringLiteral("SetTpOperFat"));
    // Delete acts on the current record, so the test stops if the inserted row can't be found
    // again rather than remove another one.
    ASSERT_TRUE(ops.Locate(QStringLiteral("CDTIPOOPER"), {code}));
    // The insert was already sent and merged, so this goes out as a delete of its own and leaves
    // its own two history rows.
    ops.Delete();
    send(ops, QStringLiteral("SetTpOperFat"));

    // A general record stored anew: the key's default and the columns the record set does
    // not carry are part of the row too.
    exec(QStringLiteral("DELETE FROM PARAMGERAL"));
    TClientDataSet geral;
    // The table was just emptied by direct SQL, which writes no history, so this packet supplies
    // the fields and Append the only record.
    geral.LoadPacket(DataPacket::fromJson(call(QStringLiteral("GetParametro")).toArray()[0]));
    geral.Append();
    geral.FieldByName("CDPICTCFIS")->SetValue(QStringLiteral("9999.99"));
    geral.Post();
    send(geral, QStringLiteral("SetParamGeral"));

    // Removing every report of a tax names each row removed.
    const QStringList reports = column(packet(QStringLiteral("GetRelatImpos"), {"01"}), QStringLiteral("CDRELATORIO"));
    // With no reports the loop below would add nothing to the expected rows and the removal would
    // go untested. The list is read before the call because the rows are gone after it.
    ASSERT_FALSE(reports.isEmpty());
    // Despite the Get in its name this method deletes rows, so it writes history under its own
    // name like the Set methods.
    call(QStringLiteral("GetDelRelatImpos"), {"01"});

    // The rows follow the order of the calls. An insert lists each column, even one stored as NULL
    // (CDPICTCTBL, IDREGIMETRIB), whereas an update lists only the fields that changed.
    QList<Hist> expected{
        hist("I", "SetTpOperFat", "TPOPERFAT", code, "CDTIPOOPER", kNull, code),
        hist("I", "SetTpOperFat", "TPOPERFAT", code, "IDTPFATAPURA", kNull, QStringLiteral("C")),
        hist("E", "SetTpOperFat", "TPOPERFAT", code, "CDTIPOOPER", code, kNull),
        hist("E", "SetTpOperFat", "TPOPERFAT", code, "IDTPFATAPURA", QStringLiteral("C"), kNull),
        hist("I", "SetParamGeral", "PARAMGERAL", "1", "CDPARGERAL", kNull, QStringLiteral("1")),
        hist("I", "SetParamGeral", "PARAMGERAL", "1", "CDPICTCFIS", kNull, QStringLiteral("9999.99")),
        hist("I", "SetParamGeral", "PARAMGERAL", "1", "CDPICTCTBL", kNull, kNull),
        hist("I", "SetParamGeral", "PARAMGERAL", "1", "IDREGIMETRIB", kNull, kNull),
    };
    // A key of two columns is written with a semicolon between the parts, the tax first. Each
    // report gives two rows, one per column, so n reports bring the list to 8 + 2n.
    for (const QString& r : reports) {
        expected << hist("E", "GetDelRelatImpos", "RELATIMPOS", "01;" + r, "CDIMPOSTO", QStringLiteral("01"), kNull);
        expected << hist("E", "GetDelRelatImpos", "RELATIMPOS", "01;" + r, "CDRELATORIO", r, kNull);
    }
    EXPECT_EQ(history(), expected);
}

TEST_P(RdmAuditTest, RefusedOrFailedSetsWriteNoHistory)
{
    TClientDataSet cds;
    // Loaded before the direct UPDATE below, so the delta carries the old directory as its
    // original value while the table already holds 'outro'. That mismatch is what the server has
    // to refuse.
    cds.LoadPacket(fiscal());

    // Concurrency: the row changed since it was loaded.
    exec(QStringLiteral("UPDATE PARAMFISCAL SET DSDIRARQMAG = 'outro'"));
    cds.Edit();
    cds.FieldByName("DSDIRARQMAG")->SetValue(QStringLiteral("meu"));
    cds.Post();
    EXPECT_EQ(refusal(QStringLiteral("SetParamFiscal"), {cds.DeltaJson()}).message(), kConcurrencyText);
    // Drops the refused edit from the set, which still holds it as a pending change.
    cds.CancelUpdates();

    // The second row of a delta is refused after the first was written, with its history.
    TClientDataSet relat;
    relat.LoadPacket(packet(QStringLiteral("GetRelatImpos"), {"08"}));
    // Both rows travel in one delta, the acceptable report first, so that the refusal comes when
    // something has already been written and has to be undone.
    for (const char* report : {"FIS00101", "XXX99999"}) {
        relat.Append();
        relat.FieldByName("CDIMPOSTO")->SetValue(QStringLiteral("08"));
        relat.FieldByName("CDRELATORIO")->SetValue(QString::fromLatin1(report));
        relat.Post();
    }
    EXPECT_EQ(refusal(QStringLiteral("SetRelatImpos"), {relat.DeltaJson(), "08"}).code(), rpc::kApplicationError);

    // Covers both refusals at once: neither the concurrency conflict nor the half-written delta
    // may leave a row.
    EXPECT_EQ(historyCount(), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM RELATIMPOS WHERE CDIMPOSTO = '08'"))[0][0].toInt(),
              packet(QStringLiteral("GetRelatImpos"), {"08"}).rows.size());
}

// The trigger is in place before the server first writes the history: an engine's connection
// may keep the triggers of a table it has used (Firebird does).
TEST_P(RdmAuditTest, AHistoryTheDatabaseRefusesRefusesTheChangeItself)
{
    TClientDataSet cds;
    const QString message = QStringLiteral("Historico bloqueado");
    if (engine() == QLatin1String("sqlite")) {
        // Each engine needs its own way to make an insert fail with a chosen text. SQLite can
        // raise it inside the trigger body.
        exec(QStringLiteral("CREATE TRIGGER TR_HIST BEFORE INSERT ON HISTALTERACAO BEGIN SELECT RAISE(ABORT, '%1'); END").arg(message));
    } else if (engine() == QLatin1String("postgresql")) {
        // PostgreSQL triggers can only call a function, so the function that raises the error has
        // to exist first.
        exec(QStringLiteral("CREATE FUNCTION FN_HIST() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION '%1'; END $$ LANGUAGE plpgsql")
                 .arg(message));
        exec(QStringLiteral("CREATE TRIGGER TR_HIST BEFORE INSERT ON HISTALTERACAO FOR EACH ROW EXECUTE FUNCTION FN_HIST()"));
    } else {
        // Firebird raises named exceptions, so the exception object is created before the trigger
        // that uses it.
        exec(QStringLiteral("CREATE EXCEPTION EX_HIST '%1'").arg(message));
        exec(QStringLiteral("CREATE TRIGGER TR_HIST FOR HISTALTERACAO BEFORE INSERT AS BEGIN EXCEPTION EX_HIST; END"));
    }
    cds.LoadPacket(fiscal());
    // A snapshot of the whole table; finding it unchanged afterwards shows that the update was
    // rolled back together with its history row.
    const QList<QVariantList> stored = tableRows(QStringLiteral("PARAMFISCAL"));
    cds.Edit();
    cds.FieldByName("DSDIRARQMAG")->SetValue(QStringLiteral("meu"));
    cds.Post();
    const EServerError e = refusal(QStringLiteral("SetParamFiscal"), {cds.DeltaJson()});
    EXPECT_EQ(e.code(), rpc::kDatabaseError);
    // Looks for the text inside the message rather than an exact match, as engines add wording of
    // their own around it.
    EXPECT_TRUE(e.message().contains(message)) << e.message().toStdString();
    EXPECT_EQ(tableRows(QStringLiteral("PARAMFISCAL")), stored);

    EXPECT_EQ(historyCount(), 0);
}

TEST_P(RdmAuditTest, GetHistAlteracaoPagesNewestFirstByTableKeyAndField)
{
    // Three write-off types change their flag, one after the other; the general record too.
    TClientDataSet bx;
    bx.LoadPacket(packet(QStringLiteral("GetBxOperComp")));
    ASSERT_GE(bx.RecordCount(), 3);
    QStringList keys;
    // Each pass changes one type and sends it alone, so the history is written in the order
    // keys[0], keys[1], keys[2]. Going back to First and stepping i times finds the i-th record
    // whatever the cursor did in the pass before.
    for (int i = 0; i < 3; ++i) {
        bx.First();
        for (int j = 0; j < i; ++j) bx.Next();
        keys << bx.FieldByName("CDTPBAIXAREC")->AsString();
        bx.Edit();
        // Any value but S becomes S, and S becomes N, so each pass is a real change and gives
        // exactly one history row.
        bx.FieldByName("IDTPFATAPURAB")->SetValue(bx.FieldByName("IDTPFATAPURAB")->AsString() == QLatin1String("S") ? "N" : "S");
        bx.Post();
        send(bx, QStringLiteral("SetBxOperComp"));
    }
    TClientDataSet geral;
    geral.LoadPacket(DataPacket::fromJson(call(QStringLiteral("GetParametro")).toArray()[0]));
    geral.Edit();
    geral.FieldByName("CDPICTCFIS")->SetValue(QStringLiteral("99.99"));
    geral.Post();
    send(geral, QStringLiteral("SetParamGeral"));

    // The table name is given in lower case on purpose: it has to match just as the upper-case
    // calls below do. 500 is the largest page allowed.
    const DataPacket all = page(QStringLiteral("tipobaixarec"), {}, {}, 0, 500);
    EXPECT_EQ(all.table, QLatin1String("HISTALTERACAO"));
    EXPECT_EQ(all.fields[all.indexOf("DTALTERACAO")].displayLabel, QLatin1String("Data/Hora (UTC)"));
    EXPECT_EQ(column(all, QStringLiteral("DSCHAVE")), (QStringList{keys[2], keys[1], keys[0]}));
    EXPECT_EQ(column(all, QStringLiteral("NMCAMPO")), QStringList(3, QStringLiteral("IDTPFATAPURAB")));
    // Newest first the keys are 2, 1, 0; skipping one and taking one leaves keys[1].
    EXPECT_EQ(column(page(QStringLiteral("TIPOBAIXAREC"), {}, {}, 1, 1), QStringLiteral("DSCHAVE")), QStringList{keys[1]});
    // Skipping all three rows gives an empty page, not an error.
    EXPECT_EQ(column(page(QStringLiteral("TIPOBAIXAREC"), {}, {}, 3, 10), QStringLiteral("DSCHAVE")), QStringList{});
    EXPECT_EQ(column(page(QStringLiteral("TIPOBAIXAREC"), keys[0], {}, 0, 10), QStringLiteral("DSCHAVE")), QStringList{keys[0]});
    EXPECT_EQ(page(QStringLiteral("TIPOBAIXAREC"), {}, QStringLiteral("idtpfatapurab"), 0, 10).rows.size(), 3);
    // A field that belongs to the table but never changed gives an empty page; one the table
    // doesn't have is refused, as the list below shows.
    EXPECT_EQ(page(QStringLiteral("TIPOBAIXAREC"), {}, QStringLiteral("NMTPBAIXAREC"), 0, 10).rows.size(), 0);
    // An overlong key simply matches nothing, on every engine, instead of causing a database
    // error.
    EXPECT_EQ(page(QStringLiteral("TIPOBAIXAREC"), QString(101, QLatin1Char('9')), {}, 0, 10).rows.size(), 0);
    const DataPacket geralHist = page(QStringLiteral("PARAMGERAL"), QStringLiteral("1"), QStringLiteral("CDPICTCFIS"), 0, 10);
    ASSERT_EQ(geralHist.rows.size(), 1);
    EXPECT_EQ(rowMap(geralHist, 0).value("DSVALORNOVO").toString(), QLatin1String("99.99"));
    EXPECT_EQ(rowMap(geralHist, 0).value("NMMETODO").toString(), QLatin1String("SetParamGeral"));
    EXPECT_EQ(rowMap(geralHist, 0).value("IDTPALTERACAO").toString(), QLatin1String("A"));

    struct Bad {
        QJsonArray args;
        int code;
        const char* message;
    };
    // Two kinds of refusal: a wrong count or type of arguments (0.5, the text "10", three
    // arguments) is kInvalidParams, while a well-formed value that isn't acceptable is
    // kApplicationError. Page sizes 0 and 501 lie just outside the range 1 to 500, and the history
    // table itself can't be asked for its own history.
    const Bad bad[] = {
        {{"NAOEXISTE", "", "", 0, 10}, rpc::kApplicationError,
         "A tabela \"NAOEXISTE\" não tem histórico de alterações: informe uma tabela do cadastro."},
        {{"HISTALTERACAO", "", "", 0, 10}, rpc::kApplicationError,
         "A tabela \"HISTALTERACAO\" não tem histórico de alterações: informe uma tabela do cadastro."},
        {{"PARAMGERAL", "", "NAOEXISTE", 0, 10}, rpc::kApplicationError, "O campo \"NAOEXISTE\" não pertence à tabela PARAMGERAL."},
        {{"PARAMGERAL", "", "", -1, 10}, rpc::kApplicationError, "O número de registros a saltar não pode ser negativo."},
        {{"PARAMGERAL", "", "", 0, 0}, rpc::kApplicationError, "Uma página do histórico tem de 1 a 500 registros; foram pedidos 0."},
        {{"PARAMGERAL", "", "", 0, 501}, rpc::kApplicationError, "Uma página do histórico tem de 1 a 500 registros; foram pedidos 501."},
        {{"PARAMGERAL", "", "", 0.5, 10}, rpc::kInvalidParams,
         "O argumento 4 (registros a saltar) do método GetHistAlteracao deve ser um número inteiro."},
        {{"PARAMGERAL", "", "", 0, "10"}, rpc::kInvalidParams,
         "O argumento 5 (registros da página) do método GetHistAlteracao deve ser um número inteiro."},
        {{"PARAMGERAL", "", ""}, rpc::kInvalidParams, "O método GetHistAlteracao espera 5 argumentos, mas recebeu 3."},
    };
    for (const Bad& b : bad) {
        const EServerError e = refusal(QStringLiteral("GetHistAlteracao"), b.args);
        EXPECT_EQ(e.code(), b.code) << b.message;
        // Texts are compared in full, so a change of wording on the server has to be made here
        // too.
        EXPECT_EQ(e.message(), QString::fromUtf8(b.message));
    }
}

ERP_INSTANTIATE_ENGINES(RdmAuditTest);
