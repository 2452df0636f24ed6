#include "platform/ui/btn_pesquisa.h"

#include "platform/ui/guard.h"
#include "platform/ui/key_route.h"
#include "platform/ui/pesquisar.h"
#include "platform/ui/show_msg.h"
#include "platform/ui/standard_icons.h"

#include "platform/data/client_data_set.h"

#include <QStyle>

TBtnPesquisa::TBtnPesquisa(QWidget* parent) : TButtonFlat(parent)
{
    SetGlyph(StandardIcon(this, QStyle::SP_FileDialogContentsView));
    setIconSize(QSize(16, 16));
    SetHint(QStringLiteral("Pesquisar"));
    OnClick = [this](QObject*) { Execute(); };
}

bool TBtnPesquisa::Execute()
{
    bool go = true;
    if (OnBeforePesq) OnBeforePesq(this, go);
    if (!go) return false;
    TClientDataSet* set = source_ ? source_->DataSet() : nullptr;
    if (!set || !set->Active() || set->IsEmpty()) {
        if (!emptyError_.isEmpty()) {
            MensErro(emptyError_, false);
            return false;
        }
        if (!set || !set->Active()) return false;
    }
    if (!Pesquisar(source_, title_, false, true)) return false;
    // The code is about to change: the edit takes the focus so that leaving it checks the
    // new code, as typing it would.
    if (associate_ && associate_->isEnabled() && associate_->isVisible() && !associate_->hasFocus())
        associate_->setFocus(Qt::OtherFocusReason);
    if (OnAfterPesq) OnAfterPesq(this);
    return true;
}

void TBtnPesquisa::SetAssociate(QWidget* edit)
{
    associate_ = edit;
    // The search opens from the edit it fills, since the button takes no focus.
    RouteKeys(edit, this, SearchKeys());
}
