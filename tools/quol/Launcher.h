// The launcher's parts: the lesson table, where a lesson's program lies, and
// the window that lists the lessons.
#pragma once

#include "Lessons.h"

#include <QWidget>

#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QLabel;

const LessonEntry* FindLesson(const std::string& name);

// The folder of the running launcher.
std::string LauncherDir();

// The lesson's program: beside the launcher (the build tree) or in the
// installed programs' folder. Empty when neither has it.
std::string LessonProgram(const std::string& name, const std::string& launcherDir);

// Replaces this process with the lesson (its exit code is the launcher's).
// Returns only on failure, with the exit code to end with.
int ExecLesson(const std::string& name, const std::vector<std::string>& args);

// "name  title: text" lines, one per lesson.
std::string LessonListText();

// The window: one line per lesson (title and description); a double-click or
// Enter starts it as a process of its own, and the list stays open.
class LessonChooser : public QWidget {
public:
    explicit LessonChooser(const std::string& launcherDir);

private:
    void start(QListWidgetItem* item);

    std::string m_launcherDir;
    QListWidget* m_list;
    QLabel* m_status;
};
