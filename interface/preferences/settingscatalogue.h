#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tolvin::settings {

// A section of the settings dialog, in the order of its navigation.
struct Section {
    QString id;
    QString label;
    QString icon;
    QString hint;
    QStringList keywords; // what the search palette finds it by, lower case, accents as written
};
[[nodiscard]] const QList<Section>& sections();
// The id when it names a section, else "general".
[[nodiscard]] QString sectionOr(const QString& id);

// An area of the school's work with its own level of autonomy.
struct Domain {
    QString id;
    QString label;
    bool minors = false; // data of minors: never "auto"
    bool soon = false;   // no selector yet
};
[[nodiscard]] const QList<Domain>& domains();
// "off", "suggest" or "auto"; anything else stored counts as "suggest".
[[nodiscard]] QString levelOf(const QString& stored);
inline const QStringList kLevels{QStringLiteral("off"), QStringLiteral("suggest"), QStringLiteral("auto")};

// A sport module of the school's web platform: a boolean column of its settings row.
struct Module {
    QString sport;
    QString label;
    QString column;
    QString path; // of the web dashboard, after "/es"
    QString hint;
};
[[nodiscard]] const QList<Module>& modules();
// A page of the school's web site: "<site>/es<path>".
[[nodiscard]] QUrl webAddress(const QUrl& site, const QString& path);

// What a click on an inactive module asks the general agent.
[[nodiscard]] QString activationAsk(const Module& module);

// Whole numbers in the Spanish way: a full stop between groups of three digits from five digits
// on (12.345), none below (1234).
[[nodiscard]] QString spanishNumber(qint64 value);

} // namespace tolvin::settings
