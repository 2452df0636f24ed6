// What a confirm on the general page leaves in the history (one row per changed field, none
// after a refused confirm), and the window "Histórico de alterações" that lists it, newest
// first, with the fields' captions on the screen; on every engine of the run.
#include "Cli_fis01500/general/general_page_support.h"
#include "Cli_fis01500/history/hist_alteracao.h"

#include "support/engines.h"

#include "platform/sql/dtm_db_geral.h"

#include "platform/ui/button_flat.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/menu_item.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTest>

namespace {

const QString kConcurrency =
    QStringLiteral("Registro alterado ou excluído por outro usuário. Recarregue os dados e tente novamente.");

}  // namespace

class HistoryWindowTest : public GeneralPageTest, public ::testing::WithParamInterface<std::string> {
protected:
    HistoryWindowTest() { serverOptions.databaseUrl = freshDatabaseUrl(GetParam()); }

    // Rows of a statement on the shared database, each value as text (null stays null).
    QList<QVariantList> rows(const QString& sql)
    {
        QSqlQuery q(dtmDBGeral().Database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        QList<QVariantList> out;
        while (q.next()) {
            QVariantList r;
            for (int i = 0; i < q.record().count(); ++i) r << (q.value(i).isNull() ? QVariant() : QVariant(q.value(i).toString()));
            out << r;
        }
        return out;
    }
    // The stored row of a one-row table, by column.
    QVariantMap stored(const QString& table)
    {
        QSqlQuery q(dtmDBGeral().Database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1").arg(table)));
        QVariantMap m;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                m.insert(q.record().fieldName(i).toUpper(), q.value(i).isNull() ? QVariant() : QVariant(q.value(i).toString()));
        return m;
    }
    // The history of a table as field, old, new, in the order written.
    QList<QVariantList> history(const QString& table)
    {
        return rows(QStringLiteral("SELECT NMCAMPO, DSVALORANTIGO, DSVALORNOVO FROM HISTALTERACAO WHERE NMTABELA = '%1'"
                                   " ORDER BY CDHISTALTERACAO")
                        .arg(table));
    }
    // Each column whose stored value differs, with its old and new text, in column order.
    static QList<QVariantList> differences(const QStringList& columns, const QVariantMap& before, const QVariantMap& after)
    {
        QList<QVariantList> d;
        for (const QString& c : columns)
            if (before.value(c) != after.value(c)) d << QVariantList{c, before.value(c), after.value(c)};
        return d;
    }
    static QStringList cells(const QTableWidget& grid, int row)
    {
        QStringList texts;
        for (int c = 0; c < grid.columnCount(); ++c) texts << (grid.item(row, c) ? grid.item(row, c)->text() : QString());
        return texts;
    }
};

TEST_P(HistoryWindowTest, ConfirmLeavesOneRowPerChangeARefusedOneNoneAndTheWindowListsThem)
{
    // The mask is typed once, while the general record has none.
    openPage({"UPDATE PARAMGERAL SET CDPICTCFIS = NULL"});
    const QVariantMap geralBefore = stored(QStringLiteral("PARAMGERAL"));
    const QVariantMap fiscalBefore = stored(QStringLiteral("PARAMFISCAL"));
    const QString oldFlag = fiscal("IDCONSINSESTA");
    const QString newFlag = oldFlag == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S");

    QTest::mouseClick(frm->sbtAlterar, Qt::LeftButton);
    retype(frm->dbePictCFis, QStringLiteral("99.99.99"));
    leave(frm->dbePictCFis);
    focus(frm->dckConsInscEsta);
    QTest::keyClick(frm->dckConsInscEsta, Qt::Key_Space);
    retype(frm->dbeDiretorio, QStringLiteral("srv\\fiscal"));
    QTest::mouseClick(frm->sbtConfirmar, Qt::LeftButton);
    flush();
    ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();

    // Exactly the changes the confirm stored, each with its old and new value.
    const QVariantMap geralAfter = stored(QStringLiteral("PARAMGERAL"));
    const QVariantMap fiscalAfter = stored(QStringLiteral("PARAMFISCAL"));
    const QList<QVariantList> geralChanges{{"CDPICTCFIS", geralBefore.value("CDPICTCFIS"), QStringLiteral("99.99.99")}};
    const QList<QVariantList> fiscalChanges{{"IDCONSINSESTA", oldFlag, newFlag},
                                            {"DSDIRARQMAG", fiscalBefore.value("DSDIRARQMAG"), QStringLiteral("srv\\fiscal\\")}};
    EXPECT_EQ(differences(geralBefore.keys(), geralBefore, geralAfter), geralChanges);
    EXPECT_EQ(history(QStringLiteral("PARAMGERAL")), geralChanges);
    QStringList fiscalColumns;
    for (int i = 0; i < frm->cdsParamFiscal->FieldCount(); ++i) fiscalColumns << frm->cdsParamFiscal->Field(i)->FieldName();
    EXPECT_EQ(differences(fiscalColumns, fiscalBefore, fiscalAfter), fiscalChanges);
    EXPECT_EQ(history(QStringLiteral("PARAMFISCAL")), fiscalChanges);
    // By the user the shell signed in as.
    EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT NMMETODO, IDTPALTERACAO, DSCHAVE, NMLOGIN FROM HISTALTERACAO ORDER BY 1")),
              (QList<QVariantList>{{"SetParamFiscal", "A", "1", server->adminLogin()},
                                   {"SetParamGeral", "A", "1", server->adminLogin()}}));

    // Another user stores the directory first: this confirm is refused and adds nothing.
    exec(QStringLiteral("UPDATE PARAMFISCAL SET DSDIRARQMAG = 'outro\\'"));
    QTest::mouseClick(frm->sbtAlterar, Qt::LeftButton);
    retype(frm->dbeDiretorio, QStringLiteral("meu"));
    QTest::mouseClick(frm->sbtConfirmar, Qt::LeftButton);
    flush();
    EXPECT_EQ(lastError(), kConcurrency);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM HISTALTERACAO"))[0][0].toInt(), 3);

    // The window opens on the page's fiscal record: newest first, the screen's captions.
    frm->mnuHistAlteracao->trigger();
    flush();
    auto* window = frm->findChild<TfrmHistAlteracao*>(QStringLiteral("frmHistAlteracao"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Histórico de alterações"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->cbbTabela->currentData().toString(), QLatin1String("PARAMFISCAL"));
    const QTableWidget& grid = *window->grdHistorico;
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("DSDIRARQMAG")->DisplayLabel(), QStringLiteral("Diretório para geração"));
    EXPECT_EQ(cells(grid, 0).mid(1),
              (QStringList{server->adminLogin(), "Alteração", "1", "Diretório para geração", fiscalBefore.value("DSDIRARQMAG").toString(),
                           "srv\\fiscal\\"}));
    EXPECT_EQ(cells(grid, 1).mid(1), (QStringList{server->adminLogin(), "Alteração", "1", "Consiste Inscrição Estadual", oldFlag, newFlag}));
    // Local time of the change, to the second.
    const QString when = rows(QStringLiteral("SELECT MAX(DTALTERACAO) FROM HISTALTERACAO"))[0][0].toString();
    QDateTime utc = QDateTime::fromString(when, Qt::ISODateWithMs);
    utc.setTimeSpec(Qt::UTC);
    EXPECT_EQ(cells(grid, 0).at(0), utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    EXPECT_FALSE(window->btnMaisAntigos->isEnabled());  // one short page: nothing older

    window->cbbTabela->setCurrentIndex(window->cbbTabela->findData(QStringLiteral("PARAMGERAL")));
    flush();
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(cells(grid, 0).mid(4), (QStringList{"Classificação Fiscal", geralBefore.value("CDPICTCFIS").toString(), "99.99.99"}));
    window->btnFechar->click();
    flush();
    EXPECT_EQ(frm->findChild<TfrmHistAlteracao*>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, HistoryWindowTest, ::testing::ValuesIn(testEngines()), EngineParamName());
