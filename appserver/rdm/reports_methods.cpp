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

DataPacket relatImposOf(QSqlDatabase& db, const QString& tax)
{
    if (!fitsColumn(tax, QStringLiteral("RELATIMPOS"), QStringLiteral("CDIMPOSTO")))
        return noRows(QStringLiteral("RELATIMPOS"), relatImposFields());
    return queryPacket(db, QStringLiteral("RELATIMPOS"), relatImposFields(),
                       QStringLiteral("SELECT R.CDIMPOSTO, R.CDRELATORIO, U.DSRELATORIO"
                                      "  FROM RELATIMPOS R JOIN RELATUSER U ON U.CDRELATORIO = R.CDRELATORIO"
                                      " WHERE R.CDIMPOSTO = ?"
                                      " ORDER BY R.CDRELATORIO"),
                       {tax});
}

const QString kTaxCode = QStringLiteral("código do imposto");

}  // namespace

QJsonValue RdmParamFiscal::GetRelatUser(const MethodArgs& args)
{
    args.expectCount(0);
    const QList<FieldDef> fields = relatUserFields();
    return queryPacket(db_, QStringLiteral("RELATUSER"), fields,
                       QStringLiteral("SELECT %1 FROM RELATUSER ORDER BY CDRELATORIO").arg(columnList(fields)))
        .toJson();
}

QJsonValue RdmParamFiscal::SetRelatUser(const MethodArgs& args)
{
    args.expectCount(1);
    DeltaTarget t;
    t.table = &schemaTable(QStringLiteral("RELATUSER"));
    t.writable = QStringList{QStringLiteral("DSRELATORIO")};
    return setResult(applyDelta(db_, t, args.delta(0)));
}

QJsonValue RdmParamFiscal::GetRelatImpos(const MethodArgs& args)
{
    args.expectCount(1);
    return relatImposOf(db_, args.text(0, kTaxCode)).toJson();
}

QJsonValue RdmParamFiscal::GetDelRelatImpos(const MethodArgs& args)
{
    args.expectCount(1);
    const QString tax = args.text(0, kTaxCode);
    if (!fitsColumn(tax, QStringLiteral("RELATIMPOS"), QStringLiteral("CDIMPOSTO")))
        return noRows(QStringLiteral("RELATIMPOS"), relatImposFields()).toJson();
    Transaction tx(db_);
    execStatement(db_, QStringLiteral("DELETE FROM RELATIMPOS WHERE CDIMPOSTO = ?"), {tax},
                  QStringLiteral("Não foi possível excluir os relatórios do imposto"));
    const DataPacket after = relatImposOf(db_, tax);
    tx.commit();
    return after.toJson();
}

QJsonValue RdmParamFiscal::SetRelatImpos(const MethodArgs& args)
{
    args.expectCount(2);
    const QJsonValue delta = args.delta(0);
    const QString tax = args.text(1, kTaxCode);
    DeltaTarget t;
    t.table = &schemaTable(QStringLiteral("RELATIMPOS"));
    t.writable = QStringList{QStringLiteral("CDIMPOSTO"), QStringLiteral("CDRELATORIO")};
    t.derived = QStringList{QStringLiteral("DSRELATORIO")};
    // A send stores the choices of the tax on the screen only.
    t.validateRow = [tax](QSqlDatabase&, const DeltaRow& row) {
        const bool oldOk = row.kind == ChangeKind::Insert || row.original.value(QStringLiteral("CDIMPOSTO")).toString() == tax;
        const bool newOk = row.kind == ChangeKind::Delete || row.current.value(QStringLiteral("CDIMPOSTO")).toString() == tax;
        if (!oldOk || !newOk)
            throw EServerError(
                QStringLiteral("As alterações enviadas incluem relatórios de outro imposto que não o %1; nada foi gravado.").arg(tax),
                rpc::kApplicationError);
    };
    return setResult(applyDelta(db_, t, delta));
}

QJsonValue RdmParamFiscal::GetImposto(const MethodArgs& args)
{
    args.expectCount(1);
    const QString code = args.text(0, kTaxCode);
    const QList<FieldDef> fields = impostoFields();
    const QString select = QStringLiteral("SELECT %1 FROM IMPOSTONFE").arg(columnList(fields));
    if (code.isEmpty())
        return queryPacket(db_, QStringLiteral("IMPOSTONFE"), fields, select + QStringLiteral(" ORDER BY CDIMPOSTONFE")).toJson();
    if (!fitsColumn(code, QStringLiteral("IMPOSTONFE"), QStringLiteral("CDIMPOSTONFE")))
        return noRows(QStringLiteral("IMPOSTONFE"), fields).toJson();
    return queryPacket(db_, QStringLiteral("IMPOSTONFE"), fields,
                       select + QStringLiteral(" WHERE CDIMPOSTONFE = ? ORDER BY CDIMPOSTONFE"), {code})
        .toJson();
}
