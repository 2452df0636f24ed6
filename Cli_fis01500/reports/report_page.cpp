// The page "Relatórios Fiscais": the tax row and the two report lists.
#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Cli_fis01500/frame/components.h"
#include "Cli_fis01500/frame/form_page.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/colors.h"
#include "platform/ui/key_route.h"
#include "platform/ui/page_control.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

// A transfer button's image: one or two solid arrow heads pointing left or right.
QPixmap arrowGlyph(bool right, int heads, const QColor& color)
{
    const int h = 16;
    const int w = 8 * heads + 4;
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int i = 0; i < heads; ++i) {
        const qreal x0 = 2 + 8 * i;
        QPainterPath head;
        if (right) {
            head.moveTo(x0, 3);
            head.lineTo(x0 + 7, h / 2.0);
            head.lineTo(x0, h - 3);
        } else {
            head.moveTo(x0 + 7, 3);
            head.lineTo(x0, h / 2.0);
            head.lineTo(x0 + 7, h - 3);
        }
        head.closeSubpath();
        p.drawPath(head);
    }
    return pm;
}

}  // namespace

void TfrmParamFiscal::CriaPaginaRelatorios()
{
    tshPadrao = AddFormPage<Ui::tshPadrao>(pgcPadrao, QStringLiteral("tshPadrao"), *this);

    const QPalette pal = tshPadrao->palette();
    const QColor normal = pal.color(QPalette::Active, QPalette::WindowText);
    const QColor disabled = pal.color(QPalette::Disabled, QPalette::WindowText);
    struct Arrow { TButtonFlat* button; bool right; int heads; };
    for (const Arrow& a : {Arrow{sbtSelecDir, true, 1}, Arrow{sbtTodosDir, true, 2}, Arrow{sbtSelectEsq, false, 1},
                           Arrow{sbtTodosEsq, false, 2}}) {
        a.button->SetGlyph(arrowGlyph(a.right, a.heads, normal), arrowGlyph(a.right, a.heads, disabled));
        a.button->setIconSize(QSize(20, 16));
    }

    // The tax row: a two-digit code, its search and its abbreviation.
    medCdImposto->SetEditMask(QStringLiteral("99;0; "));
    medCdImposto->SetMaxLength(2);
    SetColor(medCdImposto, clInfoBk);
    edtNmImposto->setEnabled(false);
    SetColor(edtNmImposto, clBtnFace);

    cdsPesqImposto = newDataSet(this, "cdsPesqImposto");
    dtsPesqImposto = newDataSource(this, "dtsPesqImposto", cdsPesqImposto, false);

    btpImposto->SetHint(QStringLiteral("Pesquisar"));
    btpImposto->SetTitle(QStringLiteral("Imposto"));
    btpImposto->SetAssociate(medCdImposto);
    btpImposto->SetDataSource(dtsPesqImposto);
    btpImposto->setFocusPolicy(Qt::NoFocus);

    // The four transfers from the keyboard, in either list (the arrows take no focus):
    // Ctrl with the arrow's direction, with Shift for all; Enter in the available list and
    // Delete in the chosen list move the selected reports.
    const QKeySequence right(Qt::CTRL | Qt::Key_Right), allRight(Qt::CTRL | Qt::SHIFT | Qt::Key_Right);
    const QKeySequence left(Qt::CTRL | Qt::Key_Left), allLeft(Qt::CTRL | Qt::SHIFT | Qt::Key_Left);
    for (TListBox* list : {lsbExistentes, lsbEscolhidos}) {
        RouteKeys(list, sbtSelecDir, list == lsbExistentes ? QList<QKeySequence>{right, QKeySequence(Qt::Key_Return)}
                                                           : QList<QKeySequence>{right});
        RouteKeys(list, sbtTodosDir, {allRight});
        RouteKeys(list, sbtSelectEsq, list == lsbEscolhidos ? QList<QKeySequence>{left, QKeySequence(Qt::Key_Delete)}
                                                            : QList<QKeySequence>{left});
        RouteKeys(list, sbtTodosEsq, {allLeft});
    }

    // Tab order of the page: the tax field, then the available list, then the chosen list.
    QWidget::setTabOrder(medCdImposto, lsbExistentes);
    QWidget::setTabOrder(lsbExistentes, lsbEscolhidos);

    LigaPaginaRelatorios();
}

void TfrmParamFiscal::LigaPaginaRelatorios()
{
    medCdImposto->OnEnter = [this](QObject* s) { medCdImpostoEnter(s); };
    medCdImposto->OnChange = [this](QObject* s) { medCdImpostoChange(s); };
    medCdImposto->OnExit = [this](QObject* s) { medCdImpostoExit(s); };
    btpImposto->OnBeforePesq = [this](QObject* s, bool& go) { btpImpostoBeforePesq(s, go); };
    btpImposto->OnAfterPesq = [this](QObject* s) { btpImpostoAfterPesq(s); };
    // The available list is the only control of its panel that takes the focus, so the
    // focus entering it is the focus entering the panel.
    lsbExistentes->OnEnter = [this](QObject*) { panRelatDisponivelEnter(panRelatDisponivel); };
    lsbEscolhidos->OnEnter = [this](QObject* s) { lsbEscolhidosEnter(s); };
    lsbExistentes->OnDblClick = [this](QObject* s) { lsbExistentesDblClick(s); };
    lsbEscolhidos->OnDblClick = [this](QObject* s) { lsbEscolhidosDblClick(s); };
    sbtSelecDir->OnClick = [this](QObject* s) { sbtSelecDirClick(s); };
    sbtTodosDir->OnClick = [this](QObject* s) { sbtTodosDirClick(s); };
    sbtSelectEsq->OnClick = [this](QObject* s) { sbtSelectEsqClick(s); };
    sbtTodosEsq->OnClick = [this](QObject* s) { sbtTodosEsqClick(s); };
}
