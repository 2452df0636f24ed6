#pragma once
// The colour names screens use, mapped to the palette of the widget style:
// clInfoBk -> ToolTipBase (marks an available or required input), clBtnFace -> Button
// (description boxes), clWindow -> Base (the standard input background).
#include <QPalette>

class QWidget;

enum TColor { clWindow, clInfoBk, clBtnFace };

QPalette::ColorRole ColorRole(TColor color);
// Paints the widget's input background (and a drop-down's face) with the colour.
void SetColor(QWidget* widget, TColor color);
// The colour last set with SetColor (clWindow when none was set).
TColor Color(const QWidget* widget);
