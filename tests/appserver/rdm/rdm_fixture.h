#pragma once
// A fresh server with the sample database per test, one client connection to the module,
// and a direct connection to the same database to look at what the server stored.
#include "support/app_server.h"
#include "support/engines.h"

#include "platform/data/packet.h"
#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class RdmTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TNetConnection> connect() const;

    // Calls a method and passes the reply through the reply check (raising).
    QJsonValue call(const QString& method, const QJsonArray& args = {}) { return call(*conn_, method, args); }
    static QJsonValue call(TNetConnection& conn, const QString& method, const QJsonArray& args = {});
    DataPacket packet(const QString& method, const QJsonArray& args = {});
    // The error a call must end with; a call that succeeds fails the test.
    EServerError refusal(const QString& method, const QJsonArray& args = {});

    // Rows of a statement run directly on the database, each value as text (null stays null).
    QList<QVariantList> rows(const QString& sql, const QVariantList& binds = {});
    // Every row of a table, by key order, for before/after comparisons.
    QList<QVariantList> tableRows(const QString& table);
    void exec(const QString& sql);
    QString engine() const { return QString::fromStdString(GetParam()); }

    std::unique_ptr<AppServerProcess> server_;
    std::unique_ptr<TNetConnection> conn_;
    QSqlDatabase db_;
    QString dbName_;
};

// A delta of the given packet's fields with one row.
Delta deltaOf(const DataPacket& packet, ChangeKind kind, const QVariantMap& original, const QVariantMap& current);
// The values of one packet row by field name.
QVariantMap rowMap(const DataPacket& packet, int row);
// The values of one column of a packet.
QStringList column(const DataPacket& packet, const QString& field);
// The message the server gives when a row changed since it was loaded.
extern const QString kConcurrencyText;

#define ERP_INSTANTIATE_ENGINES(Suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(testEngines()), EngineParamName())
