/*
 * Builds the settings page, a heading that stays put over a scrolling list of groups, and ties it
 * to the engine in both directions. A switch the user turns calls the engine's setter, and the
 * engine's notification runs _sync, which writes the engine's values back into the two start-up
 * switches and the version note. The page holds no copy of these values. The listener is
 * registered last in the constructor, once the widgets that _sync writes to exist, and the
 * destructor removes it.
 */
#include "screens/settings.h"

#include <QVBoxLayout>

#include "build_settings.h"
#include "engine/engine.h"
#include "kit/big_button.h"
#include "kit/kv_switch.h"
#include "kit/open_url.h"
#include "kit/screen_head.h"
#include "kit/scroll_area.h"
#include "kit/text.h"
#include "kit/window_hooks.h"
#include "screens/number/link_text.h"
#include "screens/settings/settings_group.h"
#include "screens/settings/settings_item.h"
#include "theme/kv.h"

namespace kivo {

namespace {

// The lambda holds its own copy of the path, because it runs on a later tap, when the caller's
// string is gone.
LinkText* pageLink(const QString& label, const QString& path) {
  return new LinkText(
      label, [path] { openUrl(Settings::webPage(path)); }, Kv::mint);
}

}  // namespace

// The two start-up switches begin with the engine's current values. The quit button goes through
// the onQuit hook, read at the press, so the page needs no reference to the shell that fills it.
Settings::Settings(Engine& engine, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _startup(
          new KvSwitch(engine.startup(), [this](bool on) { _engine.setStartWithWindows(on); })),
      _auto(
          new KvSwitch(engine.connectOnOpen(), [this](bool on) { _engine.setConnectOnOpen(on); })),
      _version(nullptr),
      _quit(new BigButton(
          QStringLiteral("Disconnect and quit"), [] { callHook(onQuit); }, false, Kv::rose)) {
  // These switches start on with an empty callback, and _sync leaves them alone. The "Always on"
  // group below indexes 0 to 2, so the count here must match its items.
  for (int i = 0; i < 3; ++i) _alwaysOn.push_back(new KvSwitch(true, {}));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 18, 0);
  column->setSpacing(14);
  column->addWidget(new ScreenHead(QStringLiteral("Settings")));

  auto* content = new QWidget;
  auto* groups = new QVBoxLayout(content);
  groups->setContentsMargins(0, 4, 6, 18);
  groups->setSpacing(20);
  groups->addWidget(new SettingsGroup(
      QStringLiteral("Starting"),
      {new SettingsItem(QStringLiteral("Open with Windows"),
                        QStringLiteral("Kivo starts in the tray when you sign in to Windows."),
                        _startup),
       new SettingsItem(QStringLiteral("Connect on open"),
                        QStringLiteral("Connects to your last location as soon as Kivo starts."),
                        _auto)}));
  groups->addWidget(new SettingsGroup(
      QStringLiteral("Always on"),
      {new SettingsItem(QStringLiteral("Kill switch"),
                        QStringLiteral("If the tunnel drops, nothing leaves until it is back."),
                        _alwaysOn[0]),
       new SettingsItem(QStringLiteral("Lookups inside the tunnel"),
                        QStringLiteral("Site names are asked through the tunnel, never your "
                                       "provider."),
                        _alwaysOn[1]),
       new SettingsItem(QStringLiteral("IPv6 kept inside"),
                        QStringLiteral("The newer kind of address cannot slip past the tunnel."),
                        _alwaysOn[2])}));
  groups->addWidget(new SettingsGroup(
      QStringLiteral("Help"),
      {new SettingsItem(QStringLiteral("Help and questions"),
                        QStringLiteral("Answers about the number, the plans and connections."),
                        pageLink(QStringLiteral("Open"), QStringLiteral("/help"))),
       new SettingsItem(QStringLiteral("Write to us"),
                        QString::fromUtf8(build::supportEmail) +
                            QStringLiteral(". Leave your number out unless the question is "
                                           "about it."),
                        pageLink(QStringLiteral("Contact"), QStringLiteral("/contact"))),
       new SettingsItem(QStringLiteral("Privacy policy"),
                        QStringLiteral("Everything Kivo keeps, part by part."),
                        pageLink(QStringLiteral("Read"), QStringLiteral("/privacy")))}));
  // No control ends this line, and its note starts empty because _sync writes it. _version is null
  // until the next statement, so _sync must not run earlier.
  auto* version = new SettingsItem(QStringLiteral("Version"), {}, nullptr);
  _version = version->note();
  groups->addWidget(new SettingsGroup(QStringLiteral("About"), {version}));
  groups->addWidget(_quit);
  groups->addStretch(1);

  auto* list = new ScrollArea;
  list->setWidget(content);
  // Comes after setWidget, since Qt's scroll area turns background filling on for the widget it is
  // given.
  content->setAutoFillBackground(false);
  column->addWidget(list, 1);

  _listener = _engine.addListener([this] { _sync(); });
  // Fills the empty version note at once instead of waiting for the engine's first notification.
  _sync();
}

Settings::~Settings() {
  // The callback captures this page, so it must not outlast it; the engine in turn must outlive
  // the page.
  _engine.removeListener(_listener);
}

// Nothing is put between host and path, so the path must bring its leading slash, as "/help" does.
QString Settings::webPage(const QString& path) {
  return QStringLiteral("https://") + QString::fromUtf8(build::webHost) + path;
}

void Settings::_sync() {
  _startup->setValue(_engine.startup());
  _auto->setValue(_engine.connectOnOpen());
  const QString version = QString::fromLatin1(build::version);
  _version->setText(_engine.preview() ? version + QStringLiteral(", design preview") : version);
}

}  // namespace kivo
