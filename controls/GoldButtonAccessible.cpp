// The accessible interface of GoldButton.
#include "controls/GoldButtonAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "controls/GoldButton.h"

namespace vessa {

namespace {

// Gives a GoldButton its accessible name and role: the factory wraps a widget whose class key
// matches and returns null for anything else.
class GoldButtonAccessible : public QAccessibleWidget {
 public:
  explicit GoldButtonAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      QString name = widget()->accessibleName();
      // An accessible name set on the widget wins over the caption. The cast relies on the
      // factory's check of the class key.
      return name.isEmpty() ? QString::fromStdU16String(static_cast<GoldButton*>(widget())->Caption()) : name;
    }
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {}; }
  void doAction(const QString&) override {}
};

QAccessibleInterface* Factory(const QString& key, QObject* object) {
  if (key == QLatin1String("vessa::GoldButton") && object->isWidgetType())
    return new GoldButtonAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

void InstallGoldButtonAccessibility() {
  // The static initialiser runs on the first call alone, so a repeated call does not install the
  // factory again.
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace vessa
