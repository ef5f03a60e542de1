// A plain window that appends "press <x> <y>" to the file named by its
// first argument for every mouse press, so the end-to-end harness can tell
// whether a click went through the overlay to the window below.
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QWidget>

class Recorder : public QWidget {
  public:
    explicit Recorder(const QString& path) : log_(path) {
        log_.open(QIODevice::WriteOnly | QIODevice::Append);
        setWindowTitle(QStringLiteral("click recorder"));
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(120, 160, 220));
        setPalette(palette);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        QPoint at = event->globalPosition().toPoint();
        log_.write(QStringLiteral("press %1 %2\n").arg(at.x()).arg(at.y()).toUtf8());
        log_.flush();
    }

  private:
    QFile log_;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 6) return 2;
    Recorder window(QString::fromLocal8Bit(argv[1]));
    window.setGeometry(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    window.show();
    return app.exec();
}
