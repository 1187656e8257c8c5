/*
 * Lets a user make a new teammate, from a template or from a name alone, and reports the result by
 * signal. The choices build up in the slug, colour and name fields, from which the texts and
 * previews are worked out on each read, so one changed signal covers them all. Both web calls are
 * coroutines held in m_tasks, and each checks after waiting that the controller still exists.
 */
#include "agentcreatorcontroller.h"

#include "tablesclient.h"
#include "webapiclient.h"

#include <QJsonArray>
#include <QPointer>

#include <exception>

namespace tolvin {

namespace {

// Shared by both calls: fetchTemplates sends no body, send passes one.
const QString kPath = QStringLiteral("/agent/teammates");

} // namespace

AgentCreatorController::AgentCreatorController(Parts parts, QString school, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_school(std::move(school))
{}

void AgentCreatorController::load()
{
    m_tasks.add(fetchTemplates());
}

QCoro::Task<> AgentCreatorController::fetchTemplates()
{
    // Becomes null if the controller is destroyed during the wait, so no member may be touched
    // before it is checked.
    QPointer self(this);
    QJsonObject answer;
    bool ok = true;
    try {
        answer = co_await m_parts.webApi->callWebApi(kPath);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok) {
        m_error = QStringLiteral("No se pudieron cargar las plantillas.");
        Q_EMIT changed();
        co_return;
    }
    m_templates.clear();
    // An answer without a templates array yields an empty array, so the list ends up empty and no
    // error is shown.
    const QJsonArray templates = answer.value(QStringLiteral("templates")).toArray();
    for (const QJsonValue& entry : templates) {
        // A card needs a slug to be chosen by.
        if (!entry.toObject().value(QStringLiteral("slug")).toString().isEmpty())
            m_templates.append(entry.toObject().toVariantMap());
    }
    Q_EMIT changed();
}

QJsonObject AgentCreatorController::chosenTemplate() const
{
    return templateBySlug(m_slug);
}

// Stored entries have a non-empty slug, so an empty m_slug matches none and gives an empty object.
QJsonObject AgentCreatorController::templateBySlug(const QString& slug) const
{
    for (const QVariant& entry : m_templates) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("slug")).toString() == slug)
            return QJsonObject::fromVariantMap(map);
    }
    return {};
}

void AgentCreatorController::chooseTemplate(const QString& slug)
{
    // An unknown slug leaves the earlier choice and colour as they were.
    const QJsonObject chosen = templateBySlug(slug);
    if (chosen.isEmpty())
        return;
    m_slug = slug;
    m_color = chosen.value(QStringLiteral("color")).toString();
    Q_EMIT changed();
}

void AgentCreatorController::chooseColor(const QString& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT changed();
}

void AgentCreatorController::setName(const QString& name)
{
    // Cut before comparing: with 40 characters held, typing a 41st gives the same text and no
    // signal.
    const QString held = name.left(kNameMax);
    if (held == m_name)
        return;
    m_name = held;
    Q_EMIT changed();
}

bool AgentCreatorController::canCreate() const
{
    // A template is enough without a name; otherwise spaces at the ends don't count, so " a " has
    // size 1 and is refused.
    return !m_slug.isEmpty() || m_name.trimmed().size() >= kNameMin;
}

QString AgentCreatorController::placeholder() const
{
    const QString name = chosenTemplate().value(QStringLiteral("name")).toString();
    return name.isEmpty() ? QStringLiteral("Nombre del agente") : name;
}

QString AgentCreatorController::hint() const
{
    if (!m_slug.isEmpty())
        return {};
    return canCreate()
               ? QStringLiteral("A tu medida: al abrirlo, el propio agente te entrevista y se configura contigo")
               : QStringLiteral("Ponle nombre (y color) o elige una plantilla base");
}

QString AgentCreatorController::previewColor() const
{
    return m_color.isEmpty() ? QStringLiteral("neutral") : m_color;
}

QString AgentCreatorController::previewSeed() const
{
    return m_slug.isEmpty() ? QStringLiteral("nuevo-agente") : m_slug;
}

void AgentCreatorController::create()
{
    // m_creating blocks a second request while one is under way; only a failed answer clears it.
    if (!canCreate() || m_creating)
        return;
    m_error.clear();
    m_creating = true;
    Q_EMIT changed();
    m_tasks.add(send());
}

QCoro::Task<> AgentCreatorController::send()
{
    QPointer self(this);
    QJsonObject body{{QStringLiteral("name"), m_name.trimmed()}};
    if (!m_slug.isEmpty())
        body.insert(QStringLiteral("slug"), m_slug);
    if (!m_color.isEmpty())
        body.insert(QStringLiteral("color"), m_color);
    QJsonObject answer;
    try {
        answer = co_await m_parts.webApi->callWebApi(kPath, body);
    } catch (const std::exception&) {
        answer = {};
    }
    if (!self)
        co_return;
    const QJsonObject row = answer.value(QStringLiteral("teammate")).toObject();
    // A failed call leaves an empty answer, so it ends here together with an answer that carries
    // no id.
    if (row.value(QStringLiteral("id")).toString().isEmpty()) {
        m_error = QStringLiteral("No se pudo crear el agente. Inténtalo de nuevo.");
        m_creating = false;
        Q_EMIT changed();
        co_return;
    }
    Teammate teammate = TablesClient::teammateFromRow(row);
    // The colour chosen here wins over the one the web API gave; a failed correction leaves it.
    const std::optional<QString> color = m_color.isEmpty() ? teammate.color : std::optional<QString>(m_color);
    // With "blue" chosen and "green" in the row, the table is corrected; with nothing chosen both
    // sides are equal and no write is made.
    if (color && color != teammate.color) {
        co_await m_parts.tables->setTeammateColor(m_school, teammate.id, *color);
        if (!self)
            co_return;
    }
    teammate.color = color;
    Q_EMIT created(teammate);
}

} // namespace tolvin
