// The history of the changes the module applied (core/audit_trail.h), newest first, a page
// at a time.
#include "rdm_param_fiscal.h"

#include "core/audit_trail.h"
#include "core/method_args.h"
#include "core/packet_query.h"
#include "core/sql_value.h"
#include "schema/tables.h"

#include "platform/lib/errors.h"

#include <stdexcept>

namespace {

// Being marked as never returning, it can end historyTable() without a return value.
[[noreturn]] void refuse(const QString& message)
{
    throw EServerError(message, rpc::kApplicationError);
}

// Takes name and width from the audit table's definition, so that the packet follows the schema.
// The column must exist there: column() gives nullptr for an unknown name, and the result is used
// unchecked. A key field is sent but marked as not visible.
FieldDef historyField(const QString& column, FieldType type, const QString& label, bool key = false)
{
    const ColumnDef& c = *auditTable().column(column);
    return FieldDef{.name = c.name, .type = type, .size = c.size, .displayLabel = label, .visible = !key, .key = key};
}

const QList<FieldDef>& historyFields()
{
    // Built on the first call and shared afterwards; C++ makes that first construction safe
    // between threads. The SELECT of GetHistAlteracao lists its columns in this order.
    static const QList<FieldDef> fields{
        historyField(QStringLiteral("CDHISTALTERACAO"), FieldType::Integer, QStringLiteral("Número"), true),
        historyField(QStringLiteral("DTALTERACAO"), FieldType::DateTime, QStringLiteral("Data/Hora (UTC)")),
        historyField(QStringLiteral("NMLOGIN"), FieldType::String, QStringLiteral("Usuário")),
        historyField(QStringLiteral("NMMETODO"), FieldType::String, QStringLiteral("Método")),
        historyField(QStringLiteral("NMTABELA"), FieldType::String, QStringLiteral("Tabela")),
        historyField(QStringLiteral("DSCHAVE"), FieldType::String, QStringLiteral("Chave")),
        historyField(QStringLiteral("NMCAMPO"), FieldType::String, QStringLiteral("Campo")),
        historyField(QStringLiteral("IDTPALTERACAO"), FieldType::String, QStringLiteral("Operação")),
        historyField(QStringLiteral("DSVALORANTIGO"), FieldType::String, QStringLiteral("Valor Anterior")),
        historyField(QStringLiteral("DSVALORNOVO"), FieldType::String, QStringLiteral("Valor Novo")),
    };
    return fields;
}

// The table whose history is asked for: a table of the schema other than the history itself.
const TableDef& historyTable(const QString& name)
{
    // The history table's own name skips the lookup and falls through to the same refusal as an
    // unknown table.
    if (name.compare(auditTable().name, Qt::CaseInsensitive) != 0) {
        try {
            return schemaTable(name);
        } catch (const std::logic_error&) {
        }
    }
    refuse(QStringLiteral("A tabela \"%1\" não tem histórico de alterações: informe uma tabela do cadastro.").arg(name));
}

}  // namespace

// Builds one SELECT from the filters given: the table is required, while an empty key or field
// name leaves that filter out. Client text is never pasted into the statement; it is either bound
// or first exchanged for a name from the schema.
Payload RdmParamFiscal::GetHistAlteracao(const MethodArgs& args)
{
    args.expectCount(5);
    const TableDef& table = historyTable(args.text(0, QStringLiteral("tabela")));
    const QString key = args.text(1, QStringLiteral("chave do registro"));
    const QString fieldName = args.text(2, QStringLiteral("campo"));
    const qint64 skip = args.integer(3, QStringLiteral("registros a saltar"));
    const qint64 count = args.integer(4, QStringLiteral("registros da página"));
    if (skip < 0) refuse(QStringLiteral("O número de registros a saltar não pode ser negativo."));
    // A page size out of range is refused rather than cut down, so a client never mistakes a
    // shortened page for the end of the history.
    if (count < 1 || count > kMaxHistoryPage)
        refuse(QStringLiteral("Uma página do histórico tem de 1 a %1 registros; foram pedidos %2.").arg(kMaxHistoryPage).arg(count));
    // Null here means that no field was asked for; a name the table does not have is refused just
    // below.
    const ColumnDef* field = fieldName.isEmpty() ? nullptr : table.column(fieldName);
    if (!fieldName.isEmpty() && !field)
        refuse(QStringLiteral("O campo \"%1\" não pertence à tabela %2.").arg(fieldName, table.name));

    QStringList columns;
    for (const FieldDef& f : historyFields()) columns << f.name;
    QString sql = QStringLiteral("SELECT %1 FROM HISTALTERACAO WHERE NMTABELA = ?").arg(columns.join(QLatin1String(", ")));
    // The values must be appended in the order of the question marks, so each condition adds its
    // text and its value together.
    QVariantList binds{table.name};
    if (!key.isEmpty()) {
        // A key longer than the history keeps cannot be in it (and Firebird would refuse it).
        if (!fitsColumn(key, *auditTable().column(QStringLiteral("DSCHAVE"))))
            return DataPacket{auditTable().name, historyFields(), {}};
        sql += QLatin1String(" AND DSCHAVE = ?");
        binds << key;
    }
    if (field) {
        sql += QLatin1String(" AND NMCAMPO = ?");
        // Binds the spelling of the schema, not the client's: the lookup ignores letter case, but
        // the comparison in SQL may not.
        binds << field->name;
    }
    // The numbering follows the order of the changes.
    sql += QLatin1String(" ORDER BY CDHISTALTERACAO DESC");
    // The two forms take their numbers in opposite order. For the third page of 50, skip is 100
    // and count is 50: Firebird binds 100 then 50, the other engines 50 then 100.
    if (session_.engine() == DbEngine::Firebird) {
        sql += QLatin1String(" OFFSET ? ROWS FETCH NEXT ? ROWS ONLY");
        binds << skip << count;
    } else {
        sql += QLatin1String(" LIMIT ? OFFSET ?");
        binds << count << skip;
    }
    return queryPacket(session_, auditTable().name, historyFields(), sql, binds);
}
