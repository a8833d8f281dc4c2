/*
 * Sends an error to a critical message box through RunModal, or to standard error when
 * IsOffscreen() holds, without creating a box.
 */
#include "platform/error_report.h"

#include <QMessageBox>

#include "platform/console.h"
#include "platform/modal.h"

namespace tv {

void ReportError(QWidget* parent, const QString& text)
{
    if (IsOffscreen()) {
        WriteConsoleLine(QStringLiteral("Error: ") + text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, parent);
    RunModal(box);
}

} // namespace tv
