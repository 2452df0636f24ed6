/*
 * Builds the sign-in form and runs the check on the GUI thread when the accept button is pressed.
 * submit() passes the typed pair to check_, and the returned text decides what follows: empty
 * closes the dialog as accepted, anything else is shown and the password is asked for again. The
 * dialog knows nothing of how the check is made.
 */
#include "sign_in_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SignInDialog::SignInDialog(const QString& server, Check check, QWidget* parent)
    : QDialog(parent), check_(std::move(check)), login_(new QLineEdit(this)), password_(new QLineEdit(this)),
      message_(new QLabel(this)), signIn_(nullptr)
{
    setObjectName(QStringLiteral("frmEntrar"));
    setWindowTitle(QStringLiteral("Entrar no sistema"));
    auto* serverLabel = new QLabel(server, this);
    serverLabel->setObjectName(QStringLiteral("lblServidor"));
    login_->setObjectName(QStringLiteral("edtUsuario"));
    login_->setMaxLength(40);
    password_->setObjectName(QStringLiteral("edtSenha"));
    password_->setEchoMode(QLineEdit::Password);
    message_->setObjectName(QStringLiteral("lblMensagem"));
    message_->setWordWrap(true);
    // Hidden until the first refusal, so it takes no room in the layout before then.
    message_->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Servidor de aplicação:"), serverLabel);
    form->addRow(QStringLiteral("&Usuário:"), login_);
    form->addRow(QStringLiteral("&Senha:"), password_);
    auto* buttons = new QDialogButtonBox(this);
    signIn_ = buttons->addButton(QStringLiteral("&Entrar"), QDialogButtonBox::AcceptRole);
    signIn_->setObjectName(QStringLiteral("btnEntrar"));
    // As the default button it also answers Enter pressed in either field.
    signIn_->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SignInDialog::submit);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(message_);
    layout->addWidget(buttons);
    login_->setFocus();
}

void SignInDialog::submit()
{
    // Disabled while check_ runs, so that a second click handled meanwhile cannot start another
    // check.
    signIn_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Outer spaces are cut from the login only: " ana " is checked as "ana", while a space in the
    // password counts.
    const QString refusal = check_(login_->text().trimmed(), password_->text());
    QApplication::restoreOverrideCursor();
    signIn_->setEnabled(true);
    if (refusal.isEmpty()) {
        password_->clear();
        accept();
        return;
    }
    message_->setText(refusal);
    message_->show();
    // The login stays, so only the password has to be typed again.
    password_->clear();
    password_->setFocus();
}
