#pragma once
// Writers of one SQLite file take turns in the order they came, inside the server: a writer
// waits for the one before it to finish and is woken the moment it does, instead of sleeping
// and polling the file's lock as SQLite's busy handler would.
#include <QString>
#include <memory>

class WriterTurn;

class WriterQueue {
public:
    // The queue of the file (one per path for the whole process).
    static std::shared_ptr<WriterQueue> of(const QString& path);

    // Waits for the turn, at most `timeoutMs`; false when it did not come in time.
    bool acquire(int timeoutMs);
    void release();

    struct State;
    explicit WriterQueue(std::unique_ptr<State> state);
    ~WriterQueue();

private:
    std::unique_ptr<State> state_;
};
