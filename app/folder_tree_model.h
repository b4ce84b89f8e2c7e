#pragma once
// The folder tree's nodes as an item model: rows follow the core's nodes as they are inserted
// and removed; nothing is copied per node.

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>

#include "folders/folder_tree_nodes.h"

namespace kvx::app {

class FolderTreeModel : public QAbstractItemModel, public FolderTreeObserver {
  Q_OBJECT

 public:
  FolderTreeModel(FolderTreeNodes& nodes, QObject* parent);

  QModelIndex IndexOf(const TFolderNode* node) const;
  static TFolderNode* NodeOf(const QModelIndex& index);
  // The core is changing the rows: selection changes the view makes meanwhile are not the user's.
  bool Changing() const { return changing_ > 0; }

  // What the view does for the core.
  std::function<void(TFolderNode*, bool)> expand;
  std::function<void(TFolderNode*, bool)> selected;
  std::function<void(const std::string&)> shown, hidden;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role) const override;

  void BeginInsert(TFolderNode* parent, int first, int count) override;
  void EndInsert() override;
  void BeginRemove(TFolderNode* parent, int first, int count) override;
  void EndRemove() override;
  void NodeChanged(TFolderNode* node, bool button) override;
  void NodeExpanded(TFolderNode* node, bool expanded) override;
  void SelectionChanged(TFolderNode* node, bool announce) override;
  void FolderShown(const std::string& folder) override;
  void FolderHidden(const std::string& folder) override;

 private:
  QIcon IconOf(const TFolderNode& node) const;

  FolderTreeNodes& nodes_;
  int changing_ = 0;
  QIcon folder_, openFolder_, drive_, home_, computer_, trash_, network_;
};

}  // namespace kvx::app
