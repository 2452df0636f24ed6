// The magnetic-file directory and the start date of invoices outside the period.
#include "general_page_support.h"

#include "platform/lib/errors.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"

#include <QApplication>
#include <cerrno>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Exercises the directory edit with its virtual-directory box and dialog button, and the date edit
// below them, mostly by calling the page's own check methods. Changing the box empties the
// directory, AjustaDiretorio gives the text its stored form, and Vd_Diretorio then tests that it
// exists. The checks apply while the record is in edit; in browse they let anything pass. A
// refusal raises EAbort, shows one message and moves the focus to the edit at fault.
TEST_F(GeneralPageTest, VirtualDirectoryClearsTheDirectoryAndLocksTheDialogButton)
{
    openPage();
    // The sample row uses a virtual directory: button locked, directory kept.
    ASSERT_TRUE(frm->dckUtDirVirtual->isChecked());
    EXPECT_FALSE(frm->btpDiretorio->isEnabled());
    EXPECT_FALSE(fiscal("DSDIRARQMAG").isEmpty());

    focus(frm->dckUtDirVirtual);
    QTest::keyClick(frm->dckUtDirVirtual, Qt::Key_Space);
    ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
    EXPECT_EQ(fiscal("IDUTDIRVIRTUAL"), "N");
    EXPECT_TRUE(frm->btpDiretorio->isEnabled());
    // The directory is emptied on unticking as well as on ticking, while merely loading a row with
    // the box ticked keeps it.
    EXPECT_TRUE(fiscal("DSDIRARQMAG").isEmpty());

    retype(frm->dbeDiretorio, "/algum/lugar");
    focus(frm->dckUtDirVirtual);
    QTest::keyClick(frm->dckUtDirVirtual, Qt::Key_Space);
    EXPECT_EQ(fiscal("IDUTDIRVIRTUAL"), "S");
    EXPECT_FALSE(frm->btpDiretorio->isEnabled());
    EXPECT_TRUE(fiscal("DSDIRARQMAG").isEmpty());
    // Only the dialog button is locked; a virtual directory can still be typed by hand.
    EXPECT_TRUE(frm->dbeDiretorio->isEnabled());
}

TEST_F(GeneralPageTest, DirectoryTextIsStoredWithATrailingBackslashOrEmpty)
{
    openPage();
    frm->cdsParamFiscal->Edit();
    struct Case { const char* typed; const char* stored; };
    // A lone backslash counts as no directory and ends empty. Text already ending in one is left
    // alone, and "/dados/sped" gains one.
    for (const Case& c : {Case{"", ""}, Case{"\\", ""}, Case{"/dados/sped", "/dados/sped\\"},
                          Case{"C:\\fiscal\\", "C:\\fiscal\\"}, Case{"srv\\arq", "srv\\arq\\"}}) {
        SCOPED_TRACE(c.typed);
        retype(frm->dbeDiretorio, QString::fromLatin1(c.typed));
        frm->AjustaDiretorio();
        EXPECT_EQ(frm->dbeDiretorio->text(), QString::fromLatin1(c.stored));
        // A blank directory is held as an empty string and not as NULL, which is why the null test
        // stands apart from the text comparison.
        EXPECT_FALSE(fiscalValue("DSDIRARQMAG").isNull());
        EXPECT_EQ(fiscal("DSDIRARQMAG"), QString::fromLatin1(c.stored));
    }
}

TEST_F(GeneralPageTest, DirectoryMustExistUnlessBlank)
{
    openPage();
    QTemporaryDir here;
    ASSERT_TRUE(here.isValid());
    frm->cdsParamFiscal->Edit();

    retype(frm->dbeDiretorio, here.path());
    // The path now ends in a backslash, and the check must still find the real directory behind
    // it.
    frm->AjustaDiretorio();
    EXPECT_NO_THROW(frm->Vd_Diretorio());

    retype(frm->dbeDiretorio, here.path() + "/nao-existe");
    frm->AjustaDiretorio();
    // The focus is moved away first, so finding it on the directory edit afterwards shows that the
    // check put it there.
    focus(frm->dbdForaPeriodo);
    EXPECT_THROW(frm->Vd_Diretorio(), EAbort);
    EXPECT_EQ(errors(), QStringList{"Diretório informado é inválido."});
    EXPECT_EQ(QApplication::focusWidget(), frm->dbeDiretorio);
    EXPECT_EQ(frm->dbeDiretorio->text(), here.path() + "/nao-existe\\");

    dialogs.clear();
    retype(frm->dbeDiretorio, "");
    EXPECT_NO_THROW(frm->Vd_Diretorio());
    // Browsing: nothing is tested.
    frm->cdsParamFiscal->Cancel();
    // Sets the widget's text without touching the record. The path is just as bad as before, but
    // in browse it is accepted.
    frm->dbeDiretorio->setText("/nao/existe");
    EXPECT_NO_THROW(frm->Vd_Diretorio());
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(GeneralPageTest, DirectoryDialogOnAnEmptyRecordCreatesTheRowWithTheChosenDirectory)
{
    openPage({"DELETE FROM PARAMFISCAL"});
    ASSERT_TRUE(frm->btpDiretorio->isEnabled());
    // nullopt stands for a dialog closed without a choice. It must not leave an empty new row
    // behind.
    dialogs.chooseDirectory(std::nullopt);
    QTest::mouseClick(frm->btpDiretorio, Qt::LeftButton);
    EXPECT_TRUE(frm->cdsParamFiscal->IsEmpty());
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);

    dialogs.chooseDirectory("/srv/magneticos");
    QTest::mouseClick(frm->btpDiretorio, Qt::LeftButton);
    ASSERT_EQ(frm->cdsParamFiscal->State(), DataSetState::Insert);
    EXPECT_EQ(fiscal("CDPARFISCAL"), "1");
    EXPECT_EQ(fiscal("IDUTDIRVIRTUAL"), "N");
    // The chosen path is taken over as it is; the closing backslash is added later by
    // AjustaDiretorio.
    EXPECT_EQ(fiscal("DSDIRARQMAG"), "/srv/magneticos");
    EXPECT_EQ(frm->dbeDiretorio->text(), "/srv/magneticos");
    EXPECT_EQ(dialogs.calls().last().kind, ScriptedDialogs::CallKind::Directory);
}

// A directory dialog that cannot be shown; messages are recorded.
class BrokenDirectoryDialogs : public Dialogs {
public:
    int message(TMsgDlgType type, const QString& text, TMsgDlgButtons) override
    {
        shown << qMakePair(type, text);
        return mrOk;
    }
    int pick(const PickRequest&) override { return -1; }
    std::optional<QString> selectDirectory(const QString&, const QString&) override
    {
        // errno is set right before the throw because the message expected from the click handler
        // is the system's text for ENOENT, not the exception's "sem diálogo".
        errno = ENOENT;
        throw EErp(QStringLiteral("sem diálogo"));
    }
    void showText(const QString&, const QString&) override {}
    QList<QPair<TMsgDlgType, QString>> shown;
};

TEST_F(GeneralPageTest, FailingDirectoryDialogShowsTheSystemReasonAndChangesNothing)
{
    openPage({"UPDATE PARAMFISCAL SET IDUTDIRVIRTUAL = 'N'"});
    const QString before = fiscal("DSDIRARQMAG");
    BrokenDirectoryDialogs broken;
    Dialogs::install(&broken);
    const bool completed = RunGuarded([&] { frm->btpDiretorioClick(frm->btpDiretorio); });
    // The scripted dialogs go back in before the checks. A failing ASSERT returns at once, and the
    // local object would otherwise stay installed after its end.
    Dialogs::install(&dialogs);
    EXPECT_TRUE(completed);  // reported, not abandoned
    ASSERT_EQ(broken.shown.size(), 1);
    EXPECT_EQ(broken.shown.at(0).first, mtError);
    EXPECT_EQ(broken.shown.at(0).second, qt_error_string(ENOENT));
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
    EXPECT_EQ(fiscal("DSDIRARQMAG"), before);
}

TEST_F(GeneralPageTest, LeavingTheDirectoryChecksTheFixedAssetTax)
{
    openPage();
    frm->cdsParamFiscal->Edit();
    // The bad tax code is written straight to the field, so it is first noticed on leaving the
    // directory, and the focus goes to the tax edit.
    frm->cdsParamFiscal->FieldByName("CDIMPATIVPER")->SetAsString("99");
    focus(frm->dbeDiretorio);
    leave(frm->dbeDiretorio);
    EXPECT_EQ(errors(), QStringList{"Imposto não cadastrado."});
    EXPECT_EQ(QApplication::focusWidget(), frm->dbeCdImposto);
}

TEST_F(GeneralPageTest, StartDateIsRequiredWhileEditing)
{
    openPage();
    EXPECT_NO_THROW(frm->dbdForaPeriodoExit(nullptr));  // browsing: nothing to check

    retype(frm->dbdForaPeriodo, "");
    ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
    EXPECT_TRUE(fiscalValue("DTININFFORPER").isNull());
    // Calls the exit handler with the focus elsewhere, so that its return to the date edit can be
    // seen.
    focus(frm->dbeDiretorio);
    EXPECT_THROW(frm->dbdForaPeriodoExit(nullptr), EAbort);
    EXPECT_EQ(errors(), QStringList{"Data inicial para notas fiscais fora do período deve ser informado."});
    EXPECT_EQ(QApplication::focusWidget(), frm->dbdForaPeriodo);

    // A text that is no date is refused by the date edit itself.
    dialogs.clear();
    // Here the edit has text, so the "deve ser informado" message would be wrong. Exactly one
    // other message is expected.
    retype(frm->dbdForaPeriodo, "31022024");
    EXPECT_THROW(frm->dbdForaPeriodoExit(nullptr), EAbort);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_NE(errors().at(0), "Data inicial para notas fiscais fora do período deve ser informado.");

    dialogs.clear();
    retype(frm->dbdForaPeriodo, "15032024");
    EXPECT_NO_THROW(frm->dbdForaPeriodoExit(nullptr));
    // The digits are read as day, month and year: 15032024 is 15 March 2024.
    EXPECT_EQ(fiscalValue("DTININFFORPER").toDate(), QDate(2024, 3, 15));
    EXPECT_TRUE(errors().isEmpty());
}

}  // namespace
