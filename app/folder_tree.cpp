/*
 * Puts a tree view over FolderTreeNodes through FolderTreeModel, and keeps it current by watching
 * the folders shown and the mount table. The model's callbacks expand, collapse and select rows
 * under the syncing_ counter, so the view's own signals do not echo back into the nodes. Folder
 * and mount changes are collected and applied together by a single-shot timer. Changes are
 * followed only while armed_ is set: SetActive(true) sets it, and deactivation or an accepted
 * session end clears it.
 */
#include "folder_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <stdexcept>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include "qt_text.h"

namespace kvx::app {

TFolderTree::TFolderTree(std::unique_ptr<FolderSource> source, QWidget* parent)
    : QTreeView(parent), source_(std::move(source)), nodes_(*source_) {
  model_ = new FolderTreeModel(nodes_, this);
  nodes_.SetObserver(model_);
  setModel(model_);
  setHeaderHidden(true);
  setUniformRowHeights(true);
  setEditTriggers(NoEditTriggers);
  setSelectionMode(SingleSelection);
  setAnimated(false);

  model_->expand = [this](TFolderNode* node, bool open) {
    // A counter is used rather than a flag, so nested syncs still keep the view's handlers quiet.
    ++syncing_;
    open ? expand(model_->IndexOf(node)) : collapse(model_->IndexOf(node));
    --syncing_;
  };
  model_->selected = [this](TFolderNode* node, bool announce) {
    ++syncing_;
    const QModelIndex at = model_->IndexOf(node);
    if (at.isValid()) {
      setCurrentIndex(at);
      scrollTo(at);
    } else {
      selectionModel()->clear();
    }
    --syncing_;
    // Change is emitted only after syncing_ has dropped again.
    if (announce) emit Change();
  };
  model_->shown = [this](const std::string& folder) { Shown(folder); };
  model_->hidden = [this](const std::string& folder) { Hidden(folder); };
  // No breathing during a population: it runs inside the view's own layout of its rows, which
  // must not be painted or changed meanwhile. Changes on disk wait in the event queue.

  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (syncing_ > 0) return;
    TFolderNode* node = FolderTreeModel::NodeOf(index);
    if (node == nullptr) return;
    // A hidden view opens without fetching; a population that found nothing or failed refuses.
    if (node->Children.empty() && !nodes_.TreeExpanding(node)) {
      ++syncing_;
      collapse(index);
      --syncing_;
      return;
    }
    // The open state is recorded only once the node has children or its population succeeded.
    nodes_.NoteExpanded(node, true);
  });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (syncing_ > 0) return;
    if (TFolderNode* node = FolderTreeModel::NodeOf(index)) nodes_.NoteExpanded(node, false);
  });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // Current-index moves made while the model is mid-insert or mid-remove are not passed
            // to the nodes.
            if (syncing_ > 0 || model_->Changing()) return;
            nodes_.Select(FolderTreeModel::NodeOf(current));
          });

  // Changes come in bursts (a copy makes many); they are followed together.
  changeTimer_.setSingleShot(true);
  // Each change restarts the timer, so a burst is applied 50 ms after its last event.
  changeTimer_.setInterval(50);
  connect(&changeTimer_, &QTimer::timeout, this, [this] { ApplyChanges(); });

#ifndef QT_NO_SESSIONMANAGER
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    // Cancelling the manager's request keeps the session going when the query refuses.
    if (!EndSessionQuery()) manager.cancel();
  });
#endif
}

TFolderTree::~TFolderTree() {
  // Watchers stop first, so no change reaches the nodes during teardown; the model is detached
  // before deactivation deletes the nodes.
  StopNotify();
  nodes_.SetObserver(nullptr);
  nodes_.Deactivate();
}

void TFolderTree::SetActive(bool active) {
  if (!active) {
    // Disarming first makes watcher signals already queued be ignored.
    armed_ = false;
    StopNotify();
    nodes_.Deactivate();
    return;
  }
  // An active tree is neither built nor watched a second time.
  if (nodes_.Active()) return;
  nodes_.Activate();
  StartNotify();
  // Armed only after StartNotify returns; if it throws, the tree stays built but unarmed.
  armed_ = true;
}

QString TFolderTree::GetSelectedPath() const { return FromUtf8(nodes_.GetSelectedPath()); }

TFolderNode* TFolderTree::SelectPath(const QString& path) {
  return nodes_.SelectPath(ToUtf8(path));
}

void TFolderTree::StartNotify() {
  // Starting again drops any earlier watchers and pending changes.
  StopNotify();
  folders_ = new QFileSystemWatcher(this);
  connect(folders_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
    if (!armed_) return;
    changed_.insert(folder);
    changeTimer_.start();
  });
  const TFolderNode* root = nodes_.RootNode();
  const QString home = root ? FromUtf8(root->FolderPath) : QString();
  // An empty root path or a refused watch on the root counts as failure.
  if (home.isEmpty() || !folders_->addPath(home)) {
    // Without the root watched nothing is: the tree stays, without live changes.
    delete folders_;
    folders_ = nullptr;
    throw std::runtime_error(kWatchFailedMessage);
  }
  for (const auto& [folder, count] : shown_)
    if (folder != home) folders_->addPath(folder);  // past the system's limit: not followed

  const std::string table = source_->MountTable();
  auto mountsChanged = [this] {
    if (!armed_) return;
    mountsChanged_ = true;
    changeTimer_.start();
  };
  // A /proc/ path is followed through a notifier on its descriptor and any other path through a
  // file watcher; an empty path means mounts are not followed.
  if (table.rfind("/proc/", 0) == 0) {
    // The kernel flags the mount table as exceptional when it changes.
    mountFd_ = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
    if (mountFd_ >= 0) {
      mountNotifier_ = new QSocketNotifier(mountFd_, QSocketNotifier::Exception, this);
      connect(mountNotifier_, &QSocketNotifier::activated, this, mountsChanged);
    }
  } else if (!table.empty()) {
    mountFile_ = new QFileSystemWatcher(this);
    const QString file = FromUtf8(table);
    mountFile_->addPath(file);
    connect(mountFile_, &QFileSystemWatcher::fileChanged, this, [this, file, mountsChanged] {
      if (!mountFile_->files().contains(file)) mountFile_->addPath(file);  // written anew
      mountsChanged();
    });
  }
}

void TFolderTree::StopNotify() {
  changeTimer_.stop();
  changed_.clear();
  mountsChanged_ = false;
  delete folders_;
  folders_ = nullptr;
  delete mountFile_;
  mountFile_ = nullptr;
  delete mountNotifier_;
  mountNotifier_ = nullptr;
  if (mountFd_ >= 0) ::close(mountFd_);
  mountFd_ = -1;
}

void TFolderTree::Shown(const std::string& folder) {
  const QString path = FromUtf8(folder);
  // Only the first node to show a folder adds the watch; later nodes only raise the count.
  if (shown_[path]++ == 0 && folders_ != nullptr) folders_->addPath(path);
}

void TFolderTree::Hidden(const std::string& folder) {
  const QString path = FromUtf8(folder);
  auto it = shown_.find(path);
  // Unknown folders, and folders still shown by another node, are left alone.
  if (it == shown_.end() || --it->second > 0) return;
  shown_.erase(it);
  // A folder the watcher refused was never added, so its presence is checked before removal.
  if (folders_ != nullptr && folders_->directories().contains(path)) folders_->removePath(path);
}

void TFolderTree::ApplyChanges() {
  if (!armed_) return;
  if (mountsChanged_) {
    mountsChanged_ = false;
    // Mount changes are passed on before any folder content changes.
    nodes_.Notify(FolderEvent::MountsChanged);
  }
  // The set is swapped out first, so changes raised while notifying go into a fresh set.
  const QSet<QString> changed = std::exchange(changed_, {});
  for (const QString& folder : changed) nodes_.Notify(FolderEvent::ContentChanged, ToUtf8(folder));
}

bool TFolderTree::EndSessionQuery() {
  bool CanEndSession = true;
  // The handler may refuse by clearing CanEndSession; with no handler the session may end.
  if (OnEndSessionQuery) OnEndSessionQuery(this, CanEndSession);
  if (CanEndSession) {
    armed_ = false;
    StopNotify();
  }
  return CanEndSession;
}

void TFolderTree::mouseDoubleClickEvent(QMouseEvent* event) {
  // The selected node is checked before the view's own double-click handling, which may expand or
  // collapse it.
  nodes_.CheckSelected();
  QTreeView::mouseDoubleClickEvent(event);
}

}  // namespace kvx::app
