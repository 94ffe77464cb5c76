/*
 * Pins down how a command's texts are cut into their parts and which text a menu item ends up
 * showing. Two tests run rows of literal strings through free functions, with SCOPED_TRACE naming
 * the row that failed. The third fills a small table by hand and looks up commands, menus and item
 * texts in it.
 */
#include <gtest/gtest.h>

#include "platform/Commands.h"

namespace kauri {
namespace {

TEST(Commands, SplitsPromptAndTooltipAtTheFirstLineBreak) {
  struct Case {
    const char* text;
    const char* prompt;
    const char* tooltip;
  };
  // Only the line break itself is dropped: " Open" keeps its leading blank and the prompt "partial
  // data " its trailing one. Without a break the whole text is the prompt.
  const Case cases[] = {
      {"Enlarge the tree\nZoom in", "Enlarge the tree", "Zoom in"},
      {"Open an existing Newick tree file\n Open", "Open an existing Newick tree file", " Open"},
      {"Reconstruct a tree from partial data \nReconstruct a tree from partial data",
       "Reconstruct a tree from partial data ", "Reconstruct a tree from partial data"},
      {"A prompt only", "A prompt only", ""},
      {"\nTooltip only", "", "Tooltip only"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StatusPrompt(c.text), c.prompt);
    EXPECT_EQ(Tooltip(c.text), c.tooltip);
  }
}

TEST(Commands, SplitsMenuTextAtTheTabAndStripsMnemonics) {
  struct Case {
    const char* text;
    const char* label;
    const char* keys;
    // Taken from the whole text, so the tab and the keys stay in it.
    const char* plain;
  };
  // A doubled ampersand stands for one real one, so "Fish && &Chips" strips to "Fish & Chips",
  // while the label keeps its marks untouched.
  const Case cases[] = {
      {"&Open...\tCtrl+O", "&Open...", "Ctrl+O", "Open...\tCtrl+O"},
      {"Save &As...", "Save &As...", "", "Save As..."},
      {"Ob&ject names + Upper triangular matrix", "Ob&ject names + Upper triangular matrix", "",
       "Object names + Upper triangular matrix"},
      {"Fish && &Chips", "Fish && &Chips", "", "Fish & Chips"},
      {"trailing &", "trailing &", "", "trailing "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MenuLabel(c.text), c.label);
    EXPECT_EQ(MenuAcceleratorText(c.text), c.keys);
    EXPECT_EQ(StripMnemonic(c.text), c.plain);
  }
}

TEST(Commands, TableFindsCommandsMenusAndItemTexts) {
  CommandTable table;
  table.commands = {{1, "&One", "First\nOne", false, ""}, {2, "", "Toolbar only\n Two", false, ""}};
  table.menus = {{128,
                  {MenuItem::Popup("&File", {MenuItem::Command(1), MenuItem::Separator(),
                                             MenuItem::Popup("&More", {MenuItem::Command(2, "T&wo")}),
                                             MenuItem::Command(2)})}}};
  ASSERT_NE(table.Find(2), nullptr);
  EXPECT_EQ(table.Find(3), nullptr);
  ASSERT_NE(table.FindMenu(128), nullptr);
  EXPECT_EQ(table.FindMenu(129), nullptr);

  const std::vector<MenuItem>& file = table.FindMenu(128)->popups[0].items;
  EXPECT_EQ(table.ItemText(file[0]), "&One");           // the command's own text
  EXPECT_EQ(table.ItemText(file[2].items[0]), "T&wo");  // the menu's text wins
  EXPECT_EQ(table.ItemText(file[3]), " Two");           // no menu text: the tooltip
  EXPECT_EQ(table.ItemText(MenuItem::Command(99)), "");
  // Nested popups are walked in place, separators give nothing, and a command used twice is listed
  // twice.
  EXPECT_EQ(CommandsOf(table.FindMenu(128)->popups), (std::vector<CommandId>{1, 2, 2}));
}

}  // namespace
}  // namespace kauri
