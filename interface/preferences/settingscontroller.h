#pragma once

#include "accountsettings.h"
#include "connectorsettings.h"
#include "generalsettings.h"
#include "modulesettings.h"
#include "teamsettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class AppearanceController;
class BackendClient;
class DesktopBridge;
class TablesClient;

// The settings dialog while it is open: the section shown and that section's content, made when
// it is shown and dropped when another one is chosen, so every section reads its data afresh.
// What leaves the dialog (closing, signing out, asking the general agent) goes to the workspace
// through signals. GUI thread.
class SettingsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the workspace")
    Q_PROPERTY(QString section READ section NOTIFY sectionChanged)
    // The navigation: one map a section with its id, label and icon.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    // The content of the section shown; the others are none.
    Q_PROPERTY(tolvin::GeneralSettings* general READ general NOTIFY sectionChanged)
    Q_PROPERTY(tolvin::TeamSettings* team READ team NOTIFY sectionChanged)
    Q_PROPERTY(tolvin::ModuleSettings* modules READ modules NOTIFY sectionChanged)
    Q_PROPERTY(tolvin::ConnectorSettings* connectors READ connectors NOTIFY sectionChanged)
    Q_PROPERTY(tolvin::AccountSettings* account READ account NOTIFY sectionChanged)

public:
    struct Parts {
        DesktopBridge* bridge = nullptr;
        TablesClient* tables = nullptr;
        BackendClient* backend = nullptr;
        AppearanceController* appearance = nullptr; // none: the tiles cannot change the look
        QUrl webSiteUrl;
    };

    SettingsController(Parts parts, QString school, QString schoolName, const QString& section,
                       QObject* parent = nullptr);
    ~SettingsController() override;

    [[nodiscard]] QString section() const { return m_section; }
    [[nodiscard]] static QVariantList sections();
    [[nodiscard]] GeneralSettings* general() const { return qobject_cast<GeneralSettings*>(m_content); }
    [[nodiscard]] TeamSettings* team() const { return qobject_cast<TeamSettings*>(m_content); }
    [[nodiscard]] ModuleSettings* modules() const { return qobject_cast<ModuleSettings*>(m_content); }
    [[nodiscard]] ConnectorSettings* connectors() const { return qobject_cast<ConnectorSettings*>(m_content); }
    [[nodiscard]] AccountSettings* account() const { return qobject_cast<AccountSettings*>(m_content); }

    // Shows a section (an unknown id shows "general"), made anew even when it is the one shown.
    Q_INVOKABLE void select(const QString& section);
    Q_INVOKABLE void close() { Q_EMIT closeRequested(); }
    Q_INVOKABLE void signOut() { Q_EMIT signOutRequested(); }

    // Nothing the shown section started is still running.
    [[nodiscard]] bool idle() const;

Q_SIGNALS:
    void sectionChanged();
    void closeRequested();
    void signOutRequested();
    // A text for the general agent, as a new turn; the dialog closes.
    void askRequested(const QString& text);

private:
    Parts m_parts;
    QString m_school;
    QString m_schoolName;
    QString m_section;
    // The shown section's content: one of the five kinds above.
    QPointer<QObject> m_content;
};

} // namespace tolvin
