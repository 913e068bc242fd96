#include "Platform.h"

#include "Text.h"

#include <QApplication>
#include <QMessageBox>

// First cut: plain Qt dialogs. The frame, scripted answers and the file
// chooser are filled in with the application shell.
namespace quol {

int ShowMessageBox(HWND, const char* text, const char* caption, unsigned kind)
{
    if (!qApp)
        return (kind & kBoxYesNo) ? kAnswerNo : kAnswerOk;
    QMessageBox box;
    box.setText(QString::fromUtf8(Cp1252ToUtf8(text)));
    box.setWindowTitle(QString::fromUtf8(Cp1252ToUtf8(caption)));
    if (kind & kBoxIconError)
        box.setIcon(QMessageBox::Critical);
    if (kind & kBoxYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? kAnswerYes : kAnswerNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return kAnswerOk;
}

bool ChooseFile(HWND, bool, const char*, const char*, const char*, const char*, std::size_t, std::string&)
{
    return false;
}

void Beep()
{
    if (qApp)
        QApplication::beep();
}

} // namespace quol
