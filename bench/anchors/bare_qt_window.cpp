// The yardstick of the launch benchmark: the least a Qt widgets program does to show a window, one
// empty main window titled as the benchmark asks, built with the same compiler and flags as the program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bare Qt window"));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
