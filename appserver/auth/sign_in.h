#pragma once
// Signing a connection in: the login and password checked against the users of the database.
// A failure takes at least kMinFailureMs, so that guessing is slow; after kMaxFailures failures
// in a row for one login, that login is refused for kLockMs whatever the password (one server
// process keeps the count). Unknown logins are treated as known ones, so that the answers
// never tell whether a login exists.
#include "core/remote_module.h"
#include "core/sql_session.h"

constexpr int kMaxFailures = 5;
constexpr int kLockMs = 5 * 60 * 1000;
constexpr int kMinFailureMs = 300;

// The caller the login and password belong to. Throws EServerError with rpc::kBadCredentials
// or rpc::kLoginLocked (or rpc::kServerBusy), ESqlFailure when the users cannot be read.
// Logs the login and the outcome, never the password.
Caller signIn(SqlSession& session, const QString& login, const QString& password);

// Before a change: the caller is still a user whose role may write, as stored now. A screen
// keeps its connection for hours; a role taken away or a user removed meanwhile stops its
// changes at once. Throws EServerError with rpc::kAccessDenied, ESqlFailure.
void checkMayStillWrite(SqlSession& session, const Caller& caller);
