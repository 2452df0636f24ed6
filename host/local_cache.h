#pragma once
// The host's in-memory copies of whole tables, read through the shared database
// connection (dtmDBGeral). Modules ask for a refresh after they stored a table.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class LocalCache {
public:
    struct Table {
        QString name;  // as the database spells it
        QStringList columns;
        QList<QVariantList> rows;
        QDateTime refreshedAt;
    };

    // Re-reads every named table. Names are matched, without regard to letter case,
    // against the database's own table list; an unknown name refuses the whole refresh
    // (EDatabaseError) and the cache keeps what it held.
    void refresh(const QStringList& tables);

    bool contains(const QString& table) const { return tables_.contains(key(table)); }
    const Table* table(const QString& name) const;  // nullptr when not cached
    QStringList tableNames() const;
    void clear() { tables_.clear(); }

private:
    static QString key(const QString& name) { return name.toUpper(); }
    QHash<QString, Table> tables_;
};
