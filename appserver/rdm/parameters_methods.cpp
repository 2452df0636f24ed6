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

Payload RdmParamFiscal::GetParametro(const MethodArgs& args)
{
    args.expectCount(0);
    const QList<FieldDef>& geral = paramGeralFields();
    const QList<FieldDef>& fiscal = paramFiscalFields();
    static const QString selectGeral =
        QStringLiteral("SELECT %1 FROM PARAMGERAL ORDER BY CDPARGERAL").arg(columnList(geral));
    static const QString selectFiscal =
        QStringLiteral("SELECT %1 FROM PARAMFISCAL ORDER BY CDPARFISCAL").arg(columnList(fiscal));
    // Both records as of one moment: a change committed between the two reads would
    // otherwise reach the screen by halves.
    const SqlSession::Snapshot snapshot(session_);
    static const QString geralTable = QStringLiteral("PARAMGERAL");
    static const QString fiscalTable = QStringLiteral("PARAMFISCAL");
    // The reply is about this long: the field lists make most of it.
    QByteArray text;
    text.reserve(4096);
    text += '[';
    appendQueryPacket(text, session_, geralTable, geral, selectGeral);
    text += ',';
    appendQueryPacket(text, session_, fiscalTable, fiscal, selectFiscal);
    text += ']';
    return Payload::fromText(std::move(text));
}

Payload RdmParamFiscal::SetParamGeral(const MethodArgs& args)
{
    args.expectCount(1);
    DeltaTarget t;
    static const TableDef& table = schemaTable(QStringLiteral("PARAMGERAL"));  // the schema is fixed
    t.table = &table;
    static const QStringList writable = nonKeyColumns(paramGeralFields());  // the fields are fixed
    t.writable = writable;
    t.singleRow = true;
    return setResult(applyDelta(session_, t, args.delta(0), auditOf(args)));
}

Payload RdmParamFiscal::SetParamFiscal(const MethodArgs& args)
{
    args.expectCount(1);
    DeltaTarget t;
    static const TableDef& table = schemaTable(QStringLiteral("PARAMFISCAL"));  // the schema is fixed
    t.table = &table;
    static const QStringList writable = nonKeyColumns(paramFiscalFields());  // the fields are fixed
    t.writable = writable;
    t.singleRow = true;
    return setResult(applyDelta(session_, t, args.delta(0), auditOf(args)));
}

Payload RdmParamFiscal::GetImpostoParamGeral(const MethodArgs& args)
{
    args.expectCount(1);
    const QString code = args.text(0, QStringLiteral("código do imposto"));
    const QList<FieldDef> fields = impostoFields();
    const QString select = QStringLiteral("SELECT %1 FROM IMPOSTONFE").arg(columnList(fields));
    // The list offers the active taxes; a code is found while the tax is registered, so a
    // stored code of a tax deactivated later still shows its acronym.
    if (code.isEmpty())
        return queryPacket(session_, QStringLiteral("IMPOSTONFE"), fields,
                           select + QStringLiteral(" WHERE IDATIVO = 'S' ORDER BY CDIMPOSTONFE"));
    if (!fitsColumn(code, QStringLiteral("IMPOSTONFE"), QStringLiteral("CDIMPOSTONFE")))
        return noRows(QStringLiteral("IMPOSTONFE"), fields);
    return queryPacket(session_, QStringLiteral("IMPOSTONFE"), fields,
                       select + QStringLiteral(" WHERE CDIMPOSTONFE = ? ORDER BY CDIMPOSTONFE"), {code});
}

Payload RdmParamFiscal::GetCSTRedBCContr(const MethodArgs& args)
{
    args.expectCount(1);
    const QString code = args.text(0, QStringLiteral("código de situação tributária"));
    const QList<FieldDef> fields = cstFields();
    const QString select =
        QStringLiteral("SELECT %1 FROM SITUTRIBCONTR WHERE IDREDBCCONTR = 'S'").arg(columnList(fields));
    if (code.isEmpty())
        return queryPacket(session_, QStringLiteral("SITUTRIBCONTR"), fields, select + QStringLiteral(" ORDER BY CDSITUTRIB"));
    if (!fitsColumn(code, QStringLiteral("SITUTRIBCONTR"), QStringLiteral("CDSITUTRIB")))
        return noRows(QStringLiteral("SITUTRIBCONTR"), fields);
    return queryPacket(session_, QStringLiteral("SITUTRIBCONTR"), fields,
                       select + QStringLiteral(" AND CDSITUTRIB = ? ORDER BY CDSITUTRIB"), {code});
}
