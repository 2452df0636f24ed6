#pragma once
// The exceptions every layer raises. Each carries a message meant for the user.
#include <QByteArray>
#include <QString>
#include <exception>

class EErp : public std::exception {
public:
    explicit EErp(QString message);
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Ends the running operation without any message (the message, if any, was already shown).
class EAbort : public EErp {
public:
    EAbort() : EErp(QStringLiteral("Operation aborted")) {}
};

// A data packet or delta that does not follow the documented format.
class EPacketError : public EErp { using EErp::EErp; };

// A record-set operation that is not possible in the current state.
class EDataSetError : public EErp { using EErp::EErp; };

// The connection to the application server failed (connect, send, receive, framing, timeout).
class EConnectionError : public EErp { using EErp::EErp; };

// A request reached the server but its reply never came: whether it ran is not known, so
// it must not be sent again blindly; the caller reads back what is stored instead.
class EOutcomeUnknown : public EConnectionError { using EConnectionError::EConnectionError; };

// The application server answered with an error; the message is the server's own.
class EServerError : public EErp {
public:
    EServerError(QString message, int code = 0) : EErp(std::move(message)), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

// A database statement failed.
class EDatabaseError : public EErp { using EErp::EErp; };
