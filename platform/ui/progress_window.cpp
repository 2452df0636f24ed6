#include "platform/ui/progress_window.h"

#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QPixmap>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace {
class ProgressWindow : public QFrame {
public:
    explicit ProgressWindow(QWidget* parent)
        // A tool-tip window is never activated: some platforms activate any other window
        // that is shown, and the focus of the screen would be lost when it hides again.
        : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("frmShowAvi"));
        setFrameShape(QFrame::Box);
        setAttribute(Qt::WA_ShowWithoutActivating);
        icon_ = new QLabel(this);
        icon_->setObjectName(QStringLiteral("imgForma"));
        caption_ = new QLabel(this);
        caption_->setObjectName(QStringLiteral("lblForma"));
        QFont bold = caption_->font();
        bold.setBold(true);
        caption_->setFont(bold);
        text_ = new QLabel(this);
        text_->setObjectName(QStringLiteral("lblTexto"));
        text_->setWordWrap(true);
        bar_ = new QProgressBar(this);
        bar_->setRange(0, 0);
        bar_->setTextVisible(false);

        auto* top = new QHBoxLayout;
        top->addWidget(icon_);
        auto* texts = new QVBoxLayout;
        texts->addWidget(caption_);
        texts->addWidget(text_);
        top->addLayout(texts, 1);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(bar_);
        setMinimumWidth(360);
    }

    // Shows the form of the kind with the text; false when it already showed exactly that.
    bool setForm(int kind, const QString& text)
    {
        if (formSet_ && kind == kind_ && text == text_->text()) return false;
        QStyle::StandardPixmap pixmap = QStyle::SP_BrowserReload;
        QString caption = QStringLiteral("Aguarde...");
        if (kind == saRecebendo) {
            pixmap = QStyle::SP_ArrowDown;
            caption = QStringLiteral("Recebendo dados do servidor");
        } else if (kind == saEnviando) {
            pixmap = QStyle::SP_ArrowUp;
            caption = QStringLiteral("Enviando dados ao servidor");
        }
        if (!formSet_ || kind != kind_) icon_->setPixmap(iconOf(pixmap));
        caption_->setText(caption);
        text_->setText(text);
        text_->setVisible(!text.isEmpty());
        kind_ = kind;
        formSet_ = true;
        return true;
    }

    int kind_ = 0;
    int paints_ = 0;  // paints so far, to tell whether the window was drawn

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints_;
        QFrame::paintEvent(event);
    }

private:
    // Each form's icon is decoded once: the window shows at every call to the server.
    QPixmap iconOf(QStyle::StandardPixmap which)
    {
        auto it = icons_.find(which);
        if (it == icons_.end()) it = icons_.insert(which, style()->standardIcon(which).pixmap(32, 32));
        return it.value();
    }

    bool formSet_ = false;
    QHash<int, QPixmap> icons_;
    QLabel* icon_;
    QLabel* caption_;
    QLabel* text_;
    QProgressBar* bar_;
};

QPointer<ProgressWindow> g_window;

void centerOver(QWidget* window, QWidget* form)
{
    QRect area = form ? QRect(form->mapToGlobal(QPoint(0, 0)), form->size()) : QRect();
    if (area.isEmpty() && QApplication::activeWindow()) area = QApplication::activeWindow()->geometry();
    if (area.isEmpty()) return;
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}
}  // namespace

void ActiveShowAvi(QWidget* form, int kind, const QString& text)
{
    QWidget* owner = form ? form->window() : QApplication::activeWindow();
    if (g_window && g_window->parentWidget() != owner) {
        delete g_window.data();
    }
    if (!g_window) g_window = new ProgressWindow(owner);
    if (g_window->setForm(kind, text)) g_window->adjustSize();
    centerOver(g_window, form);
    g_window->show();
    g_window->raise();
    // Paint now: the server call that follows blocks without an event loop. A window
    // just shown is drawn only once the window system has exposed it, so its pending
    // window events are taken first (user input and sockets stay queued). Timers stay
    // queued too: among them are the delayed layouts of item views, which would lay out
    // a whole list again at every send while a list is being filled one entry per send.
    // Drawn once: its busy bar is costly to paint, and a send may follow another at once.
    const int paints = g_window->paints_;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    if (g_window && g_window->paints_ == paints) g_window->repaint();
}

void DeactiveShowAvi()
{
    if (g_window && g_window->isVisible()) g_window->hide();
}

QWidget* ShowAviWindow() { return g_window && g_window->isVisible() ? g_window.data() : nullptr; }

ShowAviAside::ShowAviAside() : wasShown_(ShowAviWindow() != nullptr)
{
    if (wasShown_) g_window->hide();
}

ShowAviAside::~ShowAviAside()
{
    if (wasShown_ && g_window) g_window->show();
}
