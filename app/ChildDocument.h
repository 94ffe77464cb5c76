// A document shown in a child window of the main frame: the matrix grid, the text grid and the
// computation document share this base. The application owns every open document; the window
// belongs to the platform and tells the document when it is gone.
#pragma once

#include <optional>
#include <string>

#include "platform/ChildWindow.h"
#include "platform/Commands.h"
#include "platform/MainWindow.h"

namespace kauri {

class CKauri14App;

class ChildDocument : public ChildWindowClient {
 public:
  explicit ChildDocument(CKauri14App& app) : m_app(app) {}
  ChildDocument(const ChildDocument&) = delete;
  ChildDocument& operator=(const ChildDocument&) = delete;

  [[nodiscard]] const std::string& GetTitle() const { return m_strTitle; }
  // The window's title follows.
  void SetTitle(const std::string& title);

  // Opens the document's frame on `window` and runs the initial update of its view.
  void CreateFrame(MainWindow& window);
  [[nodiscard]] int Window() const { return m_nWindow; }
  // Asks the views of the document to paint again.
  void UpdateAllViews();

  // The view's first fill, once its window exists.
  virtual void OnInitialUpdate() {}

  // The commands that the active document takes before the application does: the state, or
  // nothing when the document leaves the command to the application.
  [[nodiscard]] virtual std::optional<CommandState> OnUpdateDocumentCommand(CommandId /*id*/) const {
    return std::nullopt;
  }
  // Runs a command that OnUpdateDocumentCommand claimed.
  virtual void OnDocumentCommand(CommandId /*id*/) {}

  // ChildWindowClient: the application forgets the document once its window is gone.
  void OnWindowClosed() override;

 protected:
  CKauri14App& m_app;

 private:
  std::string m_strTitle;
  MainWindow* m_pWindow = nullptr;
  int m_nWindow = 0;
};

}  // namespace kauri
