#include "platform/HXNotificationCenter.h"
#include "views/HXViewsListView.h"

#include <QLineEdit>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QtTest>

#include <unistd.h>

namespace {

// A row of a given height holding one text field; its settings are its map with the field's text.
class TestRow : public QObject, public HXViewsListHandler
{
public:
    explicit TestRow(const QVariant &settings, int height = 40, bool loads = true)
        : m_settings(settings.toMap())
    {
        if (!loads)
            return;
        m_container = new QWidget;
        m_container->resize(300, height);
        m_field = new QLineEdit(m_container);
        m_field->setText(m_settings.value(QStringLiteral("Text")).toString());
    }
    ~TestRow() override { delete m_container.data(); }
    QWidget *containerView() override { return m_container; }
    QVariant settings() override
    {
        QVariantMap settings = m_settings;
        settings.insert(QStringLiteral("Text"), m_field ? m_field->text() : QString());
        return settings;
    }
    QLineEdit *field() const { return m_field; }

    static HXViewsListView::HandlerFactory factory()
    {
        return [](HXViewsListView *, const QVariant &settings, const QVariant &) -> QObject * {
            return new TestRow(settings);
        };
    }

private:
    QVariantMap m_settings;
    QPointer<QWidget> m_container;
    QPointer<QLineEdit> m_field;
};

class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        m_file.open();
        fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// A window whose only stretchable content is the list, as in the hot-keys sheet.
struct ListWindow
{
    QWidget window;
    HXViewsListView *list;
    QLineEdit *after;
    ListWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(10, 10, 10, 10);
        list = new HXViewsListView(&window);
        list->setFixedHeight(0);
        after = new QLineEdit(&window);
        layout->addWidget(list);
        layout->addWidget(after);
        window.resize(320, 100);
    }
};

} // namespace

class TestViewsList : public QObject
{
    Q_OBJECT

private slots:
    void windowStrategyArithmetic();
    void rowsFromSettings();
    void insertBeforeAppends();
    void refusedHandlersAreLogged();
    void settingsAreCopies();
    void batches();
    void rowColours();
    void keyLoop();
};

void TestViewsList::windowStrategyArithmetic()
{
    ListWindow w;
    const int K = w.window.height();
    auto *first = new TestRow(QVariantMap {});
    w.list->addHandler(first);
    QCOMPARE(w.window.height(), K + 39); // the first row of 40
    auto *second = new TestRow(QVariantMap {});
    w.list->addHandler(second);
    QCOMPARE(w.window.height(), K + 79); // a second one grows by its full height
    QCOMPARE(second->containerView()->y(), 39);
    QCOMPARE(w.list->height(), 79);

    // Removing a row that leaves another gives back its full height, and the row after the removed
    // one moves up into its place.
    w.list->removeHandler(first);
    QCOMPARE(w.window.height(), K + 39);
    QCOMPARE(second->containerView()->y(), -1);
    QCOMPARE(w.list->count(), 1);
    // Emptying the list gives back the pixel the first add kept: add/remove cycles leave no trace.
    w.list->removeHandler(second);
    QCOMPARE(w.window.height(), K);
    for (int cycle = 0; cycle < 3; ++cycle) {
        auto *a = new TestRow(QVariantMap {});
        auto *b = new TestRow(QVariantMap {});
        w.list->addHandler(a);
        w.list->addHandler(b);
        w.list->removeHandler(b);
        w.list->removeHandler(a);
    }
    QCOMPARE(w.window.height(), K);

    // Replacing a row by a taller one grows the window by the difference.
    auto *row = new TestRow(QVariantMap {});
    w.list->addHandler(row);
    w.list->addHandler(new TestRow(QVariantMap {}));
    const int before = w.window.height();
    auto *tall = new TestRow(QVariantMap {}, 60);
    w.list->replaceHandler(row, tall);
    QCOMPARE(w.window.height(), before + 20);
    QCOMPARE(w.list->firstHandler(), tall);
    QCOMPARE(tall->containerView()->parentWidget(), w.list);
    QVERIFY(!row->containerView()->isVisible());

    // With no rows, removing them all collapses the list to no height.
    w.list->removeAllHandlers();
    QCOMPARE(w.list->count(), 0);
    QCOMPARE(w.window.height(), K);
}

void TestViewsList::rowsFromSettings()
{
    ListWindow w;
    // An empty array with default settings makes exactly one row from them; without them, none.
    w.list->addHandlersWithClass(
        TestRow::factory(), {}, QVariantMap { { QStringLiteral("Text"), QStringLiteral("d") } }, {});
    QCOMPARE(w.list->count(), 1);
    QCOMPARE(w.list->handlerSettings().first().toMap().value(QStringLiteral("Text")).toString(), QStringLiteral("d"));
    w.list->addHandlersWithClass(TestRow::factory(), {}, QVariant(), {});
    QCOMPARE(w.list->count(), 0);
    const QVariantList three = { QVariantMap { { QStringLiteral("Text"), QStringLiteral("a") } },
        QVariantMap { { QStringLiteral("Text"), QStringLiteral("b") } },
        QVariantMap { { QStringLiteral("Text"), QStringLiteral("c") } } };
    w.list->addHandlersWithClass(TestRow::factory(), three, QVariant(), {});
    QCOMPARE(w.list->handlerSettings(), three);
}

void TestViewsList::insertBeforeAppends()
{
    ListWindow w;
    auto *a = new TestRow(QVariantMap { { QStringLiteral("Text"), QStringLiteral("a") } });
    auto *b = new TestRow(QVariantMap { { QStringLiteral("Text"), QStringLiteral("b") } });
    w.list->addHandler(a);
    w.list->insertHandlerBefore(b, a);
    // The window strategy puts a new row at the end, whatever it was inserted next to.
    QCOMPARE(w.list->handlers(), (QList<QObject *> { a, b }));
    QVERIFY(b->containerView()->y() > a->containerView()->y());
}

void TestViewsList::refusedHandlersAreLogged()
{
    ListWindow w;
    const int height = w.window.height();
    QObject plain;
    plain.setObjectName(QStringLiteral("plain"));
    auto *broken = new TestRow(QVariantMap {}, 40, false);
    broken->setObjectName(QStringLiteral("broken"));
    QString logged;
    {
        StandardErrorCapture capture;
        w.list->addHandler(&plain);
        w.list->addHandler(broken);
        logged = capture.text();
    }
    QVERIFY2(logged.contains(QStringLiteral("HXViewsListView: QObject \"plain\"")), qPrintable(logged));
    QVERIFY2(logged.contains(QStringLiteral("doesn't conform to HXViewsListHandlerProtocol")), qPrintable(logged));
    QVERIFY2(logged.contains(QStringLiteral("\"broken\""))
            && logged.contains(QStringLiteral("'s container view failed to load")),
        qPrintable(logged));
    QCOMPARE(w.list->count(), 0);
    QCOMPARE(w.window.height(), height);
    delete broken;
}

void TestViewsList::settingsAreCopies()
{
    ListWindow w;
    auto *row = new TestRow(QVariantMap { { QStringLiteral("Text"), QStringLiteral("before") } });
    w.list->addHandler(row);
    const QVariantList collected = w.list->handlerSettings();
    row->field()->setText(QStringLiteral("after"));
    QCOMPARE(collected.first().toMap().value(QStringLiteral("Text")).toString(), QStringLiteral("before"));
    QCOMPARE(
        w.list->handlerSettings().first().toMap().value(QStringLiteral("Text")).toString(), QStringLiteral("after"));
}

void TestViewsList::batches()
{
    ListWindow w;
    int posted = 0;
    HXNotificationCenter::defaultCenter().addObserver(
        this, HXViewsListView::HandlersDidChangeNotification, w.list, [&](const HXNotification &) { ++posted; });
    w.list->addHandler(new TestRow(QVariantMap {}));
    QCOMPARE(posted, 1); // outside a batch: once per change
    w.list->beginBatch();
    w.list->beginBatch();
    w.list->addHandler(new TestRow(QVariantMap {}));
    w.list->addHandler(new TestRow(QVariantMap {}));
    QCOMPARE(w.list->endBatch(), 1);
    QCOMPARE(posted, 1);
    QCOMPARE(w.list->endBatch(), 0);
    QCOMPARE(posted, 2); // once at the end of the outer batch
    // An unmatched end stays at depth 0 and still runs the closing steps.
    QCOMPARE(w.list->endBatch(), 0);
    QCOMPARE(w.list->batchCount(), 0);
    QCOMPARE(posted, 3);
    w.list->beginBatch();
    QCOMPARE(w.list->batchCount(), 1);
    w.list->endBatch();
    HXNotificationCenter::defaultCenter().removeObserver(this);
}

void TestViewsList::rowColours()
{
    ListWindow w;
    // A style without an alternate tint: the list's own white and light blue.
    QPalette palette = w.list->palette();
    palette.setColor(QPalette::AlternateBase, palette.color(QPalette::Base));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, Qt::white);
    w.list->setPalette(palette);
    for (int i = 0; i < 3; ++i)
        w.list->addHandler(new TestRow(QVariantMap {}));
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QImage image = w.list->grab().toImage();
    const QColor tint = QColor::fromRgbF(0.93f, 0.95f, 0.99f);
    // Sampled left of each row's field, inside the 1-pixel grey border.
    const QList<QWidget *> rows = { static_cast<TestRow *>(w.list->handlers().at(0))->containerView(),
        static_cast<TestRow *>(w.list->handlers().at(1))->containerView(),
        static_cast<TestRow *>(w.list->handlers().at(2))->containerView() };
    const int x = w.list->width() - 3;
    QCOMPARE(QColor(image.pixel(x, rows[0]->y() + 20)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(x, rows[1]->y() + 20)).rgb(), tint.rgb());
    QCOMPARE(QColor(image.pixel(x, rows[2]->y() + 20)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(w.list->width() - 1, rows[1]->y() + 20)), QColor(Qt::gray)); // the border

    // A style with its own alternate colour gives that.
    palette.setColor(QPalette::AlternateBase, QColor(250, 240, 200));
    w.list->setPalette(palette);
    QCOMPARE(w.list->rowColors(), (QList<QColor> { QColor(Qt::white), QColor(250, 240, 200) }));
}

void TestViewsList::keyLoop()
{
    ListWindow w;
    w.list->setOldNextKeyView(w.after);
    auto *a = new TestRow(QVariantMap {});
    auto *b = new TestRow(QVariantMap {});
    w.list->addHandler(a);
    w.list->addHandler(b);
    // What Tab reaches: the next widget in the chain that takes focus by Tab.
    const auto next = [](QWidget *from) {
        QWidget *w = from->nextInFocusChain();
        while (w != from && !(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
        return w;
    };
    QCOMPARE(next(a->field()), b->field());
    QCOMPARE(next(b->field()), w.after);
}

QTEST_MAIN(TestViewsList)
#include "tst_viewslist.moc"
