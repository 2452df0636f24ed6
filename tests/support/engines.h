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

// Use as the name generator of INSTANTIATE_TEST_SUITE_P over testEngines().
struct EngineParamName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const { return info.param; }
};
