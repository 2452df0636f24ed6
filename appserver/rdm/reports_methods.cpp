// Report catalogue, report choices of each tax, and the tax look-up of the report page.
#include "rdm_param_fiscal.h"
#include "record_sets.h"

#include "core/delta_applier.h"
#include "core/method_args.h"
#include "core/packet_query.h"
#include "core/transaction.h"
#include "schema/tables.h"

#include "platform/lib/errors.h"

using namespace recordsets;

namespace {

// Reads the report choices of one tax, for GetRelatImpos and, before and after its deletes, for
// GetDelRelatImpos. It takes the session as an argument, so inside a transaction of the caller it
// reads what that transaction sees.
DataPacket relatImposOf(SqlSession& session, const QString& tax)
{
    if (!fitsColumn(tax, QStringLiteral("RELATIMPOS"), QStringLiteral("CDIMPOSTO")))
        return noRows(QStringLiteral("RELATIMPOS"), relatImposFields());
    // The inner join leaves out a choice whose report is not in RELATUSER. GetDelRelatImpos takes
    // the tax from position 0 and the report from position 1 of each row, so the first two columns
    // must keep their places.
    return queryPacket(session, QStringLiteral("RELATIMPOS"), relatImposFields(),
                       QStringLiteral("SELECT R.CDIMPOSTO, R.CDRELATORIO, U.DSRELATORIO"
                                      "  FROM RELATIMPOS R JOIN RELATUSER U ON U.CDRELATORIO = R.CDRELATORIO"
                                      " WHERE R.CDIMPOSTO = ?"
                                      " ORDER BY R.CDRELATORIO"),
                       {tax});
}

const QString kTaxCode = QStringLiteral("código do imposto");

}  // namespace

Payload RdmParamFiscal::GetRelatUser(const MethodArgs& args)
{
    args.expectCount(0);
    const QList<FieldDef> fields = relatUserFields();
    return queryPacket(session_, QStringLiteral("RELATUSER"), fields,
                       QStringLiteral("SELECT %1 FROM RELATUSER ORDER BY CDRELATORIO").arg(columnList(fields)));
}

Payload RdmParamFiscal::SetRelatUser(const MethodArgs& args)
{
    args.expectCount(1);
    DeltaTarget t;
    t.table = &schemaTable(QStringLiteral("RELATUSER"));
    // Only the description is listed as writable. The key is left out, unlike in SetRelatImpos,
    // where the two key columns are the data itself.
    t.writable = QStringList{QStringLiteral("DSRELATORIO")};
    return setResult(applyDelta(session_, t, args.delta(0), auditOf(args)));
}

Payload RdmParamFiscal::GetRelatImpos(const MethodArgs& args)
{
    args.expectCount(1);
    return relatImposOf(session_, args.text(0, kTaxCode));
}

// Deletes all report choices of the tax that the first read finds and answers with the list as it
// stands afterwards, so the client can refresh its grid from the same reply.
Payload RdmParamFiscal::GetDelRelatImpos(const MethodArgs& args)
{
    args.expectCount(1);
    const QString tax = args.text(0, kTaxCode);
    // This return comes before any transaction, so call() makes the role check after the method
    // has ended.
    if (!fitsColumn(tax, QStringLiteral("RELATIMPOS"), QStringLiteral("CDIMPOSTO")))
        return noRows(QStringLiteral("RELATIMPOS"), relatImposFields());
    const TableDef& table = schemaTable(QStringLiteral("RELATIMPOS"));
    const QString what = QStringLiteral("Não foi possível excluir os relatórios do imposto");
    const AuditTrail audit = auditOf(args);
    // The read, the deletes, their history and the second read share one transaction, so a row and
    // its history entry are committed together. Its begin is also where the role check set by
    // call() runs.
    Transaction tx(session_);
    // Row by row, so that the history names each row removed; a row another user removed
    // meanwhile is gone already and has no history here.
    const DataPacket before = relatImposOf(session_, tax);
    for (const QVariantList& r : before.rows) {
        const QVariantMap row{{QStringLiteral("CDIMPOSTO"), r.at(0)}, {QStringLiteral("CDRELATORIO"), r.at(1)}};
        // With the sample data, tax "02" has three choices, so this runs three times and writes
        // three history entries. A count of 0 writes none.
        if (execStatement(session_, QStringLiteral("DELETE FROM RELATIMPOS WHERE CDIMPOSTO = ? AND CDRELATORIO = ?"),
                          {r.at(0), r.at(1)}, what) == 1)
            audit.deleted(session_, table, row);
    }
    // Read again before the commit instead of assuming an empty list, so the reply shows what this
    // transaction sees for the tax.
    const DataPacket after = relatImposOf(session_, tax);
    tx.commit();
    return after;
}

Payload RdmParamFiscal::SetRelatImpos(const MethodArgs& args)
{
    args.expectCount(2);
    // A view owns no bytes; the data behind it has to stay alive until applyDelta() has finished
    // below.
    const QByteArrayView delta = args.delta(0);
    const QString tax = args.text(1, kTaxCode);
    DeltaTarget t;
    t.table = &schemaTable(QStringLiteral("RELATIMPOS"));
    t.writable = QStringList{QStringLiteral("CDIMPOSTO"), QStringLiteral("CDRELATORIO")};
    // The description arrives in the delta because the packet carries it, but it comes from
    // RELATUSER by the join. Naming it here keeps it apart from the columns to write.
    t.derived = QStringList{QStringLiteral("DSRELATORIO")};
    // A send stores the choices of the tax on the screen only.
    t.validateRow = [tax](SqlSession&, const DeltaRow& row) {
        // Each side is tested only where it exists: an insert has no original row and a delete no
        // current one. For tax "01", an insert with "01" passes, while an update that moves a row
        // from "02" to "01" fails on its old value. The comparison is of exact text, so "1" is not
        // "01".
        const bool oldOk = row.kind == ChangeKind::Insert || row.original.value(QStringLiteral("CDIMPOSTO")).toString() == tax;
        const bool newOk = row.kind == ChangeKind::Delete || row.current.value(QStringLiteral("CDIMPOSTO")).toString() == tax;
        if (!oldOk || !newOk)
            throw EServerError(
                QStringLiteral("As alterações enviadas incluem relatórios de outro imposto que não o %1; nada foi gravado.").arg(tax),
                rpc::kApplicationError);
    };
    return setResult(applyDelta(session_, t, delta, auditOf(args)));
}

// Unlike GetImpostoParamGeral, an empty code lists the inactive taxes too: with the sample data 15
// rows here against 13 there.
Payload RdmParamFiscal::GetImposto(const MethodArgs& args)
{
    args.expectCount(1);
    const QString code = args.text(0, kTaxCode);
    const QList<FieldDef> fields = impostoFields();
    const QString select = QStringLiteral("SELECT %1 FROM IMPOSTONFE").arg(columnList(fields));
    if (code.isEmpty())
        return queryPacket(session_, QStringLiteral("IMPOSTONFE"), fields, select + QStringLiteral(" ORDER BY CDIMPOSTONFE"));
    if (!fitsColumn(code, QStringLiteral("IMPOSTONFE"), QStringLiteral("CDIMPOSTONFE")))
        return noRows(QStringLiteral("IMPOSTONFE"), fields);
    return queryPacket(session_, QStringLiteral("IMPOSTONFE"), fields,
                       select + QStringLiteral(" WHERE CDIMPOSTONFE = ? ORDER BY CDIMPOSTONFE"), {code});
}
