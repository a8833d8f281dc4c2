#pragma once
// TSlctSnglDlg: asks for one real number, held by the caller as a 32-bit float.

#include "support/entry_dialog.h"

namespace tv {

class TSlctSnglDlg : public TEntryDialog {
    Q_OBJECT
public:
    explicit TSlctSnglDlg(QWidget* owner = nullptr);

    void Prepare(const QString& caption, const QString& prompt, const QString& note, float value);

    bool SelectReal(const QString& caption, const QString& prompt, const QString& note,
                    float& value);

    bool EntryIsValid() override;
    void EditChange();

    float EnteredValue = 0.0f;

private:
    long double EnteredExtended = 0.0L;
};

} // namespace tv
