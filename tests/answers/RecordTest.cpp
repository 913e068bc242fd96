// A run without answers records what the person did, in the words of answer
// files, so that a student's interactive run can be handed in and replayed.
// The scripted user stands in for the person here.
#include "AddressSpace.h"
#include "AnswerFile.h"
#include "Platform.h"
#include "RunRecorder.h"
#include "ScriptedUser.h"
#include "TyxBitmap24Window.h"
#include "TyxBitmapWindow.h"
#include "TyxDIBitmap.h"
#include "TyxDIBitmap24.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

namespace {

void Lesson(LessonApplication& app)
{
    app.m_pCtrl->SetText("Los");
    app.m_pCtrl->Wait(0);
    double value = 0;
    app.m_pCtrl->GetValue(value, 1.0, "Wert?");
    app.m_pCtrl->GetLogical("Weiter?");
    quol::ShowMessageBox(nullptr, "Hallo", "Gruss", quol::kBoxOk);
    int threshold = 10;
    while (app.m_pCtrl->UpdateValue(threshold, 0, 100, 0, 1, 5)) {
    }
}

std::vector<std::string> RecordedAnswers(const QString& folder)
{
    std::vector<std::string> answers;
    std::ifstream in(QDir(folder).filePath("transcript.txt").toStdString());
    for (std::string line; std::getline(in, line);)
        if (line.rfind("    > ", 0) == 0)
            answers.push_back(line.substr(6));
    return answers;
}

} // namespace

TEST(RecordOfAPerson, SaysWhatWasDoneAndReplaysAsAnAnswerFile)
{
    QTemporaryDir folder;
    const QString first = QDir(folder.path()).filePath("person");
    {
        ScriptedUser person;
        person.Step().EnterValue("12.5").Yes().Box(quol::kAnswerOk).Arrow(1001).End().Menu(101);
        quol::RunRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.Open(first.toStdString(), "person", error)) << error;
        recorder.WatchPerson();
        const int code = person.Run(Lesson);
        recorder.Finish(code, "");
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(person.Ok()) << person.Report();
    }
    const std::vector<std::string> done = RecordedAnswers(first);
    EXPECT_EQ(done, (std::vector<std::string>{"step", "value 12.5", "ja", "ok", "arrow >>", "ende", "beenden"}));

    // Those words as an answer file give the same run again.
    const QString answers = QDir(folder.path()).filePath("answers.txt");
    {
        std::ofstream out(answers.toStdString());
        for (const std::string& line : done)
            out << line << "\n";
    }
    quol::AnswerFile file;
    ASSERT_TRUE(file.Load(answers.toStdString())) << file.Error();
    ScriptedUser replay;
    file.Queue(replay);
    const QString second = QDir(folder.path()).filePath("replay");
    quol::RunRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(second.toStdString(), "replay", error)) << error;
    replay.onWait = [&recorder](const ScriptedUser::WaitState& s) { recorder.Wait(s); };
    replay.onPlayed = [&recorder](const ScriptedUser::Answer& a, const ScriptedUser::WaitState&) {
        recorder.Answer(a.what);
    };
    EXPECT_EQ(replay.Run(Lesson), 0);
    recorder.Finish(0, "");
    EXPECT_TRUE(replay.Ok()) << replay.Report();

    auto transcript = [](const QString& dir) {
        QFile f(QDir(dir).filePath("transcript.txt"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        return text.mid(text.indexOf('\n') + 1).toStdString(); // without the program line
    };
    EXPECT_EQ(transcript(second), transcript(first));
    EXPECT_NE(transcript(first).find("004 box Gruss: Hallo\n    > ok\n"), std::string::npos) << transcript(first);
}

TEST(RecordOfAPerson, WindowTitlesBecomeSafeFileNames)
{
    using quol::RunRecorder;
    EXPECT_EQ(RunRecorder::SafeName("Binarisiertes Bild"), "Binarisiertes_Bild");
    EXPECT_EQ(RunRecorder::SafeName("g' = mult*g + add"), "g_mult_g_add");
    EXPECT_EQ(RunRecorder::SafeName("../../etc/passwd"), "etc_passwd");
    EXPECT_EQ(RunRecorder::SafeName("endg\xC3\xBCltige ZHK-Markierungen"), "endg\xC3\xBCltige_ZHK-Markierungen");
    EXPECT_EQ(RunRecorder::SafeName(""), "Fenster");
    EXPECT_EQ(RunRecorder::SafeName(std::string(200, 'x')).size(), 60u);
}

namespace {

// Plays an answer file's text on a small lesson; false if the file is refused.
bool PlayAnswers(const std::string& text, ScriptedUser& user, std::string& error)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("answers.txt");
    {
        std::ofstream out(path.toStdString(), std::ios::binary);
        out << text;
    }
    quol::AnswerFile file;
    if (!file.Load(path.toStdString())) {
        error = file.Error();
        return false;
    }
    file.Queue(user);
    return true;
}

} // namespace

// Clicks are given in image coordinates, whatever the zoom; with a title they
// go to that window, and a right click or a close request cancels.
TEST(ClickAnswers, TakeImageCoordinatesAtAnyZoom)
{
    struct Case {
        const char* answer;
        double zoom;
        POINT expected;
    };
    const Case cases[] = {
        {"click 37 21", 1.0, {37, 21}},   {"click 37 21", 2.0, {37, 21}}, {"click 99 49", 1.5, {99, 49}},
        {"click 0 0 Bild", 2.0, {0, 0}}, {"rightclick 5 5", 2.0, {-1, -1}}, {"close image Bild", 1.0, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " at zoom " + std::to_string(c.zoom));
        ScriptedUser user;
        std::string error;
        ASSERT_TRUE(PlayAnswers(std::string(c.answer) + "\nclose frame\n", user, error)) << error;
        POINT got{-7, -7};
        user.Run([&](LessonApplication&) {
            TyxApplication::SetZoom(c.zoom);
            TyxDIBitmap image(100, 50);
            TyxBitmapWindow window;
            window.SetDIBitmap(image, "Bild");
            window.GetMousePos(got);
        });
        EXPECT_TRUE(user.Ok()) << user.Report();
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
    }
}

TEST(ClickAnswers, OutsideTheImageOrInAnUnknownWindowIsAMisfit)
{
    for (const char* answer : {"click 100 10", "click 3 3 Anderes"}) {
        ScriptedUser user;
        std::string error;
        ASSERT_TRUE(PlayAnswers(std::string(answer) + "\n", user, error)) << error;
        POINT got{-7, -7};
        user.Run([&](LessonApplication&) {
            TyxDIBitmap image(100, 50);
            TyxBitmapWindow window;
            window.SetDIBitmap(image, "Bild");
            window.GetMousePos(got);
        });
        ASSERT_FALSE(user.Ok()) << answer;
        EXPECT_EQ(user.First().answer, 0u) << answer;
        EXPECT_NE(user.First().wait.find("click wait in image window 'Bild'"), std::string::npos) << user.First().wait;
        EXPECT_TRUE(user.First().why.find("outside the image of 100 x 50") != std::string::npos ||
                    user.First().why.find("no image window 'Anderes'") != std::string::npos)
            << user.First().why;
    }
}

// Users that end out of order leave the newest one answering, and after the
// last the default answer again (never the hook of a user that is gone).
TEST(ScriptedUsers, EndingOutOfOrderKeepsTheNewestAnswering)
{
    auto older = std::make_unique<ScriptedUser>();
    auto newer = std::make_unique<ScriptedUser>();
    older.reset();
    newer->Step().Menu(101);
    EXPECT_EQ(newer->Run([](LessonApplication& app) { app.m_pCtrl->Wait(1); }), 0);
    EXPECT_TRUE(newer->Ok()) << newer->Report();
    newer.reset();
    // The default user closes a message box by itself.
    EXPECT_EQ(quol::ShowMessageBox(nullptr, "Hallo", "Gruss", quol::kBoxOk), quol::kAnswerOk);
}

// The message of a misfit is one line (on standard error, in the record and
// for whoever reads them line by line), also at a box of several lines.
TEST(AnswerMisfit, AtABoxOfSeveralLinesIsOneLine)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("antworten.txt");
    {
        std::ofstream out(path.toStdString());
        out << "value 1\n";
    }
    quol::AnswerFile answers;
    ASSERT_TRUE(answers.Load(path.toStdString())) << answers.Error();
    ScriptedUser user;
    answers.Queue(user);
    user.Run([](LessonApplication&) { quol::ShowMessageBox(nullptr, "Zeile 1\nZeile 2", "Fehler", quol::kBoxOk); });
    std::string message;
    EXPECT_EQ(answers.Outcome(user, message), 3);
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_NE(message.find("with text 'Zeile 1\\nZeile 2'"), std::string::npos) << message;
}

// A person types the value letter by letter and ends with the frame's close
// box: the wait is one wait with its proposal, and the close box an answer.
TEST(RecordOfAPerson, TypingIsOneWaitAndTheCloseBoxAnAnswer)
{
    QTemporaryDir folder;
    const QString record = QDir(folder.path()).filePath("record");
    ScriptedUser person;
    person.TypeValue("1").TypeValue("12").EnterValue("12.5").CloseFrame();
    quol::RunRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(record.toStdString(), "person", error)) << error;
    recorder.WatchPerson();
    const int code = person.Run([](LessonApplication& app) {
        double value = 0;
        app.m_pCtrl->GetValue(value, 1.0, "Wert?");
        app.m_pCtrl->SetText("Weiter");
        app.m_pCtrl->Wait(1);
    });
    recorder.Finish(code, "");
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(person.Ok()) << person.Report();
    QFile f(QDir(record).filePath("transcript.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text.mid(text.indexOf('\n') + 1).toStdString(),
              "001 pad OK: Wert? [1.]\n    > value 12.5\n002 pad STEP: Weiter\n    > close frame\nend 0\n");
}

// Pictures are written at a wait only for windows whose content changed, and
// a true-colour window's picture has its colours.
TEST(RecordOfAPerson, PicturesOnlyWhenTheContentChanged)
{
    QTemporaryDir folder;
    const QString record = QDir(folder.path()).filePath("record");
    ScriptedUser user;
    user.Step().Step().Step().Menu(101);
    quol::RunRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(record.toStdString(), "test", error)) << error;
    user.onWait = [&recorder](const ScriptedUser::WaitState& s) { recorder.Wait(s); };
    user.onPlayed = [&recorder](const ScriptedUser::Answer& a, const ScriptedUser::WaitState&) {
        recorder.Answer(a.what);
    };
    EXPECT_EQ(user.Run([](LessonApplication& app) {
        TyxDIBitmap24 colour(8, 4);
        colour.SetPixel(2, 1, RGBTRIPLE{10, 20, 30}); // blue, green, red
        TyxBitmap24Window shown(colour, "Farbe bunt");
        TyxDIBitmap grey(6, 5);
        grey.SetPixel(1, 1, 77);
        TyxBitmapWindow greyShown(grey, "Grau");
        app.m_pCtrl->Wait(1); // 001: both new
        app.m_pCtrl->Wait(1); // 002: nothing changed
        grey.SetPixel(2, 2, 99);
        greyShown.Update(0);
        app.m_pCtrl->Wait(1); // 003: the grey one changed
    }), 0);
    recorder.Finish(0, "");
    EXPECT_TRUE(user.Ok()) << user.Report();
    const QStringList pictures = QDir(record).entryList({"*.png"}, QDir::Files, QDir::Name);
    EXPECT_EQ(pictures.join(' ').toStdString(), "001-Farbe_bunt.png 001-Grau.png 003-Grau.png");
    const QImage colour(QDir(record).filePath("001-Farbe_bunt.png"));
    ASSERT_EQ(colour.size(), QSize(8, 4));
    EXPECT_EQ(colour.pixel(2, 1) & 0xFFFFFF, 0x1E140Au); // red 30, green 20, blue 10
    EXPECT_EQ(colour.pixel(0, 0) & 0xFFFFFF, 0u);
    const QImage grey(QDir(record).filePath("003-Grau.png"));
    EXPECT_EQ(qGray(grey.pixel(1, 1)), 77);
    EXPECT_EQ(qGray(grey.pixel(2, 2)), 99);
}

// In GO mode the pad line changes without a stop; each new text is recorded once.
TEST(RecordOfAPerson, PadTextsOfARunInGoModeAreRecordedOnce)
{
    QTemporaryDir folder;
    const QString record = QDir(folder.path()).filePath("record");
    ScriptedUser user;
    user.Go().Step().Menu(101);
    quol::RunRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(record.toStdString(), "test", error)) << error;
    user.onWait = [&recorder](const ScriptedUser::WaitState& s) { recorder.Wait(s); };
    user.onPlayed = [&recorder](const ScriptedUser::Answer& a, const ScriptedUser::WaitState&) {
        recorder.Answer(a.what);
    };
    EXPECT_EQ(user.Run([](LessonApplication& app) {
        app.m_pCtrl->SetText("Start");
        app.m_pCtrl->Wait(0);
        for (const char* text : {"Zeile", "Zeile", "Zeile", "Ende der Zeilen"}) {
            app.m_pCtrl->SetText(text);
            app.m_pCtrl->Wait(0); // GO mode: only a look at the queue
        }
        app.m_pCtrl->Wait(1);
    }), 0);
    recorder.Finish(0, "");
    EXPECT_TRUE(user.Ok()) << user.Report();
    QFile file(QDir(record).filePath("transcript.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "# test\n"
                                            "001 pad STEP: Start\n"
                                            "    > GO\n"
                                            "    pad text: Zeile\n"
                                            "    pad text: Ende der Zeilen\n"
                                            "002 pad STEP: Ende der Zeilen\n"
                                            "    > STEP\n"
                                            "003 idle\n"
                                            "    > menu 101\n"
                                            "end 0\n");
}

// A pipe in the place of an earlier record's transcript is refused at once,
// not waited on.
TEST(RecordOfAPerson, APipeForTheTranscriptIsRefused)
{
    QTemporaryDir folder;
    const QString pipe = QDir(folder.path()).filePath("transcript.txt");
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    {
        std::ofstream manifest(QDir(folder.path()).filePath("manifest.txt").toStdString());
        manifest << "transcript.txt\n";
    }
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        // Reads the pipe if the recorder still waits after two seconds, so the test ends.
        for (int i = 0; i < 400 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!done) {
            const int fd = ::open(pipe.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(fd);
        }
    });
    quol::RunRecorder recorder;
    std::string error;
    const bool opened = recorder.Open(folder.path().toStdString(), "person", error);
    done = true;
    unblock.join();
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, folder.path().toStdString() +
                         ": transcript.txt is no part of the earlier record there; the folder is left as it is");
    EXPECT_TRUE(QFileInfo(pipe).exists());
}

// Answers from a pipe: refused at once as no answer file, not waited on.
TEST(AnswerFiles, APipeIsNoAnswerFile)
{
    QTemporaryDir folder;
    const std::string pipe = QDir(folder.path()).filePath("antworten.txt").toStdString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> done{false}, blocked{false};
    std::thread unblock([&] {
        for (int i = 0; i < 400 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Only a reader waiting on the pipe lets this open succeed.
        for (int fd; !done; std::this_thread::sleep_for(std::chrono::milliseconds(5)))
            if ((fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) >= 0) {
                blocked = true;
                ::close(fd);
            }
    });
    quol::AnswerFile file;
    EXPECT_FALSE(file.Load(pipe));
    done = true;
    unblock.join();
    EXPECT_FALSE(blocked) << "the answer file was waited on";
    EXPECT_EQ(file.Error(), pipe + ": cannot read the answer file");
}

// A line of 200 MB (a hole in the file) is refused without reading it into
// memory, and a long bad word is quoted by its first letters only.
TEST(AnswerFiles, AHugeLineIsRefusedAndALongWordQuotedShort)
{
#if defined(QUOL_TEST_ASAN)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
    QTemporaryDir folder;
    const std::string huge = QDir(folder.path()).filePath("riesig.txt").toStdString();
    {
        std::ofstream out(huge, std::ios::binary);
        out << "step\nstep ";
    }
    ASSERT_EQ(::truncate(huge.c_str(), 200ll << 20), 0);
    const std::string word = QDir(folder.path()).filePath("wort.txt").toStdString();
    {
        std::ofstream out(word, std::ios::binary);
        out << "step\n" << std::string(10000, 'x') << "\n";
    }
    auto loadHuge = [&] {
        const rlimit limit{quoltest::AddressSpaceInUse() + (32ull << 20), RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &limit);
        quol::AnswerFile file;
        const bool loaded = file.Load(huge);
        std::fprintf(stderr, "%s\n", file.Error().c_str());
        std::_Exit(!loaded && file.Error() == huge + ":2: the line is longer than 16384 bytes" ? 0 : 1);
    };
    EXPECT_EXIT(loadHuge(), ::testing::ExitedWithCode(0), "");
    quol::AnswerFile file;
    EXPECT_FALSE(file.Load(word));
    EXPECT_EQ(file.Error(), word + ":2: unknown word '" + std::string(60, 'x') + "...'");
}
