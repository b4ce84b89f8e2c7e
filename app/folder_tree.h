#pragma once
// The folder tree control: a tree view over the core's folder nodes, kept current by watching
// the folders it shows and the mount table.

#include <QFileSystemWatcher>
#include <QSet>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <map>
#include <memory>

#include "folder_tree_model.h"
#include "folders/folder_source.h"
#include "folders/folder_tree_nodes.h"

namespace kvx::app {

inline constexpr const char* kWatchFailedMessage = "Could not register inotify";

class TFolderTree : public QTreeView {
  Q_OBJECT

 public:
  using TEndSessionQueryEvent = std::function<void(TFolderTree* Sender, bool& CanEndSession)>;

  TFolderTree(std::unique_ptr<FolderSource> source, QWidget* parent);
  ~TFolderTree() override;

  bool Active() const { return nodes_.Active(); }
  // True builds the tree and starts watching; when the watch cannot be set up the tree stays
  // built, without live changes, and kWatchFailedMessage is thrown. False deletes every node.
  void SetActive(bool active);
  SFolderOption FolderOptions() const { return nodes_.FolderOptions(); }
  void SetFolderOptions(SFolderOption options) { nodes_.SetFolderOptions(options); }
  TDisplayMode DisplayMode() const { return nodes_.DisplayMode(); }
  void SetDisplayMode(TDisplayMode mode) { nodes_.SetDisplayMode(mode); }
  TEndSessionQueryEvent OnEndSessionQuery;

  // The selected folder; empty when none or a node without a folder is selected.
  QString GetSelectedPath() const;
  // Selects the folder's node, filling the nodes on the way (see FolderTreeNodes::SelectPath).
  TFolderNode* SelectPath(const QString& path);
  // The session is ending: true when it may, after which nothing is watched any more.
  bool EndSessionQuery();

  FolderTreeNodes& Nodes() { return nodes_; }
  // Changes on disk are followed.
  bool Watching() const { return armed_; }

 signals:
  // The selection moved to another folder.
  void Change();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void StartNotify();
  void StopNotify();
  void Shown(const std::string& folder);
  void Hidden(const std::string& folder);
  void ApplyChanges();

  std::unique_ptr<FolderSource> source_;
  FolderTreeNodes nodes_;
  FolderTreeModel* model_;
  int syncing_ = 0;
  bool armed_ = false;
  std::map<QString, int> shown_;  // folders shown, by how many nodes
  QFileSystemWatcher* folders_ = nullptr;
  QFileSystemWatcher* mountFile_ = nullptr;
  QSocketNotifier* mountNotifier_ = nullptr;
  int mountFd_ = -1;
  QTimer changeTimer_;
  QSet<QString> changed_;
  bool mountsChanged_ = false;
};

}  // namespace kvx::app
