/*
 * Keeps the folder tree in memory for a view that has no part in its rules. The home folder is the
 * root, a computer node holds the mounted volumes from the FolderSource, trash and network nodes
 * are optional, and a folder's sub-folders are read only when it is first opened. Every change to
 * a child vector is wrapped in the observer's Begin/End calls and followed by Renumber, so a view
 * can mirror rows and Row keeps matching the index. Lookups and rebuilds run inside a BusyScope.
 * Disk changes reported meanwhile are queued by Notify and replayed by Drain when the outermost
 * scope closes, along with any deferred notice that the selected node was deleted.
 */
#include "folders/folder_tree_nodes.h"

#include <algorithm>
#include <utility>

#include "common/ascii_case.h"
#include "common/cp1251.h"
#include "folders/linux_folder_source.h"

namespace kvx {
namespace {

// The order of node texts: code page 1251 bytes with a-z taken as A-Z.
std::string SortKey(const TFolderNode& node) { return UpperAscii(Utf8ToCp1251(node.Text)); }

// Bytes compare as unsigned, so bytes from 0x80 up sort after ASCII instead of before it. When one
// key is a prefix of the other, the shorter comes first: "AB" against "ABC" gives -1.
int CompareKeys(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The path is the folder or lies below it; with `anyCase` the case of A-Z is ignored.
bool PathUnder(std::string_view path, std::string_view folder, bool anyCase) {
  // The root directory needs its own case: for folder "/" and path "/home", the general test below
  // would look at path[1], find 'h' and refuse.
  if (folder == "/") return !path.empty() && path[0] == '/';
  if (path.size() < folder.size()) return false;
  std::string_view head = path.substr(0, folder.size());
  if (!(anyCase ? SameIgnoringAsciiCase(head, folder) : head == folder)) return false;
  // The test ends at a component boundary, so "/mnt/data2" is not taken as lying under "/mnt/data"
  // even though it starts with it.
  return path.size() == folder.size() || path[folder.size()] == '/';
}

// A separator is added only when the folder does not already end in one: ("/", "usr") gives
// "/usr", and ("/home/ann", "src") gives "/home/ann/src".
std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// A path without a slash, or one ending in a slash, comes back whole: "/home/ann" gives "ann", and
// "/" gives "/".
std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

// Strictly below: the walk starts at the node's parent, so a node is not below itself, and a null
// node is below nothing.
bool IsBelow(const TFolderNode* node, const TFolderNode* ancestor) {
  for (const TFolderNode* p = node ? node->Parent : nullptr; p != nullptr; p = p->Parent)
    if (p == ancestor) return true;
  return false;
}

// Volumes are exactly the direct children of the computer node.
bool IsDrive(const TFolderNode* node) {
  return node->Parent != nullptr && node->Parent->Kind == TFolderKind::fkMyComputer;
}

// After an insert or erase at `from`, only the rows from there on can have shifted, so the earlier
// ones are left alone.
void Renumber(TFolderNode* parent, std::size_t from) {
  for (std::size_t i = from; i < parent->Children.size(); ++i)
    parent->Children[i]->Row = static_cast<int>(i);
}

}  // namespace

// Marks a running population, build, path search or change; changes reported meanwhile wait
// until the outermost one ends.
class FolderTreeNodes::BusyScope {
 public:
  // Scopes nest; only the count matters, and only the outermost scope does the deferred work.
  explicit BusyScope(FolderTreeNodes& tree) : tree_(tree) { ++tree_.busy_; }
  ~BusyScope() {
    if (--tree_.busy_ > 0) return;
    if (tree_.selectionLost_) {
      tree_.selectionLost_ = false;
      // However many selected nodes an operation deleted, the view hears of the lost selection
      // once, and only if nothing was selected since.
      tree_.observer_->SelectionChanged(nullptr, true);
    }
    // Drain opens scopes of its own, and their ends come back here; its draining_ flag stops that
    // re-entry.
    tree_.Drain();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  FolderTreeNodes& tree_;
};

FolderTreeNodes::FolderTreeNodes(FolderSource& source, FolderTreeObserver* observer)
    : source_(source), observer_(observer ? observer : &none_) {}

FolderTreeNodes::~FolderTreeNodes() = default;

std::string FolderTreeNodes::Mapped(std::string_view text) const {
  std::string out(text);
  // dmAsis leaves the text as given.
  if (displayMode_ == TDisplayMode::dmUppercase)
    out = UpperAscii(std::move(out));
  else if (displayMode_ == TDisplayMode::dmLowercase)
    for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string FolderTreeNodes::DriveText(const DriveInfo& drive) const {
  // An unlabelled volume shows its mount point.
  return drive.label.empty() ? drive.mountPoint : drive.label;
}

std::unique_ptr<TFolderNode> FolderTreeNodes::MakeNode(TFolderKind kind, NodeIcon icon,
                                                       std::string path, std::string name,
                                                       std::string source) const {
  auto node = std::make_unique<TFolderNode>();
  node->Kind = kind;
  node->Icon = icon;
  node->FolderPath = std::move(path);
  // Text must be mapped from the name before the next line moves the name into FolderName.
  node->Text = Mapped(name);
  node->FolderName = std::move(name);
  node->SourceFolder = std::move(source);
  return node;
}

TFolderNode* FolderTreeNodes::Insert(TFolderNode* parent, std::unique_ptr<TFolderNode> node,
                                     int at) {
  // The pointer stays valid after the move for as long as the parent owns the node.
  TFolderNode* raw = node.get();
  node->Parent = parent;
  // The view hears Begin before the vector changes, and End only after the later rows are
  // renumbered.
  observer_->BeginInsert(parent, at, 1);
  parent->Children.insert(parent->Children.begin() + at, std::move(node));
  Renumber(parent, static_cast<std::size_t>(at));
  observer_->EndInsert();
  return raw;
}

// Deletes nothing. It stops the watch of every filled folder in the subtree and drops the
// selection if it lies there, so nothing points into nodes about to be erased; it must run before
// the erase.
void FolderTreeNodes::ForgetSubtree(TFolderNode* node) {
  if (node->Filled && !node->SourceFolder.empty()) observer_->FolderHidden(node->SourceFolder);
  node->Filled = false;
  if (node == selected_) {
    selectionLost_ = true;
    selected_ = nullptr;
  }
  for (auto& child : node->Children) ForgetSubtree(child.get());
}

void FolderTreeNodes::RemoveChild(TFolderNode* parent, int row) {
  ForgetSubtree(parent->Children[static_cast<std::size_t>(row)].get());
  observer_->BeginRemove(parent, row, 1);
  parent->Children.erase(parent->Children.begin() + row);
  Renumber(parent, static_cast<std::size_t>(row));
  observer_->EndRemove();
}

// The order matters. The root is announced as the single top-level row, and the computer node goes
// in at row 0 before the home folder is read, so the folders follow it. Then the root and computer
// open (which fills the volumes), the optional special nodes are added and the texts are mapped.
void FolderTreeNodes::Activate() {
  if (root_) return;
  BusyScope busy(*this);
  const std::string home = WithoutTrailingSlash(source_.HomeFolder());
  // The root reads its sub-folders from the home folder itself.
  auto root = MakeNode(TFolderKind::fkDesktop, NodeIcon::Home, home, LastComponent(home), home);
  observer_->BeginInsert(nullptr, 0, 1);
  root_ = std::move(root);
  observer_->EndInsert();
  TFolderNode* computer =
      Insert(root_.get(),
             MakeNode(TFolderKind::fkMyComputer, NodeIcon::Computer, {}, kMyComputerText, {}), 0);
  PopulateNode(root_.get());
  root_->HasChildren = !root_->Children.empty();
  Expand(root_.get());
  Expand(computer);
  UpdateSpecialNode(TFolderKind::fkRecycleBin, TFolderOption::foRecycleBin);
  UpdateSpecialNode(TFolderKind::fkNetwork, TFolderOption::foNetworkNeighborhood);
  ApplyDisplayMode(root_.get());
}

void FolderTreeNodes::Deactivate() {
  // Queued changes are dropped even when the tree is already inactive.
  pending_.clear();
  if (!root_) return;
  BusyScope busy(*this);
  // Stops every watch and, if something was selected, leaves the nullptr selection notice for the
  // end of the scope.
  ForgetSubtree(root_.get());
  observer_->BeginRemove(nullptr, 0, 1);
  root_.reset();
  observer_->EndRemove();
}

void FolderTreeNodes::SetFolderOptions(SFolderOption options) {
  // Stored while inactive too; Activate applies it later.
  options_ = options;
  if (!root_) return;
  BusyScope busy(*this);
  UpdateSpecialNode(TFolderKind::fkRecycleBin, TFolderOption::foRecycleBin);
  UpdateSpecialNode(TFolderKind::fkNetwork, TFolderOption::foNetworkNeighborhood);
}

void FolderTreeNodes::SetDisplayMode(TDisplayMode mode) {
  displayMode_ = mode;
  if (root_) ApplyDisplayMode(root_.get());
}

// Only adds or removes a node. With the option set and the node present nothing happens, so
// changing foVirtualFirst alone leaves an existing node where it is.
void FolderTreeNodes::UpdateSpecialNode(TFolderKind kind, TFolderOption option) {
  if (!root_) return;
  TFolderNode* existing = FindKindNode(kind);
  if (options_.Has(option) && existing == nullptr) {
    std::unique_ptr<TFolderNode> node;
    if (kind == TFolderKind::fkRecycleBin) {
      std::optional<std::string> trash = source_.TrashFolder();
      if (!trash) return;  // no trash, no node
      // The trash folder becomes the node's source, so opening the node lists that folder's
      // sub-folders. The network node has no source and is filled from the network volumes.
      node = MakeNode(kind, NodeIcon::Trash, {}, kRecycleBinText, *trash);
    } else {
      node = MakeNode(kind, NodeIcon::Network, {}, kNetworkText, {});
    }
    const int at =
        options_.Has(TFolderOption::foVirtualFirst) ? 0 : static_cast<int>(root_->Children.size());
    Insert(root_.get(), std::move(node), at);
  } else if (!options_.Has(option) && existing != nullptr) {
    RemoveChild(existing->Parent, existing->Row);
  }
}

TFolderNode* FolderTreeNodes::FindKindNode(TFolderKind kind) const {
  std::vector<TFolderNode*> stack;
  if (root_) stack.push_back(root_.get());
  // Tree order: parents before children, siblings in order.
  while (!stack.empty()) {
    TFolderNode* node = stack.back();
    stack.pop_back();
    if (node->Kind == kind) return node;
    // Children are pushed in reverse so the first child is popped first, which gives the first
    // match in display order.
    for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
      stack.push_back(it->get());
  }
  return nullptr;
}

void FolderTreeNodes::Select(TFolderNode* node) {
  // Selecting the current node, or nullptr with nothing selected, does nothing, not even a notice.
  if (node == selected_) return;
  ShowNode(node);
  selected_ = node;
  // A deletion noted earlier in the same operation is not announced over the new selection.
  selectionLost_ = false;
  observer_->SelectionChanged(node, true);
}

void FolderTreeNodes::ShowNode(TFolderNode* node) {
  // Closed ancestors are collected from the bottom up and opened from the top down, so each opens
  // only after its parent. An ancestor that refuses to open is passed over.
  std::vector<TFolderNode*> closed;
  for (TFolderNode* p = node ? node->Parent : nullptr; p != nullptr; p = p->Parent)
    if (!p->Expanded) closed.push_back(p);
  for (auto it = closed.rbegin(); it != closed.rend(); ++it) Expand(*it);
}

void FolderTreeNodes::MaybePump() {
  const auto now = std::chrono::steady_clock::now();
  // lastPump_ starts at the clock's epoch, so the first call pumps; after that it pumps at most
  // once per interval (200 ms by default).
  if (now - lastPump_ < pumpInterval_) return;
  lastPump_ = now;
  observer_->Pump();
}

bool FolderTreeNodes::PopulateNode(TFolderNode* node) {
  BusyScope busy(*this);
  // Children are appended to those already present; nothing here clears them.
  std::vector<std::unique_ptr<TFolderNode>> made;
  bool read = true;
  if (node->Kind == TFolderKind::fkMyComputer || node->Kind == TFolderKind::fkNetwork) {
    const bool network = node->Kind == TFolderKind::fkNetwork;
    for (const DriveInfo& d : source_.Drives()) {
      // The network node takes only network volumes; both lists keep the drive table's order.
      if (network && !d.network) continue;
      made.push_back(MakeNode(network ? TFolderKind::fkNetworkItem : TFolderKind::fkFolder,
                              NodeIcon::Drive, d.mountPoint, DriveText(d), d.mountPoint));
    }
  } else {
    std::optional<std::vector<std::string>> names;
    // A node without a source counts as a failed read, so it keeps its button and stays unfilled.
    if (!node->SourceFolder.empty()) names = source_.SubFolders(node->SourceFolder);
    read = names.has_value();
    if (read) {
      made.reserve(names->size());
      for (std::string& name : *names) {
        // Pumping during a long read lets the window respond; any change reported then is queued
        // because this scope is open.
        MaybePump();
        std::string path = JoinPath(node->SourceFolder, name);
        made.push_back(
            MakeNode(TFolderKind::fkFolder, NodeIcon::Folder, path, std::move(name), path));
      }
      // Volumes and shares keep the mount table's order; folders are sorted.
      std::vector<std::pair<std::string, std::unique_ptr<TFolderNode>>> keyed;
      keyed.reserve(made.size());
      // Each key is built once rather than in every comparison. The stable sort keeps equal keys
      // in the order the source gave them.
      for (auto& n : made) keyed.emplace_back(SortKey(*n), std::move(n));
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return CompareKeys(a.first, b.first) < 0;
      });
      for (std::size_t i = 0; i < made.size(); ++i) made[i] = std::move(keyed[i].second);
    }
  }
  const bool hadButton = node->HasChildren;
  // A failed read keeps the expand button; a read without sub-folders removes it.
  node->HasChildren = !read || !made.empty();
  if (!made.empty()) {
    const int first = static_cast<int>(node->Children.size());
    observer_->BeginInsert(node, first, static_cast<int>(made.size()));
    for (auto& n : made) {
      n->Parent = node;
      node->Children.push_back(std::move(n));
    }
    Renumber(node, static_cast<std::size_t>(first));
    observer_->EndInsert();
  }
  // Filled is set only once, so populating the same node again does not start a second watch.
  // "Компьютер" is filled too, without a watch, and SyncDrives relies on that.
  if (read && !node->Filled) {
    node->Filled = true;
    if (!node->SourceFolder.empty()) observer_->FolderShown(node->SourceFolder);
  }
  // The view hears of the button only when it actually changed.
  if (hadButton != node->HasChildren) observer_->NodeChanged(node, true);
  return !made.empty();
}

void FolderTreeNodes::ClearChildren(TFolderNode* node) {
  auto& kids = node->Children;
  // Walks backwards, removing each run of ordinary children in one Begin/End pair, so the indices
  // of runs not yet visited stay valid. Example: [Computer, a, b, Trash, c] removes c, then a and
  // b, leaving [Computer, Trash].
  for (int end = static_cast<int>(kids.size()); end > 0;) {
    if (kids[static_cast<std::size_t>(end - 1)]->IsSpecial()) {
      --end;
      continue;
    }
    int begin = end - 1;
    while (begin > 0 && !kids[static_cast<std::size_t>(begin - 1)]->IsSpecial()) --begin;
    for (int i = begin; i < end; ++i) ForgetSubtree(kids[static_cast<std::size_t>(i)].get());
    observer_->BeginRemove(node, begin, end - begin);
    kids.erase(kids.begin() + begin, kids.begin() + end);
    Renumber(node, static_cast<std::size_t>(begin));
    observer_->EndRemove();
    end = begin;
  }
  // The node no longer shows its folder's contents, so its watch stops and it must be read again.
  if (node->Filled && !node->SourceFolder.empty()) observer_->FolderHidden(node->SourceFolder);
  node->Filled = false;
  const bool hadButton = node->HasChildren;
  // The button returns so the cleared node can be opened and read anew.
  node->HasChildren = true;
  if (!hadButton) observer_->NodeChanged(node, true);
}

bool FolderTreeNodes::TreeExpanding(TFolderNode* node) {
  if (!node->Children.empty()) return true;
  // Any exception from the source during the read becomes a refusal to open.
  try {
    return PopulateNode(node);
  } catch (...) {
    return false;
  }
}

bool FolderTreeNodes::Expand(TFolderNode* node) {
  BusyScope busy(*this);
  if (!TreeExpanding(node)) return false;
  node->Expanded = true;
  // Reported even when the node was already open.
  observer_->NodeExpanded(node, true);
  return true;
}

void FolderTreeNodes::Collapse(TFolderNode* node) {
  // Open children close first, so the whole subtree ends up closed and each close is reported.
  for (auto& child : node->Children)
    if (child->Expanded) Collapse(child.get());
  node->Expanded = false;
  observer_->NodeExpanded(node, false);
}

void FolderTreeNodes::ApplyDisplayMode(TFolderNode* node) {
  node->Text = Mapped(node->FolderName);
  observer_->NodeChanged(node, false);
  for (auto& child : node->Children) ApplyDisplayMode(child.get());
}

int FolderTreeNodes::CompareNodes(const TFolderNode& a, const TFolderNode& b) {
  // All special nodes compare equal to each other, so a stable sort keeps them in their current
  // order, ahead of the folders.
  if (a.IsSpecial() != b.IsSpecial()) return a.IsSpecial() ? -1 : 1;
  if (a.IsSpecial()) return 0;
  return CompareKeys(SortKey(a), SortKey(b));
}

std::string FolderTreeNodes::GetNodePath(const TFolderNode* node) {
  if (node == nullptr) return {};
  // Volumes are fkFolder, so they give their mount point. The computer, trash and network nodes
  // and the shares give an empty string.
  if (node->Kind != TFolderKind::fkFolder && node->Kind != TFolderKind::fkDesktop) return {};
  return node->FolderPath;
}

TFolderNode* FolderTreeNodes::DriveOf(std::string_view path) const {
  const TFolderNode* computer = FindKindNode(TFolderKind::fkMyComputer);
  if (computer == nullptr) return nullptr;
  // The exact-case pass runs first; the case-insensitive pass runs only when no volume matched.
  // Example: "/mnt/usb/x" with volumes "/" and "/mnt/usb" gives "/mnt/usb", the longer one.
  for (bool anyCase : {false, true}) {
    TFolderNode* best = nullptr;
    for (auto& drive : computer->Children)
      if (PathUnder(path, drive->FolderPath, anyCase) &&
          (best == nullptr || drive->FolderPath.size() > best->FolderPath.size()))
        best = drive.get();
    if (best != nullptr) return best;
  }
  return nullptr;
}

TFolderNode* FolderTreeNodes::FindNodeByPath(std::string_view path, bool exact) {
  BusyScope busy(*this);
  // A relative or empty path, or an inactive tree, also clears the selection.
  if (!root_ || path.empty() || path[0] != '/') {
    Select(nullptr);
    return nullptr;
  }
  const std::string p = WithoutTrailingSlash(std::string(path));
  TFolderNode* current = nullptr;
  // The home folder is matched with exact case only; any other path goes through the volumes.
  if (PathUnder(p, root_->FolderPath, false)) {
    current = root_.get();
  } else {
    TFolderNode* computer = FindKindNode(TFolderKind::fkMyComputer);
    if (computer == nullptr) return nullptr;
    // An unopened computer node is opened here so that its volumes are read.
    if (computer->Children.empty() && !Expand(computer)) return nullptr;
    current = DriveOf(p);
    if (current == nullptr) {
      Select(nullptr);
      return nullptr;
    }
  }
  // Takes the rest of the path below the starting node. Home "/home/ann" with path
  // "/home/ann/src/kvx" leaves "/src/kvx"; volume "/" with "/usr/lib" leaves "usr/lib".
  std::string_view rest =
      std::string_view(p).substr(std::min(p.size(), current->FolderPath.size()));
  while (!rest.empty()) {
    // Leading slashes are skipped, so doubled separators such as "a//b" still give the names "a"
    // and "b".
    const std::size_t start = rest.find_first_not_of('/');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = rest.find('/');
    const std::string_view name = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // When not exact, an unread node on the way is read so the search can go on. When exact, only
    // nodes already present count.
    if (current->Children.empty() && !exact) PopulateNode(current);
    const std::string acc = JoinPath(current->FolderPath, name);
    TFolderNode* match = nullptr;
    for (auto& child : current->Children)
      if (child->FolderPath == acc) {
        match = child.get();
        break;
      }
    // Case is ignored only when no child matched byte for byte.
    if (match == nullptr)
      for (auto& child : current->Children)
        if (SameIgnoringAsciiCase(child->FolderPath, acc)) {
          match = child.get();
          break;
        }
    if (match == nullptr) return exact ? nullptr : current;
    current = match;
  }
  return current;
}

TFolderNode* FolderTreeNodes::SelectPath(std::string_view path) {
  BusyScope busy(*this);
  TFolderNode* node = path.empty() ? nullptr : FindNodeByPath(path, false);
  Select(node);
  // Only ordinary folders are checked on disk; volumes, the fkDesktop root and the special nodes
  // are not.
  if (node != nullptr && node->Kind == TFolderKind::fkFolder && !IsDrive(node) &&
      !source_.Exists(node->FolderPath)) {
    // CheckSelected empties the folder's volume, which deletes the selected node; the lost
    // selection is announced when this scope ends.
    CheckSelected();
    return nullptr;
  }
  return node;
}

void FolderTreeNodes::CheckSelected() {
  TFolderNode* node = selected_;
  if (node == nullptr) return;
  // Volumes and nodes without a path only get their button back. The root has the home folder as
  // its path and is checked on disk like a folder.
  if (node->FolderPath.empty() || IsDrive(node)) {
    // A volume or a special node may have gained sub-folders: offer to open it again.
    if (!node->HasChildren) {
      node->HasChildren = true;
      observer_->NodeChanged(node, true);
    }
    return;
  }
  if (source_.Exists(node->FolderPath)) return;
  // The whole volume of a vanished folder is collapsed and emptied, forced, so it is read afresh
  // when next opened.
  if (TFolderNode* drive = DriveOf(node->FolderPath)) RefreshDrive(drive->FolderPath, true);
}

void FolderTreeNodes::RefreshDrive(std::string_view mountPoint, bool forced) {
  BusyScope busy(*this);
  TFolderNode* computer = FindKindNode(TFolderKind::fkMyComputer);
  if (computer == nullptr) return;
  TFolderNode* item = nullptr;
  for (auto& child : computer->Children)
    if (child->FolderPath == mountPoint) item = child.get();
  if (item == nullptr) return;
  std::string text;
  bool found = false;
  // When the table lists a mount point twice, the last entry's text wins.
  for (const DriveInfo& d : source_.Drives())
    if (d.mountPoint == mountPoint) {
      text = DriveText(d);
      found = true;
    }
  // Nothing happens for a mount point no longer in the table.
  if (!found || (item->Text == text && !forced)) return;
  // Collapsing before clearing closes the subtree, with reports, while its nodes still exist.
  Collapse(item);
  ClearChildren(item);
  item->Text = text;
  item->FolderName = text;
  observer_->NodeChanged(item, false);
}

void FolderTreeNodes::Rebuild(TFolderNode* target) {
  // Whether the node was open, and which folder was selected, must be taken before ClearChildren
  // deletes the nodes.
  const bool wasExpanded = target->Expanded;
  const bool hadSelection = IsBelow(selected_, target);
  const std::string keep = hadSelection ? GetNodePath(selected_) : std::string();
  if (wasExpanded) Collapse(target);
  ClearChildren(target);
  // The root keeps "Компьютер" through ClearChildren, so TreeExpanding would see children and read
  // nothing; the root is therefore read here directly. Other nodes, once empty, are read by
  // TreeExpanding.
  if (target == root_.get()) PopulateNode(target);
  TreeExpanding(target);
  if (wasExpanded) Expand(target);
  if (!hadSelection) return;
  // The same folder is selected again quietly; when it has gone, its nearest node that is left.
  TFolderNode* node = keep.empty() ? nullptr : FindNodeByPath(keep, false);
  if (node == nullptr) return;
  ShowNode(node);
  selected_ = node;
  selectionLost_ = false;
  // announce is false when the same folder came back and true when only an ancestor is left. If no
  // node was found, the lost selection stays noted and is announced when the outer scope ends.
  observer_->SelectionChanged(node, GetNodePath(node) != keep);
}

void FolderTreeNodes::SyncDrives(TFolderNode* parent, const std::vector<DriveInfo>& drives,
                                 TFolderKind kind) {
  if (!parent->Filled) return;  // never opened: it reads the volumes when it opens
  auto listed = [&](const std::string& mountPoint) {
    return std::any_of(drives.begin(), drives.end(),
                       [&](const DriveInfo& d) { return d.mountPoint == mountPoint; });
  };
  // Children no longer in the table are removed first, scanning backwards so removals do not shift
  // rows still to be checked.
  for (int i = static_cast<int>(parent->Children.size()) - 1; i >= 0; --i)
    if (!listed(parent->Children[static_cast<std::size_t>(i)]->FolderPath)) RemoveChild(parent, i);
  // `at` is the next row to match while the table is walked in order. Example: children [/,
  // /mnt/a] with table [/, /mnt/b, /mnt/a]: "/" matches row 0, "/mnt/b" is inserted at row 1, and
  // "/mnt/a" is then found at row 2.
  int at = 0;
  for (const DriveInfo& d : drives) {
    if (kind == TFolderKind::fkNetworkItem && !d.network) continue;
    int found = -1;
    for (std::size_t j = static_cast<std::size_t>(at); j < parent->Children.size(); ++j)
      if (parent->Children[j]->FolderPath == d.mountPoint) found = static_cast<int>(j);
    if (found == at) {
      // A volume whose name changed is re-titled and emptied; a share with a new name is left as
      // it is.
      if (parent->Children[static_cast<std::size_t>(at)]->FolderName != DriveText(d)) {
        if (kind == TFolderKind::fkFolder) RefreshDrive(d.mountPoint, false);
      }
    } else {
      if (found > at) RemoveChild(parent, found);  // moved in the table: made anew
      Insert(parent, MakeNode(kind, NodeIcon::Drive, d.mountPoint, DriveText(d), d.mountPoint), at);
    }
    ++at;
  }
  const bool hadButton = parent->HasChildren;
  // Set from the result, so a list emptied of all volumes loses its button.
  parent->HasChildren = !parent->Children.empty();
  if (hadButton != parent->HasChildren) observer_->NodeChanged(parent, true);
}

void FolderTreeNodes::Notify(FolderEvent event, std::string path) {
  if (!root_) return;
  // While busy, the change is queued; an equal event for the same path that is already waiting is
  // not queued twice.
  if (busy_ > 0) {
    for (const Pending& p : pending_)
      if (p.event == event && p.path == path) return;
    pending_.push_back({event, std::move(path)});
    return;
  }
  // Handled inside its own scope, so the changes it causes queue behind it.
  BusyScope busy(*this);
  Handle(event, path);
}

void FolderTreeNodes::Handle(FolderEvent event, const std::string& path) {
  switch (event) {
    case FolderEvent::MkDir:
      // The deepest node the path reaches is rebuilt; nodes along the way are read as needed.
      if (TFolderNode* target = FindNodeByPath(path, false)) Rebuild(target);
      break;
    case FolderEvent::RmDir:
    case FolderEvent::RenameFolder:
      // Only a node already present counts, and its parent is rebuilt. The root has no parent, so
      // it is not rebuilt here.
      if (TFolderNode* node = FindNodeByPath(path, true); node && node->Parent)
        Rebuild(node->Parent);
      break;
    case FolderEvent::MediaInserted:
    case FolderEvent::MediaRemoved:
    case FolderEvent::MountsChanged: {
      // One read of the table serves both lists.
      const std::vector<DriveInfo> drives = source_.Drives();
      if (TFolderNode* computer = FindKindNode(TFolderKind::fkMyComputer))
        SyncDrives(computer, drives, TFolderKind::fkFolder);
      if (TFolderNode* network = FindKindNode(TFolderKind::fkNetwork))
        SyncDrives(network, drives, TFolderKind::fkNetworkItem);
      // With a mount point given, that volume is also re-titled if its label changed.
      if (event != FolderEvent::MountsChanged && !path.empty()) RefreshDrive(path, false);
      break;
    }
    case FolderEvent::ContentChanged: {
      // Only a change of sub-folders rebuilds; a folder shown in several places (a link back
      // up the tree) is rebuilt wherever it is, one place at a time.
      std::optional<std::vector<std::string>> names = source_.SubFolders(path);
      if (!names) break;
      // Both lists are sorted the same way so that only membership matters; the comparison uses
      // FolderName, not the mapped Text.
      std::sort(names->begin(), names->end());
      // Each rebuild deletes nodes, so the search starts again from the root after every one; the
      // 64 rounds bound the work.
      for (int round = 0; round < 64; ++round) {
        TFolderNode* stale = nullptr;
        std::vector<TFolderNode*> stack{root_.get()};
        while (!stack.empty() && stale == nullptr) {
          TFolderNode* node = stack.back();
          stack.pop_back();
          if (node->Filled && node->SourceFolder == path) {
            std::vector<std::string> shown;
            for (auto& child : node->Children)
              if (!child->IsSpecial()) shown.push_back(child->FolderName);
            std::sort(shown.begin(), shown.end());
            if (shown != *names) stale = node;
          }
          for (auto& child : node->Children) stack.push_back(child.get());
        }
        if (stale == nullptr) break;
        Rebuild(stale);
      }
      break;
    }
  }
}

void FolderTreeNodes::Drain() {
  if (draining_) return;
  draining_ = true;
  // The loop ends when the queue is empty or the tree is no longer active; whatever is left is
  // then dropped.
  while (!pending_.empty() && root_) {
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    try {
      // Each change gets its own scope, so the changes it raises are queued and handled later in
      // this same loop.
      BusyScope busy(*this);
      Handle(next.event, next.path);
    } catch (...) {
      // A change that cannot be followed leaves the tree as it is.
    }
  }
  pending_.clear();
  draining_ = false;
}

}  // namespace kvx
