// The record-information palette: one window for the whole run, made on its first showing, describing
// the current record of the main datafile window (creator and last modifier, never the viewer), keeping
// its frame in the user defaults. A process of its own, so that the palette is new here.

#include "controllers/HXDocumentController.h"
#include "datafile/RecordData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/RecordInfoPaletteController.h"
#include "editor_helpers.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

class TestRecordPalette : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsCreatorAndModifierOfTheMainWindowsRecord();

private:
    QString makeDatafile(const QString &name);
    QTemporaryDir m_dir;
};

void TestRecordPalette::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
}

QString TestRecordPalette::makeDatafile(const QString &name)
{
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")).toMap();
    QVariantMap records = root.value(QStringLiteral("Records")).toMap();
    for (auto it = records.begin(); it != records.end(); ++it) {
        QVariantMap record = it->toMap();
        const QString tag = name.left(1).toUpper() + it.key().right(1);
        record.insert(QStringLiteral("RecordCreatedBy"), QStringLiteral("Creator ") + tag);
        record.insert(QStringLiteral("RecordModifiedBy"), QStringLiteral("Modifier ") + tag);
        record.insert(QStringLiteral("RecordViewedBy"), QStringLiteral("Viewer ") + tag);
        record.insert(QStringLiteral("RecordCreatedDate"), QDateTime(QDate(2009, 3, 7), QTime(12, 0), Qt::UTC));
        record.insert(QStringLiteral("RecordModifiedDate"), QDateTime(QDate(2010, 11, 28), QTime(12, 0), Qt::UTC));
        *it = record;
    }
    root.insert(QStringLiteral("Records"), records);
    const QString path = m_dir.filePath(name);
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

void TestRecordPalette::showsCreatorAndModifierOfTheMainWindowsRecord()
{
    HXUserDefaults::standardUserDefaults().setString(
        QStringLiteral("140 160 340 150"), QString::fromLatin1(RecordInfoPaletteController::FrameAutosaveName));
    HXDocumentController &documents = HXDocumentController::sharedDocumentController();
    auto *first = qobject_cast<DatafileDocument *>(
        documents.openDocumentWithContentsOfFile(makeDatafile(QStringLiteral("first.qmx")), true));
    QVERIFY(first);
    auto *window = dynamic_cast<EditorWindowController *>(first->windowControllers().value(0));
    QVERIFY(QTest::qWaitForWindowActive(window->window()));

    // Record loads before the palette was ever shown change nothing and make no window.
    window->goToNextRecord();
    RecordInfoPaletteController *palette = RecordInfoPaletteController::sharedRecordInfoPaletteController();
    QCOMPARE(RecordInfoPaletteController::existingController(), palette);
    QVERIFY(!palette->window());
    palette->setRecordInfo(window->recordInfo());
    QVERIFY(!palette->window());

    window->showRecordInfo();
    QWidget *panel = palette->window();
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->windowTitle(), QStringLiteral("Record Info"));
    QVERIFY(panel->windowFlags().testFlag(Qt::Tool));
    // Shown without taking the datafile window's activation.
    QCOMPARE(QApplication::activeWindow(), window->window());
    QCOMPARE(panel->pos(), QPoint(140, 160));
    // Its size is fixed (it is not meant to be resized): only the stored place applies.
    QCOMPARE(panel->minimumSize(), panel->maximumSize());
    QCOMPARE(panel->size(), panel->maximumSize());
    QCOMPARE(palette->createdByText()->text(), QStringLiteral("Creator F2"));
    QCOMPARE(palette->modifiedByText()->text(), QStringLiteral("Modifier F2"));
    QCOMPARE(palette->createdOnText()->text(), QStringLiteral("03/07/09"));
    QCOMPARE(palette->modifiedOnText()->text(), QStringLiteral("11/28/10"));
    for (QLabel *label : panel->findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(QStringLiteral("Viewer")), qPrintable(label->text()));
    // What a screen reader hears: each caption, then the value drawn beside it, labelled by the caption.
    QStringList heard;
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(panel);
    QVERIFY(tree);
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            if (child->role() == QAccessible::StaticText)
                heard.append(child->text(QAccessible::Name));
            walk(child);
        }
    };
    walk(tree);
    QCOMPARE(heard,
        (QStringList { QStringLiteral("Created by:"), QStringLiteral("Creator F2"), QStringLiteral("Created on:"),
            QStringLiteral("03/07/09"), QStringLiteral("Modified by:"), QStringLiteral("Modifier F2"),
            QStringLiteral("Modified on:"), QStringLiteral("11/28/10") }));
    const auto labels = QAccessible::queryAccessibleInterface(palette->modifiedOnText())->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("Modified on:"));

    // Every record load and every window becoming main refresh it.
    window->goToNextRecord();
    QCOMPARE(palette->createdByText()->text(), QStringLiteral("Creator F3"));
    auto *second = qobject_cast<DatafileDocument *>(
        documents.openDocumentWithContentsOfFile(makeDatafile(QStringLiteral("second.qmx")), true));
    auto *other = dynamic_cast<EditorWindowController *>(second->windowControllers().value(0));
    other->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(other->window()));
    QCOMPARE(palette->createdByText()->text(), QStringLiteral("Creator S1"));
    window->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window->window()));
    QTRY_COMPARE(palette->createdByText()->text(), QStringLiteral("Creator F3"));

    // The frame is kept as the user leaves it (moved; its size stays fixed).
    panel->move(220, 240);
    panel->resize(360, 170);
    QTRY_COMPARE(HXUserDefaults::standardUserDefaults().stringForKey(
                     QString::fromLatin1(RecordInfoPaletteController::FrameAutosaveName)),
        QStringLiteral("220 240 %1 %2").arg(panel->maximumWidth()).arg(panel->maximumHeight()));
    EditorTestSupport::closeAllDocuments();
    QVERIFY(panel->isVisible());
}

QTEST_MAIN(TestRecordPalette)
#include "tst_recordpalette.moc"
