#pragma once

#include "markdownblocks.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace tolvin::payloads {

// A block's JSON: still streaming (not JSON yet), JSON that breaks the renderer's rules, or ok.
enum class State { Partial, Invalid, Ok };

[[nodiscard]] QString stateName(State state);

// An address on the image CDN: its scheme, "://", host (and port when the setting has one), "/".
[[nodiscard]] bool isCdnAddress(const QJsonValue& value, const QUrl& cdnBase);
// A text member with some non-space character.
[[nodiscard]] std::optional<QString> optionalText(const QJsonValue& value);

struct ChartSeries {
    QString key;
    QString name; // the label, else the key
};
struct Chart {
    QString type; // "bar", "line" or "area"
    QString xKey;
    QString title;
    QList<ChartSeries> series; // at most 3
    QList<QVariantMap> rows;   // at most 30
};
inline constexpr int kMaxChartRows = 30;
inline constexpr int kMaxChartSeries = 3;

struct FormField {
    QString id;
    QString label;
    QString type; // "text", "number", "date", "select" or "textarea"
    bool required = false;
    QString placeholder;
    QStringList options;
};
struct Form {
    QString title;
    QString submitLabel;
    QList<FormField> fields;
};

struct Parsed {
    State state = State::Partial;
    QVariantMap data; // what the renderer draws, when ok
};

[[nodiscard]] std::optional<Chart> parseChart(const QJsonValue& json);
[[nodiscard]] std::optional<Form> parseForm(const QJsonValue& json);
// The labels of the options that have one.
[[nodiscard]] QStringList parseOptions(const QJsonValue& json);

// The block text of an output kind read for its renderer. Kinds drawn elsewhere get their JSON
// as it is, with the state of the shared rule.
// `cdnBase` is the image CDN, where media addresses must point.
[[nodiscard]] Parsed parse(markdown::BlockKind kind, const QString& text, const QUrl& cdnBase = {});

// The answer a filled form sends: "Label: value" for each non-blank value, joined by "; ", after
// "Title — " when the form has a title; empty when nothing was filled.
[[nodiscard]] QString formAnswer(const QVariantMap& form, const QVariantMap& values);
// Whether every required field has a non-blank value.
[[nodiscard]] bool formComplete(const QVariantMap& form, const QVariantMap& values);

} // namespace tolvin::payloads
