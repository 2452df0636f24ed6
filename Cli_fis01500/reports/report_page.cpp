// The page "Relatórios Fiscais": the tax row and the two report lists.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/page_control.h"
#include "ui_tsh_padrao.h"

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
    tshPadrao = pgcPadrao->AddPage(QString(), QStringLiteral("tshPadrao"));
    Ui::tshPadrao ui;
    ui.setupUi(tshPadrao);
    tshPadrao->SetCaption(tshPadrao->windowTitle());
    lblFilImposto = ui.lblFilImposto;
    medCdImposto = ui.medCdImposto;
    btpImposto = ui.btpImposto;
    edtNmImposto = ui.edtNmImposto;
    panRelatDisponivel = ui.panRelatDisponivel;
    lblRelatDisponivel = ui.lblRelatDisponivel;
    lsbExistentes = ui.lsbExistentes;
    lblRelatEscolhido = ui.lblRelatEscolhido;
    lsbEscolhidos = ui.lsbEscolhidos;
    sbtSelecDir = ui.sbtSelecDir;
    sbtTodosDir = ui.sbtTodosDir;
    sbtSelectEsq = ui.sbtSelectEsq;
    sbtTodosEsq = ui.sbtTodosEsq;

    const QPalette pal = tshPadrao->palette();
    const QColor normal = pal.color(QPalette::Active, QPalette::WindowText);
    const QColor disabled = pal.color(QPalette::Disabled, QPalette::WindowText);
    struct Arrow { TButtonFlat* button; bool right; int heads; };
    for (const Arrow& a : {Arrow{sbtSelecDir, true, 1}, Arrow{sbtTodosDir, true, 2}, Arrow{sbtSelectEsq, false, 1},
                           Arrow{sbtTodosEsq, false, 2}}) {
        a.button->SetGlyph(arrowGlyph(a.right, a.heads, normal), arrowGlyph(a.right, a.heads, disabled));
        a.button->setIconSize(QSize(20, 16));
    }
}
