#pragma once
// Qt's own texts (file dialogs, the edit context menu, standard buttons) in Brazilian
// Portuguese, as the rest of the system, and dates and numbers in the Brazilian form.
class QCoreApplication;

// Installs Qt's pt_BR catalogue from Qt's translations folder; false when it is missing
// (Debian's qt6-translations-l10n), in which case Qt's texts stay in English.
bool InstallPortugueseTranslations(QCoreApplication& app);
