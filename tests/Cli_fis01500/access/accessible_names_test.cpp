// Every control of the screen is named for a screen reader, through Qt's accessibility
// interfaces as an assistive technology reads them.
#include "access_fixture.h"

#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_grid.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QToolButton>

namespace {

// The controls of the screen: every widget named with a control prefix, and the buttons
// that the date edit and the grids carry inside.
QList<QWidget*> controls(TfrmParamFiscal* frm)
{
    const QRegularExpression prefix(QStringLiteral("^(sbt|btp|btn|dbe|dbd|dbg|db[A-Z]|edt|med|dck|cbb|lsb)"));
    QList<QWidget*> list;
    for (QWidget* w : frm->findChildren<QWidget*>())
        if (prefix.match(w->objectName()).hasMatch()) list << w;
    for (QToolButton* b : frm->dbdForaPeriodo->findChildren<QToolButton*>()) list << b;
    return list;
}

QString accessibleName(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

bool insideItemView(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p)) return true;
    return false;
}

TEST_F(AccessTest, EveryControlHasAnAccessibleNameOfItsOwn)
{
    const QList<QWidget*> all = controls(frm);
    ASSERT_GE(all.size(), 60);
    int buttons = 0;
    QHash<QString, QString> owners;  // name -> control
    for (QWidget* w : all) {
        const std::string id = nameOf(w);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(iface, nullptr) << id;
        const QString name = iface->text(QAccessible::Name);
        EXPECT_FALSE(name.trimmed().isEmpty()) << id;
        EXPECT_NE(name, "...") << id;
        EXPECT_FALSE(name.contains(u'&')) << id << ": " << name.toStdString();
        if (qobject_cast<QAbstractButton*>(w) && !qobject_cast<QCheckBox*>(w)) {
            ++buttons;
            // A button says what it does and, while enabled, can be pressed through the interface.
            EXPECT_EQ(iface->role(), QAccessible::Button) << id;
            ASSERT_NE(iface->actionInterface(), nullptr) << id;
            if (w->isEnabled())
                EXPECT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
                    << id;
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // Announced by what it is, not by the value it holds, which is its value.
            for (int i = 0; i < combo->count(); ++i) EXPECT_NE(name, combo->itemText(i)) << id;
            EXPECT_EQ(iface->role(), QAccessible::ComboBox) << id;
            EXPECT_EQ(iface->text(QAccessible::Value), combo->currentText()) << id;
        }
        if (qobject_cast<QLineEdit*>(w)) {
            // A description box is not announced as the group it stands in.
            if (auto* group = qobject_cast<QGroupBox*>(w->parentWidget()))
                EXPECT_NE(name, group->title()) << id;
        }
        if (insideItemView(w)) continue;  // the grids' search buttons are told apart by their grid
        const auto other = owners.constFind(name);
        EXPECT_TRUE(other == owners.constEnd())
            << id << " and " << (other == owners.constEnd() ? "" : other->toStdString()) << " share \""
            << name.toStdString() << "\"";
        owners.insert(name, w->objectName());
    }
    // 8 on the toolbar, 7 search buttons, the directory, the calendar, 4 arrows.
    EXPECT_GE(buttons, 21);
}

TEST_F(AccessTest, ListsGridsAndButtonsAreNamedAfterWhatTheyHoldAndDo)
{
    struct Case {
        QWidget* control;
        const char* name;
    };
    const Case cases[] = {
        {frm->lsbExistentes, "Relatórios disponíveis"},
        {frm->lsbEscolhidos, "Relatórios selecionados para o imposto"},
        {frm->dbgCompoeFat, "Tipos de operação que compõem o faturamento"},
        {frm->dbgDeduzFat, "Tipos de operação que deduzem o faturamento"},
        {frm->dbgBxOperComp, "Tipos de baixa que compõem o faturamento no regime de caixa"},
        {frm->sbtSelecDir, "Incluir os relatórios selecionados"},
        {frm->sbtTodosDir, "Incluir todos os relatórios"},
        {frm->sbtSelectEsq, "Retirar os relatórios selecionados"},
        {frm->sbtTodosEsq, "Retirar todos os relatórios"},
        {frm->btpImposto, "Pesquisar imposto"},
        {frm->btpTpCtPagar, "Pesquisar tipo de conta a pagar"},
        {frm->btpDiretorio, "Escolher o diretório para geração"},
        {frm->sbtConfirmar, "Confirmar"},
        {frm->sbtCancelar, "Cancelar"},
        {frm->cbbAjustAutSped, "Ajuste de crédito do Sped Contribuições"},
        {frm->dbeDsAjustAut, "Descrição do ajuste de crédito"},
        {frm->edtDsCST, "Descrição do CST"},
        {frm->medCdImposto, "Imposto"},  // its label
        {frm->dbePictCFis, "Classificação Fiscal"},
    };
    for (const Case& c : cases) EXPECT_EQ(accessibleName(c.control), QString::fromUtf8(c.name)) << nameOf(c.control);
    QToolButton* calendar = frm->dbdForaPeriodo->findChild<QToolButton*>();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(accessibleName(calendar), "Calendário");
    // The captions of the billing grids lead to them.
    EXPECT_EQ(frm->lblCompoeFat->buddy(), frm->dbgCompoeFat);
    EXPECT_EQ(frm->lblDeduzFat->buddy(), frm->dbgDeduzFat);
}

}  // namespace
