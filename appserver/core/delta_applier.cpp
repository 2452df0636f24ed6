#include "delta_applier.h"

#include "packet_query.h"
#include "remote_module.h"
#include "sql_value.h"
#include "transaction.h"

#include "platform/lib/errors.h"
#include "platform/sql/database.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>

const QString kConcurrencyMessage =
    QStringLiteral("Registro alterado ou excluído por outro usuário. Recarregue os dados e tente novamente.");

namespace {

[[noreturn]] void invalid(const QString& message)
{
    throw EServerError(message, rpc::kInvalidParams);
}

[[noreturn]] void refuse(const QString& message)
{
    throw EServerError(message, rpc::kApplicationError);
}

// What an update's text is made of: its table, the index of each key column, then for each
// changed column its index * 4, + 2 for a key column (matched by the key alone), + 1 for an
// original that is null ("IS NULL").
struct UpdateShape {
    const TableDef* table = nullptr;
    QVarLengthArray<int, 16> parts;

    bool operator==(const UpdateShape& o) const
    {
        return table == o.table && std::equal(parts.cbegin(), parts.cend(), o.parts.cbegin(), o.parts.cend());
    }
};

QString buildUpdateText(const UpdateShape& shape)
{
    const TableDef& t = *shape.table;
    const qsizetype keys = t.primaryKey.size();
    QString sets, where;
    for (qsizetype i = 0; i < keys; ++i) {
        if (i > 0) where += QLatin1String(" AND ");
        where += t.columns[shape.parts[i]].name + QLatin1String(" = ?");
    }
    for (qsizetype i = keys; i < shape.parts.size(); ++i) {
        const int part = shape.parts[i];
        const QString& name = t.columns[part / 4].name;
        if (i > keys) sets += QLatin1String(", ");
        sets += name + QLatin1String(" = ?");
        if (part & 2) continue;
        where += QLatin1String(" AND ") + name + ((part & 1) ? QLatin1String(" IS NULL") : QLatin1String(" = ?"));
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(t.name, sets, where);
}

// A screen sends the same few kinds of update on every call: the texts built last are kept,
// per thread, by their shape, and given back as the same string (its kept statement is then
// found without hashing the text).
const QString& updateText(const UpdateShape& shape)
{
    struct Kept {
        UpdateShape shape;
        QString text;
    };
    constexpr int kKept = 16;
    thread_local Kept kept[kKept];
    thread_local int next = 0;
    for (const Kept& k : kept)
        if (k.shape == shape) return k.text;
    Kept& k = kept[next];
    next = (next + 1) % kKept;
    k = Kept{.shape = shape, .text = buildUpdateText(shape)};
    return k.text;
}

class Applier {
public:
    Applier(SqlSession& session, const DeltaTarget& target, const AuditTrail& audit)
        : session_(session), target_(target), table_(*target.table), engine_(session.engine()), audit_(audit)
    {
    }

    // Checks the delta's table and fields against the target.
    void prepare(const Delta& delta) const
    {
        if (!delta.table.isEmpty() && delta.table.compare(table_.name, Qt::CaseInsensitive) != 0)
            invalid(QStringLiteral("As alterações enviadas são da tabela %1; este método grava somente a tabela %2.")
                        .arg(delta.table, table_.name));
        for (const FieldDef& f : delta.fields)
            if (!accepted(f.name))
                invalid(QStringLiteral("O campo %1 não pertence às alterações da tabela %2.").arg(f.name, table_.name));
    }

    // Checks one change and brings its values to the columns' kinds.
    DeltaRow prepare(const DeltaRow& r) const
    {
        checkKind(r.kind);
        DeltaRow row{r.kind, canonical(r.original), canonical(r.current)};
        // Widths first, so that validations and statements see only values that fit.
        for (auto it = row.current.begin(); it != row.current.end(); ++it)
            if (const ColumnDef* c = isDerived(it.key()) ? nullptr : table_.column(it.key()))
                checkWidth(*c, it.value());
        return row;
    }

    int apply(const DeltaRow& row)
    {
        switch (row.kind) {
        case ChangeKind::Insert: return insert(row);
        case ChangeKind::Update: return update(row);
        case ChangeKind::Delete: return remove(row);
        }
        return 0;
    }

private:
    bool isDerived(const QString& c) const { return containsName(target_.derived, c); }
    bool isWritable(const QString& c) const { return containsName(target_.writable, c); }
    bool accepted(const QString& c) const
    {
        if (isDerived(c)) return true;
        if (!table_.column(c)) return false;
        return table_.isKey(c) || isWritable(c) || containsName(target_.readOnly, c);
    }

    // The table's columns that the values name (the values of derived columns aside), in the
    // table's order: a change names a few of many columns.
    QVarLengthArray<const ColumnDef*, 8> columnsOf(const QVariantMap& values) const
    {
        QVarLengthArray<const ColumnDef*, 8> columns;
        for (auto it = values.keyBegin(); it != values.keyEnd(); ++it)
            if (!isDerived(*it))
                if (const ColumnDef* c = table_.column(*it)) columns.append(c);
        std::sort(columns.begin(), columns.end());  // they lie in the table's list, in its order
        return columns;
    }

    void checkKind(ChangeKind kind) const
    {
        const QString& why = kind == ChangeKind::Insert   ? target_.insertRefusal
                             : kind == ChangeKind::Update ? target_.updateRefusal
                                                          : target_.deleteRefusal;
        if (!why.isEmpty()) refuse(why);
    }

    QVariantMap canonical(const QVariantMap& values) const
    {
        QVariantMap out;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it.value().metaType().id() == QMetaType::QString && !storableText(it.value().toString()))
                refuse(unstorableTextMessage(it.value().toString(), QStringLiteral("O campo %1").arg(it.key().toUpper())));
            if (isDerived(it.key())) {
                out.insert(it.key().toUpper(), it.value());
                continue;
            }
            const ColumnDef* c = table_.column(it.key());
            QVariant v;
            if (!toColumnValue(it.value(), *c, &v))
                invalid(QStringLiteral("O valor do campo %1 não é do tipo da coluna da tabela %2.").arg(c->name, table_.name));
            out.insert(c->name, v);
        }
        return out;
    }

    static void checkWidth(const ColumnDef& c, const QVariant& v)
    {
        if (v.isNull() || fitsColumn(v.toString(), c)) return;
        refuse(QStringLiteral("O campo %1 aceita no máximo %2 caracteres; foram informados %3.")
                   .arg(c.name)
                   .arg(c.size)
                   .arg(textLength(v.toString())));
    }

    void checkWritten(const ColumnDef& c, const QVariant& v) const
    {
        if (v.isNull() && (c.notNull || table_.isKey(c.name)))
            refuse(QStringLiteral("O campo %1 deve ser informado.").arg(c.name));
        checkWidth(c, v);
    }

    // "C = ?" for a value, "C IS NULL" for null: portable, and no untyped parameter. An
    // original longer than its column cannot be a stored value: the row is not there.
    void matchOriginal(const ColumnDef& c, const QVariant& original, QStringList& where, QVariantList& binds) const
    {
        where << c.name + (bindOriginal(c, original, binds) ? QLatin1String(" = ?") : QLatin1String(" IS NULL"));
    }

    // The bind of matchOriginal's "C = ?": false, and none, for "C IS NULL".
    bool bindOriginal(const ColumnDef& c, const QVariant& original, QVariantList& binds) const
    {
        if (original.isNull()) return false;
        if (c.type == ColumnType::Varchar && !fitsColumn(original.toString(), c)) refuse(kConcurrencyMessage);
        binds << bindableValue(original, c, engine_);
        return true;
    }

    void matchKey(const DeltaRow& row, QStringList& where, QVariantList& binds) const
    {
        for (const QString& k : table_.primaryKey) {
            const QVariant v = row.original.value(k);
            if (v.isNull())
                invalid(QStringLiteral("A alteração de um registro de %1 não traz o valor original da chave %2.").arg(table_.name, k));
            matchOriginal(*table_.column(k), v, where, binds);
        }
    }

    // Every statement of the delta carries it, for the message of a failure: built once.
    const QString& what() const
    {
        // Tables are described once, for the life of the process: their texts are kept by address.
        thread_local QHash<const TableDef*, QString> texts;
        auto it = texts.constFind(&table_);
        if (it == texts.constEnd())
            it = texts.insert(&table_, QStringLiteral("Não foi possível gravar as alterações na tabela %1").arg(table_.name));
        return *it;
    }

    // The row of the table with the key, every column in its own kind; empty when absent.
    QVariantMap storedRow(const QVariantMap& key) const
    {
        QStringList cols, where;
        QVariantList binds;
        for (const ColumnDef& c : table_.columns) cols << c.name;
        for (const QString& k : table_.primaryKey) matchOriginal(*table_.column(k), key.value(k), where, binds);
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                .arg(cols.join(QLatin1String(", ")), table_.name, where.join(QLatin1String(" AND ")));
        const SqlSession::Statement st = session_.run(sql, binds, what());
        QVariantMap row;
        if (st->next())
            for (int i = 0; i < table_.columns.size(); ++i) row.insert(table_.columns[i].name, fromDatabase(st->value(i), table_.columns[i]));
        const SqlError error = st->error();
        st->finish();
        if (error.isValid()) session_.fail(sql, error, what());
        return row;
    }

    static QVariant fromDatabase(const QVariant& v, const ColumnDef& c)
    {
        const FieldType type = c.type == ColumnType::Timestamp ? FieldType::DateTime
                               : c.type == ColumnType::Date    ? FieldType::Date
                               : c.type == ColumnType::Integer ? FieldType::Integer
                                                               : FieldType::String;
        QVariant out;
        return toColumnValue(normalizeValue(v, type), c, &out) ? out : QVariant();
    }

    // The key a row has once the change is applied.
    QVariantMap keyAfter(const DeltaRow& row) const
    {
        QVariantMap key;
        for (const QString& k : table_.primaryKey) {
            QVariant v = row.current.contains(k) ? row.current.value(k) : row.original.value(k);
            const ColumnDef& c = *table_.column(k);
            // A key left to its default takes it (tables.cpp gives defaults as text).
            if (v.isNull() && c.hasDefault())
                v = c.type == ColumnType::Integer ? QVariant(c.defaultValue.toLongLong()) : QVariant(c.defaultValue);
            key.insert(k, v);
        }
        return key;
    }

public:
    // A refusal the database made that the user caused, in the user's words; other errors
    // go on as they are.
    void translate(const ESqlFailure& e) const
    {
        switch (e.kind()) {
        case SqlErrorKind::Unique:
            refuse(!target_.duplicateRefusal.isEmpty()
                       ? target_.duplicateRefusal
                       : QStringLiteral("%1: já existe um registro com esta chave.").arg(what()));
        case SqlErrorKind::NotNull: refuse(QStringLiteral("%1: um campo obrigatório não foi informado.").arg(what()));
        case SqlErrorKind::ForeignKey:
            refuse(QStringLiteral("%1: um código informado não está cadastrado (ou foi excluído por outro usuário).").arg(what()));
        case SqlErrorKind::Check: refuse(QStringLiteral("%1: um valor informado não é aceito.").arg(what()));
        case SqlErrorKind::Conflict: refuse(kConcurrencyMessage);
        default: break;
        }
    }

    // A one-row table that has its row takes no other.
    void checkSingleRow(const DeltaRow& row) const
    {
        if (!target_.singleRow || row.kind != ChangeKind::Insert) return;
        const SqlSession::Statement st =
            session_.run(QStringLiteral("SELECT 1 FROM %1").arg(table_.name), {}, QStringLiteral("Erro ao ler a tabela %1").arg(table_.name));
        const bool has = st->next();
        const SqlError error = st->error();
        st->finish();
        if (error.isValid()) session_.fail(QStringLiteral("SELECT 1 FROM %1").arg(table_.name), error, what());
        if (has)
            refuse(QStringLiteral("A tabela %1 guarda um único registro, que já existe: altere-o em vez de incluir outro.")
                       .arg(table_.name));
    }

private:

    int insert(const DeltaRow& row)
    {
        QStringList cols;
        QVariantList binds;
        for (const ColumnDef& c : table_.columns) {
            if (isDerived(c.name)) continue;
            const bool key = table_.isKey(c.name);
            const QVariant v = row.current.value(c.name);
            if (!key && !isWritable(c.name)) {
                if (!v.isNull()) refuse(QStringLiteral("O campo %1 não pode ser alterado.").arg(c.name));
                continue;
            }
            // A column not sent, or a required one left null, takes its default, as a new row
            // of the table would; without a default, a required column must be given.
            if (v.isNull() && c.hasDefault() && (key || c.notNull || !row.current.contains(c.name))) continue;
            if (!row.current.contains(c.name) && !key && !c.notNull) continue;
            checkWritten(c, v);
            cols << c.name;
            binds << bindableValue(v, c, engine_);
        }
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table_.name, cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
        if (execStatement(session_, sql, binds, what()) != 1) refuse(kConcurrencyMessage);
        // The row as stored, with the defaults the database gave it.
        audit_.inserted(session_, table_, storedRow(keyAfter(row)));
        return 1;
    }

    int update(const DeltaRow& row)
    {
        // The statement's text depends only on its shape (update_text below): the key columns,
        // then per changed column its place, whether it is a key and whether its original is null.
        UpdateShape shape;
        shape.table = &table_;
        QVariantList setBinds, whereBinds;
        QList<FieldChange> changes;
        for (const QString& k : table_.primaryKey) {
            const QVariant v = row.original.value(k);
            if (v.isNull())
                invalid(QStringLiteral("A alteração de um registro de %1 não traz o valor original da chave %2.").arg(table_.name, k));
            const ColumnDef* c = table_.column(k);
            bindOriginal(*c, v, whereBinds);
            shape.parts.append(columnIndex(c));
        }
        for (const ColumnDef* column : columnsOf(row.current)) {
            const ColumnDef& c = *column;
            const auto orig = row.original.constFind(c.name);
            if (orig == row.original.constEnd())
                invalid(QStringLiteral("A alteração do campo %1 não traz o seu valor original.").arg(c.name));
            const QVariant cur = row.current.value(c.name);
            if (sameValue(cur, *orig)) continue;
            if (!isWritable(c.name)) refuse(QStringLiteral("O campo %1 não pode ser alterado.").arg(c.name));
            checkWritten(c, cur);
            setBinds << bindableValue(cur, c, engine_);
            changes << FieldChange{.column = c.name, .before = *orig, .after = cur};
            const bool key = table_.isKey(c.name);
            const bool isNull = !key && !bindOriginal(c, *orig, whereBinds);
            shape.parts.append(columnIndex(column) * 4 + (key ? 2 : 0) + (isNull ? 1 : 0));
        }
        if (changes.isEmpty()) return 0;
        setBinds.append(whereBinds);
        if (execStatement(session_, updateText(shape), setBinds, what()) != 1) refuse(kConcurrencyMessage);
        audit_.updated(session_, table_, AuditTrail::keyText(table_, keyAfter(row)), changes);
        return 1;
    }

    int columnIndex(const ColumnDef* c) const { return int(c - table_.columns.constData()); }

    // The history keeps the whole row as it was stored: it is read first, and deleted only
    // while it still holds what was read (and the originals the delta carries).
    int remove(const DeltaRow& row)
    {
        QStringList where;
        QVariantList binds;
        matchKey(row, where, binds);
        const QVariantMap stored = storedRow(row.original);
        if (stored.isEmpty()) refuse(kConcurrencyMessage);
        for (const ColumnDef& c : table_.columns) {
            if (table_.isKey(c.name)) continue;
            if (isWritable(c.name) && row.original.contains(c.name) && !sameValue(stored.value(c.name), row.original.value(c.name)))
                refuse(kConcurrencyMessage);
            matchOriginal(c, stored.value(c.name), where, binds);
        }
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table_.name, where.join(QLatin1String(" AND ")));
        if (execStatement(session_, sql, binds, what()) != 1) refuse(kConcurrencyMessage);
        audit_.deleted(session_, table_, stored);
        return 1;
    }

    SqlSession& session_;
    const DeltaTarget& target_;
    const TableDef& table_;
    DbEngine engine_;
    const AuditTrail& audit_;
};

}  // namespace

int applyDelta(SqlSession& session, const DeltaTarget& target, QByteArrayView deltaText, const AuditTrail& audit)
{
    // Every change is read and checked before the transaction starts, as a whole delta would
    // be. A delta of a few changes is read once and held; a longer one is read again for each
    // step instead: held as rows, many small changes would take many times their text's size.
    constexpr qsizetype kHeldChanges = 256;
    const auto read = [deltaText](const std::function<void(DeltaRow&)>& change) {
        try {
            return Delta::fromText(deltaText, change);
        } catch (const EPacketError& e) {
            invalid(e.message());
        }
    };
    QList<DeltaRow> held;
    bool reread = false;
    const Delta header = read([&](DeltaRow& row) {
        if (reread) return;
        if (held.size() == kHeldChanges) {
            held = QList<DeltaRow>();
            reread = true;
            return;
        }
        held.append(std::move(row));
    });
    const auto eachChange = [&](const std::function<void(DeltaRow&)>& change) {
        if (reread) read(change);
        else
            for (DeltaRow& row : held) change(row);
    };
    Applier applier(session, target, audit);
    applier.prepare(header);
    int changes = 0;
    // Held changes keep the form checked here; changes read again are checked again.
    eachChange([&](DeltaRow& row) {
        DeltaRow prepared = applier.prepare(row);
        if (!reread) row = std::move(prepared);
        ++changes;
    });
    if (changes == 0) return 0;
    Transaction tx(session);
    int applied = 0;
    try {
        eachChange([&](DeltaRow& r) {
            const DeltaRow row = reread ? applier.prepare(r) : std::move(r);
            if (target.validateRow) target.validateRow(session, row);
            applier.checkSingleRow(row);
            applied += applier.apply(row);
        });
        tx.commit();
    } catch (const ESqlFailure& e) {
        applier.translate(e);
        throw;
    }
    return applied;
}
