// The general and fiscal parameter records, and the look-ups of their codes.
#include "rdm_param_fiscal.h"
#include "record_sets.h"

#include "core/delta_applier.h"
#include "core/method_args.h"
#include "core/packet_query.h"
#include "schema/tables.h"

using namespace recordsets;

namespace {

// Every column of the record set but its key.
QStringList nonKeyColumns(const QList<FieldDef>& fields)
{
    QStringList cols;
    for (const FieldDef& f : fields)
        if (!f.key) cols << f.name;
    return cols;
}

}  // namespace

QJsonValue RdmParamFiscal::GetParametro(const MethodArgs& args)
{
    args.expectCount(0);
    const QList<FieldDef> geral = paramGeralFields();
    const QList<FieldDef> fiscal = paramFiscalFields();
    const DataPacket g = queryPacket(db_, QStringLiteral("PARAMGERAL"), geral,
                                     QStringLiteral("SELECT %1 FROM PARAMGERAL ORDER BY CDPARGERAL").arg(columnList(geral)));
    const DataPacket f = queryPacket(db_, QStringLiteral("PARAMFISCAL"), fiscal,
                                     QStringLiteral("SELECT %1 FROM PARAMFISCAL ORDER BY CDPARFISCAL").arg(columnList(fiscal)));
    return QJsonArray{g.toJson(), f.toJson()};
}

QJsonValue RdmParamFiscal::SetParamGeral(const MethodArgs& args)
{
    args.expectCount(1);
    DeltaTarget t;
    t.table = &schemaTable(QStringLiteral("PARAMGERAL"));
    t.writable = nonKeyColumns(paramGeralFields());
    return setResult(applyDelta(db_, t, args.delta(0)));
}

QJsonValue RdmParamFiscal::SetParamFiscal(const MethodArgs& args)
{
    args.expectCount(1);
    DeltaTarget t;
    t.table = &schemaTable(QStringLiteral("PARAMFISCAL"));
    t.writable = nonKeyColumns(paramFiscalFields());
    return setResult(applyDelta(db_, t, args.delta(0)));
}

QJsonValue RdmParamFiscal::GetImpostoParamGeral(const MethodArgs& args)
{
    args.expectCount(1);
    const QString code = args.text(0, QStringLiteral("código do imposto"));
    const QList<FieldDef> fields = impostoFields();
    const QString select = QStringLiteral("SELECT %1 FROM IMPOSTONFE").arg(columnList(fields));
    // The list offers the active taxes; a code is found while the tax is registered, so a
    // stored code of a tax deactivated later still shows its acronym.
    if (code.isEmpty())
        return queryPacket(db_, QStringLiteral("IMPOSTONFE"), fields,
                           select + QStringLiteral(" WHERE IDATIVO = 'S' ORDER BY CDIMPOSTONFE"))
            .toJson();
    if (!fitsColumn(code, QStringLiteral("IMPOSTONFE"), QStringLiteral("CDIMPOSTONFE")))
        return noRows(QStringLiteral("IMPOSTONFE"), fields).toJson();
    return queryPacket(db_, QStringLiteral("IMPOSTONFE"), fields,
                       select + QStringLiteral(" WHERE CDIMPOSTONFE = ? ORDER BY CDIMPOSTONFE"), {code})
        .toJson();
}

QJsonValue RdmParamFiscal::GetCSTRedBCContr(const MethodArgs& args)
{
    args.expectCount(1);
    const QString code = args.text(0, QStringLiteral("código de situação tributária"));
    const QList<FieldDef> fields = cstFields();
    const QString select =
        QStringLiteral("SELECT %1 FROM SITUTRIBCONTR WHERE IDREDBCCONTR = 'S'").arg(columnList(fields));
    if (code.isEmpty())
        return queryPacket(db_, QStringLiteral("SITUTRIBCONTR"), fields, select + QStringLiteral(" ORDER BY CDSITUTRIB"))
            .toJson();
    if (!fitsColumn(code, QStringLiteral("SITUTRIBCONTR"), QStringLiteral("CDSITUTRIB")))
        return noRows(QStringLiteral("SITUTRIBCONTR"), fields).toJson();
    return queryPacket(db_, QStringLiteral("SITUTRIBCONTR"), fields,
                       select + QStringLiteral(" AND CDSITUTRIB = ? ORDER BY CDSITUTRIB"), {code})
        .toJson();
}
