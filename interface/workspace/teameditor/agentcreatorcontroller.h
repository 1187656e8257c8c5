#pragma once

#include "records.h"
#include "runningtasks.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class TablesClient;
class WebApiClient;

// What the agent creator holds while it is open: the templates the web API offers, the chosen
// template, name and colour, and the creation itself, from a template or from scratch. Lives on the
// GUI thread; keeps nothing once closed.
class AgentCreatorController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the workspace")
    Q_PROPERTY(QVariantList templates READ templates NOTIFY changed)
    Q_PROPERTY(QString chosenSlug READ chosenSlug NOTIFY changed)
    Q_PROPERTY(QString chosenColor READ chosenColor NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString previewColor READ previewColor NOTIFY changed)
    Q_PROPERTY(QString previewSeed READ previewSeed NOTIFY changed)

public:
    struct Parts {
        WebApiClient* webApi = nullptr;
        TablesClient* tables = nullptr;
    };

    static constexpr qsizetype kNameMax = 40;
    static constexpr qsizetype kNameMin = 2;

    AgentCreatorController(Parts parts, QString school, QObject* parent = nullptr);

    // Asks the web API for its templates; a failure leaves creating from scratch.
    Q_INVOKABLE void load();
    // Choosing a template takes its colour too.
    Q_INVOKABLE void chooseTemplate(const QString& slug);
    Q_INVOKABLE void chooseColor(const QString& color);
    Q_INVOKABLE void create();

    [[nodiscard]] QVariantList templates() const { return m_templates; }
    [[nodiscard]] QString chosenSlug() const { return m_slug; }
    [[nodiscard]] QString chosenColor() const { return m_color; }
    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& name);
    [[nodiscard]] bool creating() const { return m_creating; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool canCreate() const;
    [[nodiscard]] QString placeholder() const;
    [[nodiscard]] QString hint() const;
    [[nodiscard]] QString previewColor() const;
    [[nodiscard]] QString previewSeed() const;

Q_SIGNALS:
    void changed();
    // The new teammate, wearing its final colour. Creating stays on until the creator is closed.
    void created(const tolvin::Teammate& teammate);

private:
    QCoro::Task<> fetchTemplates();
    QCoro::Task<> send();
    [[nodiscard]] QJsonObject chosenTemplate() const;
    [[nodiscard]] QJsonObject templateBySlug(const QString& slug) const;

    Parts m_parts;
    QString m_school;
    QVariantList m_templates;
    QString m_slug;
    QString m_color;
    QString m_name;
    bool m_creating = false;
    QString m_error;
    RunningTasks m_tasks;
};

} // namespace tolvin

Q_DECLARE_METATYPE(tolvin::Teammate)
