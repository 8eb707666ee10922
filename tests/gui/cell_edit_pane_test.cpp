// The Edit Cell Content pane's edit box: line breaks shown and read back unchanged, its keys, the typing limit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>

#include "engine/common/string_utils.h"
#include "shell/cell_edit_pane.h"

namespace {

void Press(QWidget& widget, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&widget, &press);
}

}  // namespace

TEST(CellEditPane, LineBreaksRoundTripByteForByte)
{
    struct Case {
        const char* name;
        QString cell;
    };
    const std::vector<Case> cases = {
        {"LF breaks", QStringLiteral("one\ntwo\n")},
        {"CR LF breaks", QStringLiteral("one\r\ntwo")},
        {"a lone CR", QStringLiteral("one\rtwo")},
        {"CR LF and a lone CR", QStringLiteral("a\r\nb\rc")},
        {"no breaks, a non-breaking space", QStringLiteral("a\u00a0b")},
        {"empty", QString()},
    };
    for (const Case& c : cases) {
        CellEditBox box;
        box.SetCellEditText(c.cell);
        EXPECT_EQ(box.CellText(), c.cell) << c.name << ": an unchanged box gives the cell's own text back";
        EXPECT_FALSE(box.toPlainText().contains(u'\r')) << c.name << ": the box never holds a CR";
    }
    EXPECT_EQ(CellTextToPane(QStringLiteral("a\r\nb")), QStringLiteral("a\nb")) << "CR LF is one break, not two";
}

TEST(CellEditPane, EnterAndTabCommitShiftAndAltEnterBreakTheLine)
{
    CellEditBox box;
    box.hasGridView = [] { return true; };
    std::vector<std::pair<QString, int>> commits;
    box.onCommit = [&](const QString& text, int key) { commits.emplace_back(text, key); };

    box.InsertCellEditText(QStringLiteral("a"), false);
    Press(box, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    Press(box, Qt::Key_Return, Qt::ShiftModifier);
    Press(box, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    Press(box, Qt::Key_Return, Qt::AltModifier);
    Press(box, Qt::Key_Return);
    Press(box, Qt::Key_Tab);
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].first, QStringLiteral("ab\nc\n"));
    EXPECT_EQ(commits[0].second, 13);
    EXPECT_EQ(commits[1].second, 9) << "Tab commits instead of leaving the box";

    // A cell whose breaks are CR LF gets them back as CR LF.
    box.SetCellEditText(QStringLiteral("x\r\ny"));
    box.moveCursor(QTextCursor::End);
    Press(box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(box.CellText(), QStringLiteral("x\r\ny\r\n"));
}

// What the limit refuses is said (the status bar shows it), never dropped without a word.
TEST(CellEditPane, WithoutAGridViewNothingIsTypedAndTypingStopsAtTheLimit)
{
    CellEditBox box;
    bool views = false;
    box.hasGridView = [&] { return views; };
    int commits = 0;
    box.onCommit = [&](const QString&, int) { ++commits; };
    QStringList refusals;
    box.onRefused = [&](const QString& reason) { refusals << reason; };
    const auto most = [](qsizetype count) { return QString::fromStdString(FormatWithThousands(count)); };
    Press(box, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    Press(box, Qt::Key_Return);
    EXPECT_TRUE(box.toPlainText().isEmpty());
    EXPECT_EQ(commits, 0);

    views = true;
    // The program may put in more than the user may type.
    const QString full(CellEditBox::kTypingLimit + 5, u'x');
    box.SetCellEditText(full);
    EXPECT_EQ(box.CellText().size(), full.size()) << "text put in by the program is not cut";
    box.moveCursor(QTextCursor::End);
    Press(box, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    EXPECT_EQ(box.CellText().size(), full.size()) << "the user cannot type past the limit";
    Press(box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(box.CellText().size(), full.size()) << "nor break the line there";
    const QString keyRefused =
        QStringLiteral("Not typed: the Edit Cell Content pane holds at most %1 characters.").arg(most(full.size()));
    EXPECT_EQ(refusals, QStringList({keyRefused, keyRefused}));
    refusals.clear();
    // Inside such a text the user may still replace what is there: it grows no longer than it was put in.
    box.moveCursor(QTextCursor::Start);
    box.moveCursor(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    Press(box, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    EXPECT_EQ(box.CellText().size(), full.size());
    EXPECT_TRUE(box.CellText().startsWith(QStringLiteral("yx")));
    EXPECT_TRUE(refusals.isEmpty());

    box.SetCellEditText(QString(CellEditBox::kTypingLimit - 2, u'x'));
    box.moveCursor(QTextCursor::End);
    // A paste is cut to the room left.
    box.PasteText(QStringLiteral("12345"));
    EXPECT_EQ(box.CellText().size(), CellEditBox::kTypingLimit);
    EXPECT_TRUE(box.CellText().endsWith(QStringLiteral("x12")));
    EXPECT_EQ(refusals, QStringList({QStringLiteral("Pasted in part: the Edit Cell Content pane holds at most %1 "
                                                    "characters.")
                                         .arg(most(CellEditBox::kTypingLimit))}));
    refusals.clear();

    // Typing into a selection replaces it: the room counts the selected characters as free.
    box.selectAll();
    Press(box, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    EXPECT_EQ(box.CellText(), QStringLiteral("z"));
    EXPECT_TRUE(refusals.isEmpty());
}

// A megabyte without blanks pasted into a short text is laid out in one pass, not word by word (which took
// the window half a minute).
TEST(CellEditPane, PastingAMegabyteWordDoesNotFreezeTheBox)
{
    CellEditBox box;
    box.hasGridView = [] { return true; };
    box.resize(600, 80);
    box.show();
    box.SetCellEditText(QStringLiteral("short"));
    box.moveCursor(QTextCursor::End);
    const QString word(CellEditBox::kTypingLimit - 5, u'y');
    QGuiApplication::clipboard()->setText(word);
    QElapsedTimer timer;
    timer.start();
    Press(box, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(box.CellText(), QStringLiteral("short") + word);
    // It takes about 1.3 s on a loaded machine and 1.6 s under the sanitizers; the fault took 107 s.
    EXPECT_LT(timer.elapsed(), 6000);
}
