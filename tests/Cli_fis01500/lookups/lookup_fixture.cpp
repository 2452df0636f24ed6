/*
 * Builds a fresh database for one engine and fills four lookup tables with fixed rows. The
 * constructor opens the connection, creates the schema and then inserts, in that order, since the
 * tables must exist first. The rows come from static lists that callers can also read, so expected
 * results and stored data share one source. The destructor gives up the connection under the same
 * unique name.
 */
#include "lookup_fixture.h"

#include "support/engines.h"
#include "schema/schema.h"

#include "platform/sql/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

// "05" and "5" are separate codes, so a lookup that compared them as numbers would mix them up.
// The rows stand in text order: "10" before "5".
const QList<QStringList>& LookupFixtureDb::groups()
{
    static const QList<QStringList> rows{
        {"001", "Grupo um"}, {"05", "Grupo zero cinco"}, {"10", "Grupo dez"}, {"5", "Grupo cinco"},
    };
    return rows;
}

const QList<QStringList>& LookupFixtureDb::payableTypes()
{
    static const QList<QStringList> rows{
        {"000001", "Duplicata"}, {"000002", "Boleto bancário"}, {"000010", "Impostos e taxas"}, {"2", "Código curto"},
    };
    return rows;
}

const QList<QStringList>& LookupFixtureDb::operationTypes()
{
    static const QList<QStringList> rows{
        {"01", "Compra para comercialização", "E"}, {"02", "Venda de mercadoria", "S"},
        {"05", "Transferência recebida", "E"},      {"1", "Entrada de código curto", "E"},
        {"10", "Devolução de venda", "E"},          {"5", "Saída de código curto", "S"},
    };
    return rows;
}

const QList<QStringList>& LookupFixtureDb::ledgerAccounts()
{
    static const QList<QStringList> rows{
        {"01", "1", "Conta com zero à esquerda"}, {"1", "1", "Ativo"}, {"11", "2", "Ativo circulante"},
        {"1101", "3", "Caixa e equivalentes"},    {"2", "1", "Passivo"},
    };
    return rows;
}

// The random part keeps connection names apart, as Qt identifies a connection by its name.
LookupFixtureDb::LookupFixtureDb(const std::string& engine)
    : name_(QStringLiteral("lookups_") + QUuid::createUuid().toString(QUuid::Id128))
{
    db_ = openDatabase(DbSettings::parse(freshDatabaseUrl(engine)), name_);
    ensureSchema(db_);
    insert(QStringLiteral("GRUPPROD"), {"CDGRUPPROD", "NMGRUPPROD"}, groups());
    insert(QStringLiteral("TIPOCTPAGAR"), {"CDTPCTPAGAR", "DSTPCTPAGAR"}, payableTypes());
    insert(QStringLiteral("TIPOOPERAC"), {"CDTIPOOPER", "NMTIPOOPER", "IDENTRSAIDOP"}, operationTypes());
    insert(QStringLiteral("CONTCTBL"), {"CDCONTCTBL", "CDNVCONTCTBL", "NMCONTCTBL"}, ledgerAccounts());
}

LookupFixtureDb::~LookupFixtureDb()
{
    // Qt wants no handle left on a connection being removed, so the member is emptied before the
    // close.
    db_ = QSqlDatabase();
    closeDatabase(name_);
}

// Values are bound by position, so each row needs one per column, in column order; three columns
// give VALUES (?, ?, ?).
void LookupFixtureDb::insert(const QString& table, const QStringList& columns, const QList<QStringList>& rows)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(", "), marks.join(", "));
    for (const QStringList& row : rows) {
        QSqlQuery q(db_);
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QString& v : row) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << table.toStdString() << ": " << q.lastError().text().toStdString();
    }
}
