/*
 * Finds the folder the lessons run in, prepares it if needed and changes into it.
 * CurrentWorkFolderPlaces gathers the candidates from the process and its environment,
 * ChooseWorkFolder picks one from those values and may fill the user's copy through makeUserCopy,
 * and EnterWorkFolder does the chdir and reports a failure. File system errors are mostly
 * collected in error codes, and a text in `error` is what marks a failure from one step to the
 * next.
 */
#include "WorkFolder.h"

#include "Platform.h"
#include "Text.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef QUOL_DATA_FROM_LIBDIR
// Path from the library's folder to the data; a build with another layout defines its own.
#define QUOL_DATA_FROM_LIBDIR "../share/quol"
#endif

namespace fs = std::filesystem;

namespace quol {
namespace {

bool isDir(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// DATEN in `dir`, whatever its case ("daten", "Daten").
bool hasDaten(const fs::path& dir)
{
    // A folder that cannot be read ends the loop at once and counts as one without DATEN.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        if (name == "daten" && isDir(it->path()))
            return true;
    }
    return false;
}

// Copies `from` to `to` unless `to` exists; the copy is the student's, so it is writable.
bool copyMissing(const fs::path& from, const fs::path& to, std::string& error)
{
    std::error_code ec;
    // An existing file is a success, whatever it contains. This keeps the user's changes when the
    // copy is run again at a later start.
    if (fs::exists(to, ec))
        return true;
    if (!fs::copy_file(from, to, ec)) {
        error = to.string() + ": " + ec.message();
        return false;
    }
    // copy_file takes over the permissions of the source, so a read-only sample would give a
    // read-only copy. A failure to add them is not reported.
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    return true;
}

// Runs whenever the installed case is chosen, not just the first time: samples missing from the
// copy, new or deleted, are filled in again. It stops at the first failure and leaves what is
// already copied, so a later run continues from there.
bool makeUserCopy(const fs::path& installed, const fs::path& root, std::string& error)
{
    std::error_code ec;
    for (const char* sub : {"bin", "DATEN"}) {
        fs::create_directories(root / sub, ec);
        if (ec) {
            error = (root / sub).string() + ": " + ec.message();
            return false;
        }
    }
    // Takes the files directly in DATEN; subfolders are passed over. An error while listing ends
    // the loop and is reported below it.
    for (fs::directory_iterator it(installed / "DATEN", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && !copyMissing(it->path(), root / "DATEN" / it->path().filename(), error))
            return false;
    if (ec) {
        error = (installed / "DATEN").string() + ": " + ec.message();
        return false;
    }
    // An installation without the help file is accepted; a help file that cannot be copied is a
    // failure.
    if (fs::exists(installed / "tyx.hlp", ec) && !copyMissing(installed / "tyx.hlp", root / "tyx.hlp", error))
        return false;
    return true;
}

std::string libraryDir()
{
    Dl_info info{};
    // Asks the loader which file holds the code of a function defined here, which leads to the
    // library itself wherever it was loaded from.
    if (!::dladdr(reinterpret_cast<void*>(&CurrentWorkFolderPlaces), &info) || !info.dli_fname)
        return {};
    std::error_code ec;
    const fs::path lib = fs::weakly_canonical(fs::absolute(info.dli_fname, ec), ec);
    return ec ? std::string() : lib.parent_path().string();
}

} // namespace

WorkFolderPlaces CurrentWorkFolderPlaces()
{
    WorkFolderPlaces places;
    std::error_code ec;
    places.current = fs::current_path(ec).string();
    // The link names the running program's file, independent of the current directory and of how
    // the program was called. If it cannot be read, programDir stays empty and that choice is
    // skipped.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        places.programDir = exe.parent_path().string();
    const std::string lib = libraryDir();
    if (!lib.empty()) {
        // A library in /usr/lib gives /usr/share/quol with the default path. It counts as
        // installed only with a DATEN folder in it, spelled in capitals as makeUserCopy reads it.
        const fs::path share = fs::weakly_canonical(fs::path(lib) / QUOL_DATA_FROM_LIBDIR, ec);
        if (!ec && isDir(share / "DATEN"))
            places.installed = share.string();
    }
    // The XDG rule: an absolute XDG_DATA_HOME, else ~/.local/share.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        places.dataHome = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            // The user database stands in when HOME is unset or empty. Its entry belongs to the
            // system and may be overwritten by a later call, so the path is copied right away.
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (home && home[0])
            places.dataHome = std::string(home) + "/.local/share";
    }
    return places;
}

std::string ChooseWorkFolder(const WorkFolderPlaces& places, std::string& error)
{
    error.clear();
    // Looks beside the folder, not in it: for /home/a/bin the DATEN folder must be in /home/a.
    if (!places.current.empty() && hasDaten(fs::path(places.current).parent_path()))
        return places.current;
    if (!places.programDir.empty() && hasDaten(fs::path(places.programDir).parent_path()))
        return places.programDir;
    if (places.installed.empty())
        return places.current;
    if (places.dataHome.empty()) {
        error = "weder XDG_DATA_HOME noch HOME ist gesetzt";
        return places.current;
    }
    const fs::path root = fs::path(places.dataHome) / "quol";
    if (!makeUserCopy(places.installed, root, error))
        return places.current;
    return (root / "bin").string();
}

bool EnterWorkFolder(std::string* failure)
{
    const WorkFolderPlaces places = CurrentWorkFolderPlaces();
    std::string error;
    const std::string folder = ChooseWorkFolder(places, error);
    // The change is skipped when choosing has already failed or the program is in the right folder
    // anyway.
    if (error.empty() && folder != places.current && ::chdir(folder.c_str()) != 0)
        error = folder + ": chdir fehlgeschlagen";
    // `failure` is written only when there is an error. A false result with it untouched means
    // that no DATEN was found and no step failed.
    if (!error.empty() && failure) {
        *failure = error;
        return false;
    }
    if (!error.empty()) {
        // The error is UTF-8, while the literal and the message box use CP1252, so it is converted
        // before the two are joined.
        const std::string text = "Der Arbeitsordner mit den Beispieldaten kann nicht angelegt werden:\n" +
                                 Utf8ToCp1252(error);
        ShowMessageBox(nullptr, text.c_str(), "Quol", kBoxOk | kBoxIconWarning);
        return false;
    }
    // Checked again because the choice can fall back to the current directory without any error.
    return hasDaten(fs::path(folder).parent_path());
}

} // namespace quol
