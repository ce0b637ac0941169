// A Linux window that drags the files named on its command line, as a file manager does,
// when the mouse is pressed on it: the Windows window under Wine gets them through XDND,
// which Wine hands on as an OLE drop.
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

class DragSource : public QWidget {
 public:
  QList<QUrl> urls;

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  DragSource source;
  for (int i = 1; i < argc; ++i) source.urls << QUrl::fromLocalFile(QFile::decodeName(argv[i]));
  source.setWindowTitle(QStringLiteral("drag-source"));
  source.setGeometry(760, 40, 200, 200);
  source.show();
  return app.exec();
}
