#pragma once
// Small helpers of the widget tests: record sets built from a field list and rows, a
// host that records what reaches its error display, and showing a window for real.
#include "platform/data/client_data_set.h"
#include "platform/framework/host_services.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace uitest {

inline FieldDef text(const QString& name, int size, const QString& label = QString())
{
    FieldDef f;
    f.name = name;
    f.type = FieldType::String;
    f.size = size;
    f.displayLabel = label;
    return f;
}

inline FieldDef date(const QString& name)
{
    FieldDef f;
    f.name = name;
    f.type = FieldType::Date;
    return f;
}

inline void load(TClientDataSet& set, const QList<FieldDef>& fields, const QList<QVariantList>& rows,
                 const QString& table = QStringLiteral("T"))
{
    DataPacket packet;
    packet.table = table;
    packet.fields = fields;
    packet.rows = rows;
    set.LoadPacket(packet);
}

// The host's standard error display, as a module sees it.
class RecordingHost : public HostServices {
public:
    RecordingHost() { HostServices::install(this); }
    ~RecordingHost() override { HostServices::install(nullptr); }
    QString webUrl() const override { return QStringLiteral("127.0.0.1"); }
    int webPort() const override { return 0; }
    int activeModule() const override { return 0; }
    QWidget* mainWindow() const override { return nullptr; }
    void mainWindowNotify(QObject*) override {}
    void addChildWindow(QWidget*) override {}
    void refreshLocalCache(const QStringList&) override {}
    void showError(const QString& message) override { errors << message; }
    QStringList errors;
};

// Shows the window and waits until it is active, so that focus moves are real.
inline void showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Types like a keyboard: every character goes to whatever has the focus at that moment
// (a grid hands the keys to its cell editor once that opens).
inline void type(const QString& text)
{
    for (const QChar c : text) QTest::keyClicks(QApplication::focusWidget(), QString(c));
}
inline void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), k, mods);
}

}  // namespace uitest
