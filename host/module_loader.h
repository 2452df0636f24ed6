#pragma once
// Loads a module (lib<name>.so) from the module folder and calls its entry IniProc.
// Loaded modules stay loaded for the life of the shell: their screens and globals
// live inside them.
#include <QHash>
#include <QString>
#include <memory>

class QLibrary;

class ModuleLoader {
public:
    // dir empty: the lib folder beside the executable's folder (build/bin -> build/lib).
    explicit ModuleLoader(QString dir = QString());
    ~ModuleLoader();

    QString dir() const { return dir_; }
    QString pathOf(const QString& name) const;

    // Loads the module if needed and calls its IniProc. Throws EErp with a message for
    // the user when the module or its entry is missing.
    void open(const QString& name);

private:
    using EntryPoint = void (*)();
    EntryPoint entry(const QString& name);

    QString dir_;
    QHash<QString, std::shared_ptr<QLibrary>> libraries_;
};
