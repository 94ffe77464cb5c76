/*
 * Links a document to its child window: a title set before CreateFrame is just stored, then handed
 * over when the window opens.
 */
#include "app/ChildDocument.h"

#include "app/Kauri14.h"

namespace kauri {

void ChildDocument::SetTitle(const std::string& title) {
  m_strTitle = title;
  if (m_pWindow != nullptr && m_nWindow != 0) m_pWindow->SetChildTitle(m_nWindow, title);
}

void ChildDocument::CreateFrame(MainWindow& window) {
  m_pWindow = &window;
  m_nWindow = window.OpenChildWindow(*this, m_strTitle);
  OnInitialUpdate();
  window.RefreshChildWindow(m_nWindow);
}

void ChildDocument::UpdateAllViews() {
  if (m_pWindow != nullptr && m_nWindow != 0) m_pWindow->RefreshChildWindow(m_nWindow);
}

void ChildDocument::OnWindowClosed() {
  // The link is cleared first because no member may be touched after OnDocumentClosed.
  m_pWindow = nullptr;
  m_nWindow = 0;
  m_app.OnDocumentClosed(*this);  // may destroy this document
}

}  // namespace kauri
