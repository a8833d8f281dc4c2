#include "platform/error_report.h"

#include <cstdio>

#include <QMessageBox>

#include "platform/modal.h"
#include "platform/terminal_text.h"

namespace tv {

void ReportError(QWidget* parent, const QString& text)
{
    if (IsOffscreen()) {
        std::fprintf(stderr, "Error: %s\n", TerminalBytes(text, LineBreaks::Kept).constData());
        std::fflush(stderr);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, parent);
    RunModal(box);
}

} // namespace tv
