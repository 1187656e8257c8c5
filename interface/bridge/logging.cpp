/*
 * Defines the categories the header declares; QT_LOGGING_RULES matches against the quoted names.
 */
#include "logging.h"

namespace tolvin {

Q_LOGGING_CATEGORY(lcConversation, "tolvin.conversation")
Q_LOGGING_CATEGORY(lcContent, "tolvin.content")
Q_LOGGING_CATEGORY(lcDesktop, "tolvin.desktop")
Q_LOGGING_CATEGORY(lcUpdater, "tolvin.updater")
Q_LOGGING_CATEGORY(lcSettings, "tolvin.settings")

} // namespace tolvin
