/*
 * Exposes FolderTreeNodes as a one-column item model whose indexes carry node pointers, with one
 * top-level row for the root node. Rows are fetched lazily: a node with HasChildren but no
 * Children still reports children, and fetchMore asks the nodes to fill it. The nodes report back
 * through the insert and remove pairs and through NodeChanged, NodeExpanded and SelectionChanged.
 * The model passes view-side work to the expand, selected, shown and hidden callbacks. changing_
 * counts the model's own changes in progress, so that selection moves they cause can be told
 * apart.
 */
#include "folder_tree_model.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QStyle>

#include "qt_text.h"

namespace kvx::app {

FolderTreeModel::FolderTreeModel(FolderTreeNodes& nodes, QObject* parent)
    : QAbstractItemModel(parent), nodes_(nodes) {
  // The platform's pictures, made once and shared by every node.
  QFileIconProvider icons;
  QStyle* style = QApplication::style();
  folder_ = icons.icon(QFileIconProvider::Folder);
  openFolder_ = style->standardIcon(QStyle::SP_DirOpenIcon);
  drive_ = icons.icon(QFileIconProvider::Drive);
  home_ = style->standardIcon(QStyle::SP_DirHomeIcon);
  computer_ = icons.icon(QFileIconProvider::Computer);
  trash_ = icons.icon(QFileIconProvider::Trashcan);
  network_ = icons.icon(QFileIconProvider::Network);
}

TFolderNode* FolderTreeModel::NodeOf(const QModelIndex& index) {
  // The internal pointer is the node itself, as set by IndexOf.
  return index.isValid() ? static_cast<TFolderNode*>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTreeModel::IndexOf(const TFolderNode* node) const {
  if (node == nullptr) return {};
  // A child uses its own Row; the root is always row 0 of the invisible top level.
  return createIndex(node->Parent ? node->Row : 0, 0, const_cast<TFolderNode*>(node));
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  const TFolderNode* p = NodeOf(parent);
  // Only row 0 exists at the top level, and only when there is a root node.
  if (p == nullptr)
    return row == 0 && nodes_.RootNode() ? IndexOf(nodes_.RootNode()) : QModelIndex();
  if (row >= static_cast<int>(p->Children.size())) return {};
  return IndexOf(p->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
  const TFolderNode* node = NodeOf(child);
  return node ? IndexOf(node->Parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
  const TFolderNode* p = NodeOf(parent);
  // The invisible top level has one row when a root exists.
  if (p == nullptr) return parent.isValid() || !nodes_.RootNode() ? 0 : 1;
  return static_cast<int>(p->Children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
  const TFolderNode* p = NodeOf(parent);
  if (p == nullptr) return nodes_.RootNode() != nullptr;
  // A node not yet filled still shows an expander when HasChildren says it has folders.
  return !p->Children.empty() || p->HasChildren;
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const {
  const TFolderNode* p = NodeOf(parent);
  // Becomes false once Children is filled, so population is requested only while the node is
  // empty.
  return p != nullptr && p->Children.empty() && p->HasChildren;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent) {
  if (TFolderNode* p = NodeOf(parent)) nodes_.TreeExpanding(p);
}

QIcon FolderTreeModel::IconOf(const TFolderNode& node) const {
  switch (node.Icon) {
    case NodeIcon::Drive:
      return drive_;
    case NodeIcon::Home:
      return home_;
    case NodeIcon::Computer:
      return computer_;
    case NodeIcon::Trash:
      return trash_;
    case NodeIcon::Network:
      return network_;
    case NodeIcon::Folder:
      break;
  }
  // Plain folders switch between the open and closed pictures according to Expanded.
  return node.Expanded ? openFolder_ : folder_;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
  const TFolderNode* node = NodeOf(index);
  if (node == nullptr) return {};
  if (role == Qt::DisplayRole) return FromUtf8(node->Text);
  if (role == Qt::DecorationRole) return IconOf(*node);
  // Nodes without a folder path get no tooltip.
  if (role == Qt::ToolTipRole && !node->FolderPath.empty()) return FromUtf8(node->FolderPath);
  return {};
}

void FolderTreeModel::BeginInsert(TFolderNode* parent, int first, int count) {
  ++changing_;
  // Qt takes an inclusive last row: inserting 3 rows at 2 covers rows 2..4.
  beginInsertRows(IndexOf(parent), first, first + count - 1);
}

void FolderTreeModel::EndInsert() {
  endInsertRows();
  --changing_;
}

void FolderTreeModel::BeginRemove(TFolderNode* parent, int first, int count) {
  ++changing_;
  beginRemoveRows(IndexOf(parent), first, first + count - 1);
}

void FolderTreeModel::EndRemove() {
  endRemoveRows();
  --changing_;
}

void FolderTreeModel::NodeChanged(TFolderNode* node, bool button) {
  if (button) {
    // The view keeps whether a row has children from its last layout.
    ++changing_;
    // An empty layout change makes the view ask hasChildren again, which a dataChanged does not.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    --changing_;
    return;
  }
  const QModelIndex at = IndexOf(node);
  emit dataChanged(at, at);
}

void FolderTreeModel::NodeExpanded(TFolderNode* node, bool expanded) {
  if (expand) expand(node, expanded);
  const QModelIndex at = IndexOf(node);
  // Only the decoration changes, because IconOf chooses the open or closed folder picture from
  // Expanded.
  emit dataChanged(at, at, {Qt::DecorationRole});
}

void FolderTreeModel::SelectionChanged(TFolderNode* node, bool announce) {
  // Raising changing_ around the callback keeps the tree's currentChanged handler from sending
  // this selection back to the nodes.
  ++changing_;
  if (selected) selected(node, announce);
  --changing_;
}

void FolderTreeModel::FolderShown(const std::string& folder) {
  if (shown) shown(folder);
}

void FolderTreeModel::FolderHidden(const std::string& folder) {
  if (hidden) hidden(folder);
}

}  // namespace kvx::app
