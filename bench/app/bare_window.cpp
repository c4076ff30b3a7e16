// The yardstick of a start-up: a bare Qt main window of the same toolkit,
// shown, its first frame drawn, then closed.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1024, 768);
    window.show();
    // Once the event loop has drawn the window, the start-up is over.
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
