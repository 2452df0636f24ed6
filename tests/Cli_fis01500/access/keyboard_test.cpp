// Every action of the screen from the keyboard: where the focus goes, the keys of the
// search buttons, the calendar, the report transfers, confirm and cancel.
#include "access_fixture.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/list_box.h"
#include "platform/ui/show_msg.h"

#include <QCalendarWidget>

namespace {

// Qt spells keys differently on each platform, so the expected tip texts are built with NativeText
// and not written out as literals.
QString native(const QKeySequence& k) { return k.toString(QKeySequence::NativeText); }

// Widgets are compared by name, so a failed check prints which widget held the focus instead of an
// address.
TEST_F(AccessTest, FocusIsInThePagesFirstInputAtOpeningPageChangeAndEdit)
{
    EXPECT_EQ(nameOf(focused()), nameOf(frm->medCdImposto)) << nameOf(focused());
    struct Case {
        TTabSheet* page;
        QWidget* first;
    };
    // The stored classification mask keeps its edit closed: the payable type comes first.
    ASSERT_FALSE(frm->dbePictCFis->isEnabled());
    // Neighbouring cases name different pages, so each click is a real page change. The list ends
    // on tshParamGeral on purpose: it checks a page that was already visited, and the arrow keys
    // below start from there.
    for (const Case& c : {Case{frm->tshParamGeral, frm->dbeCdTpCtPagar}, Case{frm->tshParamContr, frm->dbTpApropCredAnt},
                          Case{frm->tshOperFate, frm->dbgCompoeFat}, Case{frm->tshPadrao, frm->medCdImposto},
                          Case{frm->tshParamGeral, frm->dbeCdTpCtPagar}}) {
        clickTab(frm->pgcPadrao, c.page);
        ASSERT_EQ(frm->pgcPadrao->ActivePage(), c.page);
        EXPECT_EQ(nameOf(focused()), nameOf(c.first)) << c.page->objectName().toStdString() << ": " << nameOf(focused());
    }
    // The tab bar is still reached with the keyboard, and the arrows move along it.
    frm->pgcPadrao->tabBar()->setFocus(Qt::BacktabFocusReason);
    // One step right of tshParamGeral is tshParamContr. The focus must stay on the tab bar here,
    // unlike after a click on a tab, or a second arrow key would go into a field.
    QTest::keyClick(frm->pgcPadrao->tabBar(), Qt::Key_Right);
    flush();
    EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshParamContr);
    EXPECT_EQ(nameOf(focused()), nameOf(frm->pgcPadrao->tabBar()));
    // The step back leaves tshParamGeral active with the focus still on the tab bar, which is the
    // state the edit below has to start from.
    QTest::keyClick(frm->pgcPadrao->tabBar(), Qt::Key_Left);
    flush();
    ASSERT_EQ(frm->pgcPadrao->ActivePage(), frm->tshParamGeral);

    // Edit from the tab bar: typing goes into the first field.
    QTest::mouseClick(frm->sbtAlterar, Qt::LeftButton);
    flush();
    ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
    EXPECT_EQ(nameOf(focused()), nameOf(frm->dbeCdTpCtPagar)) << nameOf(focused());

    // Again from a field further down: the edit still starts at the top.
    dialogs.answer(mrYes);
    // The answer is queued before the click because the question comes up while the click is being
    // handled.
    QTest::mouseClick(frm->sbtCancelar, Qt::LeftButton);
    flush();
    ASSERT_FALSE(frm->cdsParamFiscal->IsEditing());
    // The focus has to leave the first field before the edit starts. Otherwise the last check
    // would hold even if the edit button moved nothing.
    QTest::mouseClick(frm->dbeCdTpOperac, Qt::LeftButton);
    flush();
    ASSERT_EQ(nameOf(focused()), nameOf(frm->dbeCdTpOperac));
    QTest::mouseClick(frm->sbtAlterar, Qt::LeftButton);
    flush();
    EXPECT_EQ(nameOf(focused()), nameOf(frm->dbeCdTpCtPagar));
}

TEST_F(AccessTest, SearchKeysOpenEverySearchListAndTheCalendar)
{
    // Both keys must behave alike. The recorded calls are cleared on each pass, so a size of 1
    // means one list for this key and not a total. The pick is scripted as cancelled, and the
    // focus must then be back in the edit.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_F2), QKeySequence(Qt::ALT | Qt::Key_Down)}) {
        dialogs.clear();
        dialogs.cancelPick();
        QTest::keySequence(frm->medCdImposto, key);
        flush();
        ASSERT_EQ(dialogs.calls().size(), 1) << native(key).toStdString();
        EXPECT_EQ(dialogs.calls().at(0).kind, ScriptedDialogs::CallKind::Pick);
        EXPECT_EQ(dialogs.calls().at(0).text, "Imposto");
        EXPECT_EQ(nameOf(focused()), nameOf(frm->medCdImposto));
    }
    // The tip has to name both keys in this order, F2 first and then Alt+Down, each in the
    // platform's spelling.
    EXPECT_EQ(frm->btpImposto->TipText(),
              QStringLiteral("Pesquisar (%1, %2)").arg(native(Qt::Key_F2), native(Qt::ALT | Qt::Key_Down)));

    clickTab(frm->pgcPadrao, frm->tshParamGeral);
    // The fields of this page are searched while the record is being edited, so the edit mode is
    // asserted before any key is sent.
    QTest::mouseClick(frm->sbtAlterar, Qt::LeftButton);
    flush();
    ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
    // Ties a field to the button whose tip must name the key and to the title its pick list must
    // show.
    struct Search {
        TDBEdit* edit;
        TButtonFlat* button;
        const char* title;
    };
    // Two fields share the title "Tipo de Operação", so the title alone does not tell their lists
    // apart. The focus check before the key ensures that the right field is the one asked.
    for (const Search& s : {Search{frm->dbeCdTpCtPagar, frm->btpTpCtPagar, "Tipo de Conta a Pagar"},
                            Search{frm->dbeCdTpOperac, frm->btnTpOperac, "Tipo de Operação"},
                            Search{frm->dbeCdImposto, frm->btpCdImposto, "Imposto"},
                            Search{frm->dbeGrupAtivPerm, frm->btpGrupo, "Grupo Ativo Permanente"},
                            Search{frm->dbeTpOperAntArroz, frm->btnTpOperAntecipArroz, "Tipo de Operação"}}) {
        s.edit->setFocus(Qt::TabFocusReason);
        flush();
        ASSERT_EQ(nameOf(focused()), nameOf(s.edit)) << nameOf(s.edit);
        // Without the clear, the call at index 0 would still be the one of the previous field.
        dialogs.clear();
        dialogs.cancelPick();
        QTest::keyClick(s.edit, Qt::Key_F2);
        flush();
        // The message texts are printed on failure, because a message shown instead of the list
        // would also change the count.
        ASSERT_EQ(dialogs.calls().size(), 1) << nameOf(s.edit) << " " << dialogs.messageTexts().join('|').toStdString();
        EXPECT_EQ(dialogs.calls().at(0).kind, ScriptedDialogs::CallKind::Pick) << nameOf(s.edit);
        // The titles contain accented letters held as UTF-8 bytes, hence the explicit conversion.
        EXPECT_EQ(dialogs.calls().at(0).text, QString::fromUtf8(s.title)) << nameOf(s.edit);
        EXPECT_TRUE(s.button->TipText().contains(native(Qt::Key_F2))) << nameOf(s.button);
    }
    // The directory, which may be chosen while no virtual directory is used.
    if (frm->dckUtDirVirtual->isChecked()) {
        // Space toggles the box, so it is sent only when the box is checked; on an unchecked box
        // it would switch the virtual directory on. The assertion below confirms that the
        // directory button is enabled either way.
        frm->dckUtDirVirtual->setFocus(Qt::TabFocusReason);
        QTest::keyClick(frm->dckUtDirVirtual, Qt::Key_Space);
        flush();
    }
    ASSERT_TRUE(frm->btpDiretorio->isEnabled());
    frm->dbeDiretorio->setFocus(Qt::TabFocusReason);
    dialogs.clear();
    // An empty optional scripts the directory dialog as closed without a choice. Only the kind of
    // dialog and the return of the focus are checked, not a new path.
    dialogs.chooseDirectory(std::nullopt);
    QTest::keyClick(frm->dbeDiretorio, Qt::Key_F2);
    flush();
    ASSERT_EQ(dialogs.calls().size(), 1);
    EXPECT_EQ(dialogs.calls().at(0).kind, ScriptedDialogs::CallKind::Directory);
    EXPECT_EQ(nameOf(focused()), nameOf(frm->dbeDiretorio));
    // The calendar of the start date.
    frm->dbdForaPeriodo->setFocus(Qt::TabFocusReason);
    flush();
    ASSERT_EQ(nameOf(focused()), nameOf(frm->dbdForaPeriodo));
    // Alt+Down and F2 are tried in turn. The calendar must be seen closed in between, or the check
    // after F2 could pass on the calendar opened by the first key.
    QTest::keyClick(frm->dbdForaPeriodo, Qt::Key_Down, Qt::AltModifier);
    flush();
    EXPECT_TRUE(frm->dbdForaPeriodo->Calendar()->isVisible());
    // Escape goes to the calendar itself, the visible popup, and not to the date field beneath it.
    QTest::keyClick(frm->dbdForaPeriodo->Calendar(), Qt::Key_Escape);
    flush();
    EXPECT_FALSE(frm->dbdForaPeriodo->Calendar()->isVisible());
    QTest::keyClick(frm->dbdForaPeriodo, Qt::Key_F2);
    flush();
    EXPECT_TRUE(frm->dbdForaPeriodo->Calendar()->isVisible());
    // Leaves no popup open when the test ends.
    QTest::keyClick(frm->dbdForaPeriodo->Calendar(), Qt::Key_Escape);
    flush();
}

TEST_F(AccessTest, ConfirmAndCancelHaveKeysShownInTipsAndMenu)
{
    // One definition of each key serves the menu shortcut, the tip text and the key press further
    // down, so the three cannot drift apart in the test.
    const QKeySequence confirm(Qt::CTRL | Qt::Key_S), cancel(Qt::SHIFT | Qt::Key_Escape);
    EXPECT_EQ(frm->mnuConfirmar->shortcut(), confirm);
    EXPECT_EQ(frm->mnuCancelar->shortcut(), cancel);
    EXPECT_EQ(frm->sbtConfirmar->TipText(), QStringLiteral("Confirmar (%1)").arg(native(confirm)));
    EXPECT_EQ(frm->sbtCancelar->TipText(), QStringLiteral("Cancelar (%1)").arg(native(cancel)));

    clickTab(frm->pgcPadrao, frm->tshParamGeral);
    QTest::mouseClick(frm->sbtAlterar, Qt::LeftButton);
    flush();
    const QString sql = QStringLiteral("SELECT IDCONSINSESTA FROM PARAMFISCAL");
    // The test works from either stored value: "S" gives "N", and anything else, an empty value
    // included, gives "S". One press of Space on the box must lead to the same result.
    const QString before = value(sql).toString();
    const QString after = before == "S" ? "N" : "S";
    frm->dckConsInscEsta->setFocus(Qt::TabFocusReason);
    QTest::keyClick(frm->dckConsInscEsta, Qt::Key_Space);
    flush();
    ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
    // The key goes to the widget that has the focus, which shows that the shortcut works from
    // inside the page and not just from the menu.
    QTest::keySequence(focused(), confirm);
    flush();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_FALSE(frm->cdsParamFiscal->IsEditing());
    // Read back from the database, since leaving the edit mode alone would not prove that the flag
    // was stored.
    EXPECT_EQ(value(sql).toString(), after);

    QTest::mouseClick(frm->sbtAlterar, Qt::LeftButton);
    flush();
    frm->dckConsInscEsta->setFocus(Qt::TabFocusReason);
    QTest::keyClick(frm->dckConsInscEsta, Qt::Key_Space);
    flush();
    // The box must really differ from the stored value before the cancel. With "N" stored, Space
    // checks the box, and the cancel has to uncheck it again; if Space had done nothing, the later
    // check would prove nothing.
    ASSERT_EQ(frm->dckConsInscEsta->isChecked(), after != "S");
    dialogs.answer(mrYes);
    QTest::keySequence(focused(), cancel);
    flush();
    EXPECT_FALSE(frm->cdsParamFiscal->IsEditing());
    EXPECT_EQ(frm->dckConsInscEsta->isChecked(), after == "S");
    EXPECT_EQ(value(sql).toString(), after);
    // Not while nothing is edited: the keys are off with their buttons.
    dialogs.clear();
    // The same key that asked a question a moment ago must now ask none. The clear above removed
    // that question from the record, so an empty list refers to this press alone.
    QTest::keySequence(focused(), cancel);
    flush();
    EXPECT_TRUE(dialogs.calls().isEmpty());
}

TEST_F(AccessTest, ReportsMoveBetweenTheListsFromTheKeyboard)
{
    // Counts anew at each use, since every transfer below changes the list.
    auto chosen = [this] { return frm->lsbEscolhidos->Count(); };
    ASSERT_EQ(nameOf(focused()), nameOf(frm->medCdImposto));
    // A single digit is typed, and the last query finds the tax under '05', so leaving the field
    // has to complete the code. Tab is also what moves the focus to the list of existing reports.
    QTest::keyClicks(frm->medCdImposto, "5");
    QTest::keyClick(frm->medCdImposto, Qt::Key_Tab);
    flush();
    ASSERT_EQ(nameOf(focused()), nameOf(frm->lsbExistentes)) << nameOf(focused());
    ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    ASSERT_TRUE(frm->sbtSelecDir->isEnabled());
    // The counts are relative to the data. With 1 report chosen of 4, the steps below give 2, 4,
    // 3, 2, 0 and finally 1.
    const int start = chosen();
    const int all = frm->lsbExistentes->Count();
    // At least one report must still be free to choose. This also ends the search loop below
    // inside the list, as it has no bound of its own.
    ASSERT_LT(start, all);

    // A report not chosen yet, selected with the keyboard.
    int row = 0;
    while (frm->lsbEscolhidos->ItemsList().contains(frm->lsbExistentes->Items(row))) ++row;
    frm->lsbExistentes->setCurrentRow(row);
    // Ctrl+Right adds the current report only, and the focus must stay in this list so that the
    // next key acts on it too.
    QTest::keyClick(frm->lsbExistentes, Qt::Key_Right, Qt::ControlModifier);
    flush();
    EXPECT_EQ(chosen(), start + 1);
    EXPECT_EQ(nameOf(focused()), nameOf(frm->lsbExistentes));

    // With Shift added, the key transfers all that remain, so the chosen list grows to the full
    // count whatever was in it before.
    QTest::keyClick(frm->lsbExistentes, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    flush();
    EXPECT_EQ(chosen(), all);

    QTest::keyClick(frm->lsbExistentes, Qt::Key_Tab);
    flush();
    ASSERT_EQ(nameOf(focused()), nameOf(frm->lsbEscolhidos)) << nameOf(focused());
    // The row is set before each single removal, so the counts do not depend on which row a
    // removal leaves current.
    frm->lsbEscolhidos->setCurrentRow(0);
    QTest::keyClick(frm->lsbEscolhidos, Qt::Key_Left, Qt::ControlModifier);
    flush();
    EXPECT_EQ(chosen(), all - 1);
    frm->lsbEscolhidos->setCurrentRow(0);
    // Delete must do the same as Ctrl+Left, taking out one report and not all of them.
    QTest::keyClick(frm->lsbEscolhidos, Qt::Key_Delete);
    flush();
    EXPECT_EQ(chosen(), all - 2);
    // The list is emptied while it has the focus. The focus must remain there even though no row
    // is left.
    QTest::keyClick(frm->lsbEscolhidos, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    flush();
    EXPECT_EQ(chosen(), 0);
    EXPECT_EQ(nameOf(focused()), nameOf(frm->lsbEscolhidos));

    frm->lsbExistentes->setFocus(Qt::BacktabFocusReason);
    flush();
    frm->lsbExistentes->setCurrentRow(0);
    // Return is the third way to add the current report, tried on an empty list so that the result
    // is exactly 1.
    QTest::keyClick(frm->lsbExistentes, Qt::Key_Return);
    flush();
    EXPECT_EQ(chosen(), 1);
    // The table must hold just the report added last. Had the removals changed only the list on
    // the screen, more rows would be counted here.
    EXPECT_EQ(value("SELECT COUNT(*) FROM RELATIMPOS WHERE CDIMPOSTO = '05'").toInt(), 1);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_TRUE(frm->sbtSelecDir->TipText().contains(native(Qt::CTRL | Qt::Key_Right)))
        << frm->sbtSelecDir->TipText().toStdString();
}

}  // namespace
