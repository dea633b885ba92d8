// The menus' shortcuts against the editing keys of a focused text field, with the desktop's own key
// bindings (X11's: Ctrl+K, Ctrl+U and Ctrl+E edit a line there, Ctrl+Backspace deletes a word): a
// key that a field uses goes to the field, not to a command.

#include "app/MainController.h"
#include "app/MainMenu.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXSheetController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/SettingsSheetController.h"
#include "editor_helpers.h"
#include "platform/HXUserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

/// What a text field shows: its text, caret and selection.
struct FieldState
{
    QString text;
    int position = 0;
    QString selected;
    bool operator==(const FieldState &) const = default;
};

FieldState stateOf(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return { line->text(), line->cursorPosition(), line->selectedText() };
    auto *text = qobject_cast<QTextEdit *>(field);
    return { text->toPlainText(), text->textCursor().position(), text->textCursor().selectedText() };
}

/// Types a few words (so that there is something to undo) and puts the caret inside the second.
void prepare(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->clear();
        QTest::keyClicks(line, u"alpha beta gamma"_s);
        line->setCursorPosition(8);
        return;
    }
    auto *text = qobject_cast<QTextEdit *>(field);
    text->clear();
    QTest::keyClicks(text, u"alpha beta gamma"_s);
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, u"second line here"_s);
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(8);
    text->setTextCursor(cursor);
}

char *toString(const FieldState &state)
{
    return QTest::toString(u"\"%1\" at %2, \"%3\" selected"_s.arg(state.text).arg(state.position).arg(state.selected));
}

struct ReferenceLine : QLineEdit
{
    using QLineEdit::keyPressEvent;
};

struct ReferenceText : QTextEdit
{
    using QTextEdit::keyPressEvent;
};

} // namespace

class TestKeysUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void menuKeysLeaveTextFieldsTheirEditingKeys_data();
    void menuKeysLeaveTextFieldsTheirEditingKeys();
    void pastingAnEmptyClipboardIntoTheText();
    void settingsSheetTabKeys_data();
    void settingsSheetTabKeys();

private:
    std::unique_ptr<MainController> m_controller;
    QList<QAction *> m_commands;
    EditorWindowController *m_window = nullptr;
    QTemporaryDir m_dir;
};

void TestKeysUnderWindowManager::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server with a window manager (run through tests/wm/run-under-wm.sh)");
    EditorTestSupport::setUpEditorTests();
    m_controller = EditorTestSupport::launchApplication(m_dir.filePath(u"Datafiles"_s));
    m_commands = m_controller->mainMenu()->actions();
    std::sort(m_commands.begin(), m_commands.end(),
        [](const QAction *a, const QAction *b) { return a->objectName() < b->objectName(); });
    m_commands += m_controller->dialMenu()->actions();

    const QString path = m_dir.filePath(u"Contacts.qmx"_s);
    QVERIFY(QFile::copy(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"), path));
    HXDocument *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true);
    m_window = document ? qobject_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window->window()));
    // Something to paste from the clipboard and the selection (a plain text view given an empty one
    // would crash).
    QGuiApplication::clipboard()->setText(u"clip"_s);
    QGuiApplication::clipboard()->setText(u"selected"_s, QClipboard::Selection);
}

void TestKeysUnderWindowManager::cleanup()
{
    // A command that took a key may have opened its question.
    for (QMessageBox *box : m_window->window()->findChildren<QMessageBox *>())
        if (box->isVisible())
            box->done(0);
}

void TestKeysUnderWindowManager::cleanupTestCase()
{
    EditorTestSupport::closeAllDocuments();
}

void TestKeysUnderWindowManager::menuKeysLeaveTextFieldsTheirEditingKeys_data()
{
    QTest::addColumn<int>("command"); // index into m_commands
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("field"); // "find box" or "text"
    for (qsizetype i = 0; i < m_commands.size(); ++i)
        for (const QKeySequence &key : m_commands.at(i)->shortcuts())
            for (const char *field : { "find box", "text" })
                QTest::addRow("%s %s, %s", qPrintable(m_commands.at(i)->objectName()),
                    qPrintable(key.toString(QKeySequence::PortableText)), field)
                    << int(i) << key << QString::fromLatin1(field);
}

void TestKeysUnderWindowManager::menuKeysLeaveTextFieldsTheirEditingKeys()
{
    QFETCH(int, command);
    QFETCH(QKeySequence, key);
    QFETCH(QString, field);
    QAction *action = m_commands.at(command);
    const bool line = field == QLatin1String("find box");

    // What a plain field of the same kind does with the key, handed to its key handler (an event sent
    // to it would meet the shortcuts first).
    ReferenceLine referenceLine;
    ReferenceText referenceText;
    QWidget *reference = line ? static_cast<QWidget *>(&referenceLine) : &referenceText;
    prepare(reference);
    const FieldState before = stateOf(reference);
    QKeyEvent press(QEvent::KeyPress, key[0].key(), key[0].keyboardModifiers());
    if (line)
        referenceLine.keyPressEvent(&press);
    else
        referenceText.keyPressEvent(&press);
    const FieldState edited = stateOf(reference);
    if (edited == before)
        return; // not a key of the field's
    if (action->property(HXActionRouter::KeepsShortcutInTextFields).toBool()) {
        // Dialing works on the number selected in a field, so Ctrl+D stays with it.
        QCOMPARE(action->objectName(), u"dialPhone:"_s);
        return;
    }

    QWidget *target = line ? static_cast<QWidget *>(m_window->searchField()) : m_window->freeformTextView();
    m_window->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window->window()));
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    prepare(target);
    HXActionRouter::sharedRouter().validateAll();
    int triggered = 0;
    const QMetaObject::Connection counting = connect(action, &QAction::triggered, this, [&triggered] { ++triggered; });
    QTest::keySequence(target, key);
    disconnect(counting);
    QCOMPARE(triggered, 0);
    QCOMPARE(stateOf(target), edited);
}

void TestKeysUnderWindowManager::pastingAnEmptyClipboardIntoTheText()
{
    // With no program owning the clipboard or the selection, X11 gives an empty clipboard: pasting it
    // leaves the text as it is (and the program running).
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    QTextEdit *text = m_window->freeformTextView();
    m_window->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window->window()));
    text->setFocus();
    QTRY_VERIFY(text->hasFocus());
    prepare(text);
    const FieldState before = stateOf(text);
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(text, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
    QAction *paste = m_controller->mainMenu()->action(u"paste:"_s);
    HXActionRouter::sharedRouter().perform(paste);
    QCOMPARE(stateOf(text), before);
    QGuiApplication::clipboard()->setText(u"clip"_s);
    QGuiApplication::clipboard()->setText(u"selected"_s, QClipboard::Selection);
}

int main(int argc, char *argv[])
{
    HXApplication application(argc, argv);
    TestKeysUnderWindowManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keysunderwm.moc"

void TestKeysUnderWindowManager::settingsSheetTabKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("step");
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 1;
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << -1;
    QTest::newRow("Ctrl+PageDown") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << 1;
    QTest::newRow("Ctrl+PageUp") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << -1;
}

void TestKeysUnderWindowManager::settingsSheetTabKeys()
{
    // The keys of every tabbed dialog move the datafile settings sheet round its tabs, from whatever
    // control of the shown tab has the keyboard.
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, step);
    m_window->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window->window()));
    m_window->editDatafileSettings();
    auto *sheet = HXSheetController::findControllerForObject<SettingsSheetController>();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitForWindowActive(sheet));
    auto *tabs = sheet->outlet<QTabWidget>("tabView");
    QVERIFY(tabs && tabs->count() > 2);
    for (int press = 0; press <= tabs->count(); ++press) {
        const int before = tabs->currentIndex();
        QTRY_VERIFY(QApplication::focusWidget() && sheet->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(tabs->currentIndex(), (before + step + tabs->count()) % tabs->count());
        QVERIFY(tabs->isAncestorOf(QApplication::focusWidget()));
    }
    sheet->cancel();
    QTRY_VERIFY(!sheet->isVisible());
}
