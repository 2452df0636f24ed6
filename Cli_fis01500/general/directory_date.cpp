// The magnetic-file directory (dialog, virtual-directory rule, stored form, existence
// test) and the required start date of invoices outside the assessment period.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/messages.h"
#include "platform/lib/strings.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/show_msg.h"

#include <QFileInfo>
#include <cerrno>
#include <exception>

namespace {

const QChar kBarra(u'\\');

bool EmEdicao(const TDataSource* source)
{
    return source->State() == DataSetState::Edit || source->State() == DataSetState::Insert;
}

// Whether the typed directory exists here. The stored form ends with a backslash, the
// separator of the machines the magnetic files are written on; it names the same folder.
bool DiretorioExiste(QString path)
{
    while (path.size() > 1 && path.endsWith(kBarra)) path.chop(1);
    if (QFileInfo(path).isDir()) return true;
    path.replace(kBarra, QLatin1Char('/'));
    return QFileInfo(path).isDir();
}

}  // namespace

void TfrmParamFiscal::btpDiretorioClick(QObject*)
{
    std::optional<QString> chosen;
    try {
        errno = 0;
        chosen = Dialogs::instance().selectDirectory(dbeDiretorio->text(), QString());
    } catch (const std::exception&) {
        // The dialog could not be shown or answered: the system's reason, and nothing changes.
        MensErro(qt_error_string(errno), false);
        return;
    }
    if (!chosen) return;
    if (!cdsParamFiscal->IsEditing()) cdsParamFiscal->Edit();
    dbeDiretorio->setText(*chosen);
    cdsParamFiscal->FieldByName(QStringLiteral("DSDIRARQMAG"))->SetAsString(*chosen);
}

void TfrmParamFiscal::dckUtDirVirtualClick(QObject*)
{
    // A virtual directory is typed by hand; switching either way starts the directory anew.
    if (cdsParamFiscal->IsEditing()) cdsParamFiscal->FieldByName(QStringLiteral("DSDIRARQMAG"))->Clear();
    btpDiretorio->SetEnabled(!dckUtDirVirtual->isChecked());
}

void TfrmParamFiscal::AjustaDiretorio()
{
    const QString text = dbeDiretorio->text();
    if (text.isEmpty() || text == kBarra) {
        if (cdsParamFiscal->IsEditing()) cdsParamFiscal->FieldByName(QStringLiteral("DSDIRARQMAG"))->SetAsString(QString());
        return;
    }
    if (!text.endsWith(kBarra)) dbeDiretorio->setText(text + kBarra);
}

void TfrmParamFiscal::Vd_Diretorio()
{
    const QString text = dbeDiretorio->text();
    if (EmptyString(text) || !EmEdicao(dtsParamFiscal)) return;
    if (DiretorioExiste(text)) return;
    VoltaFoco(dbeDiretorio);
    MensErro(msgPadrao->Msg(QStringLiteral("Dir_Inv")), true);
}

void TfrmParamFiscal::dbdForaPeriodoExit(QObject*)
{
    if (!EmEdicao(dtsParamFiscal)) return;
    dbdForaPeriodo->CheckValidDate();
    if (EmptyString(dbdForaPeriodo->text()) || dbdForaPeriodo->IsBlank()) {
        VoltaFoco(dbdForaPeriodo);
        MensErro(msgPadrao->Msg(QStringLiteral("Dt_Nf")), true);
    }
}
