#pragma once
// The figures of erp-bench. Each one and its floor are timed in the same interleaved rounds
// (a batch of the figure, a batch of the floor, round after round) and given as medians.
#include "direct_db.h"
#include "support.h"

#include <QString>

namespace bench {

struct Options {
    int rounds = 5;
    int callsPerRound = 200;   // round trips of the cheap figures
    int writesPerRound = 50;   // one-row writes
    int screenRounds = 3;      // start-ups and "add all"s
    int writerCalls = 40;      // calls of each of the 100 writers
};

struct Pair {
    double figure = 0;  // median, microseconds
    double floor = 0;
    double ratio() const { return floor > 0 ? figure / floor : 0; }
};

// The running server a figure talks to, and what it needs to know about it.
struct Target {
    int port = 0;
    QString user;      // the administrator every connection signs in as
    QString password;
    QString tmpDir;  // for the echo process's files
    PinPlan plan;
};

// GetParametro through TNetConnection, decoded into record sets as the screen does, against
// the echo of its request and reply bytes plus the same SELECTs through the engine's C client.
Pair getParametro(const Target& t, DirectDb& direct, const Options& o);
// A one-field change of the fiscal record sent as the screen sends it, against the echo of its
// bytes plus the same UPDATE and commit through SQLite's C API (on a copy of the file).
Pair setParamFiscal(const Target& t, DirectSqlite& copy, const Options& o);

struct Writers {
    double p50 = 0, p99 = 0, max = 0;
    int errors = 0;
};
// 100 clients at once, each sending one-row deltas (an insertion, then its deletion, ...).
Writers writers100(const Target& t, DirectSqlite& serverFile, const Options& o);

// The screen (offscreen, real widgets, opened by the real shell against the real server).
struct ScreenFigures {
    Pair startup5000;      // module entry to a shown, loaded screen, against its remote calls
    Pair addAll1000;       // "add all" of 1,000 reports, against 1,000 single sends
    double perReport100 = 0, perReport5000 = 0;  // "add all": microseconds per report
};
ScreenFigures screen(const Target& t, DirectSqlite& serverFile, const QString& databaseUrl, const Options& o);

// The SELECTs GetParametro runs.
QStringList getParametroSelects();

}  // namespace bench
