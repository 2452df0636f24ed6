#pragma once
// PostgreSQL through libpq: statements prepared on the server once and run with their
// parameters bound (never pasted into the statement's text), texts in UTF-8.
#include "sql_backend.h"

struct PgAddress {
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString password;
};

std::unique_ptr<SqlBackend> openPgBackend(const PgAddress& address);  // throws EDatabaseError
