#pragma once
// The host's shared database connection, through which look-up queries and the
// local cache read the database directly. Opened by the host at start-up, on the
// host's user-interface thread; modules only read it.
#include "platform/sql/database.h"
#include "platform/sql/sql_dialect.h"

class TdtmDBGeral {
public:
    void Open(const DbSettings& settings);  // closes a previous connection first; throws EDatabaseError
    void Close();
    bool Connected() const;
    QSqlDatabase Database() const;  // throws EDatabaseError when not connected
    DbEngine Engine() const { return engine_; }
    // The dialect of the look-up queries on this connection: from the settings
    // (DbSettings::dialect) or the engine's default. Open refuses a dialect the engine cannot run.
    SqlDialect Dialect() const { return dialect_; }
    void SetDialect(SqlDialect dialect);  // throws EDatabaseError when the engine cannot run it
    const DbSettings& Settings() const { return settings_; }

private:
    DbSettings settings_;
    DbEngine engine_ = DbEngine::SQLite;
    SqlDialect dialect_ = SqlDialect::Oracle;
    bool open_ = false;
};

// The one instance shared by the host and every module (defined out of line).
TdtmDBGeral& dtmDBGeral();
