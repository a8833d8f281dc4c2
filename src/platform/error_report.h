#pragma once
// The standard error report: a message box with the error text, or standard
// error where no message box can be shown (Qt's offscreen platform).

#include <QString>

class QWidget;

namespace tv {

void ReportError(QWidget* parent, const QString& text);

} // namespace tv
