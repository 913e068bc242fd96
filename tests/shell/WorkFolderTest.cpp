// Which folder a program runs in, and the per-user copy of the installed samples.
#include "WorkFolder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first, so callers can name a file deep in a tree that does not
// exist yet. An existing file is truncated and replaced, which the tests use to overwrite a copied
// sample.
void write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A file that is missing or cannot be opened reads as an empty string, so a comparison with the
// expected text fails instead of throwing.
std::string read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder with an installed tree (share/quol with DATEN and the help
// file, read-only as a package leaves it) and a home.
class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path().toStdString();
        installed = root / "usr/share/quol";
        // Each file has its own content, so a test that reads a copy also sees that it came from
        // the right source.
        write(installed / "DATEN/BUS128.BMP", "bus");
        write(installed / "DATEN/welle.bmp", "welle");
        write(installed / "tyx.hlp", "<html>hilfe</html>");
        // The write bits go only after the contents are written. fs::permissions replaces the
        // whole mode here, so no owner write bit is left on the three files.
        for (const char* f : {"DATEN/BUS128.BMP", "DATEN/welle.bmp", "tyx.hlp"})
            fs::permissions(installed / f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Only the home itself exists. The tests pass .local/share below it as data home, so the
        // levels in between have to be created by the code under test.
        fs::create_directories(root / "home/student");
        fs::create_directories(root / "anywhere");
        fs::create_directories(root / "prog/bin");
    }
    void TearDown() override
    {
        // Read-only files would stop the scratch folder's removal.
        std::error_code ec;
        // Runs before m_dir is destroyed, which is when QTemporaryDir deletes the tree. The add
        // option keeps the bits a file already has.
        for (auto& e : fs::recursive_directory_iterator(root, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }

    // Neither anywhere nor prog/bin has a DATEN folder above it, so with these places nothing is
    // prepared unless a test adds it.
    quol::WorkFolderPlaces places(const std::string& dataHome) const
    {
        return {(root / "anywhere").string(), (root / "prog/bin").string(), installed.string(), dataHome};
    }

    QTemporaryDir m_dir;
    fs::path root;
    fs::path installed;
};

TEST_F(WorkFolderTest, PreparedFoldersAreUsedAsTheyAre)
{
    struct Case {
        const char* what;
        const char* datenBesideCurrent; // "" = none
        const char* datenBesideProgram;
        const char* expected;           // "current" or "program"
    } cases[] = {
        {"DATEN above the current directory", "DATEN", "", "current"},
        {"lower-case daten above the current directory", "daten", "", "current"},
        {"both prepared: the current directory wins", "DATEN", "DATEN", "current"},
        {"DATEN above the program's folder (the build tree)", "", "DATEN", "program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both places are cleared in each round. Otherwise the DATEN of an earlier case would
        // still be there and could decide a later one.
        fs::remove_all(root / "prog/DATEN");
        fs::remove_all(root / "cwdroot");
        fs::create_directories(root / "cwdroot/bin");
        if (*c.datenBesideCurrent)
            fs::create_directories(root / "cwdroot" / c.datenBesideCurrent);
        if (*c.datenBesideProgram)
            fs::create_directories(root / "prog" / c.datenBesideProgram);
        quol::WorkFolderPlaces p = places((root / "home/student/.local/share").string());
        p.current = (root / "cwdroot/bin").string();
        std::string error;
        const std::string folder = quol::ChooseWorkFolder(p, error);
        EXPECT_EQ(error, "");
        // For the third case both cwdroot/DATEN and prog/DATEN exist, and the result has to be
        // cwdroot/bin, not prog/bin.
        EXPECT_EQ(folder, std::string(c.expected) == "current" ? p.current : p.programDir);
        EXPECT_FALSE(fs::exists(root / "home/student/.local/share/quol")) << "nothing copied";
    }
}

TEST_F(WorkFolderTest, InstalledProgramGetsAWritableCopyOfTheSamplesOnFirstStart)
{
    const fs::path dataHome = root / "home/student/.local/share";
    std::string error;
    const std::string folder = quol::ChooseWorkFolder(places(dataHome.string()), error);
    EXPECT_EQ(error, "");
    // The result is a bin folder beside the copied DATEN, the same layout as in a prepared tree,
    // so ../DATEN leads to the samples.
    EXPECT_EQ(folder, (dataHome / "quol/bin").string());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(read(dataHome / "quol/DATEN/BUS128.BMP"), "bus");
    EXPECT_EQ(read(dataHome / "quol/DATEN/welle.bmp"), "welle");
    EXPECT_EQ(read(dataHome / "quol/tyx.hlp"), "<html>hilfe</html>");
    // The student may overwrite a sample; the installed tree stays read-only.
    EXPECT_EQ(::access((dataHome / "quol/DATEN/BUS128.BMP").c_str(), W_OK), 0);
    // Looks at the mode bit itself instead of asking access(), which would grant writing to root
    // whatever the mode says.
    EXPECT_NE(fs::status(installed / "DATEN/BUS128.BMP").permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

TEST_F(WorkFolderTest, LaterStartsKeepTheStudentsFilesAndRestoreOnlyWhatIsMissing)
{
    const fs::path dataHome = root / "home/student/.local/share";
    std::string error;
    quol::ChooseWorkFolder(places(dataHome.string()), error);
    write(dataHome / "quol/DATEN/BUS128.BMP", "mein eigenes Bild");
    // This name does not occur in the installed tree, so it shows that the second start also
    // leaves files alone that it did not bring.
    write(dataHome / "quol/DATEN/binarisier_erg.bmp", "ergebnis");
    fs::remove(dataHome / "quol/DATEN/welle.bmp");

    // The second start has to give the same folder although it finds one sample changed, one file
    // added and one sample gone.
    EXPECT_EQ(quol::ChooseWorkFolder(places(dataHome.string()), error), (dataHome / "quol/bin").string());
    EXPECT_EQ(error, "");
    EXPECT_EQ(read(dataHome / "quol/DATEN/BUS128.BMP"), "mein eigenes Bild");
    EXPECT_EQ(read(dataHome / "quol/DATEN/binarisier_erg.bmp"), "ergebnis");
    EXPECT_EQ(read(dataHome / "quol/DATEN/welle.bmp"), "welle");
}

TEST_F(WorkFolderTest, FailuresLeaveTheProgramWhereItIsWithAReason)
{
    // Not installed, nothing prepared: the current directory, silently.
    quol::WorkFolderPlaces bare = places((root / "home/student/.local/share").string());
    // With no installed tree there is nothing to copy from, and that counts as normal: error stays
    // empty.
    bare.installed.clear();
    std::string error;
    EXPECT_EQ(quol::ChooseWorkFolder(bare, error), bare.current);
    EXPECT_EQ(error, "");

    // Installed, but no home to copy into.
    EXPECT_EQ(quol::ChooseWorkFolder(places(""), error), bare.current);
    // Only the presence of a reason is checked, so its wording may change freely.
    EXPECT_NE(error, "");

    // A file where the folder should be: the reason names it, the file survives.
    write(root / "home/student/.local/share/quol", "keep me");
    // A plain file named quol blocks the creation of quol/DATEN and quol/bin below it.
    EXPECT_EQ(quol::ChooseWorkFolder(places((root / "home/student/.local/share").string()), error), bare.current);
    EXPECT_NE(error.find("quol"), std::string::npos) << error;
    EXPECT_EQ(read(root / "home/student/.local/share/quol"), "keep me");
}

} // namespace
