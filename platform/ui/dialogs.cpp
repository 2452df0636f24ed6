/*
 * Builds each modal window on the stack, runs it with exec and turns the outcome into a plain
 * value: a modal result, a row index, a path or nothing. Callers go through Dialogs::instance(),
 * which gives the installed object or else one shared Qt implementation. For messages, a single
 * table ties the requested button flags to Qt's buttons, their captions and the results returned.
 */
#include "platform/ui/dialogs.h"

#include "platform/ui/pick_list_dialog.h"
#include "platform/ui/progress_window.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Borrowed, not owned: nothing here deletes it, so an installed object must stay alive until
// install is called again. Null selects Qt's dialogs.
Dialogs* g_dialogs = nullptr;

QtDialogs& qtDialogs()
{
    static QtDialogs dialogs;
    return dialogs;
}

// Null when no window of the application is active; the dialog then opens without a parent.
QWidget* dialogParent() { return QApplication::activeWindow(); }

struct ButtonInfo {
    TMsgDlgBtn button;
    QMessageBox::StandardButton standard;
    TModalResult result;
    const char* text;
};

// A flag without a row here gets no button in QtDialogs::message. The texts are UTF-8, so they
// must be read with fromUtf8 or "&Não" comes out garbled.
constexpr ButtonInfo kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes, "&Sim"},
    {mbNo, QMessageBox::No, mrNo, "&Não"},
    {mbOK, QMessageBox::Ok, mrOk, "OK"},
    {mbCancel, QMessageBox::Cancel, mrCancel, "Cancelar"},
    {mbAbort, QMessageBox::Abort, mrAbort, "&Abortar"},
    {mbRetry, QMessageBox::Retry, mrRetry, "&Repetir"},
    {mbIgnore, QMessageBox::Ignore, mrIgnore, "&Ignorar"},
    {mbAll, QMessageBox::YesToAll, mrAll, "&Todos"},
};

const char* captionOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return "Aviso";
    case mtError: return "Erro";
    case mtInformation: return "Informação";
    case mtConfirmation: return "Confirmação";
    case mtCustom: break;
    }
    return "Mensagem";
}

// Accepts a directory name that does not exist yet instead of refusing it.
class DirectoryDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // QFileDialog::accept refuses a missing directory, so for such a name the call goes straight
    // to QDialog::accept, which closes the dialog as accepted without that check. An existing path
    // keeps the normal handling.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !QFileInfo::exists(files.first())) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};
}  // namespace

Dialogs::~Dialogs() = default;

Dialogs& Dialogs::instance() { return g_dialogs ? *g_dialogs : qtDialogs(); }
void Dialogs::install(Dialogs* dialogs) { g_dialogs = dialogs; }

// The order of the tests decides: mbOKCancel (0x0C) gives mrCancel although OK is also set,
// mbYesNo (0x03) gives mrNo, and mbOK alone gives mrOk. A set with none of the three, such as
// mbAbort | mbRetry, gives mrCancel.
int escapeResult(TMsgDlgButtons buttons)
{
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbNo) return mrNo;
    if (buttons & mbOK) return mrOk;
    return mrCancel;
}

int QtDialogs::message(TMsgDlgType type, const QString& text, TMsgDlgButtons buttons)
{
    QMessageBox box(dialogParent());
    box.setWindowTitle(QString::fromUtf8(captionOf(type)));
    box.setText(text);
    switch (type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case mtCustom: break;
    }
    // Must come before the loop: with no button added, QMessageBox supplies its own OK, which
    // would be missing from the map. It also makes escapeResult answer mrOk for an empty set.
    if (buttons == 0) buttons = mbOK;
    QList<QPair<QAbstractButton*, TModalResult>> map;
    for (const ButtonInfo& info : kButtons) {
        if (!(buttons & info.button)) continue;
        QAbstractButton* b = box.addButton(info.standard);
        b->setText(QString::fromUtf8(info.text));
        map.append({b, info.result});
    }
    box.exec();
    // The clicked button is matched by pointer; when none in the map was clicked, the button set
    // alone decides the result.
    for (const auto& [button, result] : map)
        if (box.clickedButton() == button) return result;
    return escapeResult(buttons);
}

int QtDialogs::pick(const PickRequest& request)
{
    // Declared before the dialog, so it is destroyed after it and covers the dialog's whole life.
    ShowAviAside aside;
    TPickListDialog dialog(request, dialogParent());
    return dialog.exec() == QDialog::Accepted ? dialog.pickedRow() : -1;
}

std::optional<QString> QtDialogs::selectDirectory(const QString& start, const QString& caption)
{
    ShowAviAside aside;
    DirectoryDialog dialog(dialogParent(), caption, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The accept override works only in Qt's own widget dialog; a native dialog would not run it,
    // and new names would be refused.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(files.first());
}

void QtDialogs::showText(const QString& title, const QString& text)
{
    QDialog dialog(dialogParent());
    dialog.setObjectName(QStringLiteral("frmListagem"));
    dialog.setWindowTitle(title);
    auto* view = new QPlainTextEdit(&dialog);
    view->setReadOnly(true);
    // Unwrapped lines and the fixed-width font together keep the columns of a listing aligned.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fechar"));
    // The Close button has the reject role, so pressing it emits rejected; without this connection
    // it would not close the window.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view);
    layout->addWidget(buttons);
    dialog.resize(720, 480);
    dialog.exec();
}
