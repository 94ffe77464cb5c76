#include "app/NewickReader.h"

namespace kauri {

namespace {

// The names of a matrix file: every tree Kauri writes from a matrix or from sequences reads back.
constexpr std::size_t kNameRoom = 20;

const char* Message(NewickFault fault) {
  switch (fault) {
    case NewickFault::kNameTooLong:
      return "Incorrect Newick file format. Names of objects must not exceed 20 characters.";
    case NewickFault::kNotBinary:
      return " This is not a binary tree.\nKauri is only able to display binary trees.";
    default:
      return DescribeNewickFault(fault);
  }
}

}  // namespace

int ParseNewickText(std::string_view text, NewickTree& tree, Ui& ui) {
  NewickRules rules;
  rules.nameRoom = kNameRoom;
  std::string found;
  const NewickFault fault = ReduceNewick(text, rules, tree, &found);
  if (fault == NewickFault::kNone) return 0;
  ui.ShowMessage(found.empty() ? std::string(Message(fault)) : Message(fault) + ("\n" + found));
  return 1;
}

}  // namespace kauri
