#pragma once
// The memory the server lets all requests in flight use together, counted in request bytes
// (a request costs a small multiple of its size while it is read, parsed and run). A request
// that does not fit is refused with an error instead of taking the server's memory.
#include <QtGlobal>
#include <atomic>

class RequestBudget {
public:
    explicit RequestBudget(qint64 bytes) : limit_(bytes) {}

    qint64 limit() const { return limit_; }
    // False (and nothing taken) when the bytes do not fit beside those already taken.
    bool take(qint64 bytes);
    void give(qint64 bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

private:
    const qint64 limit_;
    std::atomic<qint64> used_{0};
};

// What one request holds of the budget, given back when it ends.
class BudgetShare {
public:
    BudgetShare() = default;
    explicit BudgetShare(RequestBudget& budget) : budget_(&budget) {}
    ~BudgetShare() { release(); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

    bool take(qint64 bytes);
    void release();

private:
    RequestBudget* budget_ = nullptr;
    qint64 held_ = 0;
};
