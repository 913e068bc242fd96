// Texts come out as code page 1252 bytes with every compiler, and the
// converter that gives clang its copies keeps everything else as written.
#include "Titled.h"
#include "quol.h"

#include <gtest/gtest.h>

#include <QMetaClassInfo>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Puts a text into a #define line, so that literals in directives are covered too.
#define MACRO_TEXT "Größe"

std::vector<int> Bytes(const char* text)
{
    std::vector<int> out;
    // Stops at the terminating zero. The cast is needed where char is signed: 0xDC would otherwise
    // arrive as -36 and match no expected value.
    for (; *text; ++text)
        out.push_back(static_cast<unsigned char>(*text));
    return out;
}

TEST(Charset, TextLiteralsAreCp1252)
{
    struct Case {
        const char* text;
        std::vector<int> bytes;
    };
    const Case cases[] = {
        {"Übergangsschwelle", {0xDC, 'b', 'e', 'r', 'g', 'a', 'n', 'g', 's', 's', 'c', 'h', 'w', 'e', 'l', 'l', 'e'}},
        {"Schließen", {'S', 'c', 'h', 'l', 'i', 'e', 0xDF, 'e', 'n'}},
        {"äöüÄÖÜ", {0xE4, 0xF6, 0xFC, 0xC4, 0xD6, 0xDC}},
        {"€…„“", {0x80, 0x85, 0x84, 0x93}}, // the letters CP1252 keeps in 0x80..0x9F
        {"\u00e4\u20ac9", {0xE4, 0x80, '9'}}, // universal character names, a digit after them
        {R"(Maß)", {'M', 'a', 0xDF}},
        {MACRO_TEXT, {'G', 'r', 0xF6, 0xDF, 'e'}},
        {Titled::Inline(), {0xDC, 'b', 'e', 'r', 'g', 'a', 'n', 'g', 's', 's', 'c', 'h', 'w', 'e', 'l', 'l', 'e'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bytes(c.text), c.bytes) << c.text;
    EXPECT_EQ(static_cast<unsigned char>('ß'), 0xDF);
    // "ä" is one byte plus the terminating zero, so the sum is 1000002; as UTF-8 it would be
    // 1000003. The apostrophes in the number must not be taken for the start of a character
    // literal.
    EXPECT_EQ(1'000'000 + sizeof("ä"), 1'000'002u) << "digit separators around a text";
}

TEST(Charset, WideAndUtf8LiteralsKeepTheirEncoding)
{
    // Two UTF-8 bytes, 0xC3 0xA4, and the terminating zero. A converted literal would have size 2.
    EXPECT_EQ(sizeof(u8"ä"), 3u);
    EXPECT_EQ(static_cast<unsigned char>(u8"ä"[0]), 0xC3);
    EXPECT_EQ(u"ä€"[0], 0xE4);
    EXPECT_EQ(u"ä€"[1], 0x20AC);
    EXPECT_EQ(U"ä"[0], 0xE4u);
    EXPECT_EQ(L"€"[0], L'\u20ac');
}

TEST(Charset, MocDataAndFileNamesFollowTheOriginal)
{
    const QMetaObject& meta = Titled::staticMetaObject;
    // classInfoCount includes entries inherited from QObject; the difference to the offset leaves
    // those of Titled itself.
    ASSERT_EQ(meta.classInfoCount() - meta.classInfoOffset(), 1);
    EXPECT_EQ(Bytes(meta.classInfo(meta.classInfoOffset()).value()),
              (std::vector<int>{'S', 'c', 'h', 'l', 'i', 'e', 0xDF, 'e', 'n'}));
    // Diagnostics and __FILE__ name the file one edits, not a converted copy.
    const std::string file = __FILE__;
    EXPECT_NE(file.find("tests/charset/CharsetTest.cpp"), std::string::npos) << file;
    EXPECT_EQ(file.find("cp1252/"), std::string::npos) << file;
    // The trailing "here" is searched for by the loop below, so this line must keep its exact
    // wording.
    const int here = __LINE__; // here
    std::ifstream source(__FILE__);
    std::string line;
    int number = 0;
    // The marker is put together from two pieces, so this line does not contain it itself. The
    // loop counts the lines before the match, hence the + 1 in the comparison.
    while (std::getline(source, line) && line.find(std::string("= __LINE__;") + " // here") == std::string::npos)
        ++number;
    EXPECT_EQ(here, number + 1) << "line numbers of the original";
}

// The converter itself, on small files.
struct Converted {
    // The value of std::system as it comes; the tests only tell 0 from everything else.
    int status;
    std::string text, errors;
};

// ctest runs the cases as parallel processes: one set of files each.
std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "cp1252_" + std::to_string(getpid()) + "_" + name;
}

Converted Convert(const std::string& source)
{
    const std::string in = TempPath("in.cpp"), out = TempPath("out.cpp"), err = TempPath("err.txt");
    // The path is the same for all cases of a process. An output left by the case before would
    // otherwise be read as the result of a run that failed.
    std::remove(out.c_str());
    // The temporary stream is closed at the end of this statement, so the tool finds the complete
    // input.
    std::ofstream(in, std::ios::binary) << source;
    // --name sets the file name used in the #line directive and in messages, which keeps expected
    // texts free of temporary paths. Errors go to a file of their own so that they can be
    // compared.
    const std::string command = std::string("'") + QUOL_CP1252_TOOL + "' '" + in + "' '" + out + "' --name shown.cpp 2>'" + err + "'";
    Converted c;
    c.status = std::system(command.c_str());
    std::stringstream text, errors;
    // If the tool wrote no output, nothing is inserted and the text stays empty, which the refusal
    // test relies on.
    text << std::ifstream(out, std::ios::binary).rdbuf();
    errors << std::ifstream(err, std::ios::binary).rdbuf();
    c.text = text.str();
    c.errors = errors.str();
    return c;
}

TEST(Charset, ConverterTouchesOnlyNarrowLiterals)
{
    // Written with byte escapes: this file's own literals are converted.
    struct Case {
        std::string source, expected;
    };
    const Case cases[] = {
        {"f(\"\xC3\xA4\");", "f(\"\xE4\");"},
        {"// \xE2\x86\x92 \"\xC3\xA4\"\nx", "// \xE2\x86\x92 \"\xC3\xA4\"\nx"}, // comments stay UTF-8
        {"/* \xE2\x86\x92\n'\xC3\xA4' */", "/* \xE2\x86\x92\n'\xC3\xA4' */"},
        {"u8\"\xC3\xA4\" u\"\xC3\xA4\" U\"\xC3\xA4\" L\"\xC3\xA4\" u8R\"(\xC3\xA4)\"",
         "u8\"\xC3\xA4\" u\"\xC3\xA4\" U\"\xC3\xA4\" L\"\xC3\xA4\" u8R\"(\xC3\xA4)\""},
        {"R\"x(\xC3\xA4)\"\xC3\xA4)x\"", "R\"x(\xE4)\"\xE4)x\""},
        {"'\xC3\x9F' 1'000 \"\xC3\xA4\"", "'\xDF' 1'000 \"\xE4\""},
        {"\"\\\"\xC3\xA4\\\\\" \"\xC3\xB6\"", "\"\\\"\xE4\\\\\" \"\xF6\""},
        {"\"\\u00e4" "1\" \"\\U000000FC\"", "\"\\344" "1\" \"\\374\""},
        {"#include \"\xC3\x9C" "bung.h\"\n  #  include \"\xC3\xA4.h\"\n\"\xC3\xA4\"", "#include \"\xC3\x9C" "bung.h\"\n  #  include \"\xC3\xA4.h\"\n\"\xE4\""},
        {"#define T \"Gr\xC3\xB6\xC3\x9F" "e\"", "#define T \"Gr\xF6\xDF" "e\""},
        {"#error don't \xC3\xA4\n\"\xC3\xA4\"", "#error don't \xC3\xA4\n\"\xE4\""},
        {"int gr\xC3\xB6\xC3\x9F" "e = 1;", "int gr\xC3\xB6\xC3\x9F" "e = 1;"}, // identifiers stay
    };
    for (const Case& c : cases) {
        const Converted out = Convert(c.source);
        EXPECT_EQ(out.status, 0) << c.source << out.errors;
        EXPECT_EQ(out.text, "#line 1 \"shown.cpp\"\n" + c.expected) << c.source;
    }
}

TEST(Charset, ConverterRefusesWhatCp1252CannotHold)
{
    struct Case {
        std::string source, error;
    };
    const Case cases[] = {
        {"x\n// ok \xE2\x86\x92\nf(\"a\xE2\x86\x92\");", "shown.cpp:3: the letter U+2192 has no form in code page 1252"},
        {"f(\"\\u2192\");", "shown.cpp:1: the letter U+2192 has no form in code page 1252"},
        {"f('\xD0\x96');", "shown.cpp:1: the letter U+0416 has no form in code page 1252"},
        {"f(\"\xC3\");", "shown.cpp:1: the file is not valid UTF-8"},
        {"f(\"\xE4\");", "shown.cpp:1: the file is not valid UTF-8"}, // already CP1252
        {"f(\"\xC0\xAF\");", "shown.cpp:1: the file is not valid UTF-8"}, // overlong
        {"R\"(\nab", "shown.cpp:1: unterminated raw string literal"},
    };
    for (const Case& c : cases) {
        const Converted out = Convert(c.source);
        EXPECT_NE(out.status, 0) << c.source;
        EXPECT_EQ(out.errors, c.error + "\n") << c.source;
        EXPECT_EQ(out.text, "") << "no half-written copy";
    }
}

// A program built elsewhere includes the installed headers as they are, so
// their text literals must not depend on a conversion (\xNN escapes instead).
TEST(Charset, LibraryHeadersNeedNoConversion)
{
    // Counted so that a wrong or empty folder cannot pass: without the check at the end, a loop
    // over nothing would succeed.
    int headers = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QUOL_SOURCE_DIR "/library")) {
        if (entry.path().extension() != ".h")
            continue;
        ++headers;
        std::stringstream read;
        read << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        std::string original = read.str();
        // quol_types.h's gcc-only check of the conversion is meant to change.
        const std::string check = "sizeof(\"\\u00fc\")";
        // Replaced in the text that serves both as input and as expectation, so this one literal
        // drops out of the comparison while the rest of the header is still checked.
        if (const std::size_t at = original.find(check); at != std::string::npos)
            original.replace(at, check.size(), "sizeof(\"x\")");
        const Converted out = Convert(original);
        ASSERT_EQ(out.status, 0) << entry.path() << out.errors;
        EXPECT_EQ(out.text, "#line 1 \"shown.cpp\"\n" + original) << entry.path() << " has a non-ASCII text literal";
    }
    EXPECT_GT(headers, 10);
}

} // namespace
