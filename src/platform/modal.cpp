#include "platform/modal.h"

#include <QDialog>
#include <QGuiApplication>

namespace tv {

namespace {
ModalHook& Hook()
{
    static ModalHook hook;
    return hook;
}
} // namespace

bool IsOffscreen()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

void SetModalHook(ModalHook hook)
{
    Hook() = std::move(hook);
}

bool HasModalHook()
{
    return static_cast<bool>(Hook());
}

int RunModal(QDialog& dialog)
{
    if (Hook())
        return Hook()(dialog);
    // Nobody can answer a dialog on the offscreen platform: waiting for it
    // would hang the process, so it counts as cancelled.
    if (IsOffscreen())
        return QDialog::Rejected;
    return dialog.exec();
}

} // namespace tv
