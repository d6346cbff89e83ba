// The floor of the start-up benchmark: a bare Qt Widgets program that shows
// one frameless window of the main window's size and idles.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(1150, 780);
    window.setWindowTitle(QStringLiteral("floor"));
    window.show();
    return app.exec();
}
