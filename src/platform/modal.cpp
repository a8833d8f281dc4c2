#include "platform/modal.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QTimer>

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

namespace {
// Brings back the dialog's window and the one it is shown over when either
// is minimised while the dialog is up.
class KeepShown : public QObject {
public:
    explicit KeepShown(QDialog& dialog)
    {
        watched_ << &dialog;
        if (QWidget* owner = dialog.parentWidget())
            watched_ << owner->window();
        for (QWidget* widget : watched_)
            widget->installEventFilter(this);
    }
    ~KeepShown() override
    {
        for (QWidget* widget : watched_)
            if (widget)
                widget->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (widget && widget->isMinimized()) {
                // After the window system has had its say.
                QTimer::singleShot(0, widget, [widget] {
                    if (widget->isMinimized())
                        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
                });
            }
        }
        return false;
    }

private:
    QList<QPointer<QWidget>> watched_;
};

} // namespace

int RunModal(QDialog& dialog)
{
    const KeepShown keep(dialog);
    if (Hook())
        return Hook()(dialog);
    // Nobody can answer a dialog on the offscreen platform: waiting for it
    // would hang the process, so it counts as cancelled.
    if (IsOffscreen())
        return QDialog::Rejected;
    return dialog.exec();
}

} // namespace tv
