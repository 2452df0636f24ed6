#pragma once
// One database transaction, rolled back unless committed: a failure anywhere in between
// leaves the database as it was.
#include "sql_session.h"

class Transaction {
public:
    explicit Transaction(SqlSession& session);  // throws ESqlFailure
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();  // throws ESqlFailure

private:
    SqlSession& session_;
    bool open_ = false;
};
