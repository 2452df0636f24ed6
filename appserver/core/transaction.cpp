/*
 * Ties begin, commit and rollback of a session to the lifetime of one object.
 */
#include "transaction.h"

// When begin() throws, the object was never built and its destructor does not run.
Transaction::Transaction(SqlSession& session) : session_(session)
{
    session_.begin();
    open_ = true;
}

Transaction::~Transaction()
{
    if (open_) session_.rollback();
}

void Transaction::commit()
{
    // If commit() throws, open_ stays true and the destructor still rolls back.
    session_.commit();
    open_ = false;
}
