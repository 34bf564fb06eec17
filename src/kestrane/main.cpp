// kestrane: the desktop front end. The command line goes to Qt unchanged.

#include "core/version.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(core::version);
    MainWindow window;
    window.show();
    return app.exec();
}
