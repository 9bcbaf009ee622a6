// A file manager's window reduced to what a journey needs: it shows one
// file's name, and a drag that starts on it carries the file as a file
// manager's drag does (a file:// address), for dropping on a window.

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

class TFileLabel : public QLabel {
public:
  explicit TFileLabel(const QString &path) : QLabel(path), path_(path) {
    setAccessibleName(QStringLiteral("File to drag"));
    setMargin(24);
  }

protected:
  void mousePressEvent(QMouseEvent *event) override { pressedAt_ = event->position().toPoint(); }

  void mouseMoveEvent(QMouseEvent *event) override {
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressedAt_).manhattanLength() <
            QApplication::startDragDistance())
      return;
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path_)});
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }

private:
  QString path_;
  QPoint pressedAt_;
};

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc < 2)
    return 2;
  TFileLabel label(QString::fromLocal8Bit(argv[1]));
  label.setWindowTitle(QStringLiteral("Files to drag"));
  label.show();
  return app.exec();
}
