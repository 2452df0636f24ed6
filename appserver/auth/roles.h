#pragma once
// The roles a user of the application server may have: what each may call.
#include <QString>
#include <QStringList>

inline const QString kRoleAdmin = QStringLiteral("fiscal-admin");    // reads and changes the fiscal parameters
inline const QString kRoleReader = QStringLiteral("fiscal-reader");  // reads only

inline QStringList allRoles() { return {kRoleAdmin, kRoleReader}; }
inline bool isRole(const QString& role) { return allRoles().contains(role); }
// Whether the role may call the methods that change data.
inline bool roleMayWrite(const QString& role) { return role == kRoleAdmin; }
