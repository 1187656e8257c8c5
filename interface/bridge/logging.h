#pragma once

#include <QLoggingCategory>

namespace tolvin {

// One category per area, so that QT_LOGGING_RULES can quieten or widen one of them; the messages
// keep their bracketed tags for those who read the plain log.
Q_DECLARE_LOGGING_CATEGORY(lcConversation) // tolvin.conversation: attachments, turns
Q_DECLARE_LOGGING_CATEGORY(lcContent)      // tolvin.content: images, workbooks
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)      // tolvin.desktop: files shown, relaunch, platform calls
Q_DECLARE_LOGGING_CATEGORY(lcUpdater)      // tolvin.updater: update checks and downloads
Q_DECLARE_LOGGING_CATEGORY(lcSettings)     // tolvin.settings: what the settings dialog reads

} // namespace tolvin
