#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvin::signup {

// The answers of the questionnaire, filled step by step.
struct SignupAnswers {
    QString students; // size value, empty until answered
    std::optional<int> numStudents;
    QStringList sports; // in the order chosen
    QString town;
    QString name;
    QString telephone;
};

// A choice offered by a step: its value, what the button reads and an optional second line.
struct Choice {
    QString value;
    QString label;
    QString hint;
};

struct StudentSize {
    QString value;
    QString label;
    std::optional<int> estimate;
};
[[nodiscard]] const QList<StudentSize>& studentSizes();
[[nodiscard]] const QList<Choice>& sports();
// The ten shown first, in their order.
[[nodiscard]] const QStringList& popularSports();
// A value's label; an unknown value reads as itself.
[[nodiscard]] QString sportLabel(const QString& value);
// Every sport whose label contains `text`, ignoring case and surrounding spaces; all when empty.
[[nodiscard]] QList<Choice> sportsMatching(const QString& text);
[[nodiscard]] const QList<Choice>& goals();
[[nodiscard]] const QList<Choice>& dataSources();

inline const QStringList kSteps{QStringLiteral("students"), QStringLiteral("sport"), QStringLiteral("city"),
                                QStringLiteral("club"), QStringLiteral("access")};
// The step still to answer, or empty when none is left.
[[nodiscard]] QString currentStep(const SignupAnswers& answers, bool hasAccount);
// Deletes what `step` answered.
void forget(SignupAnswers& answers, const QString& step);
// The progress bars shown: the account step's only while there is no account yet.
[[nodiscard]] QStringList progressSteps(bool startedSignedIn);

constexpr int kMinPasswordLength = 8;
// Too short, one character repeated, or (in lower case) one of the common passwords or an
// extension of one.
[[nodiscard]] bool isWeakPassword(const QString& password);
[[nodiscard]] int digitCount(const QString& text);
[[nodiscard]] bool townReady(const QString& town);
[[nodiscard]] bool clubReady(const QString& name, const QString& telephone);

// Name, sports, town and phone on one line, the empty ones left out.
[[nodiscard]] QString summary(const SignupAnswers& answers);

// A rarity's label and colours; any other rarity draws as a common one.
struct Rarity {
    QString value;
    QString label;
    QString ring;
    QString fill;
};
[[nodiscard]] const Rarity& rarity(const QString& value);

// What a refused sign-up means: a password the service finds too weak, an address that is
// already registered (which signs in instead), or anything else.
enum class SignUpFailure { WeakPassword, AlreadyRegistered, Other };
[[nodiscard]] SignUpFailure classifySignUpError(const QString& code, const QString& message, const QJsonObject& body);

inline const QString kFallbackFirstAsk =
    QStringLiteral("Acabo de crear mi escuela en Tolvin. Ayúdame a ponerla en marcha: ¿cuál es el primer paso útil?");

} // namespace tolvin::signup
