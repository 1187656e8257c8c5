/*
 * Holds the connector catalogue as a table built on first use and serves it in two ways: as a
 * plain list through entries(), and as a flat, read-only list model whose row number is the
 * position in that table. The helpers entry() and words() turn the literals of the table into
 * ConnectorEntry values. The model has no role for aliases, evidence or absenceIsDisconnected;
 * connectorState reads those from the entry itself.
 */
#include "connectorcatalogue.h"

namespace tolvin {

namespace {

// Splits at commas without trimming, so a space after a comma would become part of the next word.
// An empty literal gives an empty list and not one empty word; proven() takes such a list to mean
// that no evidence is asked for.
QStringList words(const char* list)
{
    return QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The parameters keep the field order of ConnectorEntry, because the braces fill the fields by
// position: two swapped texts would still compile. The shown texts hold accented letters, hence
// fromUtf8.
ConnectorEntry entry(const char* id, const char* label, const char* hint, const char* icon, const char* brand,
                     const char* group, const char* aliases, const char* evidence, const char* managePath,
                     bool absenceIsDisconnected, bool soon)
{
    return {QString::fromUtf8(id),
            QString::fromUtf8(label),
            QString::fromUtf8(hint),
            QString::fromUtf8(icon),
            QString::fromUtf8(brand),
            QString::fromUtf8(group),
            words(aliases),
            words(evidence),
            QString::fromUtf8(managePath),
            absenceIsDisconnected,
            soon};
}

} // namespace

const QList<ConnectorEntry>& ConnectorCatalogue::entries()
{
    // Instagram and Facebook share the alias "meta", so their evidence columns tell them apart. A
    // row with provider "meta", ig_username "club" and an empty fb_page_id connects Instagram but
    // not Facebook. Ids must stay unique, since ConnectorSettings::addressOf stops at the first
    // match.
    static const QList<ConnectorEntry> catalogue{
        entry("instagram", "Instagram", "Publicar y leer métricas", "instagram", "#E1306C", "redes", "instagram,meta",
              "ig_business_account_id,ig_username", "/dashboard/integrations/meta", true, false),
        entry("facebook", "Facebook", "Publicar en la página del club", "facebook", "#1877F2", "redes", "facebook,meta",
              "fb_page_id,fb_page_name", "/dashboard/integrations/meta", true, false),
        entry("x", "X / Twitter", "Publicar en X", "bird", "#0F172A", "redes", "x,twitter", "",
              "/dashboard/integrations/x", true, false),
        entry("stripe", "Stripe", "Cobros online a familias", "credit-card", "#635BFF", "plataforma", "stripe",
              "stripe_account_id", "/dashboard/finance-v2", true, false),
        entry("google_calendar", "Google Calendar", "Leer y crear eventos", "calendar", "#4285F4", "plataforma",
              "google_calendar,gcal", "", "/dashboard/agent", false, false),
        entry("gmail", "Gmail", "Leer y redactar correo", "mail", "#EA4335", "plataforma", "gmail,google_mail", "",
              "/dashboard/agent", false, true),
        entry("whatsapp", "WhatsApp", "Mensajes a familias", "message-circle", "#25D366", "plataforma", "whatsapp", "",
              "/dashboard/agent", false, true),
        entry("golfmanager", "GolfManager", "Reservas, ventas y deuda del club", "flag", "#1B7A3D", "deporte",
              "golfmanager", "", "/dashboard/integrations/golfmanager", true, false),
        entry("strava", "Strava", "Actividad y carga de tus atletas", "activity", "#FC4C02", "deporte", "strava", "",
              "/dashboard/integrations/strava", true, false),
        entry("aimharder", "AimHarder", "Clases y asistencia del box", "dumbbell", "#111111", "deporte", "aimharder",
              "", "/dashboard/integrations/aimharder", true, false),
        entry("pipedrive", "Pipedrive", "Sincronizar tu CRM con Tolvin", "workflow", "#017737", "deporte", "pipedrive",
              "", "/dashboard/integrations/pipedrive", true, false),
        entry("rfeg", "RFEG", "Hándicap oficial de tus jugadores", "landmark", "#9A1B2F", "deporte", "rfeg", "",
              "/dashboard/students", false, true),
        entry("garmin", "Garmin", "Vueltas de golf desde el reloj", "watch", "#007CC3", "deporte", "garmin", "",
              "/dashboard/agent", false, true),
        entry("trackman", "TrackMan", "Datos de golpes de tus clases", "radar", "#F26722", "deporte", "trackman", "",
              "/dashboard/agent", false, true),
        entry("ski360", "Ski Solution 360", "Gestión de tu escuela de esquí", "mountain", "#0F6BB2", "deporte",
              "ski360,skisolution", "", "/dashboard/agent", false, true),
    };
    return catalogue;
}

const QList<std::pair<QString, QString>>& ConnectorCatalogue::groups()
{
    // An entry's group must equal one of these ids exactly. ConnectorSettings::groups() walks this
    // list and picks the entries that match, so an entry with another group would be missing from
    // its result.
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("redes"), QStringLiteral("Redes sociales")},
        {QStringLiteral("plataforma"), QStringLiteral("Plataforma")},
        {QStringLiteral("deporte"), QStringLiteral("Deporte y datos")}};
    return list;
}

int ConnectorCatalogue::rowCount(const QModelIndex& parent) const
{
    // Rows of a list have no children; without the 0, a view asking for the children of a row
    // would get the whole table again.
    return parent.isValid() ? 0 : int(entries().size());
}

QVariant ConnectorCatalogue::data(const QModelIndex& index, int role) const
{
    // Turns away an index that is invalid, out of range, of another model or below a parent, so
    // the at() that follows stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ConnectorEntry& e = entries().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // Sharing the case with DisplayRole lets a standard view show the label without knowing the
    // roles of this model.
    case LabelRole:
        return e.label;
    case IdRole:
        return e.id;
    case HintRole:
        return e.hint;
    case IconRole:
        return e.icon;
    case BrandRole:
        return e.brand;
    case GroupRole:
        return e.group;
    case ManagePathRole:
        return e.managePath;
    case SoonRole:
        return e.soon;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectorCatalogue::roleNames() const
{
    // These are the names a QML delegate uses. The id goes out as "connectorId" because "id" has a
    // meaning of its own in QML. Qt's default names are not merged in, so "display" is not
    // available to a delegate.
    return {{IdRole, "connectorId"},
            {LabelRole, "label"},
            {HintRole, "hint"},
            {IconRole, "icon"},
            {BrandRole, "brand"},
            {GroupRole, "group"},
            {ManagePathRole, "managePath"},
            {SoonRole, "soon"}};
}

} // namespace tolvin
