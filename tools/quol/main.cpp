// quol: without arguments a window that lists the lessons; "quol NAME"
// starts one; "quol --list" prints them.
#include "Launcher.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void usage(std::FILE* out)
{
    std::fprintf(out,
                 "Aufruf: quol             Fenster mit allen Lektionen\n"
                 "        quol LEKTION     startet eine Lektion\n"
                 "        quol --list      listet die Lektionen\n\n%s",
                 LessonListText().c_str());
}

// An empty variable counts as unset. QT_QPA_PLATFORM is accepted too, because it can select a Qt
// platform such as offscreen that needs neither of the other two.
bool haveDisplay()
{
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* v = std::getenv(var);
        if (v && v[0])
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const std::string first = argv[1];
        if (first == "--list") {
            std::fputs(LessonListText().c_str(), stdout);
            return 0;
        }
        if (first == "-h" || first == "--help") {
            usage(stdout);
            return 0;
        }
        // Checked up front so that a mistyped name ends with exit code 2 and the lesson list on
        // stderr, leaving stdout empty.
        if (!FindLesson(first)) {
            std::fprintf(stderr, "quol: unbekannte Lektion '%s'\n\n", first.c_str());
            usage(stderr);
            return 2;
        }
        // Everything after the name goes to the lesson: "quol NAME a b" passes {"a", "b"}, plain
        // "quol NAME" an empty vector. No QApplication exists yet at this point.
        return ExecLesson(first, std::vector<std::string>(argv + 2, argv + argc));
    }
    // Has to come before QApplication, whose constructor aborts the process when no platform
    // plugin can start.
    if (!haveDisplay()) {
        std::fprintf(stderr, "quol: keine grafische Oberfläche gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt).\n"
                             "Die Lektionen sind Programme für den Desktop; 'quol --list' zeigt sie.\n");
        return 1;
    }
    QApplication app(argc, argv);
    LessonChooser chooser(LauncherDir());
    chooser.show();
    return app.exec();
}
