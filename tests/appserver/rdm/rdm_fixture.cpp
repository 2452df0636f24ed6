/*
 * Starts a server on a fresh database for each test and gives the tests two views of it: replies
 * through a signed-in client connection, and rows read by SQL on a direct connection. Calls go
 * through call(), which raises server errors; packet() decodes the reply and refusal() turns an
 * expected error into a value. The free functions at the end build deltas from packets and pick
 * rows or columns out of them.
 */
#include "rdm_fixture.h"

#include "platform/sql/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

// Tests compare this with the whole message, so it must match the server's wording character for
// character.
const QString kConcurrencyText =
    QStringLiteral("Registro alterado ou excluído por outro usuário. Recarregue os dados e tente novamente.");

// The order matters: connect() needs the host and port of the running server, and the direct
// connection takes its database address from it.
void RdmTest::SetUp()
{
    AppServerProcess::Options options;
    options.databaseUrl = freshDatabaseUrl(GetParam());
    server_ = std::make_unique<AppServerProcess>(options);
    conn_ = connect();
    // Qt keeps database connections by name for the whole process, so a unique name keeps tests
    // from sharing one.
    dbName_ = QStringLiteral("rdm-test-") + QUuid::createUuid().toString(QUuid::Id128);
    db_ = openDatabase(DbSettings::parse(server_->databaseUrl()), dbName_);
}

void RdmTest::TearDown()
{
    conn_.reset();
    // The member must let go of the connection before it is closed by name, as Qt expects no
    // QSqlDatabase copy to be in use when a connection is removed.
    db_ = QSqlDatabase();
    if (!dbName_.isEmpty()) closeDatabase(dbName_);
    server_.reset();
}

std::unique_ptr<TNetConnection> RdmTest::connect() const
{
    auto c = std::make_unique<TNetConnection>();
    c->ServerName = QStringLiteral("Fis01500.rdmParamFiscal");
    c->Host = server_->host();
    c->Port = server_->port();
    server_->signIn(*c);
    c->Open();
    return c;
}

QJsonValue RdmTest::call(TNetConnection& conn, const QString& method, const QJsonArray& args)
{
    return CheckResultServ(conn.AppServer().Call(method, args), true, 0);
}

DataPacket RdmTest::packet(const QString& method, const QJsonArray& args)
{
    return DataPacket::fromJson(call(method, args));
}

EServerError RdmTest::refusal(const QString& method, const QJsonArray& args)
{
    try {
        call(method, args);
    } catch (const EServerError& e) {
        return e;
    }
    // ADD_FAILURE does not stop the test, so an error with code 0 is returned and the caller's own
    // checks run on it.
    ADD_FAILURE() << method.toStdString() << " was accepted";
    return EServerError(QString(), 0);
}

QList<QVariantList> RdmTest::rows(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(db_);
    if (!q.prepare(sql)) throw std::runtime_error(q.lastError().text().toStdString());
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << (q.value(i).isNull() ? QVariant() : QVariant(q.value(i).toString()));
        out << r;
    }
    return out;
}

// The name is spliced in because a table name cannot be bound as a value. Ordering by two columns
// covers tables whose key has two parts, such as RELATIMPOS.
QList<QVariantList> RdmTest::tableRows(const QString& table)
{
    // Column 1 is the first key column of every table of the module.
    return rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table));
}

void RdmTest::exec(const QString& sql)
{
    QSqlQuery q(db_);
    if (!q.exec(sql)) throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

Delta deltaOf(const DataPacket& packet, ChangeKind kind, const QVariantMap& original, const QVariantMap& current)
{
    Delta d;
    d.table = packet.table;
    d.fields = packet.fields;
    d.rows << DeltaRow{kind, original, current};
    return d;
}

// The row must exist: at() does not tolerate an index out of range.
QVariantMap rowMap(const DataPacket& packet, int row)
{
    QVariantMap m;
    for (int i = 0; i < packet.fields.size(); ++i) m.insert(packet.fields[i].name, packet.rows.at(row).at(i));
    return m;
}

QStringList column(const DataPacket& packet, const QString& field)
{
    const int i = packet.indexOf(field);
    QStringList values;
    // QList::value() gives a null QVariant for an index outside the row, which becomes an empty
    // string instead of a crash.
    for (const QVariantList& r : packet.rows) values << r.value(i).toString();
    return values;
}
