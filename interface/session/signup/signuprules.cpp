/*
 * Holds the fixed choices of a sign-up questionnaire and the stateless rules over its answers:
 * which step comes next, what typed text must contain, how the answers read on one line and what a
 * refused sign-up means. The caller owns the SignupAnswers. No step counter is kept: currentStep
 * derives the step from the fields that are still empty, and forget goes back by emptying them.
 * townReady and clubReady judge text as it is typed, while currentStep looks only at emptiness.
 * The choice lists are built on first use and returned by reference, and sports() feeds both the
 * label lookup and the search.
 */
#include "signuprules.h"

#include <algorithm>

namespace tolvin::signup {

// The estimate puts one number on a range: 65 is the middle of 30 to 100 and 200 the middle of 100
// to 300, while the open-ended top size takes 400. "none" carries no estimate at all, which
// callers must tell apart from a number.
const QList<StudentSize>& studentSizes()
{
    static const QList<StudentSize> sizes{{QStringLiteral("small"), QStringLiteral("Menos de 30"), 20},
                                          {QStringLiteral("medium"), QStringLiteral("Entre 30 y 100"), 65},
                                          {QStringLiteral("large"), QStringLiteral("Entre 100 y 300"), 200},
                                          {QStringLiteral("xl"), QStringLiteral("Más de 300"), 400},
                                          {QStringLiteral("none"), QStringLiteral("Todavía ninguno"), std::nullopt}};
    return sizes;
}

const QList<Choice>& sports()
{
    // The lambda runs once, on the first call, and later calls return the same list, so references
    // to it stay valid until the program's statics are destroyed.
    static const QList<Choice> all = [] {
        // The first string is the value that answers store and the second is the label shown. The
        // row order is also the order in which sportsMatching returns its results.
        const QList<std::pair<const char*, const char*>> rows{{"adapted", "Adaptado"},
                                                              {"aikido", "Aikido"},
                                                              {"athletics", "Atletismo"},
                                                              {"badminton", "Bádminton"},
                                                              {"basketball", "Baloncesto"},
                                                              {"handball", "Balonmano"},
                                                              {"baseball", "Béisbol"},
                                                              {"boxing", "Boxeo"},
                                                              {"cycling", "Ciclismo"},
                                                              {"cricket", "Críquet"},
                                                              {"equestrian", "Equitación"},
                                                              {"functional_training", "Entrenamiento funcional"},
                                                              {"fencing", "Esgrima"},
                                                              {"skiing", "Esquí"},
                                                              {"football", "Fútbol"},
                                                              {"gym", "Gimnasio"},
                                                              {"gymnastics", "Gimnasia"},
                                                              {"golf", "Golf"},
                                                              {"hockey", "Hockey"},
                                                              {"jiujitsu", "Jiu-jitsu"},
                                                              {"karate", "Karate"},
                                                              {"kitesurf", "Kitesurf"},
                                                              {"wrestling", "Lucha"},
                                                              {"mountainbike", "Mountain bike"},
                                                              {"mugendo", "Mugendo"},
                                                              {"swimming", "Natación"},
                                                              {"padel", "Pádel"},
                                                              {"rollerskate", "Patinaje"},
                                                              {"pickleball", "Pickleball"},
                                                              {"rugby", "Rugby"},
                                                              {"running", "Running"},
                                                              {"sailing", "Vela"},
                                                              {"snowboarding", "Snowboard"},
                                                              {"taekwondo", "Taekwondo"},
                                                              {"tennis", "Tenis"},
                                                              {"tabletennis", "Tenis de mesa"},
                                                              {"volleyball", "Voleibol"},
                                                              {"beachvolley", "Vóley playa"},
                                                              {"windfoil", "Windfoil"},
                                                              {"windsurf", "Windsurf"},
                                                              {"otros", "Otro deporte"}};
        QList<Choice> list;
        // The labels hold accented letters as UTF-8 bytes, so they must go through fromUtf8; a
        // Latin-1 conversion would garble "Fútbol". Sports have no second line, hence the empty
        // hint.
        for (const auto& [value, label] : rows)
            list.append({QString::fromUtf8(value), QString::fromUtf8(label), {}});
        return list;
    }();
    return all;
}

// These are values, not labels, and each must also be a value in sports(); otherwise sportLabel
// would show the raw value.
const QStringList& popularSports()
{
    static const QStringList popular{QStringLiteral("football"),  QStringLiteral("golf"),
                                     QStringLiteral("tennis"),    QStringLiteral("padel"),
                                     QStringLiteral("karate"),    QStringLiteral("swimming"),
                                     QStringLiteral("taekwondo"), QStringLiteral("functional_training"),
                                     QStringLiteral("skiing"),    QStringLiteral("basketball")};
    return popular;
}

QString sportLabel(const QString& value)
{
    const QList<Choice>& all = sports();
    // The match is exact, case included: "padel" gives "Pádel", while "Padel" is not found and
    // comes back unchanged.
    const auto it = std::find_if(all.cbegin(), all.cend(), [&](const Choice& sport) { return sport.value == value; });
    return it == all.cend() ? value : it->label;
}

QList<Choice> sportsMatching(const QString& text)
{
    const QString wanted = text.trimmed();
    QList<Choice> found;
    // Only labels are searched, not values, and the text may sit anywhere in them: "ten" finds
    // both "Tenis" and "Tenis de mesa", while "swimming" finds nothing because that sport reads
    // "Natación". Accents are compared as written.
    for (const Choice& sport : sports()) {
        if (sport.label.contains(wanted, Qt::CaseInsensitive))
            found.append(sport);
    }
    return found;
}

// The third text of each goal is its hint, the second line under the label; the data sources below
// leave theirs empty.
const QList<Choice>& goals()
{
    static const QList<Choice> list{
        {QStringLiteral("members"), QStringLiteral("Llevar las fichas de alumnos y familias"),
         QStringLiteral("Fichas, familias y grupos")},
        {QStringLiteral("payments"), QStringLiteral("Cobrar las cuotas"), QStringLiteral("Recibos y domiciliaciones")},
        {QStringLiteral("communication"), QStringLiteral("Avisar a las familias"),
         QStringLiteral("Avisos, WhatsApp y email")},
        {QStringLiteral("organization"), QStringLiteral("Cuadrar clases y horarios"),
         QStringLiteral("Agenda y asistencia")},
        {QStringLiteral("growth"), QStringLiteral("Conseguir alumnos nuevos"),
         QStringLiteral("Formularios y captación")}};
    return list;
}

const QList<Choice>& dataSources()
{
    static const QList<Choice> list{{QStringLiteral("excel"), QStringLiteral("En un Excel"), {}},
                                    {QStringLiteral("software"), QStringLiteral("En otro programa"), {}},
                                    {QStringLiteral("paper"), QStringLiteral("En papel o en la cabeza"), {}},
                                    {QStringLiteral("starting"), QStringLiteral("Estoy empezando"), {}}};
    return list;
}

// The checks follow the order of kSteps and the first gap wins, so an earlier answer that is
// cleared brings its step back even when later ones are filled. With students and town set but no
// sports, the result is "sport". The returned names must match those in kSteps and in forget.
QString currentStep(const SignupAnswers& answers, bool hasAccount)
{
    // Only the size value counts as the answer. numStudents is not consulted, because choosing
    // "none" is a valid answer without an estimate.
    if (answers.students.isEmpty())
        return QStringLiteral("students");
    if (answers.sports.isEmpty())
        return QStringLiteral("sport");
    if (answers.town.isEmpty())
        return QStringLiteral("city");
    // One step asks for both fields, so it stays current until neither is empty.
    if (answers.name.isEmpty() || answers.telephone.isEmpty())
        return QStringLiteral("club");
    // The account is not part of the answers, so the caller has to say whether it exists; the
    // empty string means the questionnaire is complete.
    return hasAccount ? QString() : QStringLiteral("access");
}

// Afterwards currentStep returns this step again, unless an earlier one is also unanswered.
// "access" and unknown names change nothing, as they have no field here.
void forget(SignupAnswers& answers, const QString& step)
{
    if (step == QLatin1String("students")) {
        answers.students.clear();
        // The estimate belongs to the size chosen and is cleared with it, so an old number cannot
        // outlive its answer.
        answers.numStudents.reset();
    } else if (step == QLatin1String("sport")) {
        answers.sports.clear();
    } else if (step == QLatin1String("city")) {
        answers.town.clear();
    } else if (step == QLatin1String("club")) {
        answers.name.clear();
        answers.telephone.clear();
    }
}

QStringList progressSteps(bool startedSignedIn)
{
    // Cuts the last of the five steps, which relies on "access" staying at the end of kSteps; a
    // step added after it would be dropped instead.
    return startedSignedIn ? kSteps.mid(0, kSteps.size() - 1) : kSteps;
}

bool isWeakPassword(const QString& password)
{
    // The length counts UTF-16 code units. This test also has to come first because front() below
    // needs a string that is not empty.
    if (password.size() < kMinPasswordLength)
        return true;
    if (std::all_of(password.cbegin(), password.cend(), [&](QChar c) { return c == password.front(); }))
        return true;
    // Entries must be in lower case, since they are compared with the lowered password. Those
    // shorter than the minimum length matter only as prefixes.
    static const QStringList common{QStringLiteral("123456"), QStringLiteral("password"),
                                    QStringLiteral("qwerty"), QStringLiteral("contraseña"),
                                    QStringLiteral("abc123"), QStringLiteral("iloveyou")};
    const QString lower = password.toLower();
    // Only the beginning is compared: "Password2024" is weak because it starts with "password",
    // while "mypassword" is not caught by this test.
    return std::any_of(common.cbegin(), common.cend(), [&](const QString& weak) { return lower.startsWith(weak); });
}

int digitCount(const QString& text)
{
    // Spaces, plus signs, dashes and brackets are skipped, so a phone number may be typed in
    // whatever layout. isDigit accepts the decimal digits of any script, not only 0 to 9.
    return int(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); }));
}

bool townReady(const QString& town)
{
    // Surrounding spaces do not count, so " a " has length 1 and is not ready.
    return town.trimmed().size() >= 2;
}

bool clubReady(const QString& name, const QString& telephone)
{
    // "+34 600" holds five digits and fails, while "(91) 234 5" holds six and passes.
    return name.trimmed().size() >= 2 && digitCount(telephone) >= 6;
}

QString summary(const SignupAnswers& answers)
{
    // The sports are joined into one part before the loop, so an empty list becomes an empty
    // string and is dropped like any other gap, leaving no stray separator. Without a town, the
    // result might read "Dojo Sol · Karate, Golf · 600123456".
    QStringList labels;
    for (const QString& sport : answers.sports)
        labels.append(sportLabel(sport));
    QStringList parts;
    for (const QString& part : {answers.name, labels.join(QStringLiteral(", ")), answers.town, answers.telephone}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(" · "));
}

const Rarity& rarity(const QString& value)
{
    // Static because the function returns a reference into this list. The common rarity must stay
    // first, as front() is what an unknown value falls back to.
    static const QList<Rarity> rarities{
        {QStringLiteral("common"), QStringLiteral("Común"), QStringLiteral("#a3a3a3"), QStringLiteral("#f5f5f5")},
        {QStringLiteral("rare"), QStringLiteral("Rara"), QStringLiteral("#0ea5e9"), QStringLiteral("#e0f2fe")},
        {QStringLiteral("epic"), QStringLiteral("Épica"), QStringLiteral("#8b5cf6"), QStringLiteral("#ede9fe")},
        {QStringLiteral("legendary"), QStringLiteral("Legendaria"), QStringLiteral("#d99a26"),
         QStringLiteral("#fef3c7")}};
    const auto it =
        std::find_if(rarities.cbegin(), rarities.cend(), [&](const Rarity& known) { return known.value == value; });
    return it == rarities.cend() ? rarities.front() : *it;
}

SignUpFailure classifySignUpError(const QString& code, const QString& message, const QJsonObject& body)
{
    // The message is lowered once so that the substring tests below ignore case; the code is
    // compared exactly.
    const QString lower = message.toLower();
    // The auth client names a refusal for weakness by its code or by the reasons it carries.
    if (code == QLatin1String("weak_password") || body.value(QStringLiteral("weak_password")).isObject()
        || lower.contains(QLatin1String("weak")) || lower.contains(QLatin1String("pwned")))
        return SignUpFailure::WeakPassword;
    // Tested after weakness, so a message that mentions both counts as a weak password. "User
    // already registered" ends up here.
    if (lower.contains(QLatin1String("already")))
        return SignUpFailure::AlreadyRegistered;
    return SignUpFailure::Other;
}

} // namespace tolvin::signup
