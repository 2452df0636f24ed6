/*
 * Supplies Qt's accessibility layer with a custom interface for TDBComboBox widgets. Once
 * InstallComboAccessible has registered comboFactory, Qt calls it when it needs an interface for
 * an object; a null answer leaves the object to other factories. The interface separates name from
 * value and adds an action that opens the list.
 */
#include "platform/ui/combo_accessible.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

namespace {

class ComboAccessible : public QAccessibleWidget {
public:
    explicit ComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* combo = static_cast<const QComboBox*>(widget());
        if (t == QAccessible::Value) return combo->currentText();
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        if (!combo->accessibleName().isEmpty()) return combo->accessibleName();
        // Only labels directly in the combo's own parent are searched, so a buddy label placed in
        // another container is not found. The mnemonic mark is dropped: "&Nome" is read as "Nome".
        if (const QWidget* parent = combo->parentWidget())
            for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (label->buddy() == combo) return QString(label->text()).remove(u'&');
        return combo->currentText();
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << QAccessibleActionInterface::showMenuAction();
    }

    void doAction(const QString& action) override
    {
        if (action == QAccessibleActionInterface::showMenuAction())
            static_cast<QComboBox*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* comboFactory(const QString& className, QObject* object)
{
    // Qt tries the class names up the inheritance chain, so a class derived from TDBComboBox with
    // its own Q_OBJECT is matched too, when its base's name comes up.
    if (className != QLatin1String("TDBComboBox") || !object || !object->isWidgetType()) return nullptr;
    auto* combo = qobject_cast<QComboBox*>(object);
    return combo ? new ComboAccessible(combo) : nullptr;
}

}  // namespace

void InstallComboAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(comboFactory);
        return true;
    }();
    (void)installed;
}
