/*
 * Checks FolderTreeNodes over the in-memory FakeFolderSource, whose read log shows which folders
 * the tree opened. The Recorder observer logs which parents received children and which selections
 * were announced. It also keeps the watched folders as a multiset and can run a test hook from
 * Pump. The fixture fills the fake with a few folders, and Add also creates every parent. It
 * attaches the recorder, and each test calls Activate before looking at nodes. The tests cover
 * building the tree, sorting, display modes, reading folders only when opened, path lookup, change
 * and mount events, changes that arrive while a population runs, special nodes, and deactivation.
 */
#include "folders/folder_tree_nodes.h"

#include <gtest/gtest.h>

#include <functional>

#include "fake_folder_source.h"

namespace kvx {
namespace {

using test::FakeFolderSource;

// Joins the children's texts with "|" in tree order. A node without children gives "".
std::string Texts(const TFolderNode* node) {
  std::string out;
  for (const auto& child : node->Children) out += (out.empty() ? "" : "|") + child->Text;
  return out;
}

// Which folders had children put in, and what the view was told about selection and watching.
class Recorder : public FolderTreeObserver {
 public:
  // A parent with no FolderPath, such as a special node, is logged by its Text.
  std::vector<std::string> filled;  // paths of the parents that got children
  std::vector<std::pair<std::string, bool>> selections;
  // A multiset, because one folder shown by two nodes must be watched twice.
  std::multiset<std::string> watched;
  std::function<void()> pump;

  // Insertions with a null parent are not logged.
  void BeginInsert(TFolderNode* parent, int, int) override {
    if (parent) filled.push_back(parent->FolderPath.empty() ? parent->Text : parent->FolderPath);
  }
  void SelectionChanged(TFolderNode* node, bool announce) override {
    selections.emplace_back(FolderTreeNodes::GetNodePath(node), announce);
  }
  void FolderShown(const std::string& folder) override { watched.insert(folder); }
  // Hiding a folder that was never shown fails the test here. Each FolderHidden must pair with an
  // earlier FolderShown.
  void FolderHidden(const std::string& folder) override {
    auto it = watched.find(folder);
    ASSERT_NE(it, watched.end()) << folder;
    watched.erase(it);
  }
  // Lets a test run code at the points where the tree pumps during a long fill.
  void Pump() override {
    if (pump) pump();
  }
};

class FolderTreeNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Add also creates "/home/u", "/home/u/Music", "/media/usb", "/srv" and "/", each listed under
    // its parent.
    for (const char* f : {"/home/u/Music/Rock", "/home/u/Music/Pop", "/home/u/.cache",
                          "/home/u/docs", "/media/usb/In", "/srv/data"})
      fs_.Add(f);
    tree_.SetObserver(&rec_);
  }
  TFolderNode* Node(const std::string& path) { return tree_.FindNodeByPath(path, true); }

  FakeFolderSource fs_;
  Recorder rec_;
  // Declared after fs_ and rec_, so both exist when the tree is built from fs_, and the tree is
  // destroyed first.
  FolderTreeNodes tree_{fs_};
};

TEST_F(FolderTreeNodesTest, BuildShowsHomeComputerWithVolumesAndSortedFolders) {
  tree_.Activate();
  const TFolderNode* root = tree_.RootNode();
  ASSERT_NE(root, nullptr);
  // The root takes the last part of the home folder's path as its text.
  EXPECT_EQ(root->Text, "u");
  EXPECT_EQ(root->Kind, TFolderKind::fkDesktop);
  EXPECT_EQ(FolderTreeNodes::GetNodePath(root), "/home/u");
  // The special node comes first. The folders are ordered ignoring Latin case: '.' < 'd' < 'm'.
  EXPECT_EQ(Texts(root), "Компьютер|.cache|docs|Music");
  const TFolderNode* computer = tree_.FindKindNode(TFolderKind::fkMyComputer);
  // Its children come straight from Drives(): "/" has no label, so it shows its mount point.
  EXPECT_EQ(Texts(computer), "/|USB");  // the mount table's order; a label where there is one
  EXPECT_TRUE(root->Expanded);
  EXPECT_TRUE(computer->Expanded);
  // Nothing below is read before it is opened.
  EXPECT_EQ(fs_.reads, std::vector<std::string>{"/home/u"});
  // Music shows an expand button even though it has not been read.
  EXPECT_TRUE(Node("/home/u/Music")->HasChildren);
  EXPECT_EQ(rec_.watched, (std::multiset<std::string>{"/home/u"}));
}

TEST_F(FolderTreeNodesTest, SortsSpecialNodesFirstThenTextsIgnoringLatinCase) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},       {"a", "B", -1},      {"_x", "Zeta", 1},  // "_" after letters
      {"Яблоко", "арбуз", -1},                                          // capitals first
      {"ab", "abc", -1},       {"Ёлка", "Ель", -1}, {"Z", "a", 1},
  };
  for (const Case& c : cases) {
    TFolderNode a, b;
    a.Text = c.a;
    b.Text = c.b;
    const int got = FolderTreeNodes::CompareNodes(a, b);
    // CompareNodes may return any magnitude, so only its sign is compared.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
  // A special node sorts before a folder whatever the texts. Both orders are checked so the
  // comparison stays antisymmetric.
  TFolderNode computer, folder;
  computer.Kind = TFolderKind::fkMyComputer;
  computer.Text = "zzz";
  folder.Text = "AAA";
  EXPECT_LT(FolderTreeNodes::CompareNodes(computer, folder), 0);
  EXPECT_GT(FolderTreeNodes::CompareNodes(folder, computer), 0);
}

TEST_F(FolderTreeNodesTest, DisplayModesMapOnlyLatinLetters) {
  fs_.Add("/home/u/Mix Микс");
  struct Case {
    TDisplayMode mode;
    const char* text;
  } cases[] = {{TDisplayMode::dmAsis, "Mix Микс"},
               {TDisplayMode::dmUppercase, "MIX Микс"},
               {TDisplayMode::dmLowercase, "mix Микс"}};
  for (const Case& c : cases) {
    // The tree is rebuilt after each mode change so the new texts are taken from scratch. Only the
    // Latin part of "Mix Микс" changes.
    tree_.SetDisplayMode(c.mode);
    tree_.Deactivate();
    tree_.Activate();
    EXPECT_EQ(Node("/home/u/Mix Микс")->Text, c.text);
  }
  // While active the whole tree is re-texted, "Компьютер" included.
  tree_.SetDisplayMode(TDisplayMode::dmUppercase);
  EXPECT_EQ(tree_.FindKindNode(TFolderKind::fkMyComputer)->Text, "Компьютер");
  EXPECT_EQ(Node("/home/u/docs")->Text, "DOCS");
  EXPECT_EQ(Node("/home/u/docs")->FolderName, "docs");
}

TEST_F(FolderTreeNodesTest, ExpandingFillsOnceAndDropsTheButtonOfFoldersWithoutSubFolders) {
  // Reading "/srv" will fail, which tests a refusal that keeps the button.
  fs_.unreadable.insert("/srv");
  tree_.Activate();
  TFolderNode* music = Node("/home/u/Music");
  EXPECT_TRUE(tree_.Expand(music));
  // The fake lists Rock before Pop. The node order comes from sorting.
  EXPECT_EQ(Texts(music), "Pop|Rock");
  TFolderNode* rock = Node("/home/u/Music/Rock");
  EXPECT_FALSE(tree_.Expand(rock));  // nothing below: refused, button gone
  EXPECT_FALSE(rock->HasChildren);
  // Found under the "/" volume, with the full path as FolderPath.
  TFolderNode* srv = tree_.FindNodeByPath("/srv", false);
  ASSERT_NE(srv, nullptr);
  EXPECT_EQ(srv->FolderPath, "/srv");
  EXPECT_FALSE(tree_.Expand(srv));  // unreadable: refused, button kept
  EXPECT_TRUE(srv->HasChildren);
  // A second Expand of a filled node must not read the disk again.
  const auto reads = fs_.reads.size();
  EXPECT_TRUE(tree_.Expand(music));
  EXPECT_EQ(fs_.reads.size(), reads);  // filled already
}

TEST_F(FolderTreeNodesTest, PathRules) {
  // Gives Music a sibling that differs only in case, so exact-name matching can be told apart from
  // case-blind matching.
  fs_.Add("/home/u/music");  // differs from Music only in case
  struct Case {
    const char* path;
    const char* selected;  // "" with nullptr answer
    bool answered;
  } cases[] = {
      {"", "", false},
      {"relative/path", "", false},
      {"/home/u", "/home/u", true},
      {"/home/u/", "/home/u", true},
      {"/home/u/Music/Rock/", "/home/u/Music/Rock", true},
      {"/home/u/music", "/home/u/music", true},          // the exact name first
      {"/home/u/MUSIC/pop", "/home/u/Music/Pop", true},  // else ignoring case
      {"/home/u/Music/Gone", "/home/u/Music", true},     // the deepest node there is
      {"/media/usb/In", "/media/usb/In", true},          // under the volume with the longest prefix
      {"/media/usb", "/media/usb", true},
      {"/srv/data", "/srv/data", true},  // under "/"
  };
  tree_.Activate();
  for (const Case& c : cases) {
    // Selects docs first, so each case shows whether a failed lookup clears the selection: an
    // empty expected path comes with a null answer.
    tree_.SelectPath("/home/u/docs");
    TFolderNode* node = tree_.SelectPath(c.path);
    EXPECT_EQ(node != nullptr, c.answered) << c.path;
    EXPECT_EQ(tree_.GetSelectedPath(), c.selected) << c.path;
  }
  // A path in the home folder is found under the root, not under "/".
  EXPECT_EQ(tree_.SelectPath("/home/u/docs")->Parent, tree_.RootNode());
  // Special nodes have no folder.
  tree_.Select(tree_.FindKindNode(TFolderKind::fkMyComputer));
  // A special node has no folder, so the selected path is "".
  EXPECT_EQ(tree_.GetSelectedPath(), "");
}

TEST_F(FolderTreeNodesTest, SelectingAVanishedFolderResetsItsVolume) {
  tree_.Activate();
  TFolderNode* in = tree_.SelectPath("/media/usb/In");
  ASSERT_NE(in, nullptr);
  TFolderNode* usb = in->Parent;
  tree_.Expand(usb);
  // Removes In from the fake and relabels the USB drive. The tree still holds the old nodes.
  fs_.Remove("/media/usb/In");
  fs_.drives[1].label = "USB2";
  // Clears the selection, so the following SelectPath call has to find the node again.
  tree_.Select(nullptr);
  EXPECT_EQ(tree_.SelectPath("/media/usb/In"), nullptr);  // finds the stale node, then resets
  // Resetting the volume also re-reads its label. It drops the children and closes the node, but
  // keeps the button so it can be filled again.
  EXPECT_EQ(usb->Text, "USB2");
  EXPECT_TRUE(usb->Children.empty());
  EXPECT_FALSE(usb->Expanded);
  EXPECT_TRUE(usb->HasChildren);
}

TEST_F(FolderTreeNodesTest, FolderEventsRebuildTheirNodes) {
  struct Case {
    const char* name;
    std::function<void(FakeFolderSource&)> change;
    FolderEvent event;
    const char* path;
    std::vector<std::string> filled;  // folders refilled
    const char* musicChildren;        // afterwards
    const char* selectedAfter;
  } cases[] = {
      {"made in an open folder",
       [](auto& fs) { fs.Add("/home/u/Music/Jazz"); },
       FolderEvent::MkDir,
       "/home/u/Music/Jazz",
       {"/home/u/Music"},
       "Jazz|Pop|Rock",
       "/home/u/Music/Rock"},
      {"removed",
       [](auto& fs) { fs.Remove("/home/u/Music/Pop"); },
       FolderEvent::RmDir,
       "/home/u/Music/Pop",
       {"/home/u/Music"},
       "Rock",
       "/home/u/Music/Rock"},
      {"selected one removed",
       [](auto& fs) { fs.Remove("/home/u/Music/Rock"); },
       FolderEvent::RmDir,
       "/home/u/Music/Rock",
       {"/home/u/Music"},
       "Pop",
       "/home/u/Music"},
      {"made on the home folder",
       [](auto& fs) { fs.Add("/home/u/Films"); },
       FolderEvent::MkDir,
       "/home/u/Films",
       {"/home/u", "/home/u/Music"},
       "Pop|Rock",
       "/home/u/Music/Rock"},
      {"outside the tree",
       [](auto&) {},
       FolderEvent::RmDir,
       "/nowhere/x",
       {},
       "Pop|Rock",
       "/home/u/Music/Rock"},
      {"a file changed",
       [](auto&) {},
       FolderEvent::ContentChanged,
       "/home/u/Music",
       {},
       "Pop|Rock",
       "/home/u/Music/Rock"},
      {"renamed, seen as a change",
       [](auto& fs) {
         fs.Remove("/home/u/Music/Pop");
         fs.Add("/home/u/Music/Popular");
       },
       FolderEvent::ContentChanged,
       "/home/u/Music",
       {"/home/u/Music"},
       "Popular|Rock",
       "/home/u/Music/Rock"},
  };
  for (const Case& c : cases) {
    // Each case starts from its own copy of the fixture's folders and a new tree, so no case
    // affects another.
    FakeFolderSource fs = fs_;
    Recorder rec;
    FolderTreeNodes tree(fs, &rec);
    tree.Activate();
    tree.SelectPath("/home/u/Music/Rock");
    TFolderNode* music = tree.FindNodeByPath("/home/u/Music", true);
    tree.Expand(music);
    // Drops what Activate, SelectPath and Expand logged, so only what Notify does is checked.
    rec.filled.clear();
    rec.selections.clear();
    c.change(fs);
    tree.Notify(c.event, c.path);
    EXPECT_EQ(rec.filled, c.filled) << c.name;
    // Looked up again, because a rebuild may have replaced the Music node.
    music = tree.FindNodeByPath("/home/u/Music", true);
    ASSERT_NE(music, nullptr) << c.name;
    EXPECT_EQ(Texts(music), c.musicChildren) << c.name;
    EXPECT_TRUE(music->Expanded) << c.name;
    EXPECT_EQ(tree.GetSelectedPath(), c.selectedAfter) << c.name;
    // The user hears of a selection only when its folder changed.
    const bool moved = std::string(c.selectedAfter) != "/home/u/Music/Rock";
    EXPECT_EQ(!rec.selections.empty() && rec.selections.back().second, moved) << c.name;
    // Every folder shown is watched once per node showing it.
    std::multiset<std::string> shown;
    // Counts each filled node's folder. The watched multiset must match exactly, with no folder
    // watched too often or too rarely.
    std::function<void(const TFolderNode*)> walk = [&](const TFolderNode* n) {
      if (n->Filled && !n->SourceFolder.empty()) shown.insert(n->SourceFolder);
      for (auto& child : n->Children) walk(child.get());
    };
    walk(tree.RootNode());
    EXPECT_EQ(rec.watched, shown) << c.name;
  }
}

TEST_F(FolderTreeNodesTest, FolderMadeInAClosedFolderFillsThePathWithoutOpeningIt) {
  tree_.Activate();
  fs_.Add("/home/u/docs/new");
  tree_.Notify(FolderEvent::MkDir, "/home/u/docs/new");
  TFolderNode* docs = Node("/home/u/docs");
  // The closed docs node gets its new child but stays collapsed.
  EXPECT_EQ(Texts(docs), "new");
  EXPECT_FALSE(docs->Expanded);
}

TEST_F(FolderTreeNodesTest, MountChangesAddRemoveAndRetitleVolumes) {
  tree_.Activate();
  TFolderNode* usb = tree_.SelectPath("/media/usb/In")->Parent;
  tree_.Expand(usb);
  struct Case {
    std::vector<DriveInfo> drives;
    const char* texts;
    const char* selected;
  } cases[] = {
      {{{"/", "", false}, {"/media/usb", "USB", false}, {"/mnt/nas", "", true}},
       "/|USB|/mnt/nas",
       "/media/usb/In"},
      {{{"/", "", false}, {"/media/usb", "Stick", false}, {"/mnt/nas", "", true}},
       "/|Stick|/mnt/nas",
       ""},  // re-titled: collapsed and emptied
      {{{"/", "", false}, {"/mnt/nas", "", true}}, "/|/mnt/nas", ""},
      {{{"/", "", false}, {"/mnt/nas", "", true}, {"/media/usb", "USB", false}},
       "/|/mnt/nas|USB",
       ""},
  };
  for (const Case& c : cases) {
    fs_.drives = c.drives;
    tree_.Notify(FolderEvent::MountsChanged);
    EXPECT_EQ(Texts(tree_.FindKindNode(TFolderKind::fkMyComputer)), c.texts);
    EXPECT_EQ(tree_.GetSelectedPath(), c.selected) << c.texts;
  }
}

TEST_F(FolderTreeNodesTest, ChangesWaitWhileAPopulationRuns) {
  for (int i = 0; i < 5; ++i) fs_.Add("/home/u/docs/d" + std::to_string(i));
  // A zero interval lets Pump run during the fill of docs' five sub-folders.
  tree_.SetPumpInterval(std::chrono::milliseconds(0));
  tree_.Activate();
  TFolderNode* docs = Node("/home/u/docs");
  int during = 0;
  rec_.pump = [&] {
    // Only the first pump makes the change, so the event arrives once, in the middle of the fill.
    if (during++ > 0) return;
    // Arrives in the middle of filling docs: it would delete docs' parent's children.
    fs_.Remove("/home/u/.cache");
    tree_.Notify(FolderEvent::RmDir, "/home/u/.cache");
    // The event is held back while the fill runs: .cache is still in the tree at this point.
    EXPECT_EQ(Node("/home/u/.cache") != nullptr, true);
  };
  EXPECT_TRUE(tree_.Expand(docs));
  EXPECT_GT(during, 0);
  EXPECT_EQ(Node("/home/u/.cache"), nullptr);  // handled once the population ended
  // Docs is found again through d0, because the delayed rebuild of the home folder's children may
  // have replaced the docs node. Its fill must still be complete.
  EXPECT_EQ(Texts(tree_.FindNodeByPath("/home/u/docs/d0", false)->Parent), "d0|d1|d2|d3|d4");
}

TEST_F(FolderTreeNodesTest, OptionsAddSpecialNodesOnlyWhileActive) {
  fs_.trash = "/home/u/.local/share/Trash/files";
  fs_.Add("/home/u/.local/share/Trash/files/old");
  fs_.drives.push_back({"/mnt/nas", "NAS", true});
  tree_.SetFolderOptions({TFolderOption::foRecycleBin});
  // Options set while inactive build nothing.
  EXPECT_EQ(tree_.RootNode(), nullptr);
  tree_.Activate();
  // The trash folder lies under "/home/u/.local", so ".local" appears among the folders. The trash
  // node comes last.
  EXPECT_EQ(Texts(tree_.RootNode()), "Компьютер|.cache|.local|docs|Music|Корзина");
  TFolderNode* bin = tree_.FindKindNode(TFolderKind::fkRecycleBin);
  // Opening the trash node lists the sub-folders of the trash folder.
  EXPECT_TRUE(tree_.Expand(bin));
  EXPECT_EQ(Texts(bin), "old");
  // Changing options while active removes the trash node and adds the network node. foVirtualFirst
  // puts the network node before the computer node.
  tree_.SetFolderOptions({TFolderOption::foNetworkNeighborhood, TFolderOption::foVirtualFirst});
  EXPECT_EQ(Texts(tree_.RootNode()), "Сеть|Компьютер|.cache|.local|docs|Music");
  TFolderNode* net = tree_.FindKindNode(TFolderKind::fkNetwork);
  EXPECT_TRUE(tree_.Expand(net));
  // Only drives marked as network appear here. The NAS drive shows its label.
  EXPECT_EQ(Texts(net), "NAS");
  tree_.Select(net->Children[0].get());
  EXPECT_EQ(tree_.GetSelectedPath(), "");
  // A rebuild of the root keeps the special nodes.
  fs_.Add("/home/u/new");
  tree_.Notify(FolderEvent::MkDir, "/home/u/new");
  EXPECT_EQ(Texts(tree_.RootNode()), "Сеть|Компьютер|.cache|.local|docs|Music|new");
}

TEST_F(FolderTreeNodesTest, DeactivationLeavesNothingWatchedOrSelected) {
  tree_.Activate();
  tree_.SelectPath("/media/usb/In");
  // Deactivating clears the root and the selection, and unwatches every shown folder through
  // FolderHidden.
  tree_.Deactivate();
  EXPECT_EQ(tree_.RootNode(), nullptr);
  EXPECT_EQ(tree_.GetSelectedPath(), "");
  EXPECT_TRUE(rec_.watched.empty());
  tree_.Notify(FolderEvent::MkDir, "/home/u/x");  // ignored while inactive
  // A second Deactivate must not unwatch anything again, or the Recorder's check would fail.
  tree_.Deactivate();
}

}  // namespace
}  // namespace kvx
