// Operation types that compose or deduct billing, and receivable write-off types.
#include "rdm_param_fiscal.h"
#include "record_sets.h"

#include "core/delta_applier.h"
#include "core/method_args.h"
#include "core/packet_query.h"
#include "schema/tables.h"

#include "platform/lib/errors.h"

#include <QScopeGuard>

using namespace recordsets;

namespace {

[[noreturn]] void refuse(const QString& message)
{
    throw EServerError(message, rpc::kApplicationError);
}

// The row's value of a column after the change (the original when the change leaves it).
QVariant after(const DeltaRow& row, const QString& column)
{
    return row.current.contains(column) ? row.current.value(column) : row.original.value(column);
}

// One text value of a single-row SELECT; null when there is no row.
QVariant lookUp(SqlSession& session, const QString& sql, const QString& code)
{
    const QString what = QStringLiteral("Erro ao consultar o tipo de operação");
    const SqlSession::Statement st = session.run(sql, {code}, what);
    const auto done = qScopeGuard([&st] { st->finish(); });
    if (st->next()) return st->value(0).toString();
    // No row, or a fetch that failed: only the first means "not there".
    if (st->error().isValid()) session.fail(sql, st->error(), what);
    return QVariant();
}

const QString kAlreadyListed = QStringLiteral("Tipo de Operação já cadastrado.");

// A type composes billing only as an exit type, and deducts it only as an entry type; a
// type stands in at most one list.
void validateTpOperFat(SqlSession& session, const DeltaRow& row)
{
    if (row.kind == ChangeKind::Delete) return;
    const QString code = after(row, QStringLiteral("CDTIPOOPER")).toString();
    const QString column = QStringLiteral("IDTPFATAPURA");
    QString list = after(row, column).toString();
    // An update that leaves the list names only its key: the list is the one stored, read in
    // this transaction; a row no longer there was deleted by someone else.
    if (row.kind == ChangeKind::Update && !row.current.contains(column) && !row.original.contains(column)) {
        const QVariant stored = lookUp(session, QStringLiteral("SELECT IDTPFATAPURA FROM TPOPERFAT WHERE CDTIPOOPER = ?"),
                                       row.original.value(QStringLiteral("CDTIPOOPER")).toString());
        if (stored.isNull()) refuse(kConcurrencyMessage);
        list = stored.toString();
    }
    if (list != QLatin1String("C") && list != QLatin1String("D"))
        refuse(QStringLiteral("Indicador de faturamento inválido: informe \"C\" (compõe) ou \"D\" (deduz)."));
    const QVariant direction =
        lookUp(session, QStringLiteral("SELECT IDENTRSAIDOP FROM TIPOOPERAC WHERE CDTIPOOPER = ?"), code);
    if (direction.isNull()) refuse(QStringLiteral("Tipo de Operação não cadastrado."));
    if (list == QLatin1String("C") && direction.toString() != QLatin1String("S"))
        refuse(QStringLiteral("Tipo de Operação inválido para compor faturamento."));
    if (list == QLatin1String("D") && direction.toString() != QLatin1String("E"))
        refuse(QStringLiteral("Tipo de Operação inválido para deduzir faturamento."));
    const bool newKey = row.kind == ChangeKind::Insert || row.original.value(QStringLiteral("CDTIPOOPER")).toString() != code;
    if (newKey && !lookUp(session, QStringLiteral("SELECT IDTPFATAPURA FROM TPOPERFAT WHERE CDTIPOOPER = ?"), code).isNull())
        refuse(kAlreadyListed);
}

void validateBxOperComp(SqlSession&, const DeltaRow& row)
{
    const QString column = QStringLiteral("IDTPFATAPURAB");
    if (!row.current.contains(column) || sameValue(row.current.value(column), row.original.value(column))) return;
    const QString flag = row.current.value(column).toString();
    if (flag != QLatin1String("S") && flag != QLatin1String("N"))
        refuse(QStringLiteral("O indicador \"Compõe Faturamento\" aceita somente \"S\" (Sim) ou \"N\" (Não)."));
}

}  // namespace

Payload RdmParamFiscal::GetTpOperFat(const MethodArgs& args)
{
    args.expectCount(1);
    const QString list = args.oneOf(0, QStringLiteral("lista de faturamento"), {QStringLiteral("C"), QStringLiteral("D")});
    return queryPacket(session_, QStringLiteral("TPOPERFAT"), tpOperFatFields(),
                       QStringLiteral("SELECT F.CDTIPOOPER, O.NMTIPOOPER, O.IDENTRSAIDOP, F.IDTPFATAPURA"
                                      "  FROM TPOPERFAT F JOIN TIPOOPERAC O ON O.CDTIPOOPER = F.CDTIPOOPER"
                                      " WHERE F.IDTPFATAPURA = ?"
                                      " ORDER BY F.CDTIPOOPER"),
                       {list});
}

Payload RdmParamFiscal::SetTpOperFat(const MethodArgs& args)
{
    args.expectCount(1);
    DeltaTarget t;
    t.table = &schemaTable(QStringLiteral("TPOPERFAT"));
    t.writable = QStringList{QStringLiteral("CDTIPOOPER"), QStringLiteral("IDTPFATAPURA")};
    t.derived = QStringList{QStringLiteral("NMTIPOOPER"), QStringLiteral("IDENTRSAIDOP")};
    t.validateRow = validateTpOperFat;
    // Two users adding the same type at once both pass the check; the key stops the second.
    t.duplicateRefusal = kAlreadyListed;
    return setResult(applyDelta(session_, t, args.delta(0), auditOf(args)));
}

Payload RdmParamFiscal::GetVdTipoOper(const MethodArgs& args)
{
    args.expectCount(2);
    const QString code = args.text(0, QStringLiteral("código do tipo de operação"));
    const QString direction =
        args.oneOf(1, QStringLiteral("entrada ou saída"), {QStringLiteral("S"), QStringLiteral("E")});
    const QString select = QStringLiteral(
        "SELECT O.CDTIPOOPER, O.NMTIPOOPER, O.IDENTRSAIDOP, F.IDTPFATAPURA"
        "  FROM TIPOOPERAC O LEFT JOIN TPOPERFAT F ON F.CDTIPOOPER = O.CDTIPOOPER"
        " WHERE O.IDENTRSAIDOP = ?");
    // "T": the candidates of the search, the admitted types that stand in neither list yet.
    if (code == QLatin1String("T"))
        return queryPacket(session_, QStringLiteral("TIPOOPERAC"), tpOperFatFields(),
                           select + QStringLiteral(" AND F.CDTIPOOPER IS NULL ORDER BY O.CDTIPOOPER"), {direction});
    if (!fitsColumn(code, QStringLiteral("TIPOOPERAC"), QStringLiteral("CDTIPOOPER")))
        return noRows(QStringLiteral("TIPOOPERAC"), tpOperFatFields());
    return queryPacket(session_, QStringLiteral("TIPOOPERAC"), tpOperFatFields(),
                       select + QStringLiteral(" AND O.CDTIPOOPER = ? ORDER BY O.CDTIPOOPER"), {direction, code});
}

Payload RdmParamFiscal::GetBxOperComp(const MethodArgs& args)
{
    args.expectCount(0);
    const QList<FieldDef> fields = bxOperCompFields();
    return queryPacket(session_, QStringLiteral("TIPOBAIXAREC"), fields,
                       QStringLiteral("SELECT %1 FROM TIPOBAIXAREC ORDER BY CDTPBAIXAREC").arg(columnList(fields)));
}

Payload RdmParamFiscal::SetBxOperComp(const MethodArgs& args)
{
    args.expectCount(1);
    DeltaTarget t;
    t.table = &schemaTable(QStringLiteral("TIPOBAIXAREC"));
    t.writable = QStringList{QStringLiteral("IDTPFATAPURAB")};
    t.readOnly = QStringList{QStringLiteral("NMTPBAIXAREC")};
    t.insertRefusal = QStringLiteral("Não é permitido incluir tipos de baixa: somente o indicador \"Compõe Faturamento\" pode ser alterado.");
    t.deleteRefusal = QStringLiteral("Não é permitido excluir tipos de baixa: somente o indicador \"Compõe Faturamento\" pode ser alterado.");
    t.validateRow = validateBxOperComp;
    return setResult(applyDelta(session_, t, args.delta(0), auditOf(args)));
}
