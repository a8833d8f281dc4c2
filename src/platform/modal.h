#pragma once
// Showing a dialog modally. Tests install a hook that drives the dialog with
// Qt Test's input helpers and returns its result, so nothing waits on a modal
// loop.

#include <functional>

class QDialog;

namespace tv {

// True when Qt runs on the offscreen platform, where nobody can see a dialog.
bool IsOffscreen();

using ModalHook = std::function<int(QDialog&)>;
void SetModalHook(ModalHook hook);   // an empty hook restores exec()
bool HasModalHook();

// The dialog's result: the hook's when one is installed; on the offscreen
// platform, where nobody could answer, Rejected at once; else exec().
int RunModal(QDialog& dialog);

} // namespace tv
