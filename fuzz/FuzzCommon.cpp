/*
 * Prepares the process once before the first input, and gives the targets a private folder for
 * their input files. LLVMFuzzerInitialize sets up the application, the hook that answers waits,
 * and then the folder that WriteInput and Folder rely on. The folder is removed at normal exit.
 */
#include "FuzzCommon.h"

#include "Application.h"
#include "MessageLoop.h"
#include "TyxApplication.h"

#include <QApplication>
#include <QDialog>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fuzz {

namespace {

std::string g_folder;

void RemoveFolder()
{
    std::error_code ignored;
    if (!g_folder.empty())
        std::filesystem::remove_all(g_folder, ignored);
}

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

const std::string& Folder() { return g_folder; }

std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& name)
{
    const std::string path = g_folder + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // An empty input skips fwrite and leaves an empty file, replacing what the previous input
    // wrote.
    if (!f || (size && std::fwrite(data, 1, size, f) != size)) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
    std::fclose(f);
    return path;
}

} // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Has to precede the application object, since Qt picks its platform plugin while that is
    // constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(fuzz::Quiet);
    // Static because QApplication keeps referring to argc and argv after construction.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new quol::Application(argc, argv); // lives as long as the process
    QApplication::setQuitOnLastWindowClosed(false);
    // Comes after the application, because Qt on Unix adopts the environment's locale, which could
    // change the decimal point.
    std::setlocale(LC_NUMERIC, "C");
    SetReportErr(1);
    quol::SetUserWaitHook([](quol::WaitPoint point, QWidget* modal) {
        if (point == quol::WaitPoint::Poll)
            return false;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(0);
            return true;
        }
        std::fprintf(stderr, "fuzz: the library waits for a user\n");
        std::abort();
    });
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
    std::string tmpl = std::string(base ? base : std::filesystem::temp_directory_path().c_str()) +
                       "/quol_fuzz_XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("fuzz: mkdtemp");
        std::abort();
    }
    fuzz::g_folder = tmpl + "/";
    std::atexit(fuzz::RemoveFolder);
    return 0;
}
