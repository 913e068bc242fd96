/*
 * A hook set on the library's wait points answers in the user's place: polls are passed over,
 * dialogs are ended with result 0, and message boxes also leave their caption and text in one
 * process-wide list, which is not emptied here.
 */
#include "Unattended.h"

#include "MessageLoop.h"
#include "ScriptedUser.h"
#include "Text.h"

#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace {
std::string Cp(const QString& s) { return quol::Utf8ToCp1252(s.toStdString()); }
} // namespace

std::vector<UnattendedBox>& UnattendedBoxes()
{
    static std::vector<UnattendedBox> boxes;
    return boxes;
}

void InstallUnattendedUser()
{
    quol::SetUserWaitHook([](quol::WaitPoint point, QWidget* modal) {
        if (point == quol::WaitPoint::Poll)
            return false;
        // QMessageBox derives from QDialog, so it must be tested first or its texts would go
        // unrecorded.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            UnattendedBoxes().push_back({Cp(box->windowTitle()), Cp(box->text())});
            box->done(0);
            return true;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(0);
            return true;
        }
        ADD_FAILURE() << "the program waits for the user, but no ScriptedUser is active";
        if (QMainWindow* frame = ScriptedUser::Frame())
            frame->close();
        quol::PostQuitMessage(0);
        return true;
    });
}

