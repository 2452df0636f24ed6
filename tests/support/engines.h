#pragma once
// The database engines a test run covers, and fresh empty databases on them.
// SQLite is always there; the server engines are started by scripts/test, which
// tells the tests how to reach them through the environment.
#include <QString>
#include <string>
#include <vector>

// "sqlite" first, then "postgresql" and "firebird" when this run has them.
std::vector<std::string> testEngines();

// A new, empty database on the engine, removed when the test process ends.
// Returns its URL for DbSettings::parse and erp-appserver --database.
QString freshDatabaseUrl(const std::string& engine);

// Creates an empty UTF-8 database file through the Firebird server at host:port (the password
// of ERP_DB_PASSWORD); throws std::runtime_error with isql's words when it cannot.
void createFirebirdDatabase(const QString& host, int port, const QString& user, const QString& path);

// Use as the name generator of INSTANTIATE_TEST_SUITE_P over testEngines().
struct EngineParamName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const { return info.param; }
};
