#pragma once
// The server's database: its tables and the sample content of a new installation.
#include <QSqlDatabase>

// Creates every table that does not exist yet; tables already present are left as they are.
// Throws EDatabaseError.
void ensureSchema(QSqlDatabase& db);

// Makes sure the server can write to the database (a write rolled back at once): a database
// opened read-only would accept the server and then refuse every change. Throws
// EDatabaseError with the reason.
void checkWritable(QSqlDatabase& db);

// Fills the tables with a realistic sample. Rows already present (by key) are kept, so a
// second run adds nothing. Throws EDatabaseError.
void createSampleData(QSqlDatabase& db);
