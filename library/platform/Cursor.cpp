/*
 * Each true call stacks an override cursor and each false call removes one, so calls must pair.
 */
#include "Cursor.h"

#include <QApplication>
#include <QCursor>

namespace quol {

void ShowWaitCursorDirect(bool wait)
{
    if (!qApp)
        return;
    if (wait) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else if (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
}

} // namespace quol
