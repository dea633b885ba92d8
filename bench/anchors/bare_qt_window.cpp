// The yardstick of the launch benchmark: the least a Qt widgets program does to show a window, one
// main window titled as the benchmark asks and showing a label, built with the same compiler and flags
// as the program. The label makes it lay out and draw text, as every real first window does.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bare Qt window"));
    QLabel label(QStringLiteral("A bare Qt window"));
    window.setCentralWidget(&label);
    window.resize(640, 480);
    window.show();
    return app.exec();
}
