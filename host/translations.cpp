/*
 * Sets the default locale, then loads and installs Qt's catalogue.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallPortugueseTranslations(QCoreApplication& app)
{
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    // Set before the load, so dates and numbers are Brazilian even when this returns false.
    QLocale::setDefault(brazil);
    auto* qt = new QTranslator(&app);
    if (!qt->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}
