#include "Platform.h"

#include "MessageLoop.h"
#include "Paths.h"
#include "Text.h"
#include "Window.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QSpacerItem>
#include <QMessageBox>
#include <QPointer>
#include <QTreeView>

#include <unistd.h>

namespace quol {
namespace {

QString Show(const char* text) { return QString::fromUtf8(Cp1252ToUtf8(text ? text : "")); }

QMessageBox::Icon IconOf(unsigned kind)
{
    switch (kind & 0xF0) {
    case kBoxIconError: return QMessageBox::Critical;
    case kBoxIconQuestion: return QMessageBox::Question;
    case kBoxIconWarning: return QMessageBox::Warning;
    case kBoxIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int g_beeps = 0;

// The file the library will use for a path the dialog returns: the same
// letters in another case, or a name that is no UTF-8 on disk.
std::string NativeOf(const QString& path)
{
    return NativePath(PathToCp1252(QDir::fromNativeSeparators(path).toStdString()).c_str());
}

// The open dialog takes a typed name in any case, as the library's own file
// access does ("ZELLEN.BMP" opens "zellen.bmp"); a name that matches no file
// is answered with Qt's own message instead of a silently disabled button.
class FileChooser : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // The file accepted last, as found on disk.
    const QString& Chosen() const { return m_chosen; }
    void accept() override
    {
        const QStringList files = selectedFiles();
        m_chosen = files.isEmpty() ? QString() : files.first();
        if (acceptMode() == AcceptOpen && !files.isEmpty()) {
            const QFileInfo info(m_chosen);
            if (info.isDir()) { // the dialog goes into the folder
                m_chosen.clear();
            } else if (!info.isFile()) {
                const std::string native = NativeOf(m_chosen);
                if (!IsRegularFile(native)) {
                    const QString text = QCoreApplication::translate(
                                             "QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.")
                                             .arg(info.fileName());
                    m_chosen.clear();
                    ShowMessageBox(HandleOf(this), PathToCp1252(text.toStdString()).c_str(),
                                   PathToCp1252(windowTitle().toStdString()).c_str(), kBoxOk | kBoxIconWarning);
                    return;
                }
                // A name that is no UTF-8 stays as the dialog shows it: the
                // library finds the file by that text again.
                const QFileInfo mapped(QString::fromStdString(native));
                m_chosen = mapped.isFile() ? mapped.absoluteFilePath() : info.absoluteFilePath();
            }
        }
        QFileDialog::accept();
    }

private:
    QString m_chosen;
};

} // namespace

int ShowMessageBox(HWND owner, const char* text, const char* caption, unsigned kind)
{
    const bool yesNo = (kind & 0xF) == kBoxYesNo;
    if (!qApp)
        return yesNo ? kAnswerNo : kAnswerOk;
    // On the heap: an owner destroyed while the box is open takes the box along.
    QPointer<QMessageBox> box = new QMessageBox(IconOf(kind), Show(caption), Show(text),
                                                yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                                                WidgetOf(owner));
    // Without an owner the box stands on its own, like an unowned platform box.
    if (!WidgetOf(owner))
        box->setWindowModality(Qt::ApplicationModal);
    // The caption is often the error's location: the box is wide enough to show it whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(MinimumCaptionWidth(caption), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    ExecModal(box);
    int answer = yesNo ? kAnswerNo : kAnswerOk;
    if (box && yesNo && box->clickedButton() == box->button(QMessageBox::Yes))
        answer = kAnswerYes;
    delete box.data();
    return answer;
}

bool ChooseFile(HWND owner, bool open, const char* description, const char* pattern,
                const char* initialDir, const char* title, std::size_t maxLength,
                std::string& chosen, const char* moreFilters)
{
    if (!qApp)
        return false;
    const QString patternText = Show(pattern);
    QString filter = Show(description);
    if (!filter.contains(QLatin1Char('(') + patternText + QLatin1Char(')')))
        filter += QLatin1String(" (") + patternText + QLatin1Char(')');

    QString startDir;
    if (initialDir && *initialDir)
        startDir = QFileInfo(QString::fromStdString(NativePath(initialDir))).absoluteFilePath();

    // On the heap: an owner destroyed while the dialog is open takes it along.
    const QString first = filter;
    if (moreFilters && *moreFilters)
        filter += QLatin1String(";;") + Show(moreFilters);
    QPointer<FileChooser> guard = new FileChooser(WidgetOf(owner), Show(title), startDir, filter);
    FileChooser& dialog = *guard;
    struct Release {
        QPointer<FileChooser>& d;
        ~Release() { delete d.data(); }
    } release{guard};
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The overwrite question goes through our own message box so that it is
    // asked (and answered in tests) like every other question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Also the open dialog accepts any typed name; FileChooser::accept checks it.
    dialog.setFileMode(QFileDialog::AnyFile);
    FitFileColumns(&dialog);

    for (;;) {
        if (ExecModal(&dialog) != QDialog::Accepted || !guard || dialog.Chosen().isEmpty())
            return false;
        QString path = dialog.Chosen();
        // Saved under another type than the first and without an extension:
        // the file gets that type's extension, so that it is written as such.
        const QString picked = dialog.selectedNameFilter();
        if (!open && picked != first && QFileInfo(path).suffix().isEmpty()) {
            const qsizetype star = picked.indexOf(QLatin1String("*."));
            if (star >= 0) {
                qsizetype end = star + 2;
                while (end < picked.size() && picked[end].isLetterOrNumber())
                    ++end;
                path += picked.mid(star + 1, end - star - 1);
            }
        }
        const QFileInfo info(path);
        const std::string native = NativeOf(path);
        if (open && !IsRegularFile(native))
            continue;
        // Asked about the file that would be replaced, also where it is
        // spelt in another case or its name is no UTF-8.
        if (!open && ::access(native.c_str(), F_OK) == 0) {
            const std::string name = PathToCp1252(info.fileName().toStdString());
            if (::access(native.c_str(), W_OK) != 0) {
                ShowMessageBox(HandleOf(&dialog), (name + " ist schreibgeschützt.").c_str(),
                               title, kBoxOk | kBoxIconWarning);
                continue;
            }
            const std::string question = name + " ist bereits vorhanden.\nMöchten Sie sie ersetzen?";
            if (ShowMessageBox(HandleOf(&dialog), question.c_str(), title,
                               kBoxYesNo | kBoxIconWarning) != kAnswerYes)
                continue;
        }
        // Every letter of the chosen path reaches the file system as chosen,
        // also those that CP1252 has no code for.
        const std::string result = PathToCp1252(QDir::toNativeSeparators(path).toStdString());
        if (static_cast<std::size_t>(path.size()) > maxLength)
            return false;
        chosen = result;
        return true;
    }
}

void FitFileColumns(QFileDialog* dialog)
{
    auto* view = dialog->findChild<QTreeView*>();
    if (!view)
        return;
    // Set after the dialog took the columns from the user's settings, which
    // would keep widths fixed by another program's dialog.
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

void Beep()
{
    ++g_beeps;
    if (qApp)
        QApplication::beep();
}

int BeepCount() { return g_beeps; }

} // namespace quol
