#pragma once
// Keeps a control or a menu item disabled whatever the state of its screen enables later:
// for a command the signed-in user may not run at all.
class QAction;
class QWidget;

void KeepDisabled(QWidget* control);
void KeepDisabled(QAction* item);
