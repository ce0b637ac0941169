/*
 * Filters the events of the window's list and passes them to the window's handlers. Key presses
 * come from the list itself, mouse and drag events from its viewport. Presses, moves and releases
 * feed the reordering. A drag or drop is judged by the local paths it offers, and the list's own
 * drop handling never sees it.
 */
#include "gui/list_view_events.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeView>
#include <QUrl>

#include "gui/main_window.h"
#include "gui/text.h"

namespace kelvane {
namespace {

constexpr int kDeleteKeyCode = 46;

}  // namespace

// All or nothing: two local files and one web link give nothing, not two paths. A returned vector
// is never empty.
std::optional<std::vector<std::string>> LocalFiles(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  std::vector<std::string> paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return std::nullopt;
    paths.push_back(PathFromQt(url.toLocalFile()));
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

ListViewEvents::ListViewEvents(MainWindow& form) : form_(form) {
  QTreeView* list = form_.listView;
  // The view must exist by now. Qt delivers mouse and drop events to a scroll area's viewport but
  // keys to the focused list, hence two filters.
  list->viewport()->installEventFilter(this);
  list->installEventFilter(this);
  // Files and folders may be dropped on the list; entries never leave it by dragging.
  list->setDragEnabled(false);
  list->setAcceptDrops(true);
  list->viewport()->setAcceptDrops(true);
}

bool ListViewEvents::eventFilter(QObject* watched, QEvent* event) {
  QTreeView* list = form_.listView;
  if (watched == list && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    form_.ListKeyPressed(key->key() == Qt::Key_Delete ? kDeleteKeyCode : key->key(),
                         static_cast<int>(key->modifiers()));
    return false;
  }
  if (watched != list->viewport()) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (LocalFiles(drag->mimeData())) {
        drag->acceptProposedAction();
      } else {
        drag->setDropAction(Qt::IgnoreAction);
        drag->ignore();
      }
      // Handled either way, so the view cannot overrule the answer just given.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (const auto paths = LocalFiles(drop->mimeData())) {
        drop->acceptProposedAction();
        form_.DropOnList(*paths);
      }
      return true;
    }
    case QEvent::MouseButtonPress:
      form_.ListMousePressed();
      return false;  // the list selects the entry, then reports the click
    case QEvent::MouseButtonRelease:
      form_.ListMouseReleased();
      return false;
    case QEvent::MouseMove: {
      const auto* move = static_cast<QMouseEvent*>(event);
      // The event counts from the viewport's corner, below the header; the reordering expects the
      // list's coordinates.
      form_.ListMouseMoved(list->viewport()->mapTo(list, move->position().toPoint()));
      // While dragging an entry the list must not drag a selection of its own.
      return form_.dragging() && move->buttons() != Qt::NoButton;
    }
    case QEvent::MouseButtonDblClick:
      form_.ListDoubleClicked();
      return false;
    default:
      return false;
  }
}

}  // namespace kelvane
