/*
 * Builds menu entries, looks up commands and menus by number, and splits the packed strings that
 * hold their texts. Lookups scan in order, so the first match wins, and return a pointer into the
 * table's own vectors that holds only until those change. ItemText joins the two halves: it finds
 * a command's record and may fall back on the tooltip cut from its prompt.
 */
#include "platform/Commands.h"

#include <utility>

namespace kauri {

MenuItem MenuItem::Command(CommandId id, std::string text) {
  MenuItem item;
  item.kind = Kind::Command;
  item.id = id;
  item.text = std::move(text);
  return item;
}

MenuItem MenuItem::Separator() {
  MenuItem item;
  item.kind = Kind::Separator;
  return item;
}

MenuItem MenuItem::Popup(std::string text, std::vector<MenuItem> items) {
  MenuItem item;
  item.kind = Kind::Popup;
  item.text = std::move(text);
  item.items = std::move(items);
  return item;
}

const CommandInfo* CommandTable::Find(CommandId id) const {
  for (const CommandInfo& c : commands) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const MenuResource* CommandTable::FindMenu(int resource) const {
  for (const MenuResource& m : menus) {
    if (m.id == resource) return &m;
  }
  return nullptr;
}

std::string CommandTable::ItemText(const MenuItem& item) const {
  // Popups and separators leave here even with empty text, as they have no command to look up.
  if (!item.text.empty() || item.kind != MenuItem::Kind::Command) return item.text;
  const CommandInfo* command = Find(item.id);
  if (command == nullptr) return {};
  if (!command->menuText.empty()) return command->menuText;
  return Tooltip(command->prompt);
}

namespace {

// Goes depth first, so a popup's commands land where the popup stands; an id met twice is listed
// twice.
void CollectCommands(const std::vector<MenuItem>& items, std::vector<CommandId>& out) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::Command) out.push_back(item.id);
    if (item.kind == MenuItem::Kind::Popup) CollectCommands(item.items, out);
  }
}

}  // namespace

std::vector<CommandId> CommandsOf(const std::vector<MenuItem>& items) {
  std::vector<CommandId> out;
  CollectCommands(items, out);
  return out;
}

// Without a line break find gives npos, and substr then takes the whole string.
std::string StatusPrompt(std::string_view prompt) { return std::string(prompt.substr(0, prompt.find('\n'))); }

std::string Tooltip(std::string_view prompt) {
  const std::size_t at = prompt.find('\n');
  return at == std::string_view::npos ? std::string() : std::string(prompt.substr(at + 1));
}

std::string MenuLabel(std::string_view menuText) {
  return std::string(menuText.substr(0, menuText.find('\t')));
}

std::string MenuAcceleratorText(std::string_view menuText) {
  const std::size_t at = menuText.find('\t');
  return at == std::string_view::npos ? std::string() : std::string(menuText.substr(at + 1));
}

std::string StripMnemonic(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // Both marks are consumed together, so "A && B" gives "A & B"; a single '&' is dropped, even
      // at the end.
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace kauri
