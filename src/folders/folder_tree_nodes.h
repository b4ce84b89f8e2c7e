#pragma once
// The folder tree's nodes and their rules, without a window: the home folder at the root,
// "Компьютер" with the mounted volumes, sub-folders filled on first expansion, sorting, display
// modes, finding and selecting a node by its path, and rebuilding the nodes a change on disk
// touches. A view follows the nodes through FolderTreeObserver.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folders/folder_source.h"

namespace kvx {

enum class TFolderKind : std::uint8_t {
  fkFolder,       // found by enumerating its parent (the volumes under "Компьютер" too)
  fkNetwork,      // "Сеть": the network shares
  fkRecycleBin,   // "Корзина": the trash
  fkMyComputer,   // "Компьютер": the mounted volumes
  fkDesktop,      // the root: the home folder
  fkNetworkItem,  // a share under "Сеть"
};

enum class TFolderOption : unsigned {
  foNetworkNeighborhood = 1,  // show "Сеть"
  foRecycleBin = 2,           // show "Корзина"
  foVirtualFirst = 4,         // a special node goes first among its parent's children
};

class SFolderOption {
 public:
  SFolderOption() = default;
  SFolderOption(std::initializer_list<TFolderOption> options) {
    for (TFolderOption o : options) bits_ |= static_cast<unsigned>(o);
  }
  bool Has(TFolderOption o) const { return (bits_ & static_cast<unsigned>(o)) != 0; }
  bool operator==(const SFolderOption&) const = default;

 private:
  unsigned bits_ = 0;
};

enum class TDisplayMode { dmAsis, dmUppercase, dmLowercase };

// Which picture a view shows for a node.
enum class NodeIcon { Folder, Drive, Home, Computer, Trash, Network };

struct TFolderNode {
  std::string FolderPath;    // the folder's path; a volume's mount point; empty for specials
  std::string FolderName;    // the name before case mapping
  std::string SourceFolder;  // the folder whose sub-folders are the children; empty: none
  TFolderKind Kind = TFolderKind::fkFolder;
  NodeIcon Icon = NodeIcon::Folder;
  std::string Text;         // what the tree shows
  bool HasChildren = true;  // shows an expand button
  bool Expanded = false;
  bool Filled = false;  // its children came from a population that succeeded
  TFolderNode* Parent = nullptr;
  int Row = 0;  // index among its parent's children
  std::vector<std::unique_ptr<TFolderNode>> Children;

  bool IsSpecial() const {
    return Kind == TFolderKind::fkNetwork || Kind == TFolderKind::fkRecycleBin ||
           Kind == TFolderKind::fkMyComputer;
  }
};

// What a view needs to follow the nodes. Every call has a do-nothing default.
class FolderTreeObserver {
 public:
  virtual ~FolderTreeObserver() = default;
  // `parent` is nullptr for the top level.
  virtual void BeginInsert(TFolderNode* /*parent*/, int /*first*/, int /*count*/) {}
  virtual void EndInsert() {}
  virtual void BeginRemove(TFolderNode* /*parent*/, int /*first*/, int /*count*/) {}
  virtual void EndRemove() {}
  // The node's text changed, or with `button` its expand button.
  virtual void NodeChanged(TFolderNode* /*node*/, bool /*button*/) {}
  // The tree opened or closed the node.
  virtual void NodeExpanded(TFolderNode* /*node*/, bool /*expanded*/) {}
  // The selection moved to `node` (nullptr: none); `announce` is false when the same folder is
  // selected again after a rebuild.
  virtual void SelectionChanged(TFolderNode* /*node*/, bool /*announce*/) {}
  // A folder's sub-folders are shown now, or no longer: start or stop watching it.
  virtual void FolderShown(const std::string& /*folder*/) {}
  virtual void FolderHidden(const std::string& /*folder*/) {}
  // A long population lets the window breathe; changes reported meanwhile wait.
  virtual void Pump() {}
};

// A change on disk, as the folder tree is told of it.
enum class FolderEvent {
  MkDir,           // a folder was made at the path
  RmDir,           // the folder at the path was removed
  RenameFolder,    // the folder at the path got another name
  MediaInserted,   // a volume came at the mount point
  MediaRemoved,    // a volume went from the mount point
  ContentChanged,  // something in the watched folder changed (it may be a file)
  MountsChanged,   // the mount table changed
};

inline constexpr const char* kMyComputerText = "Компьютер";
inline constexpr const char* kRecycleBinText = "Корзина";
inline constexpr const char* kNetworkText = "Сеть";

class FolderTreeNodes {
 public:
  explicit FolderTreeNodes(FolderSource& source, FolderTreeObserver* observer = nullptr);
  ~FolderTreeNodes();
  FolderTreeNodes(const FolderTreeNodes&) = delete;
  FolderTreeNodes& operator=(const FolderTreeNodes&) = delete;

  void SetObserver(FolderTreeObserver* observer) { observer_ = observer ? observer : &none_; }
  // How often a long population lets the window breathe.
  void SetPumpInterval(std::chrono::milliseconds interval) { pumpInterval_ = interval; }

  bool Active() const { return root_ != nullptr; }
  // Builds the tree (root, "Компьютер" and its volumes, the home folder's folders) and applies
  // the options and the display mode; nothing when active.
  void Activate();
  // Deletes every node; the selection goes with them.
  void Deactivate();

  SFolderOption FolderOptions() const { return options_; }
  // Stored; while active the trash and network nodes come or go.
  void SetFolderOptions(SFolderOption options);
  TDisplayMode DisplayMode() const { return displayMode_; }
  // Stored; while active every node is re-texted from its stored name.
  void SetDisplayMode(TDisplayMode mode);

  TFolderNode* RootNode() const { return root_.get(); }
  TFolderNode* FindKindNode(TFolderKind kind) const;
  TFolderNode* Selected() const { return selected_; }
  // `node` becomes the selection (nullptr: none); the nodes above it open.
  void Select(TFolderNode* node);

  // Fills the node with its sub-folders (volumes for "Компьютер"); true when any was added. A
  // folder that cannot be read keeps its expand button; one without sub-folders loses it.
  bool PopulateNode(TFolderNode* node);
  // Deletes the node's children but "Компьютер" and the other special nodes; the node shows its
  // expand button again.
  void ClearChildren(TFolderNode* node);
  // Whether the node may open: it has children or a population adds some.
  bool TreeExpanding(TFolderNode* node);
  // Opens the node one level when it may; false when refused.
  bool Expand(TFolderNode* node);
  // Closes the node and everything below it.
  void Collapse(TFolderNode* node);
  // The view opened or closed the node itself.
  void NoteExpanded(TFolderNode* node, bool expanded) { node->Expanded = expanded; }
  // Re-texts the node and everything below it from the stored names.
  void ApplyDisplayMode(TFolderNode* node);
  // <0, 0, >0: special nodes first, then the texts byte by byte in code page 1251 with a-z taken
  // as A-Z.
  static int CompareNodes(const TFolderNode& a, const TFolderNode& b);

  // The folder of a node: the home folder, a volume's mount point or a folder's path; empty for
  // the special nodes and network shares.
  static std::string GetNodePath(const TFolderNode* node);
  std::string GetSelectedPath() const { return GetNodePath(selected_); }
  // The node of an absolute path: under the root when the path lies in the home folder, else
  // under the volume whose mount point is its longest prefix. Names match exactly, else ignoring
  // the case of A-Z. Not exact: nodes along the way are filled and the deepest node found is the
  // answer. A path that reaches no node clears the selection.
  TFolderNode* FindNodeByPath(std::string_view path, bool exact);
  // Selects the node of the path (see FindNodeByPath); nullptr and no selection for an empty
  // path, and nullptr after CheckSelected when the node's folder has gone.
  TFolderNode* SelectPath(std::string_view path);
  // The selected node's folder has gone: its volume is collapsed and emptied.
  void CheckSelected();
  // Re-titles the volume's node from its label when that changed (or always when forced),
  // collapsing and emptying it.
  void RefreshDrive(std::string_view mountPoint, bool forced);

  // A change on disk. While a population, a build or a path search runs, the change waits until
  // it ends, so that no node goes from under it.
  void Notify(FolderEvent event, std::string path = {});

 private:
  class BusyScope;
  struct Pending {
    FolderEvent event;
    std::string path;
  };

  TFolderNode* Insert(TFolderNode* parent, std::unique_ptr<TFolderNode> node, int at);
  void RemoveChild(TFolderNode* parent, int row);
  void ForgetSubtree(TFolderNode* node);
  void ShowNode(TFolderNode* node);
  std::unique_ptr<TFolderNode> MakeNode(TFolderKind kind, NodeIcon icon, std::string path,
                                        std::string name, std::string source) const;
  std::string Mapped(std::string_view text) const;
  std::string DriveText(const DriveInfo& drive) const;
  void UpdateSpecialNode(TFolderKind kind, TFolderOption option);
  TFolderNode* DriveOf(std::string_view path) const;
  void Rebuild(TFolderNode* target);
  void SyncDrives(TFolderNode* parent, const std::vector<DriveInfo>& drives, TFolderKind kind);
  void Handle(FolderEvent event, const std::string& path);
  void Drain();
  void MaybePump();

  FolderSource& source_;
  FolderTreeObserver none_;
  FolderTreeObserver* observer_;
  std::unique_ptr<TFolderNode> root_;
  TFolderNode* selected_ = nullptr;
  // A selected node was deleted; the view hears of it when the operation ends.
  bool selectionLost_ = false;
  SFolderOption options_;
  TDisplayMode displayMode_ = TDisplayMode::dmAsis;
  int busy_ = 0;
  bool draining_ = false;
  std::deque<Pending> pending_;
  std::chrono::milliseconds pumpInterval_{200};
  std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace kvx
