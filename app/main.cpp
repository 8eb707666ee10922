// Entry of the vantrel executable: starts the Qt application and its main window.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Vantrel Software");
    QApplication::setApplicationName("Vantrel");

    QMainWindow window;
    window.setWindowTitle("Vantrel");
    auto* label = new QLabel(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("Vantrel"));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.statusBar()->showMessage("Ready");
    window.resize(1024, 700);
    window.show();
    return QApplication::exec();
}
