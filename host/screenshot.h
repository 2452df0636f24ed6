#pragma once
// Renders every page of a screen's page control to DIR/<page objectName>.png.
#include <QString>
#include <QStringList>

class QWidget;

// Returns the paths written, in page order; throws EErp when the folder cannot be made,
// the screen has no page control or a file cannot be written.
QStringList renderScreenPages(QWidget* screen, const QString& dir);
