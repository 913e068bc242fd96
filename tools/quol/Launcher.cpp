/*
 * Looks up lessons in the table kLessons, finds a lesson's executable on disk and runs it in one
 * of two ways. ExecLesson replaces the current process, while LessonChooser::start launches a
 * detached one and keeps the window. Both ask LessonProgram for the path, so command line and
 * window search the same folders. The window's items carry the lesson name under Qt::UserRole,
 * which start reads back to find the program.
 */
#include "Launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The style sizes a wrapped item as if it had unlimited width (one line per
// text line), and then draws it wrapped at the view's width: its lines ran
// into the next item. Measured at the width it is drawn at, it fits.
class WrappedItemDelegate : public QStyledItemDelegate {
public:
    explicit WrappedItemDelegate(QListWidget* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Works on a copy because the option is const; only its rectangle changes, and the base
        // class then wraps the text to that width.
        QStyleOptionViewItem wide(option);
        // Spacing lies on both sides of an item, so it comes off twice: a 500 pixel viewport with
        // spacing 4 leaves 492. The clamp to 1 below covers a viewport that is still narrower than
        // its spacing.
        const int width = m_list->viewport()->width() - 2 * m_list->spacing();
        wide.rect = QRect(0, 0, std::max(width, 1), option.rect.height() > 0 ? option.rect.height() : 1);
        QSize size = QStyledItemDelegate::sizeHint(wide, index);
        size.setWidth(std::min(size.width(), std::max(width, 1)));
        return size;
    }

private:
    // Not owned; the list is the delegate's parent and deletes it.
    QListWidget* m_list;
};

} // namespace

// Exact, case-sensitive search. The result points into the table itself, so callers must not free
// it; nullptr means the name is unknown.
const LessonEntry* FindLesson(const std::string& name)
{
    for (std::size_t i = 0; i < kLessonCount; ++i)
        if (name == kLessons[i].name)
            return &kLessons[i];
    return nullptr;
}

std::string LauncherDir()
{
    // With an error code the call reports failure here instead of throwing; the empty string then
    // makes LessonProgram find nothing.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

std::string LessonProgram(const std::string& name, const std::string& launcherDir)
{
    // An empty folder would turn the candidates into relative paths and let the current directory
    // decide which program runs.
    if (launcherDir.empty())
        return {};
    std::error_code ec;
    const fs::path here(launcherDir);
    // The order decides: a program beside the launcher wins over one in the second folder.
    for (const fs::path& dir : {here, here / kProgramsFromLauncher}) {
        const fs::path program = (dir / name).lexically_normal();
        // Directories can have the execute bit too, hence the file type test. A missing file just
        // yields false and the search goes on.
        if (fs::is_regular_file(program, ec) && ::access(program.c_str(), X_OK) == 0)
            return program.string();
    }
    return {};
}

int ExecLesson(const std::string& name, const std::vector<std::string>& args)
{
    const std::string program = LessonProgram(name, LauncherDir());
    if (program.empty()) {
        std::fprintf(stderr, "quol: Das Programm der Lektion '%s' ist nicht installiert.\n", name.c_str());
        return 1;
    }
    // The pointers borrow from program and args, which both outlive the call. execv needs the
    // closing null: two arguments give four entries, with the program's path first.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached only when execv failed, since success never returns.
    std::fprintf(stderr, "quol: %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}

std::string LessonListText()
{
    std::string text;
    for (std::size_t i = 0; i < kLessonCount; ++i) {
        const LessonEntry& e = kLessons[i];
        // A row has to fit into 511 bytes including its newline; snprintf cuts whatever is longer.
        char line[512];
        std::snprintf(line, sizeof line, "%-20s %s: %s\n", e.name, e.title, e.text);
        text += line;
    }
    return text;
}

LessonChooser::LessonChooser(const std::string& launcherDir)
    : m_launcherDir(launcherDir)
    , m_list(new QListWidget(this))
    , m_status(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Quol - Lektionen"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("quol")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Doppelklick auf eine Lektion startet sie."), this));
    m_list->setIconSize(QSize(32, 32));
    m_list->setWordWrap(true);
    // The view does not take ownership of a delegate; the parent passed here does.
    m_list->setItemDelegate(new WrappedItemDelegate(m_list));
    // Laid out again at every width, so each item's height follows its lines.
    m_list->setResizeMode(QListView::Adjust);
    for (std::size_t i = 0; i < kLessonCount; ++i) {
        const LessonEntry& e = kLessons[i];
        // Passing the list as parent appends the item and hands over its ownership.
        auto* item = new QListWidgetItem(
            QIcon::fromTheme(QStringLiteral("quol-") + QString::fromUtf8(e.name)),
            QString::fromUtf8(e.title) + QStringLiteral("\n") + QString::fromUtf8(e.text), m_list);
        item->setData(Qt::UserRole, QString::fromUtf8(e.name));
        item->setToolTip(QString::fromUtf8(e.name));
    }
    // Gives the start button a current item from the beginning.
    m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    layout->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    auto* startButton = new QPushButton(QStringLiteral("&Starten"), this);
    auto* closeButton = new QPushButton(QStringLiteral("S&chließen"), this);
    startButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(startButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { start(item); });
    connect(startButton, &QPushButton::clicked, this, [this] { start(m_list->currentItem()); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    resize(560, 520);
}

void LessonChooser::start(QListWidgetItem* item)
{
    // currentItem() is null when no row is current.
    if (!item)
        return;
    const QString name = item->data(Qt::UserRole).toString();
    const std::string program = LessonProgram(name.toStdString(), m_launcherDir);
    // Each lesson runs on its own; the list stays open for the next one.
    if (program.empty() || !QProcess::startDetached(QString::fromStdString(program), {})) {
        m_status->setText(QStringLiteral("Die Lektion %1 kann nicht gestartet werden.").arg(name));
        return;
    }
    // The item's text is title, newline, description; section 0 is the title alone.
    m_status->setText(QStringLiteral("%1 gestartet.").arg(item->text().section(QLatin1Char('\n'), 0, 0)));
}
