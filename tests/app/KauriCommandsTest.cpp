#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/CommandIds.h"
#include "app/KauriCommands.h"

namespace kauri {
namespace {

std::vector<std::string> PopupTexts(const MenuResource& menu) {
  std::vector<std::string> texts;
  for (const MenuItem& popup : menu.popups) texts.push_back(popup.text);
  return texts;
}

const MenuItem* FindPopup(const std::vector<MenuItem>& items, const std::string& text) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::Popup && item.text == text) return &item;
  }
  return nullptr;
}

TEST(KauriCommands, EachMenuBarHoldsItsPopupsInOrder) {
  const CommandTable& table = KauriCommandTable();
  struct Case {
    int resource;
    std::vector<std::string> popups;
  };
  const std::vector<std::string> common = {"&View",           "&Kauri",     "&Data Format",
                                           "&Sequence Model", "&Alignment", "&Colors"};
  auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), common.begin(), common.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Case cases[] = {
      {cmd::kMenuNoDocument, with({"&File"}, {"&Help"})},
      {cmd::kMenuComputation, with({"&File", "&Edit"}, {"&Window", "&Help"})},
      {cmd::kMenuMatrixGrid, with({"&File"}, {"&Window", "&Help"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    const MenuResource* menu = table.FindMenu(c.resource);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(PopupTexts(*menu), c.popups);
  }
}

TEST(KauriCommands, MethodsColorsAndFormatsSitWhereTheMenusPutThem) {
  const CommandTable& table = KauriCommandTable();
  for (int resource : {cmd::kMenuNoDocument, cmd::kMenuComputation, cmd::kMenuMatrixGrid}) {
    SCOPED_TRACE(resource);
    const MenuResource& menu = *table.FindMenu(resource);

    const MenuItem* methods = FindPopup(menu.popups, "&Kauri");
    ASSERT_NE(methods, nullptr);
    const MenuItem* hgt = FindPopup(methods->items, "R&econstruct an HGT reticulogram");
    ASSERT_NE(hgt, nullptr);
    EXPECT_EQ(CommandsOf(hgt->items),
              (std::vector<CommandId>{cmd::kHgtCompleteTransfer, cmd::kHgtPartialTransfer}));
    EXPECT_EQ(CommandsOf(methods->items),
              (std::vector<CommandId>{cmd::kReconstructTree, cmd::kReconstructReticulogram,
                                      cmd::kHgtCompleteTransfer, cmd::kHgtPartialTransfer,
                                      cmd::kReconstructTreeFromPartialData}));

    const MenuItem* colors = FindPopup(menu.popups, "&Colors");
    ASSERT_NE(colors, nullptr);
    ASSERT_EQ(colors->items.size(), 3u);
    const std::pair<const char*, CommandId> sets[] = {{"&Object color", cmd::kObjectColorFirst},
                                                      {"&Edge color", cmd::kEdgeColorFirst},
                                                      {"&Reticulation color", cmd::kReticulationColorFirst}};
    for (const auto& [text, first] : sets) {
      const MenuItem* set = FindPopup(colors->items, text);
      ASSERT_NE(set, nullptr) << text;
      ASSERT_EQ(set->items.size(), 8u);
      for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(set->items[i].id, first + i);
        EXPECT_EQ(table.ItemText(set->items[i]), kColorNames[i]);
      }
    }

    const MenuItem* formats = FindPopup(menu.popups, "&Data Format");
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(CommandsOf(formats->items),
              (std::vector<CommandId>{32817, 32818, 32819, 32820, 32821, 32822, cmd::kPhylipFormat}));
    EXPECT_EQ(table.ItemText(formats->items[4]), "O&bject names + Squared matrix");
    EXPECT_EQ(table.ItemText(formats->items[6]), "&PHYLIP");

    const MenuItem* models = FindPopup(menu.popups, "&Sequence Model");
    ASSERT_NE(models, nullptr);
    ASSERT_EQ(models->items.size(), 9u);
    EXPECT_EQ(table.ItemText(models->items[0]), "&Uncorrected distances");
    EXPECT_EQ(table.ItemText(models->items[8]), "&F84");
  }
}

TEST(KauriCommands, MatrixGridMenuUsesItsOwnTexts) {
  const CommandTable& table = KauriCommandTable();
  auto textIn = [&](int resource, CommandId id) {
    std::vector<const MenuItem*> stack;
    for (const MenuItem& p : table.FindMenu(resource)->popups) stack.push_back(&p);
    while (!stack.empty()) {
      const MenuItem* item = stack.back();
      stack.pop_back();
      if (item->kind == MenuItem::Kind::Command && item->id == id) return table.ItemText(*item);
      for (const MenuItem& child : item->items) stack.push_back(&child);
    }
    return std::string("(absent)");
  };
  EXPECT_EQ(textIn(cmd::kMenuMatrixGrid, cmd::kViewToolbar), "&Toolbar");
  EXPECT_EQ(textIn(cmd::kMenuNoDocument, cmd::kViewToolbar), "&Tool Bar");
  EXPECT_EQ(textIn(cmd::kMenuMatrixGrid, cmd::kReconstructTree), "&Reconstruct a tree");
  EXPECT_EQ(textIn(cmd::kMenuComputation, cmd::kReconstructTree), "Reconstruct a tree");
  EXPECT_EQ(textIn(cmd::kMenuMatrixGrid, cmd::kReconstructTreeFromPartialData),
            "Re&construct a tree from partial data");
  EXPECT_EQ(textIn(cmd::kMenuComputation, cmd::kCopyAsText), "Copy as Text File");
  EXPECT_EQ(textIn(cmd::kMenuNoDocument, cmd::kCopyAsText), "(absent)");
  EXPECT_EQ(textIn(cmd::kMenuNoDocument, cmd::kFileOpen), "&Open...\tCtrl+O");
}

TEST(KauriCommands, ToolbarRunsInTheGroupsOfToolbar128) {
  std::vector<CommandId> ids;
  for (const ToolbarItem& item : KauriCommandTable().toolbar) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<CommandId>{57601, 32869, 0,     57603, 32868, 57607, 0,     32828,
                                         32829, 32830, 0,     32772, 32774, 32881, 32867, 0,
                                         32896, 0,     32805, 0,     32875, 32876, 32880}));
}

TEST(KauriCommands, EveryReferencedCommandIsDefinedOnceWithItsTexts) {
  const CommandTable& table = KauriCommandTable();
  std::set<CommandId> defined;
  for (const CommandInfo& c : table.commands) {
    EXPECT_TRUE(defined.insert(c.id).second) << "defined twice: " << c.id;
    EXPECT_FALSE(c.prompt.empty()) << c.id;
  }
  std::vector<CommandId> used;
  for (const MenuResource& menu : table.menus) {
    const std::vector<CommandId> ids = CommandsOf(menu.popups);
    used.insert(used.end(), ids.begin(), ids.end());
  }
  for (const ToolbarItem& item : table.toolbar) {
    if (!item.IsSeparator()) {
      used.push_back(item.id);
      EXPECT_FALSE(table.Find(item.id) == nullptr || table.Find(item.id)->icon.empty()) << item.id;
      EXPECT_FALSE(Tooltip(table.Find(item.id)->prompt).empty()) << item.id;
    }
  }
  for (const Accelerator& a : table.accelerators) used.push_back(a.id);
  for (CommandId id : used) EXPECT_TRUE(defined.count(id)) << "not defined: " << id;
}

TEST(KauriCommands, PromptsAndAcceleratorsAreTheProgramsOwn) {
  const CommandTable& table = KauriCommandTable();
  const std::pair<CommandId, const char*> prompts[] = {
      {32772, "Reconstruct a tree\nReconstruct a tree"},
      {32774, "Reconstruct a reticulogram\nReconstruct a reticulogram"},
      {32805, "Redraw the tree or the reticulogram map\nRedraw the map"},
      {32828, "Copy the window as Bitmap Image and put it into the Clipboard\nCopy as Bitmap"},
      {32829, "Copy the window as Enhanced Metafile picture and put it into the clipboard\nCopy as Metafile"},
      {32830,
       "Copy the window in the Plain Text (ASCII) Format and put it into the clipboard\nCopy as Text File"},
      {32867, "Reconstruct a tree from partial data \nReconstruct a tree from partial data"},
      {32868, "Save a tree in Newick format\nSave as Newick"},
      {32869, "Open an existing Newick tree file\n Open"},
      {32875, "Enlarge the tree\nZoom in"},
      {32876, "Reduce tree\nZoom out"},
      {32880, "Reset modification\nReset modification"},
      {32881, "Reconstruct an Horizontal Gene transfers  tree\n Construct an HGT tree"},
      {32896, "Alignment\nAlignment"},
  };
  for (const auto& [id, prompt] : prompts) {
    ASSERT_NE(table.Find(id), nullptr) << id;
    EXPECT_EQ(table.Find(id)->prompt, prompt) << id;
  }
  std::vector<std::pair<std::string, CommandId>> keys;
  for (const Accelerator& a : table.accelerators) keys.emplace_back(a.keys, a.id);
  for (const auto& wanted : std::vector<std::pair<std::string, CommandId>>{
           {"Ctrl+O", 57601}, {"Ctrl+S", 57603}, {"Ctrl+P", 57607}}) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), wanted), keys.end()) << wanted.first;
  }
  for (const char* key : {"F6", "Shift+F6", "F1", "Shift+F1"}) {
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; })) << key;
  }
}

}  // namespace
}  // namespace kauri
