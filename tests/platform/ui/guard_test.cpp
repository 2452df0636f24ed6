// The handler guard: the silent abort ends quietly, other errors reach the host's
// display (or the dialogs service without a host), and nothing reaches Qt.
#include "widget_test_support.h"

#include "platform/lib/errors.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/show_msg.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QAction>
#include <QLabel>
#include <QScreen>

using namespace uitest;

namespace {
// One way for a handler to fail. The function throws when called, and the text is what the host is
// expected to display for it.
struct ThrowCase {
    const char* name;
    std::function<void()> raise;
    QString shown;  // empty: nothing shown
};

std::vector<ThrowCase> throwCases()
{
    // The first two end in the silent abort, so the host shows nothing. A std::exception is shown
    // by its own text; a thrown int carries none, so a fixed sentence takes its place.
    return {
        {"abort", [] { throw EAbort(); }, QString()},
        {"MensErro abandons", [] { MensErro(QStringLiteral("Grupo não cadastrado"), true); }, QString()},
        {"server error", [] { throw EServerError(QStringLiteral("Falha no servidor"), 7); },
         QStringLiteral("Falha no servidor")},
        {"data set error", [] { throw EDataSetError(QStringLiteral("Registro inexistente.")); },
         QStringLiteral("Registro inexistente.")},
        {"std exception", [] { throw std::runtime_error("boom"); }, QStringLiteral("boom")},
        {"anything", [] { throw 42; }, QStringLiteral("Erro inesperado.")},
    };
}
}  // namespace

TEST(Guard, ClickHandlersNeverLeakExceptions)
{
    for (const ThrowCase& c : throwCases()) {
        // Host and dialogs are created anew for each case, so their lists hold the results of
        // these two clicks and nothing from the case before.
        RecordingHost host;
        ScriptedDialogs dialogs;
        QWidget window;
        auto* button = new TButtonFlat(&window);
        bool after = false;
        button->OnClick = [&](QObject*) { c.raise(); };
        showActive(window);
        // The progress window is opened on purpose before the failure: a handler that throws never
        // reaches its own call to hide it, so the guard has to do that.
        ActiveShowAvi(&window, saEnviando, QStringLiteral("Enviando"));
        // A real mouse click (event dispatch) and a click called from code (no dispatch).
        QTest::mouseClick(button, Qt::LeftButton);
        // This call runs straight from the test, so an exception the guard let through would come
        // out here and end the test.
        button->click();
        after = true;
        EXPECT_TRUE(after);
        // The handler runs twice, so a visible error is expected twice and a silent one not at
        // all.
        const QStringList expected = c.shown.isEmpty() ? QStringList() : QStringList{c.shown, c.shown};
        EXPECT_EQ(host.errors, expected) << c.name;
        EXPECT_EQ(ShowAviWindow(), nullptr) << c.name << ": a failure leaves no progress window";
        // MensErro shows its own text as an error through the dialogs service, twice.
        if (std::string(c.name) == "MensErro abandons") {
            ASSERT_EQ(dialogs.messages().size(), 2);
            EXPECT_EQ(dialogs.messages().at(0).type, mtError);
            EXPECT_EQ(dialogs.messages().at(0).text, QStringLiteral("Grupo não cadastrado"));
        } else {
            EXPECT_TRUE(dialogs.messages().isEmpty()) << c.name;
        }
    }
}

TEST(Guard, WithoutHostErrorsGoToTheDialogsService)
{
    ScriptedDialogs dialogs;
    // A host still registered would take the error, and the dialogs service would record nothing.
    ASSERT_EQ(HostServices::instance(), nullptr);
    QObject context;
    // The wrapped handler takes the same argument as the original: 3 goes through the guard and
    // comes back in the text "Código 3".
    auto handler = guarded(&context, [](int code) { throw EServerError(QStringLiteral("Código %1").arg(code)); });
    handler(3);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().at(0).type, mtError);
    EXPECT_EQ(dialogs.messages().at(0).text, QStringLiteral("Código 3"));
}

TEST(Guard, GuardedSlotsRunOnlyWhileTheirContextLives)
{
    RecordingHost host;
    QAction source;
    int runs = 0;
    // Created on the heap so that it can be deleted halfway through, while the action that
    // triggers the slot lives on.
    auto* context = new QObject;
    connectGuarded(&source, &QAction::triggered, context, [&] {
        ++runs;
        throw EErp(QStringLiteral("falhou"));
    });
    source.trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("falhou")});
    delete context;
    // The connection ended with its context, so the count stays at 1. Had the slot run again, a
    // handler could touch a screen that no longer exists.
    source.trigger();
    EXPECT_EQ(runs, 1);
}

TEST(Guard, ShowMsgReturnsTheButtonAndLooksUpStandardKeys)
{
    ScriptedDialogs dialogs;
    // Answers are used up in the order they are queued: the first question gets mrYes, the second
    // mrNo and the third finds none left.
    dialogs.answer(mrYes);
    dialogs.answer(mrNo);
    // "Canc" is a key that is replaced by a full question. A text that is no key, as in the next
    // call, is shown unchanged.
    EXPECT_EQ(ShowMsg(QStringLiteral("Canc"), mtConfirmation, mbYesNo, 0), mrYes);
    EXPECT_EQ(ShowMsg(QStringLiteral("Texto próprio"), mtConfirmation, mbYesNo, 0), mrNo);
    // Unanswered: as if the window were closed.
    EXPECT_EQ(ShowMsg(QStringLiteral("Canc"), mtConfirmation, mbYesNo, 0), mrNo);
    ASSERT_EQ(dialogs.messages().size(), 3);
    EXPECT_EQ(dialogs.messages().at(0).text, QStringLiteral("Deseja cancelar as alterações?"));
    EXPECT_EQ(dialogs.messages().at(0).buttons, mbYesNo);
    EXPECT_EQ(dialogs.messages().at(1).text, QStringLiteral("Texto próprio"));
    EXPECT_EQ(dialogs.unanswered(), 1);
}

TEST(Guard, MensErroWithoutAbandonReturns)
{
    ScriptedDialogs dialogs;
    // The second argument decides what happens after the message: false returns to the caller,
    // true throws EAbort. The message is shown in both cases, which is why the list below has two
    // texts.
    EXPECT_NO_THROW(MensErro(QStringLiteral("Diretório inválido"), false));
    EXPECT_THROW(MensErro(QStringLiteral("Grupo não cadastrado"), true), EAbort);
    EXPECT_EQ(dialogs.messageTexts(), (QStringList{QStringLiteral("Diretório inválido"), QStringLiteral("Grupo não cadastrado")}));
}

namespace {
// Sees whether the progress window was painted.
class PaintSpy : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false passes the event on, so watching does not keep the window from being
        // painted.
        return false;
    }
    int paints = 0;
};

// Logs the showings, drawings and hidings of the widgets of a name, wherever sent from.
class EventLog : public QObject {
public:
    // The filter sits on the application because the window may be created inside the call under
    // test, when there is no object yet to attach it to. The object name picks out its events.
    EventLog(QList<QEvent::Type>& log, const QString& name) : log_(log), name_(name) { qApp->installEventFilter(this); }
    ~EventLog() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if ((t == QEvent::Show || t == QEvent::Paint || t == QEvent::Hide) && watched->objectName() == name_) log_ << t;
        return false;
    }

private:
    // A reference, so the caller's list has to be declared before the log and live longer.
    QList<QEvent::Type>& log_;
    QString name_;
};
}  // namespace

TEST(ProgressWindow, IsPaintedBeforeTheCallReturns)
{
    QWidget form;
    form.resize(400, 300);
    showActive(form);
    struct Case {
        int kind;
        QString text;
        QString caption;
    };
    const Case cases[] = {
        {saRecebendo, QStringLiteral("Recebendo parâmetros..."), QStringLiteral("Recebendo dados do servidor")},
        {saEnviando, QStringLiteral("Atualizando informações no servidor..."), QStringLiteral("Enviando dados ao servidor")},
        {saRecebendo, QString(), QStringLiteral("Recebendo dados do servidor")},
    };
    for (const Case& c : cases) {
        // Opens the window once so that there is something for the spy to watch. The call to be
        // measured is the second one, which changes caption and text on the same window.
        ActiveShowAvi(&form, saRecebendo, QString());
        QWidget* window = ShowAviWindow();
        ASSERT_NE(window, nullptr);
        PaintSpy spy;
        window->installEventFilter(&spy);
        ActiveShowAvi(&form, c.kind, c.text);
        // No event loop ran: the window was painted inside the call.
        EXPECT_GT(spy.paints, 0);
        EXPECT_TRUE(window->isVisible());
        auto* caption = window->findChild<QLabel*>(QStringLiteral("lblForma"));
        auto* text = window->findChild<QLabel*>(QStringLiteral("lblTexto"));
        ASSERT_TRUE(caption && text);
        EXPECT_EQ(caption->text(), c.caption);
        EXPECT_EQ(text->text(), c.text);
        // An empty text hides its label instead of leaving a blank line. The question is put
        // relative to the window, so it concerns the label's own state.
        EXPECT_EQ(text->isVisibleTo(window), !c.text.isEmpty());
        window->removeEventFilter(&spy);
        DeactiveShowAvi();
        EXPECT_EQ(ShowAviWindow(), nullptr);
    }
    DeactiveShowAvi();  // hiding twice is harmless
}

// What the window shows on the screen, each time it is shown.
TEST(ProgressWindow, ShowsEachFormAlikeEveryTime)
{
    QWidget form;
    form.resize(400, 300);
    showActive(form);
    // Takes the picture from the screen at the window's place, and so sees what was really
    // displayed, not what the widget would draw if asked again.
    auto onScreen = [&](int kind, const QString& text) {
        ActiveShowAvi(&form, kind, text);
        QWidget* window = ShowAviWindow();
        // An ASSERT cannot be used in a function that returns a value, so the null window is
        // handled by the empty image below.
        EXPECT_NE(window, nullptr);
        const QImage shot = window ? QGuiApplication::primaryScreen()->grabWindow(0).copy(window->geometry()).toImage() : QImage();
        DeactiveShowAvi();
        return shot;
    };
    const QString atualiza = QStringLiteral("Atualizando informações no servidor...");
    const QImage first = onScreen(saEnviando, atualiza);
    // Two null images are equal, so without this line the comparisons that follow could pass with
    // nothing captured.
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(onScreen(saEnviando, atualiza), first);
    EXPECT_EQ(onScreen(saEnviando, atualiza), first);
    // Another text of the same shape: the window keeps its size.
    const QString grava = QStringLiteral("Atualizando informações do servidor...");
    const QImage other = onScreen(saEnviando, grava);
    EXPECT_EQ(other.size(), first.size());
    EXPECT_NE(other, first);
    EXPECT_EQ(onScreen(saEnviando, grava), other);
    const QImage receiving = onScreen(saRecebendo, atualiza);
    EXPECT_NE(receiving, first);
    // After a showing with the other caption the first picture must come back exactly, so nothing
    // of the previous form may remain.
    EXPECT_EQ(onScreen(saEnviando, atualiza), first);
    EXPECT_EQ(onScreen(saRecebendo, atualiza), receiving);
}

// A run of calls with no event loop between them, as when a command sends one record
// after another: the window is shown and drawn anew at each call, whole.
TEST(ProgressWindow, IsDrawnAtEachCallOfARunOfCalls)
{
    QWidget form;
    form.resize(400, 300);
    showActive(form);
    const QString atualiza = QStringLiteral("Atualizando informações no servidor...");
    QImage first;
    // Call 3 shows the other text and calls 4 and 5 the first one again, so the run also covers
    // the change there and back.
    for (int call = 0; call < 6; ++call) {
        // The second form, once, in the middle of the run.
        const QString text = call == 3 ? QStringLiteral("Recebendo parâmetros...") : atualiza;
        // Declared before the log that refers to it, and new in each round, so the counts below
        // belong to one call.
        QList<QEvent::Type> seen;
        EventLog log(seen, QStringLiteral("frmShowAvi"));
        ActiveShowAvi(&form, saEnviando, text);
        QWidget* window = ShowAviWindow();
        ASSERT_NE(window, nullptr) << call;
        ASSERT_EQ(seen.count(QEvent::Show), 1) << call;
        ASSERT_GT(seen.count(QEvent::Paint), 0) << call << ": not drawn before the call returned";
        // The last painting must come after the showing; a window painted first and shown later
        // could appear empty.
        EXPECT_LT(seen.indexOf(QEvent::Show), seen.lastIndexOf(QEvent::Paint)) << call;
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).copy(window->geometry()).toImage();
        if (call == 0) first = shot;
        if (call == 3) EXPECT_NE(shot, first);
        else EXPECT_EQ(shot, first) << call;
        DeactiveShowAvi();
        EXPECT_EQ(ShowAviWindow(), nullptr);
    }
}

TEST(ProgressWindow, StepsAsideWhileTheRealPickListIsOpen)
{
    QWidget form;
    form.resize(400, 300);
    showActive(form);
    ActiveShowAvi(&form, saRecebendo, QStringLiteral("Tipo de Operação"));
    // Both flags start with the value that fails the test, so a timer that never fires cannot pass
    // unnoticed.
    bool coveredWhileOpen = true;
    bool listOpen = false;
    // The modal list is answered from inside its own event loop, as a user would close it.
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        listOpen = list != nullptr;
        coveredWhileOpen = ShowAviWindow() != nullptr;
        if (list) list->reject();
    });
    // The real dialogs are used here, because a scripted answer would open no window for the
    // progress window to make way for.
    QtDialogs dialogs;
    PickRequest request;
    request.title = QStringLiteral("Tipo de Operação");
    request.columns = {PickColumn{QStringLiteral("Código"), 40}};
    request.rows = {{QStringLiteral("05")}};
    // The list was rejected without a choice, and that is reported as -1, not as row 0.
    EXPECT_EQ(dialogs.pick(request), -1);
    EXPECT_TRUE(listOpen);
    EXPECT_FALSE(coveredWhileOpen);
    EXPECT_NE(ShowAviWindow(), nullptr) << "back once the list is closed";
    DeactiveShowAvi();
}
