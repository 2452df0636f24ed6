/*
 * Counts request bytes against one limit shared by the connection threads, without a lock.
 */
#include "request_budget.h"

bool RequestBudget::take(qint64 bytes)
{
    qint64 used = used_.load(std::memory_order_relaxed);
    do {
        if (used + bytes > limit_) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

bool BudgetShare::take(qint64 bytes)
{
    // The old amount goes back first, so a refused take leaves the share empty.
    release();
    if (!budget_ || !budget_->take(bytes)) return false;
    held_ = bytes;
    return true;
}

void BudgetShare::release()
{
    if (budget_ && held_ > 0) budget_->give(held_);
    held_ = 0;
}
