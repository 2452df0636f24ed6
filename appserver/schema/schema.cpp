#include "schema.h"

void ensureSchema(QSqlDatabase&) {}
void createSampleData(QSqlDatabase&) {}
