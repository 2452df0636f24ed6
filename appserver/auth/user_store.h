#pragma once
// The users of the application server, in the table USUARIOERP of its database (every engine).
#include "core/sql_session.h"

#include <QList>
#include <QString>
#include <optional>

struct UserRecord {
    QString login;
    QString name;
    QString role;          // roles.h
    QString passwordHash;  // password_hash.h
};

// A login is 1 to 40 letters, digits or . _ @ -: it goes into the log and on the command line.
bool isValidLogin(const QString& login);
constexpr int kMaxUserNameLength = 60;

class UserStore {
public:
    explicit UserStore(SqlSession& session) : session_(session) {}

    // Throw ESqlFailure.
    std::optional<UserRecord> find(const QString& login);
    // The stored role of a user (the one signed in: checked at every change); none when the
    // login is not stored.
    std::optional<QString> roleOf(const QString& login);
    QList<UserRecord> list();  // by login; hashes left out
    // False when the login is taken (add) or absent (the others).
    bool add(const UserRecord& user);
    bool setPassword(const QString& login, const QString& passwordHash);
    bool setRole(const QString& login, const QString& role);
    bool remove(const QString& login);

private:
    int write(const QString& sql, const QVariantList& binds, const QString& what);
    SqlSession& session_;
};
