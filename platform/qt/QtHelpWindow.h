// The help window: one modeless window with a page of HTML, its links within the page followed,
// Back, Forward and Contents buttons. Help Topics shows it; a second call brings it to the front.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace kauri::qt {

class HelpBrowser;

class QtHelpWindow : public QWidget {
 public:
  explicit QtHelpWindow(QWidget* parent = nullptr);

  // Shows `html` under `title` from its top, in front of the other windows. The same page again is
  // a step that Back returns from; another page starts a history of its own.
  void ShowPage(const QString& title, const QString& html);
  [[nodiscard]] QTextBrowser* Browser() const;

 private:
  HelpBrowser* browser_;
};

}  // namespace kauri::qt
