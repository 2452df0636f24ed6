// Moving reports between the lists: every move is stored on the server at once.
#include "report_page_support.h"

#include "Pkg_fis01500/fis01500.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/progress_window.h"

#include <QSqlQuery>

namespace {

// Whether the available list was being redrawn each time a send showed the progress window.
class RedrawSpy : public QObject {
public:
    // The filter sits on the application because the progress window is known only by its object
    // name when its events arrive. list_ is not owned and must outlive the spy.
    explicit RedrawSpy(QWidget* list) : list_(list) { qApp->installEventFilter(this); }
    ~RedrawSpy() override { qApp->removeEventFilter(this); }
    // One entry per showing of the progress window, in order: true if the list accepted redrawing
    // at that moment.
    QList<bool> redrawing;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("frmShowAvi"))
            redrawing << list_->updatesEnabled();
        // The spy only watches; returning false passes the event on to its receiver.
        return false;
    }

private:
    QWidget* list_;
};

// The progress window's showings (S), drawings (P) and hidings (H), in order; the
// drawings of one showing count once.
class ProgressSpy : public QObject {
public:
    ProgressSpy() { qApp->installEventFilter(this); }
    ~ProgressSpy() override { qApp->removeEventFilter(this); }
    // Grows by one letter per noted event; two complete sends read "SPHSPH".
    QString seen;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched->objectName() != QLatin1String("frmShowAvi")) return false;
        // Event types other than these three give a null character, which the next line drops.
        const QChar c = event->type() == QEvent::Show ? u'S' : event->type() == QEvent::Paint ? u'P' : event->type() == QEvent::Hide ? u'H' : QChar();
        // A window may be painted several times while it is shown, so a P directly after a P is
        // skipped: show, paint, paint, hide gives "SPH".
        if (!c.isNull() && !(c == u'P' && seen.endsWith(u'P'))) seen += c;
        return false;
    }
};

class ReportTransfer : public ReportPageTest {
protected:
    // Catalogue names in the order of the given codes. Each code must be in the catalogue, since
    // its index is used without a check.
    QStringList names(const QStringList& codes) const
    {
        QStringList out;
        for (const QString& c : codes) out << nameOf(c);
        return out;
    }
    // Deleted report codes in the order the database saw them.
    void logDeletions()
    {
        // SEQ numbers the rows as they arrive, which keeps the order of the deletions. Call this
        // before the command under test, because deletions() reads this table.
        exec("CREATE TABLE LOGDEL (SEQ INTEGER PRIMARY KEY AUTOINCREMENT, CD VARCHAR(8))");
        exec("CREATE TRIGGER log_del AFTER DELETE ON RELATIMPOS BEGIN INSERT INTO LOGDEL (CD) VALUES (OLD.CDRELATORIO); END");
    }
    QStringList deletions()
    {
        QSqlQuery q(QStringLiteral("SELECT CD FROM LOGDEL ORDER BY SEQ"), dtmDatabase());
        QStringList codes;
        while (q.next()) codes << q.value(0).toString();
        return codes;
    }
    // Gives the texts of the selected rows from top to bottom, whatever order they were clicked
    // in.
    QStringList selectedRows(TListBox* list) const
    {
        QStringList out;
        for (int i = 0; i < list->Count(); ++i)
            if (list->Selected(i)) out << list->Items(i);
        return out;
    }
};

TEST_F(ReportTransfer, AddingSelectedSendsOnlyTheReportsNotYetChosen)
{
    typeTax("5");  // fitted to 05 (ISS: FIS00504, FIS00508)
    ASSERT_EQ(stored("05"), (QStringList{"FIS00504", "FIS00508"}));
    const QStringList before = frm->lsbEscolhidos->ItemsList();
    clickItem(frm->lsbExistentes, catalogueIndex("FIS00102"));
    // The first click selects its row alone; the ones with Ctrl add to the selection. FIS00504 is
    // already chosen and must be left out of the sending.
    clickItem(frm->lsbExistentes, catalogueIndex("FIS00504"), Qt::ControlModifier);
    clickItem(frm->lsbExistentes, catalogueIndex("FIS00101"), Qt::ControlModifier);
    const QStringList selected = selectedRows(frm->lsbExistentes);
    ASSERT_EQ(selected.size(), 3);

    {
        RedrawSpy spy(frm->lsbExistentes);
        QTest::mouseClick(frm->sbtSelecDir, Qt::LeftButton);
        // Two showings for two sends: three reports are selected and one of them is already
        // chosen. The spy ends with this block, so the later clicks are not recorded.
        EXPECT_EQ(spy.redrawing, (QList<bool>{false, false}));  // held back while adding
    }
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(calls("SetRelatImpos"), 2);
    // The database is read in code order, whereas lsbCodigo below keeps the order of adding: the
    // two new codes stand after the two loaded ones.
    EXPECT_EQ(stored("05"), (QStringList{"FIS00101", "FIS00102", "FIS00504", "FIS00508"}));
    // Appended in catalogue order with their catalogue names, not selected.
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), before + names({"FIS00101", "FIS00102"}));
    EXPECT_EQ(frm->lsbCodigo, (QStringList{"FIS00504", "FIS00508", "FIS00101", "FIS00102"}));
    EXPECT_TRUE(selectedRows(frm->lsbEscolhidos).isEmpty());
    EXPECT_EQ(selectedRows(frm->lsbExistentes), selected);
    EXPECT_EQ(frm->lsbExistentes->ItemIndex(), 0);
    EXPECT_TRUE(frm->lsbExistentes->updatesEnabled());
    // Each move is sent at once, so the client data set must hold no pending change afterwards.
    EXPECT_EQ(frm->cdsRelatImpos->ChangeCount(), 0);

    // Adding them again sends nothing; a double-click adds the one under the mouse.
    QTest::mouseClick(frm->sbtSelecDir, Qt::LeftButton);
    EXPECT_EQ(calls("SetRelatImpos"), 2);
    const int p3 = catalogueIndex("FIS00103");
    // Scroll before asking for the rectangle: it is given in viewport coordinates and changes with
    // the scroll position.
    frm->lsbExistentes->scrollToItem(frm->lsbExistentes->item(p3));
    const QPoint at = frm->lsbExistentes->visualItemRect(frm->lsbExistentes->item(p3)).center();
    QTest::mouseClick(frm->lsbExistentes->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(frm->lsbExistentes->viewport(), Qt::LeftButton, {}, at);
    // The counter runs through the whole test: two sends before and one for the double-click. The
    // single click ahead of it sends nothing.
    EXPECT_EQ(calls("SetRelatImpos"), 3);
    EXPECT_TRUE(stored("05").contains("FIS00103"));
    EXPECT_EQ(frm->lsbEscolhidos->Items(frm->lsbEscolhidos->Count() - 1), nameOf("FIS00103"));
}

TEST_F(ReportTransfer, AddingAllSendsOneInsertionPerMissingReportInCatalogueOrder)
{
    typeTax("06");
    const QStringList chosen = stored("06");
    // Some reports must be chosen already, so that the command has something to skip.
    ASSERT_EQ(chosen.size(), 2);
    const QStringList before = frm->lsbEscolhidos->ItemsList();
    // Built by walking the catalogue, so it holds the expected sends in their order.
    QStringList missing;
    for (const QString& code : *stlCodRel)
        if (!chosen.contains(code)) missing << code;

    // A row other than the first, to show that adding all leaves the current row alone. Adding the
    // selected reports ends on row 0 instead.
    frm->lsbExistentes->SetItemIndex(5);
    {
        RedrawSpy spy(frm->lsbExistentes);
        QTest::mouseClick(frm->sbtTodosDir, Qt::LeftButton);
        EXPECT_EQ(spy.redrawing.size(), missing.size());
        EXPECT_FALSE(spy.redrawing.contains(false));  // adding all does not hold it back
    }
    EXPECT_EQ(frm->lsbExistentes->ItemIndex(), 5);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(calls("SetRelatImpos"), missing.size());
    EXPECT_EQ(stored("06").size(), stlCodRel->size());
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), before + names(missing));
    // The loaded codes keep their places and the new ones follow in catalogue order; the list is
    // not sorted again.
    EXPECT_EQ(frm->lsbCodigo, chosen + missing);

    // Every report chosen: nothing left to send.
    QTest::mouseClick(frm->sbtTodosDir, Qt::LeftButton);
    EXPECT_EQ(calls("SetRelatImpos"), missing.size());
    EXPECT_TRUE(frm->sbtSelecDir->Enabled());
    EXPECT_TRUE(frm->sbtTodosDir->Enabled());
}

TEST_F(ReportTransfer, AddingAllShowsAndDrawsTheProgressWindowAtEachSend)
{
    typeTax("06");
    // Counted before the click, because afterwards the database holds every report.
    const int missing = static_cast<int>(stlCodRel->size() - stored("06").size());
    ASSERT_GT(missing, 3);
    ProgressSpy spy;
    QTest::mouseClick(frm->sbtTodosDir, Qt::LeftButton);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(calls("SetRelatImpos"), missing);
    // The window must be shown, drawn and hidden for each report separately. One long showing, or
    // a showing that is never painted, breaks the repeated pattern.
    EXPECT_EQ(spy.seen, QStringLiteral("SPH").repeated(missing));
    // No progress window may be left once the command has ended.
    EXPECT_EQ(ShowAviWindow(), nullptr);
}

// Which of A, B, C, D are selected, what stays and the order of the deletions.
struct RemoveCase {
    // Becomes the last part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    QList<int> selected;
    QStringList remaining;
    // In the order the database saw them, which need not be the order of the rows.
    QStringList deleted;
};

class RemoveSelected : public ReportTransfer, public ::testing::WithParamInterface<RemoveCase> {};

// Checks which entries go and also in which order. With rows 0, 1 and 2 selected, FIS00101 goes
// first, then FIS00103 and then FIS00102, so the order is not simply from top to bottom. A change
// to the removal loop that keeps the same result but deletes in another order fails here.
TEST_P(RemoveSelected, RunsOncePerSelectedEntry)
{
    const RemoveCase& c = GetParam();
    // The rows are written before the tax is typed, so that the tax check loads them. Tax 10 has
    // no reports of its own.
    for (const char* code : {"FIS00101", "FIS00102", "FIS00103", "FIS00104"})
        exec(QStringLiteral("INSERT INTO RELATIMPOS (CDIMPOSTO, CDRELATORIO) VALUES ('10', '%1')").arg(code));
    logDeletions();
    typeTax("10");
    // Moves the focus into the chosen list first. Entering it reloads the entries, and that must
    // be over before rows are selected.
    QTest::keyClick(frm->lsbExistentes, Qt::Key_Tab);
    ASSERT_EQ(frm->lsbCodigo, (QStringList{"FIS00101", "FIS00102", "FIS00103", "FIS00104"}));
    for (int k = 0; k < c.selected.size(); ++k)
        clickItem(frm->lsbEscolhidos, c.selected.at(k), k == 0 ? Qt::NoModifier : Qt::ControlModifier);

    QTest::mouseClick(frm->sbtSelectEsq, Qt::LeftButton);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    // One send per deleted report; the deletions are not gathered into one.
    EXPECT_EQ(calls("SetRelatImpos"), c.deleted.size());
    EXPECT_EQ(deletions(), c.deleted);
    EXPECT_EQ(stored("10"), c.remaining);
    EXPECT_EQ(frm->lsbCodigo, c.remaining);
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), names(c.remaining));
    // The button goes off only when the last entry has been removed.
    EXPECT_EQ(frm->sbtSelectEsq->Enabled(), !c.remaining.isEmpty());
}

// Letters A to D stand for the rows 0 to 3, which hold FIS00101 to FIS00104.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveSelected,
    ::testing::Values(RemoveCase{"AandC", {0, 2}, {"FIS00102", "FIS00104"}, {"FIS00101", "FIS00103"}},
                      RemoveCase{"BandC", {1, 2}, {"FIS00101", "FIS00104"}, {"FIS00102", "FIS00103"}},
                      RemoveCase{"AandBandC", {0, 1, 2}, {"FIS00104"}, {"FIS00101", "FIS00103", "FIS00102"}},
                      RemoveCase{"All", {0, 1, 2, 3}, {}, {"FIS00101", "FIS00103", "FIS00102", "FIS00104"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportTransfer, RemovingWithNothingSelectedSendsNothing)
{
    typeTax("01");
    const QStringList before = frm->lsbEscolhidos->ItemsList();
    // Cleared explicitly, so the test does not depend on what the load leaves selected.
    frm->lsbEscolhidos->clearSelection();
    QTest::mouseClick(frm->sbtSelectEsq, Qt::LeftButton);
    EXPECT_EQ(calls("SetRelatImpos"), 0);
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), before);
}

TEST_F(ReportTransfer, DoubleClickInTheChosenListRemovesTheEntry)
{
    typeTax("05");
    // With the focus already in the list, the clicks below do not cause a reload on entry.
    QTest::keyClick(frm->lsbExistentes, Qt::Key_Tab);
    ASSERT_EQ(frm->lsbCodigo, (QStringList{"FIS00504", "FIS00508"}));
    const QPoint at = frm->lsbEscolhidos->visualItemRect(frm->lsbEscolhidos->item(0)).center();
    QTest::mouseClick(frm->lsbEscolhidos->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(frm->lsbEscolhidos->viewport(), Qt::LeftButton, {}, at);
    // The single click before the double-click only selects; the pair removes one entry with one
    // send.
    EXPECT_EQ(calls("SetRelatImpos"), 1);
    EXPECT_EQ(stored("05"), QStringList{"FIS00508"});
    EXPECT_EQ(frm->lsbCodigo, QStringList{"FIS00508"});
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), names({"FIS00508"}));
}

TEST_F(ReportTransfer, DoubleClickRemovesTheReportUnderThePointerAfterAnAdd)
{
    typeTax("02");  // the focus is in the available list now
    const QStringList chosen{"FIS00104", "FIS00203", "FIS00301"};
    ASSERT_EQ(frm->lsbCodigo, chosen);
    const int p1 = catalogueIndex("FIS00101");
    frm->lsbExistentes->scrollToItem(frm->lsbExistentes->item(p1));
    const QPoint added = frm->lsbExistentes->visualItemRect(frm->lsbExistentes->item(p1)).center();
    QTest::mouseClick(frm->lsbExistentes->viewport(), Qt::LeftButton, {}, added);
    QTest::mouseDClick(frm->lsbExistentes->viewport(), Qt::LeftButton, {}, added);
    // FIS00101 is appended after FIS00301 although its code sorts first, so the list now differs
    // from the code order of the database.
    ASSERT_EQ(frm->lsbCodigo, chosen + QStringList{"FIS00101"});

    // The added report stands last; the click that enters the chosen list reloads it from
    // the server, and the double-click still removes the report the user pointed at.
    const int last = frm->lsbEscolhidos->Count() - 1;
    // Taken before the click that reloads the list. In code order FIS00101 would stand first and
    // this last row would hold FIS00301, which must not be the one removed.
    const QPoint at = frm->lsbEscolhidos->visualItemRect(frm->lsbEscolhidos->item(last)).center();
    const int loads = calls("GetRelatImpos");
    QTest::mouseClick(frm->lsbEscolhidos->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(QApplication::focusWidget(), frm->lsbEscolhidos);
    // Exactly one load, caused by the focus entering the chosen list.
    EXPECT_EQ(calls("GetRelatImpos"), loads + 1);
    QTest::mouseDClick(frm->lsbEscolhidos->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(stored("02"), chosen);
    EXPECT_EQ(frm->lsbCodigo, chosen);
    // The names are written out here, not taken from the catalogue, so the displayed texts
    // themselves are checked, accents included.
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), (QStringList{"Livro Registro de Apuração do IPI - Modelo P8",
                                                            "Apuração do IPI por Período",
                                                            "SPED Fiscal - EFD ICMS/IPI"}));
}

// A double-click in the available list adds nothing until a tax check has succeeded.
struct FailedCheckCase {
    const char* name;
    const char* checkedFirst;  // a tax checked successfully before, or nothing
    const char* tax;           // then in the tax field
    // UTF-8 text that each reported error must equal.
    const char* message;
};

// Takes the helpers of ReportTransfer and adds the parameter; each case starts on a newly opened
// screen.
class DoubleClickAfterAFailedCheck : public ReportTransfer, public ::testing::WithParamInterface<FailedCheckCase> {};

TEST_P(DoubleClickAfterAFailedCheck, AddsNothing)
{
    const FailedCheckCase& c = GetParam();
    if (*c.checkedFirst) typeTax(c.checkedFirst);
    // The field is not left with Tab, so the check that fails is the one started by the click into
    // the available list.
    typeTax(c.tax, false);
    const int p = catalogueIndex("FIS00102");
    const QPoint at = frm->lsbExistentes->visualItemRect(frm->lsbExistentes->item(p)).center();
    QTest::mouseClick(frm->lsbExistentes->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(frm->lsbExistentes->viewport(), Qt::LeftButton, {}, at);
    // The click and the double-click may each report the failure, so the number of errors is left
    // open, but there must be one and all must carry the same text.
    ASSERT_FALSE(errors().isEmpty());
    for (const QString& e : errors()) EXPECT_EQ(e, QString::fromUtf8(c.message));
    EXPECT_EQ(calls("SetRelatImpos"), 0);
    // Fits the typed tax to two digits as the database stores it: "99" stays and the blank one
    // becomes "00".
    EXPECT_FALSE(stored(QString::fromLatin1(c.tax).rightJustified(2, '0')).contains("FIS00102"));
    // Empty also after the good check of 05: its choices must not remain next to a tax that
    // failed.
    EXPECT_EQ(frm->lsbEscolhidos->Count(), 0);
    // The failed check brings the focus back to the tax field, so the user can correct it.
    EXPECT_EQ(QApplication::focusWidget(), frm->medCdImposto);
    EXPECT_FALSE(frm->sbtSelecDir->Enabled());
}

// The last case checks 05 successfully first, to show that a later double-click does not fall back
// on that earlier tax.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleClickAfterAFailedCheck,
    ::testing::Values(FailedCheckCase{"BlankNeverChecked", "", "", "Imposto deve ser informado."},
                      FailedCheckCase{"Unknown", "", "99", "Imposto não cadastrado."},
                      FailedCheckCase{"UnknownAfterAGoodOne", "05", "99", "Imposto não cadastrado."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportTransfer, RemovingAllAsksTheServerEvenForAnEmptyList)
{
    typeTax("01");
    ASSERT_FALSE(stored("01").isEmpty());
    QTest::mouseClick(frm->sbtTodosEsq, Qt::LeftButton);
    // Removing all is a single request for the whole tax, with no send per report.
    EXPECT_EQ(calls("GetDelRelatImpos"), 1);
    EXPECT_EQ(calls("SetRelatImpos"), 0);
    EXPECT_TRUE(stored("01").isEmpty());
    EXPECT_EQ(frm->lsbEscolhidos->Count(), 0);
    EXPECT_TRUE(frm->lsbCodigo.isEmpty());
    EXPECT_TRUE(frm->cdsRelatImpos->IsEmpty());
    EXPECT_FALSE(frm->sbtSelectEsq->Enabled());
    EXPECT_FALSE(frm->sbtTodosEsq->Enabled());
    EXPECT_TRUE(frm->sbtTodosDir->Enabled());

    // With its button disabled the command is reached only directly; it still asks.
    frm->sbtTodosEsqClick(frm->sbtTodosEsq);
    // The second request goes out although the list is already empty; the command does not decide
    // that from its own list.
    EXPECT_EQ(calls("GetDelRelatImpos"), 2);
    EXPECT_EQ(frm->lsbEscolhidos->Count(), 0);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(ReportTransfer, RefusedInsertionStopsTheCommandAtThatReport)
{
    // SQLite's RAISE(ABORT) undoes the failing statement only, so the insertion sent before it
    // stays stored.
    exec("CREATE TRIGGER recusa_rel BEFORE INSERT ON RELATIMPOS WHEN NEW.CDRELATORIO = 'FIS00103' "
         "BEGIN SELECT RAISE(ABORT, 'Relatório recusado pelo banco'); END");
    typeTax("10");
    // Notes the state before the command: with no choices for tax 10 the remove button is off,
    // which the checks at the end rely on.
    ASSERT_FALSE(frm->sbtTodosEsq->Enabled());
    for (const char* code : {"FIS00101", "FIS00103", "FIS00104"})
        clickItem(frm->lsbExistentes, catalogueIndex(code), QString(code) == "FIS00101" ? Qt::NoModifier : Qt::ControlModifier);

    QTest::mouseClick(frm->sbtSelecDir, Qt::LeftButton);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().at(0).contains("Relatório recusado pelo banco")) << errors().at(0).toStdString();
    // FIS00101 is accepted and FIS00103 refused, which makes two calls.
    EXPECT_EQ(calls("SetRelatImpos"), 2);  // FIS00104 is not tried
    EXPECT_EQ(stored("10"), QStringList{"FIS00101"});
    // The lists show what the server accepted: the first report stays, the refused one was not
    // added.
    EXPECT_EQ(frm->lsbCodigo, QStringList{"FIS00101"});
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), names({"FIS00101"}));
    EXPECT_EQ(frm->cdsRelatImpos->RecordCount(), 1);
    // The refused record must be taken back out of the client data set, or it would be sent again
    // with the next change.
    EXPECT_EQ(frm->cdsRelatImpos->ChangeCount(), 0);
    // Redrawing resumed; the buttons keep the state they had before the command.
    EXPECT_TRUE(frm->lsbExistentes->updatesEnabled());
    EXPECT_FALSE(frm->sbtSelectEsq->Enabled());
    EXPECT_FALSE(frm->sbtTodosEsq->Enabled());
    EXPECT_EQ(ShowAviWindow(), nullptr);
}

TEST_F(ReportTransfer, RefusedDeletionKeepsTheEntryInBothLists)
{
    typeTax("05");
    // Set up after the tax has been loaded; from here on every deletion in the table fails.
    exec("CREATE TRIGGER recusa_del BEFORE DELETE ON RELATIMPOS BEGIN SELECT RAISE(ABORT, 'Exclusão recusada'); END");
    const QStringList before = frm->lsbEscolhidos->ItemsList();
    // Enter the list before selecting, since the reload on entry rebuilds the entries.
    QTest::keyClick(frm->lsbExistentes, Qt::Key_Tab);
    clickItem(frm->lsbEscolhidos, 0);
    clickItem(frm->lsbEscolhidos, 1, Qt::ControlModifier);

    QTest::mouseClick(frm->sbtSelectEsq, Qt::LeftButton);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_EQ(calls("SetRelatImpos"), 1);  // stopped at the first
    EXPECT_EQ(stored("05"), (QStringList{"FIS00504", "FIS00508"}));
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), before);
    EXPECT_EQ(frm->lsbCodigo, stored("05"));
    EXPECT_EQ(frm->cdsRelatImpos->RecordCount(), 2);
    // Both records are back and nothing is pending, so the refused deletion is not repeated by a
    // later send.
    EXPECT_EQ(frm->cdsRelatImpos->ChangeCount(), 0);

    // Removing all fails the same way: the lists and the buttons keep their state.
    frm->sbtSelectEsq->SetEnabled(false);
    QTest::mouseClick(frm->sbtTodosEsq, Qt::LeftButton);
    // The errors add up over the test: one from each command.
    EXPECT_EQ(errors().size(), 2);
    EXPECT_EQ(calls("GetDelRelatImpos"), 1);
    EXPECT_EQ(stored("05"), (QStringList{"FIS00504", "FIS00508"}));
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), before);
    EXPECT_EQ(frm->lsbCodigo, stored("05"));
    EXPECT_EQ(frm->cdsRelatImpos->RecordCount(), 2);
    EXPECT_FALSE(frm->sbtSelectEsq->Enabled());
    EXPECT_TRUE(frm->sbtTodosEsq->Enabled());
}

TEST_F(ReportTransfer, AnAddedEntryShowsTheCatalogueNameUntilTheNextRebuild)
{
    // The catalogue was read when the screen opened; the server's name changes afterwards.
    exec("UPDATE RELATUSER SET DSRELATORIO = 'Nome novo no servidor' WHERE CDRELATORIO = 'FIS00101'");
    typeTax("10");
    clickItem(frm->lsbExistentes, catalogueIndex("FIS00101"));
    QTest::mouseClick(frm->sbtSelecDir, Qt::LeftButton);
    // The added entry takes its text from the catalogue in memory, without asking the server.
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), QStringList{nameOf("FIS00101")});
    // Makes sure the two names really differ; otherwise the change after the reload could not be
    // seen.
    EXPECT_NE(nameOf("FIS00101"), "Nome novo no servidor");
    // Tab enters the chosen list, which rebuilds it from the server and so brings in the new name.
    QTest::keyClick(frm->lsbExistentes, Qt::Key_Tab);
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), QStringList{"Nome novo no servidor"});
    EXPECT_EQ(frm->lsbCodigo, QStringList{"FIS00101"});
}

}  // namespace
