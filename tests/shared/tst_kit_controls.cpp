/*
 * Drives a path field and a clickable text label with synthetic drag and mouse events, then checks
 * the state each widget is left in. One scratch directory, filled before the first test runs,
 * supplies the paths that the drop tests share. The data rows name dragged items by short words,
 * which the test body turns into URLs because the scratch paths are known only at run time. Drag
 * events go straight to the widget, without a platform drag session. Keyboard focus and mouse
 * tracking need a real window, so those tests wait for one to be active or exposed.
 */
#include "views/ClickableText.h"
#include "views/FilePathField.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace ClickableTextColors;

class TestKitControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filePathDrops_data();
    void filePathDrops();
    void dropWhileEditedIsRefused();
    void clickableTextTracking_data();
    void clickableTextTracking();

private:
    // Removes the directory with its contents when the test object is destroyed, so the paths
    // below are valid for the whole run and no test deletes them.
    QTemporaryDir m_scratch;
    QString m_file, m_otherFile, m_folder;
};

namespace {

// Sends a drag of @p urls over @p field and, when it is accepted, the drop. Answers whether the
// drag entered was accepted.
bool dragAndDrop(QWidget *field, const QList<QUrl> &urls, bool drop = true)
{
    // The drag events hold just a pointer to this data, so it has to live until the last sendEvent
    // has returned.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = field->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    // A widget that refuses the drag on entry gets no drop in a real session either, so the
    // function stops here. The result speaks of the entry alone; callers check the field's text to
    // learn what the drop did.
    if (!enter.isAccepted())
        return false;
    // Without the drop, the field stays as if the drag still hovered over it, until the caller
    // sends a leave event.
    if (drop) {
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &dropped);
    }
    return true;
}

} // namespace

void TestKitControls::initTestCase()
{
    // When a check fails in this function, Qt Test skips the test functions, so none of them runs
    // with half the paths in place.
    QVERIFY(m_scratch.isValid());
    m_file = m_scratch.filePath(QStringLiteral("Contacts.qdf"));
    m_otherFile = m_scratch.filePath(QStringLiteral("Notes.qdf"));
    m_folder = m_scratch.filePath(QStringLiteral("Datafiles"));
    for (const QString &path : { m_file, m_otherFile }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir().mkdir(m_folder));
}

void TestKitControls::filePathDrops_data()
{
    QTest::addColumn<bool>("acceptsFiles");
    QTest::addColumn<bool>("acceptsDirectories");
    QTest::addColumn<QStringList>("dragged"); // names: file, other, folder, missing, web
    QTest::addColumn<QString>("shown"); // the name whose path is shown; empty: refused

    const QStringList both { QStringLiteral("file"), QStringLiteral("other") };
    QTest::newRow("two files: the first") << true << true << both << QStringLiteral("file");
    QTest::newRow("folder, both accepted")
        << true << true << QStringList { QStringLiteral("folder"), QStringLiteral("file") } << QStringLiteral("folder");
    // An empty last column stands for three expectations at once: the entry is refused, the text
    // stays "before" and editingFinished is not emitted.
    QTest::newRow("folder, files only") << true << false << QStringList { QStringLiteral("folder") } << QString();
    QTest::newRow("file, folders only") << false << true << QStringList { QStringLiteral("file") } << QString();
    QTest::newRow("folders only, folder first")
        << false << true << QStringList { QStringLiteral("folder"), QStringLiteral("file") }
        << QStringLiteral("folder");
    // This path is never created, so nothing on disk tells whether it is a file or a folder; a
    // field that takes files alone must still accept it.
    QTest::newRow("missing path counts as a file")
        << true << false << QStringList { QStringLiteral("missing") } << QStringLiteral("missing");
    QTest::newRow("not a file name") << true << true << QStringList { QStringLiteral("web") } << QString();
}

void TestKitControls::filePathDrops()
{
    QFETCH(bool, acceptsFiles);
    QFETCH(bool, acceptsDirectories);
    QFETCH(QStringList, dragged);
    QFETCH(QString, shown);

    // Built for each row from the paths set up in initTestCase. A name misspelt in a row would
    // look up an empty URL here, not raise an error.
    const QHash<QString, QUrl> urls {
        { QStringLiteral("file"), QUrl::fromLocalFile(m_file) },
        { QStringLiteral("other"), QUrl::fromLocalFile(m_otherFile) },
        { QStringLiteral("folder"), QUrl::fromLocalFile(m_folder) },
        { QStringLiteral("missing"), QUrl::fromLocalFile(m_scratch.filePath(QStringLiteral("gone.qdf"))) },
        { QStringLiteral("web"), QUrl(QStringLiteral("https://example.com/a.qdf")) },
    };
    QList<QUrl> drag;
    for (const QString &name : dragged)
        drag.append(urls.value(name));

    FilePathField field;
    QVERIFY(field.acceptsFiles());
    QVERIFY(field.acceptsDirectories());
    QVERIFY(!field.accessibleName().isEmpty());
    field.setAcceptsFiles(acceptsFiles);
    field.setAcceptsDirectories(acceptsDirectories);
    // A known starting text shows whether a refused drop left the field alone.
    field.setText(QStringLiteral("before"));
    QSignalSpy action(&field, &QLineEdit::editingFinished);

    // Entering highlights the field; leaving takes the highlight away.
    const bool accepted = dragAndDrop(&field, drag, false);
    QCOMPARE(accepted, !shown.isEmpty());
    QCOMPARE(field.isHighlighted(), accepted);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&field, &leave);
    QVERIFY(!field.isHighlighted());

    // The second drag goes through to the drop. For "two files: the first" the field then shows
    // m_file and editingFinished has come once; for "not a file name" it still shows "before" with
    // a count of 0.
    QCOMPARE(dragAndDrop(&field, drag), !shown.isEmpty());
    QVERIFY(!field.isHighlighted());
    QCOMPARE(field.text(), shown.isEmpty() ? QStringLiteral("before") : urls.value(shown).toLocalFile());
    QCOMPARE(action.count(), shown.isEmpty() ? 0 : 1);
}

void TestKitControls::dropWhileEditedIsRefused()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Created without a parent; adding it to the window's layout makes the window its owner.
    auto *field = new FilePathField;
    auto *other = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(other);
    field->setText(QStringLiteral("/kept/path"));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    field->setFocus();
    QVERIFY(field->hasFocus());
    // With everything selected, the typed letters replace the path instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("typed"));
    QCOMPARE(field->text(), QStringLiteral("typed"));

    // The refused drag also ends the edit: the typed text is discarded, the earlier path returns
    // and the focus is gone. That is what lets the second drop succeed.
    QVERIFY(!dragAndDrop(field, { QUrl::fromLocalFile(m_file) }));
    QCOMPARE(field->text(), QStringLiteral("/kept/path"));
    QVERIFY(!field->hasFocus());
    QVERIFY(!field->isHighlighted());

    // Once no longer edited, the same drop is taken.
    QVERIFY(dragAndDrop(field, { QUrl::fromLocalFile(m_file) }));
    QCOMPARE(field->text(), m_file);
}

void TestKitControls::clickableTextTracking_data()
{
    QTest::addColumn<bool>("visitedBefore");
    QTest::addColumn<QList<QPoint>>("moves"); // positions, relative to the text's centre
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("sent");

    // The label is 20 pixels high, so 500 below its centre is well outside it.
    const QPoint outside(0, 500);
    QTest::newRow("click") << false << QList<QPoint> {} << QPoint() << true;
    QTest::newRow("released outside") << false << QList<QPoint> { outside } << outside << false;
    // No new click is sent here, yet the text must return to the visited colour, not the basic
    // one.
    QTest::newRow("released outside, visited") << true << QList<QPoint> { outside } << outside << false;
    QTest::newRow("out and back in") << false << QList<QPoint> { outside, QPoint(2, 0) } << QPoint(2, 0) << true;
}

void TestKitControls::clickableTextTracking()
{
    QFETCH(bool, visitedBefore);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QPoint, release);
    QFETCH(bool, sent);

    ClickableText text(QStringLiteral("www.example.com"));
    text.resize(200, 20);
    text.show();
    QVERIFY(QTest::qWaitForWindowExposed(&text));
    QCOMPARE(text.textColor(), basicClickableTextColor());
    QSignalSpy clicked(&text, &ClickableText::clicked);
    const QPoint centre = text.rect().center();
    // A complete click puts the label in its visited state; clearing the spy keeps that click out
    // of the count checked at the end.
    if (visitedBefore) {
        QTest::mouseClick(&text, Qt::LeftButton, {}, centre);
        QCOMPARE(clicked.count(), 1);
        clicked.clear();
    }

    QTest::mousePress(&text, Qt::LeftButton, {}, centre);
    QVERIFY(text.beingClicked());
    QCOMPARE(text.textColor(), trackingClickableTextColor());
    for (const QPoint &move : moves) {
        // A move during a press changes no button but reports the left one as held, hence the two
        // different button arguments.
        QMouseEvent event(QEvent::MouseMove, QPointF(centre + move), text.mapToGlobal(QPointF(centre + move)),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&text, &event);
        const bool inside = text.rect().contains(centre + move);
        // While the pointer is outside, the label shows the colour it had before the press, so the
        // user can see that releasing there sends nothing.
        QCOMPARE(text.textColor(),
            inside              ? trackingClickableTextColor()
                : visitedBefore ? visitedClickableTextColor()
                                : basicClickableTextColor());
    }
    QTest::mouseRelease(&text, Qt::LeftButton, {}, centre + release);
    QVERIFY(!text.beingClicked());
    QCOMPARE(clicked.count(), sent ? 1 : 0);
    QCOMPARE(text.beenClicked(), sent || visitedBefore);
    QCOMPARE(text.textColor(), (sent || visitedBefore) ? visitedClickableTextColor() : basicClickableTextColor());
}

QTEST_MAIN(TestKitControls)
#include "tst_kit_controls.moc"
