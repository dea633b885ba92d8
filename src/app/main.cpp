#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarl Desk"));
    QApplication::setOrganizationDomain(QStringLiteral("quarl.com"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quarl Desk"));
    window.menuBar()->addMenu(QStringLiteral("&File"));
    window.resize(480, 120);
    window.show();
    return app.exec();
}
