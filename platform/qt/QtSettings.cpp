/*
 * Keeps string values in a QSettings store that exists only after SetKey; until then reads give
 * nothing and writes and removals are dropped.
 */
#include "platform/qt/QtSettings.h"

#include <QSettings>

namespace kauri::qt {

namespace {

// The slash makes the section a QSettings group: "View" and "Zoom" give "View/Zoom".
QString Path(const std::string& section, const std::string& entry) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(entry);
}

}  // namespace

QtSettings::QtSettings() = default;
// Defined here, where QSettings is complete, as unique_ptr needs to delete it.
QtSettings::~QtSettings() = default;

void QtSettings::SetKey(const std::string& key) {
  key_ = key;
  // Replacing the store copies no values from the former key.
  settings_ = std::make_unique<QSettings>(QString::fromStdString(key), QStringLiteral("Kauri"));
}

std::optional<std::string> QtSettings::Read(const std::string& section, const std::string& entry) const {
  if (!settings_) return std::nullopt;
  const QVariant value = settings_->value(Path(section, entry));
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void QtSettings::Write(const std::string& section, const std::string& entry, const std::string& value) {
  if (settings_) settings_->setValue(Path(section, entry), QString::fromStdString(value));
}

void QtSettings::Remove(const std::string& section, const std::string& entry) {
  // QSettings also removes whatever lies below this path.
  if (settings_) settings_->remove(Path(section, entry));
}

}  // namespace kauri::qt
