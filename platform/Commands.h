// The commands of the program as plain data: each command's texts, the menu trees, the toolbar
// and the keyboard accelerators. The core fills a CommandTable; the platform renders it and asks
// the core, through a CommandTarget, to run a command and for its enabled and checked state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kauri {

using CommandId = int;

// One command. `menuText` is the usual menu text, with '&' before the mnemonic and, after a tab,
// the text of its accelerator ("&Open...\tCtrl+O"); a menu may give its own text instead.
// `prompt` is the status-bar prompt, then after a line break the tooltip ("prompt\ntooltip").
struct CommandInfo {
  CommandId id = 0;
  std::string menuText;
  std::string prompt;
  // Shows a check mark in menus and stays pressed on the toolbar while checked.
  bool checkable = false;
  // The name of the picture of its toolbar button ("open", "tree"...); empty without one.
  std::string icon;
};

// A menu entry: a command, a separator or a popup holding more entries.
struct MenuItem {
  enum class Kind { Command, Separator, Popup };

  Kind kind = Kind::Command;
  CommandId id = 0;             // for a command
  std::string text;             // for a popup, or a command's text in this menu (empty: the command's own)
  std::vector<MenuItem> items;  // for a popup

  [[nodiscard]] static MenuItem Command(CommandId id, std::string text = {});
  [[nodiscard]] static MenuItem Separator();
  [[nodiscard]] static MenuItem Popup(std::string text, std::vector<MenuItem> items);
};

// A menu bar, known by its resource number; its items are the popups of the bar.
struct MenuResource {
  int id = 0;
  std::vector<MenuItem> popups;
};

// A key and the command it runs. `keys` is written as "Ctrl+O", "Shift+F6", "F1".
struct Accelerator {
  std::string keys;
  CommandId id = 0;
};

// A toolbar slot: a command button, or a gap between groups when `id` is 0.
struct ToolbarItem {
  CommandId id = 0;
  [[nodiscard]] bool IsSeparator() const { return id == 0; }
};

struct CommandTable {
  std::vector<CommandInfo> commands;
  std::vector<MenuResource> menus;
  std::vector<ToolbarItem> toolbar;
  std::vector<Accelerator> accelerators;

  // The command of that id, or null.
  [[nodiscard]] const CommandInfo* Find(CommandId id) const;
  // The menu of that resource number, or null.
  [[nodiscard]] const MenuResource* FindMenu(int resource) const;
  // The text an item shows: its own, else its command's menu text, else the command's tooltip.
  [[nodiscard]] std::string ItemText(const MenuItem& item) const;
};

// Every command id that `items` reaches, popups included, in menu order.
[[nodiscard]] std::vector<CommandId> CommandsOf(const std::vector<MenuItem>& items);

// The parts of a "prompt\ntooltip" string. Without a line break the whole string is the prompt
// and there is no tooltip.
[[nodiscard]] std::string StatusPrompt(std::string_view prompt);
[[nodiscard]] std::string Tooltip(std::string_view prompt);

// The parts of a menu text: the label before the tab and the accelerator text after it.
[[nodiscard]] std::string MenuLabel(std::string_view menuText);
[[nodiscard]] std::string MenuAcceleratorText(std::string_view menuText);

// A menu text without its mnemonic marks: "&Open..." gives "Open...", "&&" gives "&".
[[nodiscard]] std::string StripMnemonic(std::string_view text);

// What the update handler of a command says.
struct CommandState {
  bool enabled = false;
  bool checked = false;
};

// The core side of the commands: the platform runs them and asks for their state through this.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;

  // Runs the command; a disabled or unknown command does nothing.
  virtual void RunCommand(CommandId id) = 0;
  // The command's state now; an unknown command is disabled.
  [[nodiscard]] virtual CommandState QueryCommand(CommandId id) = 0;
  // The user asks to end the program (the main window's close box); false keeps it running.
  [[nodiscard]] virtual bool QueryExit() { return true; }
};

}  // namespace kauri
