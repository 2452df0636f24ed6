#include "platform/ui/progress_window.h"
#include "platform/ui/standard_icons.h"

#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QPixmap>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <QHBoxLayout>

namespace {
// The busy bar: a still block in a frame. The window is drawn afresh at every call to the
// server (it is shown anew each time), and a style's animated busy bar costs more to draw
// than a short call takes; no event loop runs during the call to animate it anyway.
class BusyBar : public QWidget {
public:
    explicit BusyBar(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {160, fontMetrics().height() / 2 + 6}; }
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, palette().color(QPalette::Base));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const QRect inner = r.adjusted(2, 2, -2, -2);
        p.fillRect(QRect(inner.left(), inner.top(), inner.width() / 3, inner.height()), palette().color(QPalette::Highlight));
    }
};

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
        setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent fills the background itself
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
        bar_ = new BusyBar(this);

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
        key_ = QString::number(kind_) + QLatin1Char('\n') + text;
        formSet_ = true;
        return true;
    }

    // Takes the picture of the form shown, once it has been drawn at its size.
    void keepPicture()
    {
        if (!picture().isNull()) return;
        if (pictures_.size() >= kPictures) pictures_.clear();
        drawParts(true);
        taking_ = true;
        const QPixmap taken = grab();
        taking_ = false;
        pictures_.insert(key_, taken);
        drawParts(false);
    }

    // The parts inside draw themselves only while the form shown has no picture: the
    // picture holds them, and drawing each part, even to draw nothing, costs more than
    // the picture itself.
    void syncParts() { drawParts(picture().isNull()); }

    int kind_ = 0;
    int paints_ = 0;  // paints so far, to tell whether the window was drawn

protected:
    // The window is shown anew, and so drawn whole, at every call to the server, and a
    // send may follow another at once: each form is drawn from its picture, taken the
    // first time it was drawn (the parts inside then draw nothing).
    void paintEvent(QPaintEvent* event) override
    {
        ++paints_;
        const QPixmap shown = taking_ ? QPixmap() : picture();
        QPainter p(this);
        if (!shown.isNull()) {
            p.drawPixmap(0, 0, shown);
            return;
        }
        p.fillRect(rect(), palette().brush(backgroundRole()));
        p.end();
        QFrame::paintEvent(event);
    }

    void changeEvent(QEvent* event) override
    {
        // A new look draws every form afresh.
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::EnabledChange:
            pictures_.clear();
            syncParts();
            break;
        default:
            break;
        }
        QFrame::changeEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        syncParts();  // the pictures were taken at another size
    }

private:
    static constexpr int kPictures = 8;

    void drawParts(bool on)
    {
        if (partsDrawn_ == on) return;
        partsDrawn_ = on;
        for (QWidget* part : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(caption_),
                              static_cast<QWidget*>(text_), static_cast<QWidget*>(bar_)})
            part->setUpdatesEnabled(on);
    }

    // The picture of the form shown, if taken at the window's present size.
    QPixmap picture() const
    {
        const auto it = pictures_.constFind(key_);
        if (it == pictures_.constEnd() || it->deviceIndependentSize().toSize() != size() ||
            it->devicePixelRatio() != devicePixelRatioF())
            return {};
        return it.value();
    }

    // Each form's icon is decoded once: the window shows at every call to the server.
    QPixmap iconOf(QStyle::StandardPixmap which)
    {
        auto it = icons_.find(which);
        if (it == icons_.end()) it = icons_.insert(which, StandardIcon(this, which).pixmap(32, 32));
        return it.value();
    }

    bool formSet_ = false;
    bool taking_ = false;
    bool partsDrawn_ = true;
    QString key_;  // the form shown: its kind and text
    QHash<int, QPixmap> icons_;
    QHash<QString, QPixmap> pictures_;
    QLabel* icon_;
    QLabel* caption_;
    QLabel* text_;
    BusyBar* bar_;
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
    const bool newForm = g_window->setForm(kind, text);
    if (newForm) g_window->adjustSize();
    g_window->syncParts();
    centerOver(g_window, form);
    g_window->show();
    g_window->raise();
    // Paint now: the server call that follows blocks without an event loop. A window
    // just shown is drawn only once the window system has exposed it, so its pending
    // window events are taken first (user input and sockets stay queued). Timers stay
    // queued too: among them are the delayed layouts of item views, which would lay out
    // a whole list again at every send while a list is being filled one entry per send.
    // A window shown again with the same form before the window system has reported it
    // hidden is still exposed as far as the application knows, and is drawn at once
    // (its posted events taken as the event pump would take them): taking the window
    // events walks every queued user input, and on some platforms a run of sends queues
    // one more at each send (the pointer entering the window below when this one hides),
    // so each send would cost more than the one before.
    // Drawn once: a send may follow another at once.
    const int paints = g_window->paints_;
    if (!newForm && !g_window->testAttribute(Qt::WA_Mapped) && g_window->windowHandle() &&
        g_window->windowHandle()->isExposed())
        g_window->setAttribute(Qt::WA_Mapped);
    if (g_window->testAttribute(Qt::WA_Mapped))
        QCoreApplication::sendPostedEvents();
    else
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                        QEventLoop::X11ExcludeTimers);
    if (g_window && g_window->paints_ == paints) g_window->repaint();
    if (g_window) g_window->keepPicture();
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
