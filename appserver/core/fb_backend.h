#pragma once
// Firebird through its client library (fbclient): statements prepared once per attachment and
// kept, each run binding its values into the statement's own input message (never into its
// text), texts in UTF-8.
//
// Transactions: a write runs in a read-committed read-write transaction that waits for the
// rows another writer holds (at most kLockTimeoutSeconds): the session's transaction, or one of
// its own committed at once when no transaction is open. Reads outside a write run in one
// read-only read-committed transaction kept open for the attachment's life. Such a transaction
// sees every commit as it happens (each call reads what others wrote since its last one, as on
// the other engines), costs no round trips to start and end per call, and holds back neither
// garbage collection nor any writer: Firebird starts it as already committed. (A blob read
// through it could be collected between its row and its reading; the server's tables hold none.)
#include "sql_backend.h"

struct FbAddress {
    QString database;  // "host/port:path", "host:path", or a path for the embedded engine
    QString user;
    QString password;
};

std::unique_ptr<SqlBackend> openFbBackend(const FbAddress& address);  // throws EDatabaseError
