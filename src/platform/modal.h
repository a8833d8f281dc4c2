#pragma once
// Showing a dialog modally. Tests install a hook that drives the dialog with
// Qt Test's input helpers and returns its result, so nothing waits on a modal
// loop.

#include <functional>

#include <QtCore/qnamespace.h>

class QDialog;

namespace tv {

// The title bar of every dialog: its caption and a close button that does
// what Escape does, never minimise or maximise (a minimised modal dialog
// would take the main window out of sight with it).
inline const Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// True when Qt runs on the offscreen platform, where nobody can see a dialog.
bool IsOffscreen();

using ModalHook = std::function<int(QDialog&)>;
void SetModalHook(ModalHook hook);   // an empty hook restores exec()
bool HasModalHook();

// The dialog's result: the hook's when one is installed; on the offscreen
// platform, where nobody could answer, Rejected at once; else exec(). While
// it runs, a window it is shown over that gets minimised comes back, so the
// program is never left modal with nothing on screen.
int RunModal(QDialog& dialog);

} // namespace tv
