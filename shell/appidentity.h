/*
 * Gathers the program's names and its window's starting values as plain data with no logic.
 */
#pragma once

#include <QSize>
#include <QString>

namespace tolvin::shell {

// Fixed at build time.
struct AppIdentity {
    // Inline, so that the files including this header share one definition.
    static inline const QString productName = QStringLiteral("Tolvin Agents");
    static inline const QString identifier = QStringLiteral("com.tolvin.agents");
    static inline const QString packageName = QStringLiteral("tolvin-agents");
    static inline const QString description =
        QStringLiteral("Tolvin Agents — tu equipo de agentes IA, en el escritorio");
};

// The one window of the shell.
struct MainWindowConfig {
    QString label = QStringLiteral("main");
    QString title = QStringLiteral("Tolvin Agents");
    QSize initialSize{1320, 840};
    // Stays within initialSize in both directions, 760 under 1320 and 520 under 840.
    QSize minimumSize{760, 520};
    bool resizable = true;
    bool decorated = true;
};

} // namespace tolvin::shell
