// Runs the Qt tests inside one QApplication.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

QtMessageHandler g_defaultHandler = nullptr;

// The offscreen platform warns about every window feature it lacks; the rest goes through.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  if (g_defaultHandler != nullptr) g_defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char* argv[]) {
  g_defaultHandler = qInstallMessageHandler(QuietHandler);
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
