#pragma once
// A fresh database of one engine with the server's schema and a small set of product
// groups, payable types, operation types and ledger accounts, chosen to expose codes
// that look alike ("05", "5", "005") and exit operation types.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <string>

class LookupFixtureDb {
public:
    explicit LookupFixtureDb(const std::string& engine);
    ~LookupFixtureDb();
    LookupFixtureDb(const LookupFixtureDb&) = delete;
    LookupFixtureDb& operator=(const LookupFixtureDb&) = delete;

    QSqlDatabase& db() { return db_; }

    // The rows of each table as "COL1|COL2|...", in the column order of its look-up.
    static const QList<QStringList>& groups();        // CDGRUPPROD, NMGRUPPROD
    static const QList<QStringList>& payableTypes();  // CDTPCTPAGAR, DSTPCTPAGAR
    static const QList<QStringList>& operationTypes();  // CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP
    static const QList<QStringList>& ledgerAccounts();  // CDCONTCTBL, CDNVCONTCTBL, NMCONTCTBL

private:
    void insert(const QString& table, const QStringList& columns, const QList<QStringList>& rows);
    QString name_;
    QSqlDatabase db_;
};
