#include "engines.h"

#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {
// Temporary folders live until the test process ends, like the databases inside them.
std::vector<std::unique_ptr<QTemporaryDir>>& folders()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> f;
    return f;
}
}  // namespace

std::vector<std::string> testEngines()
{
    std::vector<std::string> engines{"sqlite"};
    return engines;
}

QString freshDatabaseUrl(const std::string& engine)
{
    if (engine == "sqlite") {
        folders().push_back(std::make_unique<QTemporaryDir>());
        if (!folders().back()->isValid()) throw std::runtime_error("cannot create a temporary folder");
        return QStringLiteral("sqlite:") + folders().back()->filePath(QStringLiteral("erp.db"));
    }
    throw std::runtime_error("engine not available in this run: " + engine);
}
