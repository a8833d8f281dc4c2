#pragma once
// Helpers shared by the dialog tests: a scoped modal hook and typing into an edit box.

#include <utility>

#include <QLineEdit>
#include <QString>
#include <QTest>

#include "platform/modal.h"

namespace tv {

// Installs a modal hook for one test and always clears it again.
class HookScope {
public:
    explicit HookScope(ModalHook hook) { SetModalHook(std::move(hook)); }
    ~HookScope() { SetModalHook({}); }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;
};

// Replaces the edit's text by typing, as a user would.
inline void Type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace tv
