// Context menu and its keys, first run, accessibility and keys of the main window.
#include "app/WindowExtras.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QMenu>
#include <QShortcut>
#include <filesystem>

#include "app/AboutBox.h"
#include "app/SettingsDialog.h"
#include "app/frmVessa.h"
#include "forms/Forms.h"

namespace vessa {

namespace {

// A label that opens a page: role link, pressing it clicks the label.
class LinkLabelAccessible : public QAccessibleWidget {
 public:
  explicit LinkLabelAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Link) {}
  QString text(QAccessible::Text t) const override {
    auto* label = static_cast<QLabel*>(widget());
    if (t == QAccessible::Name)
      return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
    if (t == QAccessible::Description) return label->toolTip();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) emit static_cast<forms::Label*>(widget())->Click();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QString NameOf(const QLabel* label) {
  QString text = label->text();
  while (text.endsWith(u'：') || text.endsWith(u':')) text.chop(1);
  return text;
}

}  // namespace

WindowExtras::WindowExtras(frmVessa& window, WindowExtrasOptions options)
    : QObject(&window), m_window(window), m_options(std::move(options)) {
  m_window.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&m_window, &QWidget::customContextMenuRequested, this, &WindowExtras::ShowContextMenu);
  InstallActions();
  InstallAccessibility();
  InstallKeys();
}

void WindowExtras::InstallActions() {
  // The menu's entries live as long as the window, so their keys work without the menu.
  auto action = [this](const char* name, const QString& text, QKeySequence keys, auto slot) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setShortcut(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    a->setShortcutVisibleInContextMenu(true);
    connect(a, &QAction::triggered, this, slot);
    m_window.addAction(a);
    return a;
  };
  m_settings = action("settingsAction", tr("设置..."), QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
    if (!m_window.Busy()) OpenSettings();
  });
  if (m_options.OpenBatch)
    m_batch = action("batchAction", tr("批量读取..."), QKeySequence(Qt::CTRL | Qt::Key_B), [this] {
      if (!m_window.Busy()) m_options.OpenBatch();
    });
  m_about =
      action("aboutAction", tr("关于 Vessa %1").arg(ProgramVersion()), QKeySequence(Qt::Key_F1), [this] {
        if (!m_window.Busy()) ShowAboutBox(&m_window);
      });
}

void WindowExtras::InstallAccessibility() {
  frmVessa& w = m_window;
  w.Label1(0)->setBuddy(w.txtCode);
  w.txtCode->setAccessibleName(NameOf(w.Label1(0)));
  for (int i = 0; i < w.Text3.Count() && i + 1 < w.Label1.Count(); ++i) {
    w.Label1(i + 1)->setBuddy(w.Text3(i));
    w.Text3(i)->setAccessibleName(NameOf(w.Label1(i + 1)));
  }
  for (QLabel* label : w.Label1) label->setAccessibleName(label->text());
  w.Frame1->setAccessibleName(tr("结果"));
  w.Text1->setAccessibleName(tr("原始回复"));
  w.LabelLinkTavrel->setAccessibleName(w.LabelLinkTavrel->text());
  w.LabelLinkTavrel->setAccessibleDescription(w.LabelLinkTavrel->toolTip());
  // Qt's own label interface would match first by class, so the link's interface is
  // registered for the object itself; it goes with the label.
  QAccessible::registerAccessibleInterface(new LinkLabelAccessible(w.LabelLinkTavrel));
}

void WindowExtras::InstallKeys() {
  // Return in the input box is a click on Read; the buttons themselves take no keys.
  connect(m_window.txtCode, &QLineEdit::returnPressed, this, [this] {
    if (!m_window.Busy() && m_window.cmdGetURL->Enabled()) emit m_window.cmdGetURL->Click();
  });
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &m_window);
  quit->setObjectName("quitShortcut");
  quit->setContext(Qt::WindowShortcut);
  connect(quit, &QShortcut::activated, &m_window, &QWidget::close);
  // The menu key and Shift+F10 open the window's menu wherever the focus is, also in the
  // text boxes, whose own menus offer nothing the keyboard lacks.
  for (QKeySequence keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
    auto* menu = new QShortcut(keys, &m_window);
    menu->setObjectName(keys == QKeySequence(Qt::Key_Menu) ? "menuKeyShortcut" : "shiftF10Shortcut");
    menu->setContext(Qt::WindowShortcut);
    connect(menu, &QShortcut::activated, this, &WindowExtras::ShowContextMenuFromKeys);
  }
}

bool WindowExtras::OfferFirstRun() {
  if (m_firstRunOffered || m_options.Demo) return false;
  std::error_code ec;
  if (std::filesystem::exists(m_options.SettingsPath, ec)) return false;
  m_firstRunOffered = true;
  OpenSettings(true);
  return true;
}

bool WindowExtras::OpenSettings(bool firstRun) {
  SettingsDialog dialog(m_options.SettingsPath, &m_window);
  dialog.SetFirstRun(firstRun);
  if (dialog.exec() != QDialog::Accepted) return false;
  if (m_options.Applied) m_options.Applied(dialog.SavedSettings());
  return true;
}

QMenu* WindowExtras::BuildContextMenu() {
  auto* menu = new QMenu(&m_window);
  menu->setObjectName("windowMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(m_settings);
  if (m_batch) menu->addAction(m_batch);
  menu->addSeparator();
  menu->addAction(m_about);
  return menu;
}

void WindowExtras::ShowContextMenu(const QPoint& pos) {
  if (m_window.Busy() || m_window.childAt(pos)) return;  // the bare surface only
  BuildContextMenu()->popup(m_window.mapToGlobal(pos));
}

void WindowExtras::ShowContextMenuFromKeys() {
  if (m_window.Busy()) return;
  // Below the control that has the focus, as a menu key does in text boxes.
  QWidget* focus = m_window.focusWidget();
  const QPoint at = focus && focus != &m_window ? focus->mapToGlobal(QPoint(0, focus->height()))
                                                : m_window.mapToGlobal(QPoint(8, 8));
  QMenu* menu = BuildContextMenu();
  menu->popup(at);
  menu->setActiveAction(m_settings);
}

}  // namespace vessa
