/*
 * Finds a report code's place in the catalogue and gives tests the server's database.
 */
#include "report_page_support.h"

#include "Pkg_fis01500/fis01500.h"

#include "platform/sql/dtm_db_geral.h"

int ReportPageTest::catalogueIndex(const QString& code) const { return static_cast<int>(stlCodRel->indexOf(code)); }

QSqlDatabase ReportPageTest::dtmDatabase() { return dtmDBGeral().Database(); }
