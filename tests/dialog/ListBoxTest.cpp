// TyxListBox: lines, slots, the dialog's answers, the column layout and the
// saved file.
#include "DialogTestSupport.h"
#include "ListBoxControl.h"
#include "TyxConvolution.h"
#include "TyxListBox.h"
#include "Window.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>

#include <vector>

namespace {

// The open dialog's layout state.
struct Layout : TyxListBox {
    // Both members are static, so the layout can be read from a dialog check that has no list
    // object at hand.
    static int NumTab() { return m_NumTab; }
    static int Tab(int i) { return m_npTabArray[i]; }
};

// The lines of a list box, read back through its saved file.
std::string Lines(TyxListBox& list, const TempFolder& tmp)
{
    // Successive calls in a test write to the same file, so Save has to replace the old contents.
    // The special return value keeps a failed save apart from an empty list.
    const std::string path = tmp.Path("lines.asw");
    if (!list.Save(path.c_str()))
        return "<not saved>";
    return FileBytes(path);
}

TEST(ListBox, LinesAreInsertedAndDeletedByTheirNumber)
{
    TempFolder tmp;
    ScriptedUser user;
    RunWith(user, [&](LessonApplication&) {
        TyxListBox list;
        list.AddItem("a", -1);
        list.AddItem("b", 0);
        list.AddItem("x", 2);
        EXPECT_EQ(Lines(list, tmp), "a\r\nx\r\nb\r\n");
        auto [text, where] = Thrown([&] { list.AddItem("y", 4); });
        EXPECT_EQ(text, "[Fehler beim Anhängen bzw. Einhängen eines Items in die Liste]");
        EXPECT_EQ(where, "TyxListBox::AddItem");
        list.AddItem("z", 1);
        list.AddItem("w", 4);
        EXPECT_EQ(Lines(list, tmp), "z\r\na\r\nx\r\nw\r\nb\r\n");
        EXPECT_EQ(list.GetCount(), 5);

        list.DeleteItem(0);
        list.DeleteItem(1);
        list.DeleteItem(2);
        EXPECT_EQ(Lines(list, tmp), "a\r\nw\r\n");
        std::tie(text, where) = Thrown([&] { list.DeleteItem(3); });
        EXPECT_EQ(text, "[Index nRow übersteigt Anzahl Items, bzw. ist kleiner 0]");
        EXPECT_EQ(where, "TyxListBox::DeleteItem");
        std::tie(text, where) = Thrown([&] { list.DeleteItem(-1); });
        EXPECT_EQ(where, "TyxListBox::DeleteItem");
        EXPECT_EQ(Lines(list, tmp), "a\r\nw\r\n");

        TyxListBox one;
        std::tie(text, where) = Thrown([&] { one.AddItem("x", 1); });
        EXPECT_EQ(where, "TyxListBox::AddItem");
        one.AddItem("x", 0);
        one.DeleteItem(1);
        one.AddItem("neu", -1);
        EXPECT_EQ(Lines(one, tmp), "neu\r\n");
        // The appended line after deleting the last one must hang on a live tail.
        one.DeleteItem(0);
        one.AddItem("p", -1);
        one.AddItem("q", -1);
        EXPECT_EQ(Lines(one, tmp), "p\r\nq\r\n");
    });
}

TEST(ListBox, AddItemsAndValueLines)
{
    TempFolder tmp;
    ScriptedUser user;
    RunWith(user, [&](LessonApplication&) {
        TyxListBox list;
        const char* texts[] = {"eins", "zwei"};
        list.AddItems(texts, 2);
        list.AddStrValue("Mittelwert", 12, nullptr, 5);
        list.AddStrValue("x", 1.5);
        // A null name ends the pairs: nothing from there on is added, not even "e" with 5,
        // although it is complete. Name and value are separated by tabs, and doubles are written
        // with six decimals.
        list.AddStrValue("a", 1, "b", -2, "c", 3, nullptr, 4, "e", 5);
        list.AddStrValue("p", 0.25, "q", -1.0);
        EXPECT_EQ(Lines(list, tmp), "eins\r\nzwei\r\nMittelwert\t12\r\nx\t1.500000\r\na\t1\tb\t-2\tc\t3\r\n"
                                    "p\t0.250000\tq\t-1.000000\r\n");

        // One wrong call with the message and the place it must report. The int and double forms
        // of AddStrValue name themselves differently, so where also shows which overload was
        // chosen.
        struct Bad {
            std::function<void()> call;
            const char* text;
            const char* where;
        };
        const Bad bad[] = {
            {[&] { list.AddItems(texts, 0); }, "Falscher Parameter", "TyxListBox::AddItems"},
            {[&] { list.AddItems(nullptr, 2); }, "Falscher Parameter", "TyxListBox::AddItems"},
            {[&] { list.AddStrValue(nullptr, 1); }, "Falscher Parameter", "TyxListBox::AddStrValue (int)"},
            {[&] { list.AddStrValue(nullptr, 1.0); }, "Falscher Parameter", "TyxListBox::AddStrValue (double)"},
        };
        for (const Bad& b : bad) {
            auto [text, where] = Thrown(b.call);
            EXPECT_EQ(text, b.text);
            EXPECT_EQ(where, b.where);
        }
        const char* withNull[] = {"drei", nullptr, "vier"};
        // A null in the middle is reported, but "vier" behind it is still added: six lines before,
        // eight after.
        auto [text, where] = Thrown([&] { list.AddItems(withNull, 3); });
        EXPECT_EQ(where, "TyxListBox::AddItems");
        EXPECT_EQ(list.GetCount(), 8) << "the good lines are added all the same";
    });
}

TEST(ListBox, FiveSlotsLikeAStackAndTheSixthFails)
{
    TempFolder tmp;
    ScriptedUser user;
    RunWith(user, [&](LessonApplication&) {
        // The boxes are held by pointer so that the vector does not copy them, since a copy shares
        // the lines, and so that the test itself decides the order in which they end.
        auto* boxes = new std::vector<TyxListBox*>;
        for (int i = 0; i < 5; ++i) {
            boxes->push_back(new TyxListBox);
            boxes->back()->AddItem(std::to_string(i).c_str(), -1);
        }
        auto [text, where] = Thrown([&] { TyxListBox sixth; });
        EXPECT_EQ(text, "[Maximale Anzahl Instanzen von TyxListBox überschritten!]");
        EXPECT_EQ(where, "TyxListBox::TyxListBox");
        // Every box kept its own lines.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Lines(*(*boxes)[i], tmp), std::to_string(i) + "\r\n");
        // Reporting off: the sixth has no slot and is harmless.
        TyxApplication::bReportErr = 0;
        {
            TyxListBox sixth;
            sixth.AddItem("x", -1);
            EXPECT_EQ(sixth.ShowList(nullptr, nullptr), 0);
        }
        TyxApplication::bReportErr = 1;
        // The boxes go in the reverse order of their creation. The one made afterwards must find a
        // free slot that holds no lines from before.
        for (int i = 4; i >= 0; --i)
            delete (*boxes)[i];
        delete boxes;
        TyxListBox again;
        again.AddItem("frei", -1);
        EXPECT_EQ(Lines(again, tmp), "frei\r\n");
    });
}

TEST(ListBox, ACopySharesTheLinesAndItsEndLosesNothing)
{
    TempFolder tmp;
    ScriptedUser user;
    RunWith(user, [&](LessonApplication&) {
        TyxListBox list;
        list.AddItem("a", -1);
        {
            // A line added through the copy belongs to list as well, and the assigned box sees
            // both lines. When the block ends, two of the three boxes sharing the lines are gone,
            // yet list must keep them.
            TyxListBox copy(list);
            copy.AddItem("b", -1);
            TyxListBox other;
            other = list;
            EXPECT_EQ(other.GetCount(), 2);
        }
        EXPECT_EQ(Lines(list, tmp), "a\r\nb\r\n");
        // The slot is still taken: the next list box gets a fresh one.
        TyxListBox next;
        next.AddItem("n", -1);
        EXPECT_EQ(Lines(list, tmp), "a\r\nb\r\n");
        EXPECT_EQ(Lines(next, tmp), "n\r\n");
    });
}

TEST(ListBox, ShowListAnswers)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedUser&)> answer;
        int result;
        std::string selection;
    };
    const Case cases[] = {
        {"OK on the preselected first line", [](ScriptedUser& u) { u.ListOk(); }, 1, "eins"},
        {"Abbrechen", [](ScriptedUser& u) { u.ListCancel(); }, 0, ""},
        {"Escape", [](ScriptedUser& u) { u.ListEscape(); }, 0, ""},
        {"line 2 + OK", [](ScriptedUser& u) { u.ListOk(2); }, 2, "zwei\t2"},
        {"double click keeps the choice through Abbrechen",
         [](ScriptedUser& u) { u.ListDoubleClick(3).ListCancel(); }, 3, "drei"},
        {"choosing alone is no choice", [](ScriptedUser& u) { u.ListChoose(3).ListCancel(); }, 0, ""},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        c.answer(user);
        // Starts at -1, so a 0 can come only from ShowList.
        int result = -1;
        char selection[64] = "";
        RunWith(user, [&](LessonApplication&) {
            TyxListBox list("Hilfe");
            list.AddItem("eins", -1);
            list.AddStrValue("zwei", 2);
            list.AddItem("drei", -1);
            result = list.ShowList(nullptr, selection);
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(std::string(selection), c.selection) << c.what;
        // Must hold before the first entry of Lists() is read below.
        ASSERT_FALSE(user.Lists().empty()) << c.what;
        EXPECT_EQ(user.Lists()[0].title, "Hilfe");
        EXPECT_EQ(user.Lists()[0].lines, (std::vector<std::string>{"eins", "zwei\t2", "drei"}));
    }
}

TEST(ListBox, EmptyListAndTooManyColumnsAreReportedBeforeTheDialog)
{
    // No dialog answer is scripted because both calls have to fail before a dialog opens. The
    // fifteen tabs in one line are more than the list allows.
    ScriptedUser user;
    RunWith(user, [&](LessonApplication&) {
        TyxListBox list;
        auto [text, where] = Thrown([&] { list.ShowList(nullptr, nullptr); });
        EXPECT_EQ(text, "[Keine Items in Liste vorhanden!]");
        EXPECT_EQ(where, "TyxListBox::ShowList");
        std::string wide;
        for (int i = 0; i < 15; ++i)
            wide += "x\t";
        list.AddItem(wide.c_str(), -1);
        std::tie(text, where) = Thrown([&] { list.ShowList(nullptr, nullptr); });
        EXPECT_EQ(text, "[Maximale Anzahl Spalten ueberschritten!]");
        EXPECT_EQ(where, "TyxListBox::ShowList");
        EXPECT_EQ(ScriptedUser::OpenDialog("IDD_TYXLISTBOX"), nullptr);
    });
}

TEST(ListBox, ColumnsFollowTheMeasuredWidths)
{
    std::vector<int> narrow, wide;
    int numNarrow = -1, numWide = -1, extent = 0, widest = 0;
    ScriptedUser user;
    // Returns a check that copies the tab stops while the dialog is open, since closing it resets
    // them. It keeps references to the vector and the counter, so both must live until the script
    // has run.
    auto record = [](std::vector<int>& into, int& num) {
        return [&into, &num](QWidget*) {
            num = Layout::NumTab();
            for (int i = 0; i < 14; ++i)
                into.push_back(Layout::Tab(i));
        };
    };
    user.CheckDialog("IDD_TYXLISTBOX", "two columns", record(narrow, numNarrow)).ListOk();
    user.CheckDialog("IDD_TYXLISTBOX", "a wide first column", [&](QWidget* d) {
        record(wide, numWide)(d);
        HWND list = quol::GetDlgItem(quol::HandleOf(d), 1011);
        extent = quol::ListGetHorizontalExtent(list);
        // Must stay the same text as the line added before the second ShowList, because its
        // measured width is compared with the scroll extent.
        const char* longest = "eine Zeile ohne Tabulator, aber sehr, sehr lang";
        widest = quol::ListTextWidth(list, longest, std::strlen(longest));
    });
    user.ListOk();
    RunWith(user, [&](LessonApplication&) {
        TyxListBox list;
        list.AddItem("Nr\tFläche\tSchwerpunkt", -1);
        list.AddItem("1\t12345\t(3, 4)", -1);
        list.ShowList(nullptr, nullptr);
        list.AddItem("eine Zeile ohne Tabulator, aber sehr, sehr lang", -1);
        list.ShowList(nullptr, nullptr);
        // Closing the dialog resets the layout.
        EXPECT_EQ(Layout::NumTab(), 0);
        EXPECT_EQ(Layout::Tab(0), -1);
    });
    ASSERT_EQ(narrow.size(), 14u);
    ASSERT_EQ(wide.size(), 14u);
    // Two tabs in a line make two stops, and the unused places stay at -1.
    EXPECT_EQ(numNarrow, 2);
    EXPECT_GT(narrow[0], 0);
    EXPECT_GT(narrow[1], narrow[0]);
    for (int i = 2; i < 14; ++i)
        EXPECT_EQ(narrow[i], -1);
    EXPECT_EQ(numWide, 2);
    EXPECT_GT(wide[0], narrow[0]) << "a line without tabs widens the first column";
    // The long line has no tab, so it pushes the second stop along with the first; the distance
    // between them depends on texts that are the same in both dialogs.
    EXPECT_EQ(wide[1] - wide[0], narrow[1] - narrow[0]);
    EXPECT_GT(extent, widest) << "the list scrolls to its widest line";
}

TEST(ListBox, TheDialogReopensWhereTheUserLeftIt)
{
    QPoint second;
    ScriptedUser user;
    // The move is followed by Abbrechen, so the position must be remembered even when the dialog
    // ends without a choice.
    user.CheckDialog("IDD_TYXLISTBOX", "move it", [](QWidget* d) { d->move(123, 77); }).ListCancel();
    user.CheckDialog("IDD_TYXLISTBOX", "where is it", [&](QWidget* d) { second = d->pos(); }).ListOk();
    RunWith(user, [&](LessonApplication&) {
        TyxListBox list;
        list.AddItem("a", -1);
        list.ShowList(nullptr, nullptr);
        list.ShowList("neuer Titel", nullptr);
    });
    EXPECT_EQ(second, QPoint(123, 77));
    ASSERT_EQ(user.Lists().size(), 2u);
    EXPECT_EQ(user.Lists()[1].title, "neuer Titel");
}

TEST(ListBox, SpeichernWritesCp1252LinesWithCrLf)
{
    TempFolder tmp;
    const std::string path = tmp.Path("ergebnis.asw");
    ScriptedUser user;
    user.ListSave(path).ListSave("").ListOk();
    int result = -1;
    RunWith(user, [&](LessonApplication&) {
        TyxListBox list;
        list.AddItem("Größe\tWert", -1);
        list.AddItem("", -1);
        list.AddStrValue("Fläche", 42);
        result = list.ShowList(nullptr, nullptr);
    });
    EXPECT_EQ(result, 1);
    // Each umlaut and the ß are a single byte in CP1252. The literal is split behind the escapes
    // because "e" and "c" are hexadecimal digits and would be read as part of them. The empty line
    // is kept as a bare line end.
    EXPECT_EQ(FileBytes(path), "Gr\xF6\xDF" "e\tWert\r\n\r\nFl\xE4" "che\t42\r\n");
}

TEST(ListBox, AnUnwritableFileIsShownAndNothingIsClaimed)
{
    TempFolder tmp;
    // The folders in this path do not exist in the fresh temp folder, so the file cannot be opened
    // for writing.
    const std::string path = tmp.Path("kein/ordner/x.asw");
    ScriptedUser user;
    user.Box(quol::kAnswerOk);
    user.ListSave(path).ListCancel();
    int direct = -1;
    RunWith(user, [&](LessonApplication&) {
        TyxListBox list;
        list.AddItem("a", -1);
        direct = list.Save(path.c_str());
        list.ShowList(nullptr, nullptr);
    });
    EXPECT_EQ(direct, 0);
    // One message comes from the direct Save and one from saving in the dialog. The dialog stays
    // open after its failure, which is why the script still has to cancel it.
    ASSERT_EQ(user.Boxes().size(), 2u);
    for (const auto& box : user.Boxes()) {
        EXPECT_EQ(box.caption, "TyxListBox Fehler!");
        EXPECT_EQ(box.text, "Schreibfehler beim Speichern der Datei.");
    }
    EXPECT_EQ(FileBytes(path), "<missing>");
}

// Counts the dialogs of one template that are shown.
class ShownCounter : public QObject {
public:
    // A filter on the application object sees the events of the other objects too, so dialogs are
    // counted without knowing who opens them. The application must exist before a counter is made.
    explicit ShownCounter(const char* name) : m_name(QString::fromLatin1(name)) { qApp->installEventFilter(this); }
    ~ShownCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->objectName() == m_name)
            ++shown;
        // False passes the event on, so counting does not change what is shown.
        return false;
    }
    int shown = 0;

private:
    QString m_name;
};

TEST(ListBox, NoDialogOpensOnceTheFrameIsClosed)
{
    ShownCounter lists("IDD_TYXLISTBOX"), matrices("MATRIX3X3");
    int result = -1, ok = -1;
    double m[3][3] = {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}};
    ScriptedUser user;
    // As the only answer in the script, the closing is met by Wait(1) inside the body and not at
    // the idle loop.
    user.CloseFrame();
    const int code = user.Run([&](LessonApplication& app) {
        app.m_pCtrl->SetText("warten");
        try {
            // The wait ends with TyxEndMainException, which would normally leave the lesson.
            // Catching it lets the body go on and try both dialogs with the frame closed: each
            // must return 0 at once, and the matrix must keep its values.
            app.m_pCtrl->Wait(1); // the frame is closed here
        } catch (TyxEndMainException&) {
        }
        TyxListBox list;
        list.AddItem("a", -1);
        result = list.ShowList(nullptr, nullptr);
        TyxConvolution dialog;
        ok = dialog.GetValue(m, 1);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(m[1][1], 2.0);
    EXPECT_EQ(lists.shown, 0);
    EXPECT_EQ(matrices.shown, 0);
}

} // namespace
