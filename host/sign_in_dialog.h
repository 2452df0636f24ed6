#pragma once
// The sign-in dialog the shell shows at start: the application server it talks to, the login
// and the password. "Entrar" hands the pair to the check; a refusal is shown in the dialog,
// which stays open for another try.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class SignInDialog : public QDialog {
    Q_OBJECT
public:
    // check: returns the refusal's text, empty when the pair signed in.
    using Check = std::function<QString(const QString& login, const QString& password)>;
    SignInDialog(const QString& server, Check check, QWidget* parent = nullptr);

    QLineEdit* login() const { return login_; }
    QLineEdit* password() const { return password_; }
    QLabel* message() const { return message_; }
    QPushButton* signInButton() const { return signIn_; }

private:
    void submit();

    Check check_;
    QLineEdit* login_;
    QLineEdit* password_;
    QLabel* message_;
    QPushButton* signIn_;
};
