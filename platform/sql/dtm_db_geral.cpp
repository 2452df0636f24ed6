/*
 * Keeps one shared connection, registered with Qt under a fixed name, along with its settings,
 * engine and current dialect; Database looks it up by that name at each call.
 */
#include "platform/sql/dtm_db_geral.h"

#include "platform/lib/errors.h"

namespace {
const QString kConnectionName = QStringLiteral("dtmDBGeral");
}

void TdtmDBGeral::Open(const DbSettings& settings)
{
    Close();
    // Chosen before connecting, so a refused dialect opens nothing. The previous connection is
    // already closed by then, and the members change only after openDatabase succeeds.
    const SqlDialect dialect = chooseDialect(settings.engine, settings.dialect);
    openDatabase(settings, kConnectionName);
    settings_ = settings;
    engine_ = settings.engine;
    dialect_ = dialect;
    open_ = true;
}

void TdtmDBGeral::SetDialect(SqlDialect dialect)
{
    dialect_ = chooseDialect(engine_, std::optional<SqlDialect>(dialect));
}

void TdtmDBGeral::Close()
{
    if (!open_) return;
    closeDatabase(kConnectionName);
    open_ = false;
}

bool TdtmDBGeral::Connected() const { return open_; }

QSqlDatabase TdtmDBGeral::Database() const
{
    if (!open_) throw EDatabaseError(QStringLiteral("O aplicativo não está conectado ao banco de dados."));
    return QSqlDatabase::database(kConnectionName, false);
}

TdtmDBGeral& dtmDBGeral()
{
    static TdtmDBGeral instance;
    return instance;
}
