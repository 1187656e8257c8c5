/*
 * Holds the fixed tables behind the settings dialog and the search palette, with small functions
 * that look things up or format them. The tables are built on first use and handed out as const
 * references, so callers share one copy in a fixed order. Section ids are keys for other code: the
 * palette passes one on when a section is chosen, and SettingsController picks the content by it.
 * sectionOr() and levelOf() turn unknown input into a valid value, so callers need no error path.
 */
#include "settingscatalogue.h"

namespace tolvin::settings {

const QList<Section>& sections()
{
    // The ids are matched literally in SettingsController::select(), so a new section needs its
    // own branch there or it shows the general content. A keyword is found by any part of it, as
    // "auto" finds "autonomia"; "ajustes" stands in each section, so typing it lists them all. The
    // hint is shown but not searched.
    static const QList<Section> list{
        {QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("sliders"),
         QStringLiteral("Apariencia de la app"),
         QStringList{QStringLiteral("ajustes"), QStringLiteral("apariencia"), QStringLiteral("tema"),
                     QStringLiteral("oscuro"), QStringLiteral("claro")}},
        {QStringLiteral("equipo"), QStringLiteral("Equipo"), QStringLiteral("people"),
         QStringLiteral("Autonomía y delegación por dominio"),
         QStringList{QStringLiteral("ajustes"), QStringLiteral("agentes"), QStringLiteral("autonomia"),
                     QStringLiteral("autonomía"), QStringLiteral("delegacion"), QStringLiteral("delegación"),
                     QStringLiteral("dominios"), QStringLiteral("aprobar")}},
        {QStringLiteral("modulos"), QStringLiteral("Módulos"), QStringLiteral("grid"),
         QStringLiteral("Funciones activas de la escuela"),
         QStringList{QStringLiteral("ajustes"), QStringLiteral("modulo"), QStringLiteral("módulo"),
                     QStringLiteral("funciones"), QStringLiteral("activar")}},
        {QStringLiteral("conectores"), QStringLiteral("Conectores"), QStringLiteral("plug"),
         QStringLiteral("Integraciones y redes sociales"),
         QStringList{QStringLiteral("ajustes"), QStringLiteral("plugins"), QStringLiteral("integraciones"),
                     QStringLiteral("instagram"), QStringLiteral("facebook"), QStringLiteral("twitter"),
                     QStringLiteral("stripe"), QStringLiteral("whatsapp"), QStringLiteral("gmail"),
                     QStringLiteral("calendar"), QStringLiteral("strava"), QStringLiteral("golfmanager"),
                     QStringLiteral("aimharder"), QStringLiteral("pipedrive"), QStringLiteral("garmin"),
                     QStringLiteral("trackman"), QStringLiteral("rfeg")}},
        {QStringLiteral("cuenta"), QStringLiteral("Cuenta"), QStringLiteral("person"),
         QStringLiteral("Sesión y datos de la escuela"),
         QStringList{QStringLiteral("ajustes"), QStringLiteral("sesion"), QStringLiteral("sesión"),
                     QStringLiteral("cerrar"), QStringLiteral("salir"), QStringLiteral("email"),
                     QStringLiteral("escuela"), QStringLiteral("creditos"), QStringLiteral("créditos")}},
    };
    return list;
}

// Ids are compared exactly, case included. The fallback has to be an id of the list, since the
// result is taken as a valid section.
QString sectionOr(const QString& id)
{
    for (const Section& section : sections()) {
        if (section.id == id)
            return id;
    }
    return QStringLiteral("general");
}

const QList<Domain>& domains()
{
    // The two flags go by position, `minors` then `soon`, and are false when left out: a single
    // true marks data of minors, while "comms" writes false, true to set only `soon`.
    static const QList<Domain> list{
        {QStringLiteral("crm"), QStringLiteral("CRM y leads")},
        {QStringLiteral("finance"), QStringLiteral("Cobros")},
        {QStringLiteral("badges"), QStringLiteral("Insignias")},
        {QStringLiteral("marketing"), QStringLiteral("Marketing y redes")},
        {QStringLiteral("comms"), QStringLiteral("Comunicaciones"), false, true},
        {QStringLiteral("tournaments"), QStringLiteral("Torneos")},
        {QStringLiteral("events"), QStringLiteral("Eventos")},
        {QStringLiteral("reports"), QStringLiteral("Informes"), true},
        {QStringLiteral("trainings"), QStringLiteral("Entrenamientos")},
        {QStringLiteral("nutrition"), QStringLiteral("Nutrición")},
        {QStringLiteral("onboarding"), QStringLiteral("Altas de alumnos"), true},
        {QStringLiteral("students"), QStringLiteral("Alumnos"), true},
        {QStringLiteral("staff"), QStringLiteral("Personal")},
        {QStringLiteral("shop"), QStringLiteral("Tienda")},
        {QStringLiteral("bookings"), QStringLiteral("Reservas")},
        {QStringLiteral("enrollments"), QStringLiteral("Inscripciones"), true},
        {QStringLiteral("media"), QStringLiteral("Fotos y vídeos"), true},
        {QStringLiteral("settings"), QStringLiteral("Rutinas y ajustes")},
    };
    return list;
}

QString levelOf(const QString& stored)
{
    // The comparison is exact, so "Auto" counts as "suggest" too. The domain is not known here, so
    // its `minors` flag has no bearing on the answer.
    return kLevels.contains(stored) ? stored : QStringLiteral("suggest");
}

const QList<Module>& modules()
{
    static const QString golf = QStringLiteral("Golf");
    // Keep the rows of one sport together, since ModuleSettings presents them by sport. `column`
    // differs in each row and identifies the module there; `path` starts with a slash because
    // webAddress() joins it straight onto "/es".
    static const QList<Module> list{
        {golf, QStringLiteral("Perfiles de golf"), QStringLiteral("golf_profiles_enabled"),
         QStringLiteral("/dashboard/perfiles-golf"), QStringLiteral("Fichas de jugador con el hándicap oficial")},
        {golf, QStringLiteral("Partidas en vivo"), QStringLiteral("golf_live_rounds_enabled"),
         QStringLiteral("/dashboard/partidas-vivo"), QStringLiteral("Tarjeta en vivo, partidas y muro social")},
        {golf, QStringLiteral("Campeonatos de golf"), QStringLiteral("golf_championships_enabled"),
         QStringLiteral("/dashboard/campeonatos-golf"),
         QStringLiteral("Competiciones con la tarjeta de un compañero de partida")},
        {golf, QStringLiteral("Quinielas de golf"), QStringLiteral("golf_sweepstakes_enabled"),
         QStringLiteral("/dashboard/quinielas-golf"), QStringLiteral("Porras entre los socios")},
        {QStringLiteral("Tenis"), QStringLiteral("Perfiles de tenis"), QStringLiteral("tennis_profiles_enabled"),
         QStringLiteral("/dashboard/perfiles-tenis"), QStringLiteral("Fichas y progreso de los jugadores")},
        {QStringLiteral("Artes marciales"), QStringLiteral("Exámenes de grado"),
         QStringLiteral("grades_module_enabled"), QStringLiteral("/dashboard/grados"),
         QStringLiteral("Progresión de grados y exámenes")},
        {QStringLiteral("Artes marciales"), QStringLiteral("Perfiles de karate"),
         QStringLiteral("karate_profiles_enabled"), QStringLiteral("/dashboard/perfiles-karate"),
         QStringLiteral("Perfiles públicos de los alumnos de karate")},
        {QStringLiteral("Fútbol"), QStringLiteral("Escuela de fútbol"), QStringLiteral("football_academy_enabled"),
         QStringLiteral("/dashboard/escuela-futbol"), QStringLiteral("Equipos, partidos y clasificación")},
        {QStringLiteral("Multideporte"), QStringLiteral("Ligas internas"), QStringLiteral("leagues_module_enabled"),
         QStringLiteral("/dashboard/ligas"), QStringLiteral("Ligas y rankings dentro de los torneos")},
    };
    return list;
}

QUrl webAddress(const QUrl& site, const QString& path)
{
    QString base = site.toString();
    // Without this a site ending in a slash would give "//es". The loop drops several slashes, not
    // just one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/es") + path);
}

QString activationAsk(const Module& module)
{
    // arg() with both texts fills the markers in one pass, so a "%2" inside the label would stay
    // as it is; chained calls would replace it.
    return QStringLiteral("Quiero activar el módulo «%1» (%2). Actívalo y guíame con su configuración inicial.")
        .arg(module.label, module.sport);
}

QString spanishNumber(qint64 value)
{
    QString digits = QString::number(value);
    // The sign is taken off the text, not by negating the value, which would overflow for the
    // lowest qint64. It must not count as a digit either: "-1234" has four and stays without a
    // full stop.
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    QString out = digits;
    if (digits.size() >= 5) {
        // Goes from the right, so the places still to come do not shift: 1234567 becomes 1234.567
        // at 4, then 1.234.567 at 1, and the loop stops at -2. With 123456 the bound `at > 0`
        // prevents a leading full stop.
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            out.insert(at, QLatin1Char('.'));
    }
    return negative ? QLatin1Char('-') + out : out;
}

} // namespace tolvin::settings
