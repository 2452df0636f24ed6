// The screen of a user whose role only reads: no command that changes data, no typing that
// starts an edit, and a status bar that says why. The server refuses such changes anyway; the
// screen does not offer them.
#include "frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/framework/host_services.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/command.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/keep_disabled.h"
#include "platform/ui/menu_item.h"

#include <QLabel>
#include <QLayout>
#include <QStatusBar>

bool TfrmParamFiscal::SomenteLeitura()
{
    // A host that signed nobody in (the role unknown) leaves the decision to the server.
    const QString role = SignedInUser().role;
    return !role.isEmpty() && role != QLatin1String("fiscal-admin");
}

void TfrmParamFiscal::AplicaSomenteLeitura()
{
    if (!SomenteLeitura()) return;
    // A button and its menu item show one command: holding the command back holds both.
    const QString reason = QStringLiteral("somente consulta");
    for (TButtonFlat* b : {sbtAlterar, sbtIncluir, sbtExcluir, sbtConfirmar, sbtCancelar, sbtSelecDir, sbtTodosDir, sbtSelectEsq,
                           sbtTodosEsq}) {
        if (TCommand* command = b->Command())
            command->SetRestricted(reason, true);
        else
            KeepDisabled(b);
    }
    for (TMenuItem* m : {mnuAlterar, mnuIncluir, mnuExcluir, mnuConfirmar, mnuCancelar})
        if (!m->Command()) KeepDisabled(m);
    for (TDataSource* source : findChildren<TDataSource*>()) source->SetAutoEdit(false);
    for (TDBGrid* grid : findChildren<TDBGrid*>()) grid->SetReadOnly(true);

    const HostUser user = SignedInUser();
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("stbSomenteLeitura"));
    bar->setSizeGripEnabled(false);
    auto* text = new QLabel(QStringLiteral("Somente consulta: o usuário %1 tem o papel %2, que não permite alterar os parâmetros "
                                           "fiscais.")
                                .arg(user.login, user.role),
                            bar);
    text->setObjectName(QStringLiteral("lblSomenteLeitura"));
    bar->addWidget(text, 1);
    layout()->addWidget(bar);
}
