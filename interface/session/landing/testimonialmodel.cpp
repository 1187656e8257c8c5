/*
 * Exposes a compile-time table of testimonials as a flat, read-only list model. data() turns the
 * plain UTF-8 strings into QString on each request, and sends the logo path through
 * StoryModel::imageUrl() to get a full address.
 */
#include "testimonialmodel.h"

#include "storymodel.h"

namespace tolvin {

namespace {

// Plain pointers to literals let the table be constexpr, with no strings to build at start-up.
struct Testimonial {
    const char* quote;
    const char* person;
    const char* role;
    const char* logo;
};

constexpr Testimonial kTestimonials[]{
    {"Antes perdía las tardes cuadrando recibos. Ahora se lo pregunto al agente y en un minuto lo tengo.",
     "Marta Ribas", "Directora · Club de Pádel Montjuïc", "logos/padel-montjuic.png"},
    {"Las familias reciben la nota del entrenador el mismo día. Nunca habíamos estado tan cerca de ellas.",
     "Javier Ortega", "Coordinador · Escuela de Fútbol Los Pinos", "logos/futbol-los-pinos.png"},
    {"Pasé mis 140 alumnos desde el Excel en una tarde, y las insignias han enganchado a los pequeños.",
     "Lucía Fernández", "Fundadora · Karate Dojo Sakura", "logos/dojo-sakura.png"}};

} // namespace

TestimonialModel::TestimonialModel(QUrl cdnBase, QObject* parent)
    : QAbstractListModel(parent)
    , m_cdnBase(std::move(cdnBase))
{}

int TestimonialModel::rowCount(const QModelIndex& parent) const
{
    // Counted from the table, so the landing's rotation, which wraps on rowCount(), follows a new
    // entry by itself.
    return parent.isValid() ? 0 : int(std::size(kTestimonials));
}

QVariant TestimonialModel::data(const QModelIndex& index, int role) const
{
    // Keeps the row within the table, since indexing the raw array below checks no bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Testimonial& testimonial = kTestimonials[index.row()];
    switch (role) {
    case QuoteRole:
    case Qt::DisplayRole:
        return QString::fromUtf8(testimonial.quote);
    case PersonRole:
        return QString::fromUtf8(testimonial.person);
    case RoleRole:
        return QString::fromUtf8(testimonial.role);
    case LogoRole:
        // The path already starts with "logos/", so the address ends in "landing/logos/" and the
        // file name.
        return StoryModel::imageUrl(m_cdnBase, QString::fromUtf8(testimonial.logo), 96);
    default:
        return {};
    }
}

QHash<int, QByteArray> TestimonialModel::roleNames() const
{
    return {{QuoteRole, "quote"}, {PersonRole, "person"}, {RoleRole, "role"}, {LogoRole, "logo"}};
}

} // namespace tolvin
