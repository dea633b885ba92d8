// The application's style: the desktop style's images, with the overflow buttons' images read only
// when one is first drawn, so that showing a window opens no image-format plug-in.

#include "MappedLibraries.h"
#include "views/HXApplicationStyle.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

class TestKitStyle : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests, so the windows and icons below go through the installed style.
    void initTestCase() { HXApplicationStyle::install(); }

    // First, while nothing has read an image yet in this process.
    void windowOpensNoImagePlugin()
    {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("File"));
        auto *toolbar = window.addToolBar(QStringLiteral("Tools"));
        toolbar->addAction(QStringLiteral("One"));
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Paints at once instead of waiting for the event loop, so anything the style reads for
        // drawing is already mapped when the process's libraries are listed.
        window.repaint();
        const QStringList plugins
            = MappedLibraries::imagePluginsAmong(MappedLibraries::of(QCoreApplication::applicationPid()));
        QVERIFY2(plugins.isEmpty(), qPrintable(plugins.join(u' ')));
    }

    void overflowImagesAreTheDesktopStyles_data()
    {
        QTest::addColumn<int>("pixmap");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("horizontal") << int(QStyle::SP_ToolBarHorizontalExtensionButton) << false;
        QTest::newRow("horizontal, right to left") << int(QStyle::SP_ToolBarHorizontalExtensionButton) << true;
        QTest::newRow("vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton) << false;
    }

    void overflowImagesAreTheDesktopStyles()
    {
        QFETCH(int, pixmap);
        QFETCH(bool, rightToLeft);
        const auto standard = QStyle::StandardPixmap(pixmap);
        QStyleOption option;
        // The direction reaches the style through the option, which lets it choose a mirrored
        // arrow for right-to-left layouts.
        option.direction = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        auto *proxy = qobject_cast<QProxyStyle *>(QApplication::style());
        QVERIFY(proxy);
        // The reference is a fresh instance of the style that the proxy wraps, found by its name,
        // so the expected images follow the desktop in use and no stored pictures are needed. The
        // factory hands over ownership.
        const std::unique_ptr<QStyle> desktop(QStyleFactory::create(proxy->baseStyle()->name()));
        QVERIFY(desktop);
        const QIcon expected = desktop->standardIcon(standard, &option);
        const QIcon icon = QApplication::style()->standardIcon(standard, &option);
        QVERIFY(!icon.isNull());
        // Two separate icons are compared by what they render, at several sizes, since the QIcon
        // objects themselves differ.
        for (const int size : { 8, 16, 32 })
            QCOMPARE(icon.pixmap(size).toImage(), expected.pixmap(size).toImage());
        // Asks for more than the sizes compared above, to check that both icons answer a large
        // request alike.
        QCOMPARE(icon.actualSize(QSize(64, 64)), expected.actualSize(QSize(64, 64)));
    }

    void narrowWindowShowsTheOverflowButton()
    {
        QMainWindow window;
        auto *toolbar = window.addToolBar(QStringLiteral("Tools"));
        // Thirty actions cannot fit in 200 pixels, which forces the toolbar to show its overflow
        // button.
        for (int i = 0; i < 30; ++i)
            toolbar->addAction(QStringLiteral("Item %1").arg(i));
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // This is the object name Qt gives the button internally; if Qt changed it, the lookup
        // would give null and the next check would fail.
        auto *overflow = toolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(overflow);
        // The toolbar may lay itself out after the window is exposed, so visibility is polled.
        QTRY_VERIFY(overflow->isVisible());
        const QImage drawn = overflow->grab().toImage();
        // Something of the image was drawn on the button's plain background.
        const QRgb corner = drawn.pixel(0, 0);
        // The flag stands in both loop conditions, so the scan ends at the first pixel that
        // differs from the corner.
        bool marked = false;
        for (int y = 0; y < drawn.height() && !marked; ++y)
            for (int x = 0; x < drawn.width() && !marked; ++x)
                marked = drawn.pixel(x, y) != corner;
        QVERIFY(marked);
    }
};

QTEST_MAIN(TestKitStyle)
#include "tst_kit_style.moc"
