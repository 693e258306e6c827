#pragma once

#include <QFont>

// The program names Windows fonts ("Arial", "Courier New", "MS Shell Dlg"). Where they are not
// installed, Qt is told to use the metric-compatible Liberation fonts instead. Idempotent.
void SchriftenErsetzen();

// Dialog font of the dialog templates: "MS Shell Dlg" 8.
QFont DialogSchrift();

// Converts dialog-template units of the given font to pixels.
QRect DialogEinheiten(const QFont& font, int x, int y, int w, int h);
