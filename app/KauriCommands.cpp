/*
 * Builds the program's command table in two layers. Commands() gives each command id its texts,
 * prompt and icon, while the popup helpers and Toolbar() place those commands by id alone, with a
 * text of their own only where one menu words an item differently. Menu() assembles a bar for each
 * of the three resources, and Build() joins commands, menus, toolbar and keys into one table on
 * the first call of KauriCommandTable(). The families of formats, models and colors are made by
 * counting up from a first id, so their ids must stay consecutive and in the order of the text
 * arrays.
 */
#include "app/KauriCommands.h"

#include <string>
#include <utility>
#include <vector>

#include "app/CommandIds.h"

namespace kauri {

namespace {

using namespace cmd;

// The order is fixed: entries 0 to 5 go with kDataFormatFirst + i, and entry 6 goes with
// kPhylipFormat. The seven items share one popup, so each marks a different letter with its
// ampersand.
constexpr std::array<std::string_view, 7> kDataFormatTexts = {
    "&Lower triangular matrix",
    "&Squared matrix",
    "&Upper triangular matrix",
    "&Object names + Lower triangular matrix",
    "O&bject names + Squared matrix",
    "Ob&ject names + Upper triangular matrix",
    "&PHYLIP",
};

// Entry i is the text of kSequenceModelFirst + i, so reordering the entries would put names on the
// wrong models.
constexpr std::array<std::string_view, 9> kSequenceModelTexts = {
    "&Uncorrected distances", "&Jukes-Cantor", "&Tajima-Nei",
    "&Kimura 2-Parameters",   "Ta&mura",       "Jin-Nei &Gamma",
    "Kimura &Protein",        "&LogDet",       "&F84",
};

// Makes a command without a check mark. The texts are taken by value and moved, so literals and
// built strings both work.
CommandInfo C(CommandId id, std::string text, std::string prompt, std::string icon = {}) {
  return CommandInfo{id, std::move(text), std::move(prompt), false, std::move(icon)};
}

// Makes a command whose item can be checked, for settings that are on or off or one choice of a
// set; it takes no icon.
CommandInfo Checkable(CommandId id, std::string text, std::string prompt) {
  return CommandInfo{id, std::move(text), std::move(prompt), true, {}};
}

// The fixed commands come first, then the numbered families. In the fixed list a prompt holds a
// long and a short text parted by a line feed, and a key named after a tab is text only: the key
// itself is bound in Build(), so both places must change together. Of the fixed commands, those
// with an empty text are in no menu and are reached from the toolbar or the keyboard. An icon is
// named for just the commands that Toolbar() lists.
std::vector<CommandInfo> Commands() {
  std::vector<CommandInfo> c = {
      C(kFileOpen, "&Open...\tCtrl+O",
        "Open a distance matrix, a sequence file or a saved Kauri document\nOpen", "open"),
      C(kOpenNewickFile, "Open a Newick Tree File", "Open an existing Newick tree file\n Open",
        "open-newick"),
      C(kFileClose, "&Close", "Close the active window\nClose"),
      C(kFileSave, "&Save\tCtrl+S", "Save the active document\nSave", "save"),
      C(kFileSaveAs, "Save &As...", "Save the active document under a new name\nSave As"),
      C(kSaveNewick, "Save a tree in Newick format", "Save a tree in Newick format\nSave as Newick",
        "save-newick"),
      C(kFilePrint, "&Print...\tCtrl+P", "Print the active document\nPrint", "print"),
      C(kFilePrintPreview, "Print Pre&view", "Show the pages as they will be printed\nPrint Preview"),
      C(kFilePrintSetup, "P&rint Setup...", "Choose a printer and its options\nPrint Setup"),
      C(kAppExit, "E&xit", "Quit Kauri\nExit"),
      C(kCopyAsBitmap, "Copy as Bitmap",
        "Copy the window as Bitmap Image and put it into the Clipboard\nCopy as Bitmap", "copy-bitmap"),
      C(kCopyAsMetafile, "Copy as Metafile",
        "Copy the window as Enhanced Metafile picture and put it into the clipboard\nCopy as Metafile",
        "copy-metafile"),
      C(kCopyAsText, "Copy as Text File",
        "Copy the window in the Plain Text (ASCII) Format and put it into the clipboard\nCopy as Text File",
        "copy-text"),
      C(kRedrawMap, "Redraw the map", "Redraw the tree or the reticulogram map\nRedraw the map", "redraw"),
      C(kResetMap, "Reset the map", "Reset modification\nReset modification", "reset"),
      C(kZoomIn, "Zoom In", "Enlarge the tree\nZoom in", "zoom-in"),
      C(kZoomOut, "Zoom Out", "Reduce tree\nZoom out", "zoom-out"),
      Checkable(kViewToolbar, "&Tool Bar", "Show or hide the toolbar\nToggle Toolbar"),
      Checkable(kViewStatusBar, "&Status Bar", "Show or hide the status bar\nToggle Status Bar"),
      C(kReconstructTree, "Reconstruct a tree", "Reconstruct a tree\nReconstruct a tree", "tree"),
      C(kReconstructReticulogram, "Reconstruct a reticulogram",
        "Reconstruct a reticulogram\nReconstruct a reticulogram", "reticulogram"),
      C(kHgtCompleteTransfer, "Complete transfer",
        "Infer complete horizontal gene transfers\nComplete transfer"),
      C(kHgtPartialTransfer, "Partial transfer", "Infer partial horizontal gene transfers\nPartial transfer"),
      C(kReconstructTreeFromPartialData, "Reconstruct a tree from partial data",
        "Reconstruct a tree from partial data \nReconstruct a tree from partial data", "partial-tree"),
      C(kHgtTransferType, "", "Reconstruct an Horizontal Gene transfers  tree\n Construct an HGT tree",
        "hgt-tree"),
      C(kMultipleAlignment, "&Multiple Alignment", "Alignment\nAlignment", "alignment"),
      C(kWindowCascade, "&Cascade", "Arrange the windows so that they overlap\nCascade Windows"),
      C(kWindowTile, "&Tile", "Arrange the windows side by side\nTile Windows"),
      C(kWindowArrange, "&Arrange Icons", "Line up the minimised windows at the bottom\nArrange Icons"),
      C(kWindowSplit, "S&plit", "Split the active window into panes\nSplit"),
      C(kNextPane, "", "Go to the next pane of the window\nNext Pane"),
      C(kPrevPane, "", "Go to the previous pane of the window\nPrevious Pane"),
      C(kHelpTopics, "&Help Topics", "Open the help\nHelp Topics"),
      C(kContextHelp, "", "Help on the item clicked next\nHelp"),
      C(kAppAbout, "&About Kauri...", "Show the program's name and version\nAbout"),
  };
  // The recent files: the menu shows the first item as "Recent File" while the list is empty.
  for (CommandId id = kFileRecentFirst; id <= kFileRecentLast; ++id)
    c.push_back(C(id, id == kFileRecentFirst ? "Recent File" : "", "Open this document again"));
  // The item keeps the ampersand of its label; only the copy in the prompt goes through
  // StripMnemonic. With i = 4, kDataFormatFirst + 4 becomes "O&bject names + Squared matrix".
  for (int i = 0; i < 6; ++i) {
    const std::string label(kDataFormatTexts[i]);
    c.push_back(
        Checkable(kDataFormatFirst + i, label, "Read the next distance matrix as: " + StripMnemonic(label)));
  }
  // PHYLIP has an id outside the counted range, so it is added on its own.
  c.push_back(Checkable(
      kPhylipFormat, std::string(kDataFormatTexts[6]),
      "Read the next distance matrix in PHYLIP format: the count, then a name and a row per object"));
  // Unlike the data formats, the models are plain commands that carry no check mark.
  for (int i = 0; i < 9; ++i) {
    const std::string label(kSequenceModelTexts[i]);
    c.push_back(C(kSequenceModelFirst + i, label,
                  "Compute distances from the open sequences: " + StripMnemonic(label)));
  }
  const std::pair<CommandId, const char*> colorSets[] = {{kObjectColorFirst, "Object color"},
                                                         {kEdgeColorFirst, "Edge color"},
                                                         {kReticulationColorFirst, "Reticulation color"}};
  // The id less the first id of its set is the color's index in kColorNames, so kColorCount may
  // not exceed the eight names there. The same names recur in all three sets, and the prompt tells
  // them apart: index 4 of the second set reads "Edge color: Red".
  for (const auto& [first, what] : colorSets) {
    for (int i = 0; i < kColorCount; ++i) {
      const std::string name(kColorNames[i]);
      c.push_back(Checkable(first + i, name, std::string(what) + ": " + name));
    }
  }
  return c;
}

MenuItem Item(CommandId id, std::string text = {}) { return MenuItem::Command(id, std::move(text)); }
MenuItem Separator() { return MenuItem::Separator(); }

// Makes a popup of the ids from first to first + count - 1, each of which needs an entry in
// Commands(). A count of zero gives an empty popup.
MenuItem Range(const char* popup, CommandId first, int count) {
  std::vector<MenuItem> items;
  for (int i = 0; i < count; ++i) items.push_back(Item(first + i));
  return MenuItem::Popup(popup, std::move(items));
}

// Without a document there is nothing to close or save, so those items are left out. Only a
// computation window gets the Newick and print items; there Print Setup follows Print Preview in
// one group, while the other two menus need a separator before it. Of the recent files only the
// first id is placed.
MenuItem FilePopup(int resource) {
  std::vector<MenuItem> items = {Item(kFileOpen), Item(kOpenNewickFile)};
  if (resource != kMenuNoDocument) {
    items.insert(items.end(), {Item(kFileClose), Item(kFileSave), Item(kFileSaveAs)});
  }
  if (resource == kMenuComputation) {
    items.insert(items.end(),
                 {Separator(), Item(kSaveNewick), Separator(), Item(kFilePrint), Item(kFilePrintPreview)});
  } else {
    items.push_back(Separator());
  }
  items.insert(items.end(),
               {Item(kFilePrintSetup), Separator(), Item(kFileRecentFirst), Separator(), Item(kAppExit)});
  return MenuItem::Popup("&File", std::move(items));
}

// The redraw, zoom and reset items act on a drawn map, so only the computation menu has them.
MenuItem ViewPopup(int resource) {
  std::vector<MenuItem> items = {Item(kViewToolbar, resource == kMenuMatrixGrid ? "&Toolbar" : ""),
                                 Item(kViewStatusBar)};
  if (resource == kMenuComputation) {
    items.insert(items.end(),
                 {Separator(), Item(kRedrawMap), Item(kZoomIn), Item(kZoomOut), Item(kResetMap)});
  }
  return MenuItem::Popup("&View", std::move(items));
}

// All three menus hold the same commands here; the matrix grid differs only in texts that mark a
// letter for the keyboard.
MenuItem MethodsPopup(int resource) {
  const bool grid = resource == kMenuMatrixGrid;
  return MenuItem::Popup(
      "&Kauri", {Item(kReconstructTree, grid ? "&Reconstruct a tree" : ""),
                 Item(kReconstructReticulogram, grid ? "R&econstruct a reticulogram" : ""),
                 MenuItem::Popup("R&econstruct an HGT reticulogram",
                                 {Item(kHgtCompleteTransfer), Item(kHgtPartialTransfer)}),
                 Item(kReconstructTreeFromPartialData, grid ? "Re&construct a tree from partial data" : "")});
}

MenuItem DataFormatPopup() {
  std::vector<MenuItem> items;
  // The last id is included, so the range must match the six formats that Commands() makes.
  for (CommandId id = kDataFormatFirst; id <= kDataFormatLast; ++id) items.push_back(Item(id));
  items.push_back(Item(kPhylipFormat));
  return MenuItem::Popup("&Data Format", std::move(items));
}

MenuItem ColorsPopup() {
  return MenuItem::Popup("&Colors", {Range("&Object color", kObjectColorFirst, kColorCount),
                                     Range("&Edge color", kEdgeColorFirst, kColorCount),
                                     Range("&Reticulation color", kReticulationColorFirst, kColorCount)});
}

// The popups appear on the bar in the order they are added. Edit belongs to the computation menu
// alone and Window needs a document, which gives 8 popups without a document, 10 for a computation
// and 9 for a matrix grid.
MenuResource Menu(int resource) {
  MenuResource menu{resource, {FilePopup(resource)}};
  if (resource == kMenuComputation) {
    menu.popups.push_back(
        MenuItem::Popup("&Edit", {Item(kCopyAsBitmap), Item(kCopyAsMetafile), Item(kCopyAsText)}));
  }
  menu.popups.push_back(ViewPopup(resource));
  menu.popups.push_back(MethodsPopup(resource));
  menu.popups.push_back(DataFormatPopup());
  // Both end ids belong to the range, hence the + 1.
  menu.popups.push_back(
      Range("&Sequence Model", kSequenceModelFirst, kSequenceModelLast - kSequenceModelFirst + 1));
  menu.popups.push_back(MenuItem::Popup("&Alignment", {Item(kMultipleAlignment)}));
  menu.popups.push_back(ColorsPopup());
  if (resource != kMenuNoDocument) {
    menu.popups.push_back(MenuItem::Popup(
        "&Window", {Item(kWindowCascade), Item(kWindowTile), Item(kWindowArrange), Item(kWindowSplit)}));
  }
  menu.popups.push_back(MenuItem::Popup("&Help", {Item(kHelpTopics), Separator(), Item(kAppAbout)}));
  return menu;
}

std::vector<ToolbarItem> Toolbar() {
  // Groups as on toolbar 128; 0 marks the gap between two groups.
  // clang-format off
  const CommandId ids[] = {
      kFileOpen, kOpenNewickFile, 0,
      kFileSave, kSaveNewick, kFilePrint, 0,
      kCopyAsBitmap, kCopyAsMetafile, kCopyAsText, 0,
      kReconstructTree, kReconstructReticulogram, kHgtTransferType, kReconstructTreeFromPartialData, 0,
      kMultipleAlignment, 0,
      kRedrawMap, 0,
      kZoomIn, kZoomOut, kResetMap};
  // clang-format on
  std::vector<ToolbarItem> toolbar;
  // The zeros are copied as items with id 0, so no command on the toolbar may use 0 as its id.
  for (CommandId id : ids) toolbar.push_back(ToolbarItem{id});
  return toolbar;
}

CommandTable Build() {
  CommandTable table;
  table.commands = Commands();
  table.menus = {Menu(kMenuNoDocument), Menu(kMenuComputation), Menu(kMenuMatrixGrid)};
  table.toolbar = Toolbar();
  // These bindings hold for the whole program, whichever menu is showing; F6 and Shift+F6 are the
  // menu-less way to the pane commands.
  table.accelerators = {
      {"Ctrl+O", kFileOpen},   {"Ctrl+S", kFileSave}, {"Ctrl+P", kFilePrint},     {"F6", kNextPane},
      {"Shift+F6", kPrevPane}, {"F1", kHelpTopics},   {"Shift+F1", kContextHelp},
  };
  return table;
}

}  // namespace

// The local static is built on the first call, once even if threads race for it, and callers may
// keep the reference until the program exits.
const CommandTable& KauriCommandTable() {
  static const CommandTable table = Build();
  return table;
}

}  // namespace kauri
