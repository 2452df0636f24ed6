#pragma once
// A database server engine of a test's own, in a temporary folder, on a free loopback port,
// for tests that stop and restart it: the engines the other tests share are not disturbed.
// Its user takes the password of ERP_DB_PASSWORD, as the shared engines' do.
#include <QString>
#include <memory>
#include <string>

class OwnEngine {
public:
    // "postgresql" or "firebird", up and holding one empty database; null (with the reason in
    // `why`) when it cannot run here.
    static std::unique_ptr<OwnEngine> create(const std::string& engine, QString* why);

    virtual ~OwnEngine() = default;  // stops it
    virtual bool start() = 0;        // again on the same port and data
    virtual bool stop() = 0;         // a shutdown (forced when it hangs); waits for it
    bool restart() { return stop() && start(); }
    // The database, as erp-appserver --database takes it.
    virtual QString url() const = 0;
};
