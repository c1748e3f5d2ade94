// Around the main window: first run, the context menu of its bare surface, accessible
// names and roles of every control, Return in the input box and Ctrl+Q.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/SettingsDialog.h"
#include "app/WindowExtras.h"
#include "app/frmVessa.h"
#include "forms/FormsDialogs.h"
#include "tests/forms/FormsTestApp.h"
#include "tests/support/StandIn.h"
#include "text/Utf.h"

namespace vessa {
namespace {

namespace fs = std::filesystem;
using testing::SpinUntil;
using testing::TestApp;

// Answers the next modal widget of type T with the action, recording that it came.
template <class T>
class ModalAnswer {
 public:
  // Must exist before the call that opens the modal. That call blocks in the modal's own event
  // loop, where this timer goes on firing and can answer it. The lambda holds this object's
  // address, so the object must stay where it was built until the modal has closed.
  explicit ModalAnswer(std::function<void(T*)> action) : m_action(std::move(action)) {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      // A modal of another type does not match the cast and is left alone. The timer then tries
      // again 10 ms later.
      if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
        ++m_seen;
        // Stopped before the action runs, so a tick during the action cannot answer the same modal
        // twice. One object therefore answers one modal at most, and Seen() is 0 or 1.
        m_timer.stop();
        m_action(modal);
      }
    });
    m_timer.start();
  }
  int Seen() const { return m_seen; }

 private:
  std::function<void(T*)> m_action;
  QTimer m_timer;
  int m_seen = 0;
};

class WindowExtrasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(m_service.Start());
    // Process id and test name keep test processes that run side by side out of each other's
    // files. Leftovers are removed first, because an old settings.json would suppress the
    // first-run dialog.
    m_dir = fs::temp_directory_path() / ("vessa-window-extras-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_dialogs.SetModalHook([this](const forms::ModalBox& box) {
      m_boxes.push_back(box);
      return std::u16string();
    });
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Builds the window, attaches the extras and shows it. m_extras refers to the extras of the
  // window opened last, so a second Open() in a test redirects it.
  std::unique_ptr<frmVessa> Open(WindowExtrasOptions options = {}) {
    frmVessaConfig config = frmVessaConfig::FromSettings(Settings());
    config.Query.ApiHost = ToUtf16(m_service.HostPort());
    // The input box starts with this link, so a test can run Read without typing anything.
    config.SampleLink = config.SharePrefix1 + u"vessademo1";
    auto window = std::make_unique<frmVessa>(std::move(config), m_dialogs, m_registry);
    // An empty function, so no test can switch the real monitor off.
    window->SetMonitorPower([] {});
    // The default path names a file that does not exist yet, so a window opened without options
    // still counts as a first run.
    if (options.SettingsPath.empty()) options.SettingsPath = (m_dir / "settings.json").string();
    m_extras = new WindowExtras(*window, std::move(options));
    window->show();
    return window;
  }

  // Sends the event straight to the widget, whichever child lies under the point. It is delivered
  // before the call returns, so the event can live on the stack.
  static void ContextMenuAt(QWidget* w, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
  }
  static QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
  // Gives null for an entry that is not in the menu, which is how the tests show that the batch
  // entry is absent.
  static QAction* Entry(QMenu* menu, const char* name) {
    for (QAction* a : menu->actions())
      if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
  }
  static void CloseMenu() {
    if (QMenu* menu = OpenMenu()) menu->close();
    // Waits for the popup to go, so that the next check cannot take the old menu for a new one.
    SpinUntil([] { return !OpenMenu(); }, 2000);
  }

  standin::Service m_service;
  fs::path m_dir;
  forms::FormsDialogs m_dialogs{u"Vessa"};
  AutomationRegistry m_registry;
  std::vector<forms::ModalBox> m_boxes;
  WindowExtras* m_extras = nullptr;
};

TEST_F(WindowExtrasTest, FirstRunOpensTheDialogOnceAndNeverInDemoOrWithAFile) {
  struct Case {
    const char* name;
    bool demo;
    bool fileExists;
    int dialogs;  // over two offers
  } cases[] = {
      {"no file", false, false, 1},
      {"demo", true, false, 0},
      {"file", false, true, 0},
  };
  for (const Case& c : cases) {
    const std::string path = (m_dir / (std::string(c.name) + ".json")).string();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // window opens.
    if (c.fileExists) std::ofstream(path) << "{}";
    WindowExtrasOptions options;
    options.SettingsPath = path;
    options.Demo = c.demo;
    auto window = Open(options);
    bool sentence = false;
    ModalAnswer<SettingsDialog> answer([&](SettingsDialog* d) {
      // Read while the dialog is open, since a child of a closed dialog is no longer visible.
      sentence = d->findChild<QLabel*>("firstRun")->isVisible();
      d->reject();
    });
    EXPECT_EQ(m_extras->OfferFirstRun(), c.dialogs == 1) << c.name;
    // In the "no file" row the cancelled dialog wrote nothing and the path is still free, so this
    // refusal comes from the earlier offer and not from a file.
    EXPECT_FALSE(m_extras->OfferFirstRun()) << c.name;
    EXPECT_EQ(answer.Seen(), c.dialogs) << c.name;
    EXPECT_EQ(sentence, c.dialogs == 1) << c.name;
    EXPECT_EQ(fs::exists(path), c.fileExists) << c.name;  // cancelled: nothing written
  }
}

TEST_F(WindowExtrasTest, SavedSettingsGoToTheRunningProgram) {
  // Empty until the callback runs, which tells "never called" from "called with default settings".
  std::optional<Settings> applied;
  WindowExtrasOptions options;
  options.Applied = [&](const Settings& s) { applied = s; };
  auto window = Open(options);
  ModalAnswer<SettingsDialog> answer([](SettingsDialog* d) {
    d->findChild<QLineEdit*>("apiHost")->setText("api.example.org:81");
    d->findChild<QLineEdit*>("caption")->setText("Mine");
    d->accept();
  });
  // Returns only after the dialog was accepted, so the callback and the file can be checked at
  // once.
  EXPECT_TRUE(m_extras->OfferFirstRun());
  ASSERT_TRUE(applied.has_value());
  EXPECT_EQ(applied->ApiHost, u"api.example.org:81");
  EXPECT_EQ(applied->Caption, u"Mine");
  EXPECT_TRUE(fs::exists(m_dir / "settings.json"));
}

TEST_F(WindowExtrasTest, ContextMenuOnlyOnTheBareSurfaceWithSettingsAndAbout) {
  int batches = 0;
  auto window = Open();
  // With the label at 128,12 and 129 by 17 pixels, the point is 192,20. The window gets the event
  // itself and has to notice that a control lies there.
  ContextMenuAt(window.get(), window->Label1(0)->geometry().center());
  EXPECT_EQ(OpenMenu(), nullptr);
  // Read ends at x = 637 and Frame1 starts at y = 32, so 700,16 touches neither.
  ContextMenuAt(window.get(), QPoint(700, 16));  // right of Read, above Frame1
  ASSERT_TRUE(SpinUntil([] { return OpenMenu() != nullptr; }, 3000));
  QMenu* menu = OpenMenu();
  EXPECT_NE(Entry(menu, "settingsAction"), nullptr);
  EXPECT_NE(Entry(menu, "aboutAction"), nullptr);
  EXPECT_EQ(Entry(menu, "batchAction"), nullptr);  // no batch window to offer
  CloseMenu();

  // The settings entry opens the dialog; About names the version.
  QMenu* built = m_extras->BuildContextMenu();
  ModalAnswer<SettingsDialog> settings([](SettingsDialog* d) { d->reject(); });
  // trigger() returns once the dialog has been rejected, so the count is final on the next line.
  Entry(built, "settingsAction")->trigger();
  EXPECT_EQ(settings.Seen(), 1);
  QString about;
  ModalAnswer<QMessageBox> box([&](QMessageBox* b) {
    // Copied while the box is open, because the box may be gone when trigger() returns.
    about = b->text();
    b->accept();
  });
  Entry(built, "aboutAction")->trigger();
  EXPECT_EQ(box.Seen(), 1);
  EXPECT_TRUE(about.startsWith(QStringLiteral("Vessa " VESSA_VERSION "\n"))) << about.toStdString();
  // The caller owns a menu from BuildContextMenu() and deletes it.
  delete built;

  WindowExtrasOptions withBatch;
  withBatch.OpenBatch = [&] { ++batches; };
  auto second = Open(withBatch);
  QMenu* offered = m_extras->BuildContextMenu();
  ASSERT_NE(Entry(offered, "batchAction"), nullptr);
  Entry(offered, "batchAction")->trigger();
  EXPECT_EQ(batches, 1);
  delete offered;
}

TEST_F(WindowExtrasTest, TheMenuKeyAndShiftF10OpenTheMenuWhereverTheFocusIs) {
  auto w = Open();
  w->activateWindow();
  // Keyboard focus follows the active window, so the keys wait for the activation.
  ASSERT_TRUE(SpinUntil([&] { return w->isActiveWindow(); }, 3000));
  struct Case {
    const char* name;
    QWidget* focus;
    QKeyCombination keys;
  } cases[] = {
      {"Shift+F10 in the input box", w->txtCode, Qt::SHIFT | Qt::Key_F10},
      {"menu key in a result box", w->Text3(2), QKeyCombination(Qt::Key_Menu)},
      {"Shift+F10 in the raw reply", w->Text1, Qt::SHIFT | Qt::Key_F10},
  };
  for (const Case& c : cases) {
    c.focus->setFocus();
    QTest::keyClick(c.focus, c.keys.key(), c.keys.keyboardModifiers());
    ASSERT_TRUE(SpinUntil([] { return OpenMenu() != nullptr; }, 3000)) << c.name;
    EXPECT_EQ(OpenMenu()->objectName(), QStringLiteral("windowMenu")) << c.name;  // not the box's own
    // The first entry is already highlighted, so the keyboard alone can carry on from here.
    EXPECT_EQ(OpenMenu()->activeAction(), Entry(OpenMenu(), "settingsAction")) << c.name;
    CloseMenu();
  }
}

TEST_F(WindowExtrasTest, EveryEntryHasAKeyShownInTheMenuAndWorkingWithoutIt) {
  int batches = 0;
  WindowExtrasOptions options;
  options.OpenBatch = [&] { ++batches; };
  auto w = Open(options);
  w->activateWindow();
  ASSERT_TRUE(SpinUntil([&] { return w->isActiveWindow(); }, 3000));
  QMenu* menu = m_extras->BuildContextMenu();
  struct Case {
    const char* entry;
    QKeySequence keys;
  } cases[] = {
      {"settingsAction", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
      {"batchAction", QKeySequence(Qt::CTRL | Qt::Key_B)},
      {"aboutAction", QKeySequence(Qt::Key_F1)},
  };
  for (const Case& c : cases) {
    QAction* a = Entry(menu, c.entry);
    ASSERT_NE(a, nullptr) << c.entry;
    EXPECT_EQ(a->shortcut(), c.keys) << c.entry;
    // Qt can leave shortcuts out of context menus on some platforms, so the flag is checked as
    // well as the key.
    EXPECT_TRUE(a->isShortcutVisibleInContextMenu()) << c.entry;
  }
  // Deleted before any key is pressed: the shortcuts below must work with no menu in existence.
  delete menu;

  // After a dialog the window is active again before the next key.
  auto press = [&](QWidget* focus, QKeyCombination keys) {
    w->activateWindow();
    ASSERT_TRUE(SpinUntil([&] { return w->isActiveWindow(); }, 3000));
    QTest::keyClick(focus, keys.key(), keys.keyboardModifiers());
  };
  ModalAnswer<SettingsDialog> settings([](SettingsDialog* d) { d->reject(); });
  press(w->txtCode, Qt::CTRL | Qt::Key_Comma);
  EXPECT_EQ(settings.Seen(), 1);
  // Pressed in a result box, so the shortcut is shown to work outside the input box too.
  press(w->Text3(0), Qt::CTRL | Qt::Key_B);
  EXPECT_EQ(batches, 1);
  ModalAnswer<QMessageBox> about([](QMessageBox* b) { b->accept(); });
  press(w->txtCode, QKeyCombination(Qt::Key_F1));
  EXPECT_EQ(about.Seen(), 1);
}

TEST_F(WindowExtrasTest, EveryControlHasAnAccessibleNameAndRole) {
  auto w = Open();
  struct Case {
    QWidget* widget;
    QAccessible::Role role;
    QString name;
  };
  std::vector<Case> cases = {
      {w->txtCode, QAccessible::EditableText, QStringLiteral("提取码或者完整链接")},
      {w->Text3(0), QAccessible::EditableText, QStringLiteral("文件名")},
      {w->Text3(1), QAccessible::EditableText, QStringLiteral("SHA1值")},
      {w->Text3(2), QAccessible::EditableText, QStringLiteral("电信链接")},
      {w->Text3(3), QAccessible::EditableText, QStringLiteral("网通链接")},
      {w->Text3(4), QAccessible::EditableText, QStringLiteral("备份链接")},
      {w->Label1(0), QAccessible::StaticText, QStringLiteral("提取码或者完整链接：")},
      {w->Label1(1), QAccessible::StaticText, QStringLiteral("文件名：")},
      {w->LabelLinkTavrel, QAccessible::Link, QStringLiteral("Quorvin...")},
      {w->Frame1, QAccessible::Grouping, QStringLiteral("结果")},
      {w->cmdGetURL, QAccessible::Button, QStringLiteral("读取")},
      {w->Command3, QAccessible::Button, QStringLiteral("复制")},
      {w->cmdTD1, QAccessible::Button, QStringLiteral("迅雷下载")},
      {w->GoldButton3, QAccessible::Button, QStringLiteral("关闭显示器，休息一下")},
  };
  // The expected names of the text boxes lack the colon that their labels end with, so a box's
  // name is not simply its label's text.
  for (const Case& c : cases) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
    ASSERT_NE(a, nullptr) << c.widget->objectName().toStdString();
    EXPECT_EQ(a->role(), c.role) << c.widget->objectName().toStdString();
    EXPECT_EQ(a->text(QAccessible::Name), c.name) << c.widget->objectName().toStdString();
  }
  // Label1(0) belongs to the input box, which shifts the rest by one: Label1(1) goes with
  // Text3(0), Label1(5) with Text3(4).
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w->Label1(i + 1)->buddy(), w->Text3(i));
  EXPECT_EQ(w->Label1(0)->buddy(), w->txtCode);

  // Every control the window's definition names has a name and no unknown role.
  for (QWidget* child : w->findChildren<QWidget*>()) {
    // Skips unnamed helpers and the children that Qt creates inside its own widgets.
    if (child->objectName().isEmpty() || child->objectName().startsWith(u"qt_")) continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << child->objectName().toStdString();
    // Client is the role Qt gives a plain widget that declares none.
    EXPECT_NE(a->role(), QAccessible::Client) << child->objectName().toStdString();
  }

  // A button follows its caption and its Enabled property, and offers no action.
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(w->cmdGetURL);
  // The interface was fetched before the change, so it has to read the caption live and not keep
  // the old one.
  w->cmdGetURL->SetCaption(u"读取!");
  EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("读取!"));
  w->cmdGetURL->LetProperty(u"Enabled", false);
  EXPECT_TRUE(read->state().disabled);
  // The action interface itself must exist; only its list of actions is empty.
  ASSERT_NE(read->actionInterface(), nullptr);
  EXPECT_TRUE(read->actionInterface()->actionNames().isEmpty());
  EXPECT_FALSE(w->cmdGetURL->focusPolicy() & Qt::TabFocus);
  // The link's press clicks the label (which asks the browser object: none here).
  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(w->LabelLinkTavrel);
  EXPECT_EQ(link->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
}

TEST_F(WindowExtrasTest, ReturnInTheInputBoxRunsReadAndCtrlQCloses) {
  auto w = Open();
  w->activateWindow();
  w->txtCode->setFocus();
  QTest::keyClick(w->txtCode, Qt::Key_Return);
  // The reply is awaited here, so the texts and the request count below are settled.
  ASSERT_TRUE(SpinUntil([&] { return !w->Text3(0)->text().isEmpty(); }));
  EXPECT_EQ(w->Text3(0)->Text(), u"演示文件一.txt");
  EXPECT_EQ(m_service.Requests().size(), 1u);

  // An empty input: Read's own rule applies (the box is cleared, nothing is sent).
  w->txtCode->setText("   ");
  // Key_Enter is the keypad's key, Key_Return above the main one, so both are covered. The count
  // stays at 1 because three spaces hold no code.
  QTest::keyClick(w->txtCode, Qt::Key_Enter);
  EXPECT_EQ(w->txtCode->text(), QString());
  EXPECT_EQ(m_service.Requests().size(), 1u);

  // Makes sure that the window is still open, so its disappearance below is the work of Ctrl+Q.
  ASSERT_TRUE(w->isVisible());
  QTest::keyClick(w->txtCode, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(SpinUntil([&] { return !w->isVisible(); }, 3000));
}

}  // namespace
}  // namespace vessa
