// Alt+letter reaches every labelled field and every page; on one page no two of them,
// nor the menus of the shell and of the screen, share a letter.
#include "access_fixture.h"

#include <QLabel>
#include <QMenuBar>

namespace {

// Keeps the source of a key beside it, so a clash can name both texts involved.
struct Mnemonic {
    QKeySequence key;
    QString owner;
};

// A text without a marked letter gives an empty sequence and is left out. Two such texts would
// otherwise compare as equal and be reported as a clash. "&Imposto", for example, gives Alt+I.
void addMnemonic(QList<Mnemonic>& list, const QString& text, const QString& owner)
{
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (!key.isEmpty()) list << Mnemonic{key, owner + QStringLiteral(" \"") + text + u'"'};
}

TEST_F(AccessTest, LabelsAndTabsHaveMnemonicsThatNeverClashOnAPage)
{
    // Menus and main tabs can be reached from every page, so each page's list starts as a copy of
    // this one.
    QList<Mnemonic> common;
    for (const QAction* a : shell->menuBar()->actions()) addMnemonic(common, a->text(), "menu do shell");
    for (const QAction* a : frm->mnuMenu->actions()) addMnemonic(common, a->text(), "menu da tela");
    for (int i = 0; i < frm->pgcPadrao->count(); ++i) {
        const QString tab = frm->pgcPadrao->tabText(i);
        EXPECT_FALSE(QKeySequence::mnemonic(tab).isEmpty()) << tab.toStdString();
        addMnemonic(common, tab, "aba");
    }
    // These inner tabs are checked for a letter here but not added to the common list, since they
    // can be reached on one page only. Other pages may use the same letters.
    for (int i = 0; i < frm->pgcFatur->count(); ++i)
        EXPECT_FALSE(QKeySequence::mnemonic(frm->pgcFatur->tabText(i)).isEmpty());

    int labelled = 0;
    for (TTabSheet* page : {frm->tshPadrao, frm->tshParamGeral, frm->tshParamContr, frm->tshOperFate}) {
        QList<Mnemonic> onPage = common;
        if (page == frm->tshOperFate)
            for (int i = 0; i < frm->pgcFatur->count(); ++i) addMnemonic(onPage, frm->pgcFatur->tabText(i), "aba");
        // findChildren searches all levels, so labels inside nested panels and inner pages count
        // as well.
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            // A label without a buddy has no field to send the focus to, so it needs no letter.
            if (!label->buddy()) continue;
            ++labelled;
            EXPECT_FALSE(QKeySequence::mnemonic(label->text()).isEmpty()) << nameOf(label);
            addMnemonic(onPage, label->text(), label->objectName());
        }
        // Starting j after i compares each pair once and no entry with itself: three entries give
        // 0-1, 0-2 and 1-2.
        for (int i = 0; i < onPage.size(); ++i)
            for (int j = i + 1; j < onPage.size(); ++j)
                EXPECT_NE(onPage[i].key, onPage[j].key)
                    << page->objectName().toStdString() << ": " << onPage[i].owner.toStdString() << " / "
                    << onPage[j].owner.toStdString();
    }
    // Guards the loop itself. If the labels lost their buddies, they would all be skipped and the
    // checks above would pass on nothing.
    EXPECT_GE(labelled, 20);
}

TEST_F(AccessTest, AltAndTheLetterGoesToTheFieldOrThePage)
{
    // The tab's letter selects the page; a label's letter puts the focus in its field.
    struct Step {
        TTabSheet* page;
        QLabel* label;
    };
    // Steps that share a page press the letter of a tab that is already active, which must leave
    // that page in place. The last step returns to the page shown at opening.
    const Step steps[] = {
        {frm->tshParamGeral, frm->lblClasFisc},     {frm->tshParamGeral, frm->lblDtIniApur},
        {frm->tshParamGeral, frm->lblGrupoAtivo},   {frm->tshParamContr, frm->lblTpApropCredAnt},
        {frm->tshParamContr, frm->lblContaContabil}, {frm->tshOperFate, frm->lblDeduzFat},
        {frm->tshPadrao, frm->lblFilImposto},
    };
    for (const Step& s : steps) {
        QTest::keySequence(focused(), QKeySequence::mnemonic(s.page->Caption()));
        flush();
        ASSERT_EQ(frm->pgcPadrao->ActivePage(), s.page) << s.page->objectName().toStdString();
        ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
        QWidget* field = s.label->buddy();
        // A disabled field cannot take the focus, so such a step checks the tab's letter only.
        if (!field->isEnabled()) continue;
        QTest::keySequence(focused(), QKeySequence::mnemonic(s.label->text()));
        flush();
        EXPECT_EQ(nameOf(focused()), nameOf(field)) << nameOf(s.label) << " -> " << nameOf(focused());
    }
}

}  // namespace
