/*
 * Builds the path of a module's library from its name, loads it once and keeps it in libraries_.
 * open() goes through entry(), which finds or loads the library, and then calls the IniProc it
 * resolves. A failure at any of these steps surfaces as an EErp.
 */
#include "module_loader.h"

#include "platform/lib/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

ModuleLoader::ModuleLoader(QString dir) : dir_(std::move(dir))
{
    if (dir_.isEmpty())
        dir_ = QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../lib")));
}

// Destroying a QLibrary does not unload its library, so the modules' code outlives this object.
ModuleLoader::~ModuleLoader() = default;

QString ModuleLoader::pathOf(const QString& name) const
{
    return QDir(dir_).filePath(QStringLiteral("lib%1.so").arg(name));
}

ModuleLoader::EntryPoint ModuleLoader::entry(const QString& name)
{
    std::shared_ptr<QLibrary> lib = libraries_.value(name);
    if (!lib) {
        const QString path = pathOf(name);
        if (!QFileInfo::exists(path))
            throw EErp(QStringLiteral("O módulo %1 não foi encontrado em %2.").arg(name, path));
        lib = std::make_shared<QLibrary>(path);
        // Every symbol resolved now: a module built against another platform fails here,
        // not with a crash on its first call.
        lib->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!lib->load())
            throw EErp(QStringLiteral("Não foi possível carregar o módulo %1: %2").arg(name, lib->errorString()));
        // Stored only after a successful load, so a failed module is tried afresh at the next
        // open().
        libraries_.insert(name, lib);
    }
    auto fn = reinterpret_cast<EntryPoint>(lib->resolve("IniProc"));
    if (!fn)
        throw EErp(QStringLiteral("O módulo %1 não tem o ponto de entrada IniProc.").arg(name));
    return fn;
}

void ModuleLoader::open(const QString& name)
{
    entry(name)();
}
