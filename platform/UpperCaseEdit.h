// A search box that upper-cases what is typed, the cursor kept in place.
#pragma once

#include <QLineEdit>

namespace nrv {

inline void UpperCaseAsTyped(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& t) {
        const QString may = t.toUpper();
        if (may != t) {
            const int pos = edit->cursorPosition();
            edit->setText(may);
            edit->setCursorPosition(pos);
        }
    });
}

} // namespace nrv
