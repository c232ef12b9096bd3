// Entry point of the IDE. Everything else lives in the libraries so that
// tests can drive it in-process.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle("kestruneD - D Programming Language IDE");
    w.resize(800, 600);
    w.show();
    return app.exec();
}
