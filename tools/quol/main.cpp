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

// Help goes to stdout when asked for and to stderr after an unknown lesson, so the caller picks
// the stream.
void usage(std::FILE* out)
{
    // The lessons indented, so that help2man's manual page keeps one per line.
    std::string lessons;
    const std::string list = LessonListText();
    // Each round copies one line with its newline: "a\nb\n" becomes "  a\n  b\n", with at going 0,
    // 2, 4. A last line without a newline is taken whole and ends the loop.
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\n', at);
        lessons += "  " + list.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        at = end == std::string::npos ? list.size() : end + 1;
    }
    std::fprintf(out,
                 "Aufruf: quol             Fenster mit allen Lektionen\n"
                 "        quol LEKTION     startet eine Lektion\n"
                 "        quol --list      listet die Lektionen\n\n"
                 "Lektionen:\n%s\n"
                 "Rückgabewert: der der Lektion; 2 bei einer unbekannten Lektion,\n"
                 "1 ohne grafische Oberfläche oder wenn die Lektion nicht startet.\n",
                 lessons.c_str());
}

bool haveDisplay()
{
    // One non-empty variable is enough; one set to an empty string counts as unset.
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* v = std::getenv(var);
        if (v && v[0])
            return true;
    }
    return false;
}

} // namespace

// Arguments are handled before any Qt object exists, so listing, help and starting a lesson by
// name need no display here.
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
        // Checked ahead of ExecLesson to keep the exit codes apart: 2 for an unknown name, 1 for a
        // known lesson that cannot be started.
        if (!FindLesson(first)) {
            std::fprintf(stderr, "quol: unbekannte Lektion '%s'\n\n", first.c_str());
            usage(stderr);
            return 2;
        }
        // Everything after the lesson's name is passed on unchanged; with argc 2 the range is
        // empty.
        return ExecLesson(first, std::vector<std::string>(argv + 2, argv + argc));
    }
    // Must come before QApplication, which aborts the process when it cannot connect to a display.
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
