// Kauri: starts the application core on the Qt main window.
// Usage: kauri [FILE]

#include <QApplication>
#include <clocale>
#include <string>
#include <vector>

#include "app/Kauri14.h"
#include "app/KauriCommands.h"
#include "app/MainFrm.h"
#include "platform/qt/QtMainWindow.h"
#include "platform/qt/QtSettings.h"
#include "platform/qt/QtUi.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // Qt takes the user's locale for the C library too; the files and reports read and write
  // numbers with a point whatever the desktop's language.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("Kauri"));

  kauri::qt::QtUi ui;
  kauri::qt::QtSettings settings;
  kauri::CKauri14App app(ui, &settings);
  kauri::qt::QtMainWindow window(kauri::KauriCommandTable());
  kauri::CMainFrame frame(app, window);
  window.SetCommandTarget(&frame);
  ui.SetParentWidget(&window);

  // Qt has taken its own options out of argv; what is left is ours.
  std::vector<std::string> arguments;
  for (const QString& argument : QApplication::arguments().mid(1))
    arguments.push_back(argument.toStdString());
  if (!app.InitInstance(window, arguments)) return 1;
  const int status = QApplication::exec();
  // The frame goes before the window: the window must not ask it for anything while it closes.
  window.SetCommandTarget(nullptr);
  return status;
}
