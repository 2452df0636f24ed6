#include "screenshot.h"

#include "platform/lib/errors.h"

#include <QApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>

namespace {

// The screen's page control: the one named pgcPadrao, else the outermost tab widget.
QTabWidget* pageControl(QWidget* screen)
{
    if (auto* named = screen->findChild<QTabWidget*>(QStringLiteral("pgcPadrao"))) return named;
    const auto all = screen->findChildren<QTabWidget*>();
    for (QTabWidget* t : all) {
        bool nested = false;
        for (QWidget* p = t->parentWidget(); p && p != screen; p = p->parentWidget())
            if (qobject_cast<QTabWidget*>(p)) nested = true;
        if (!nested) return t;
    }
    return nullptr;
}

// How much of the page its scroll areas hide below their bottom edge.
int hiddenHeight(QWidget* page)
{
    int hidden = 0;
    for (QScrollArea* area : page->findChildren<QScrollArea*>())
        if (area->isVisible()) hidden = std::max(hidden, area->verticalScrollBar()->maximum());
    return hidden;
}

// The window's picture with the whole page in it: a page longer than the window is pictured
// as one tall image, the window grown for the picture by what the page hides.
QPixmap grabWhole(QWidget* window, QWidget* page)
{
    const QSize shown = window->size();
    for (int round = 0; round < 3; ++round) {
        const int hidden = hiddenHeight(page);
        if (hidden <= 0) break;
        window->resize(window->width(), window->height() + hidden);
        QApplication::processEvents();
    }
    const QPixmap picture = window->grab();
    if (window->size() != shown) {
        window->resize(shown);
        QApplication::processEvents();
    }
    return picture;
}

}  // namespace

QStringList renderScreenPages(QWidget* screen, const QString& dir)
{
    QTabWidget* pages = screen ? pageControl(screen) : nullptr;
    if (!pages) throw EErp(QStringLiteral("A tela aberta não tem páginas para gravar."));
    if (!QDir().mkpath(dir)) throw EErp(QStringLiteral("Não foi possível criar a pasta %1.").arg(dir));
    QStringList written;
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* page = pages->widget(i);
        // Selected the way a user selects it, so that a page that loads on entry shows its data.
        pages->setCurrentIndex(i);
        QApplication::processEvents();
        const QString name = page->objectName().isEmpty() ? QStringLiteral("page%1").arg(i) : page->objectName();
        const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
        // With its frame when it has one: the caption is in the frame's title bar.
        QWidget* window = qobject_cast<QMdiSubWindow*>(screen->parentWidget()) ? screen->parentWidget() : screen;
        if (!grabWhole(window, page).save(path, "PNG"))
            throw EErp(QStringLiteral("Não foi possível gravar %1.").arg(path));
        written << path;
    }
    pages->setCurrentIndex(0);
    return written;
}
