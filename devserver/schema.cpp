/*
 * Describes the backend's tables as data: columns with type, not-null and default, then the key,
 * the access rule and the relations to other tables. Small builder functions cover the recurring
 * columns, rules and relations, and the Schema constructor puts them together into one list. The
 * REST service takes from it which columns a body may name, which defaults an insert fills in and
 * which keys an upsert may use. Lookups by name return pointers into that list, so the list must
 * not change once it has been built. Two mappings at the end turn a column type into its storage
 * type and into its PostgreSQL name.
 */
#include "schema.h"

namespace tolvin::devserver {

namespace {

// Required, yet callers may leave it out: an insert without an id gets a new UUID.
Column uuidKey()
{
    return {QStringLiteral("id"), ColumnType::Uuid, true, ColumnDefault::NewUuid};
}
// Has no fallback to offer, so a column marked notNull must be sent with each insert. Names go
// through fromLatin1, so they have to stay within Latin-1.
Column text(const char* name, bool notNull = false)
{
    return {QString::fromLatin1(name), ColumnType::Text, notNull};
}
// For references to other rows. Like text(), it names no fallback, so a required reference has to
// come from the writer.
Column uuid(const char* name, bool notNull = false)
{
    return {QString::fromLatin1(name), ColumnType::Uuid, notNull};
}
Column integer(const char* name)
{
    return {QString::fromLatin1(name), ColumnType::Int};
}
// Not-null with a fallback of zero, so an agent_credits row written without a balance starts at 0
// and sums never meet a null.
Column numeric(const char* name)
{
    return {QString::fromLatin1(name), ColumnType::Numeric, true, ColumnDefault::Zero};
}
// Holds a JSON value; sqlType() stores it as TEXT and postgresType() reports it as jsonb.
Column json(const char* name)
{
    return {QString::fromLatin1(name), ColumnType::Json};
}
// Not-null, so each use has to choose its starting value: is_active begins as true, is_shared as
// false.
Column flag(const char* name, ColumnDefault fallback)
{
    return {QString::fromLatin1(name), ColumnType::Bool, true, fallback};
}
// Unlike flag(), it neither requires a value nor picks one, which suits the school_settings
// switches that may never have been set.
Column optionalFlag(const char* name)
{
    return {QString::fromLatin1(name), ColumnType::Bool};
}
// For moments that may not have come yet, such as archived_at or finished_at; nothing fills them
// in on insert.
Column stamp(const char* name)
{
    return {QString::fromLatin1(name), ColumnType::Timestamp};
}
// The fallback is the time taken once per insert request, so rows sent together share it. A value
// in the body takes its place.
Column createdAt()
{
    return {QStringLiteral("created_at"), ColumnType::Timestamp, true, ColumnDefault::Now};
}
// The fallback covers the insert only. Writers that change a row send the new time themselves, as
// RoutineRunner does with its updates.
Column updatedAt()
{
    return {QStringLiteral("updated_at"), ColumnType::Timestamp, true, ColumnDefault::Now};
}
// Required and without a fallback, because the access rules tie a row to its school through this
// column.
Column schoolId()
{
    return uuid("school_id", true);
}

// The common rule: rows belong to a school, and writing follows the same condition as reading.
AccessRule bySchool()
{
    return {QStringLiteral("school_id"), {}, {}, WriteRule::AsRead, {}, {}};
}
// Narrower than bySchool(): the row's user_id counts as well as its school. Conversations and runs
// use it.
AccessRule bySchoolAndUser()
{
    return {QStringLiteral("school_id"), QStringLiteral("user_id"), {}, WriteRule::AsRead, {}, {}};
}

// Gives the column in this table, the table it points to and the column matched there, in that
// order.
Relation toConversation()
{
    return {QStringLiteral("conversation_id"), QStringLiteral("agent_conversations"), QStringLiteral("id")};
}
Relation toTeammate()
{
    return {QStringLiteral("teammate_id"), QStringLiteral("agent_teammates"), QStringLiteral("id")};
}

} // namespace

// Compares names exactly, case included, and gives nullptr for an unknown one, which
// storedValues() turns into a 400. The pointer leads into this table's own list and holds only as
// long as that list does.
const Column* Table::column(const QString& wanted) const
{
    for (const Column& c : columns) {
        if (c.name == wanted)
            return &c;
    }
    return nullptr;
}

// Builds the whole list once. A new table needs an entry here, and code that looks a table up by
// name relies on the spelling used here.
Schema::Schema()
{
    // Tables with one row per school are keyed on school_id itself; the others have an id of their
    // own. For the first kind, an upsert that names no conflict column therefore matches on the
    // school.
    const QString id = QStringLiteral("id");
    const QString school = QStringLiteral("school_id");

    // Entries are positional: name, columns, primary key, a list left empty throughout, access
    // rule, relations. Three tables spell out their own rule instead of using a builder. For
    // school_collaborator it adds the collaborator's column and leaves writing to the school's
    // owner. For agent_messages it names conversation_id and agent_conversations, tying a message
    // to its conversation. For agent_credits it keeps the school's column but uses the ServiceOnly
    // write rule. In agent_runs, started_at is written out because no builder makes a timestamp of
    // that name with a default of now.
    m_tables = {
        {QStringLiteral("school"),
         {uuid("school_id", true), text("name"), text("sport"), text("city"), text("phone"), createdAt(), updatedAt()},
         school,
         {},
         bySchool(),
         {}},
        {QStringLiteral("school_collaborator"),
         {uuidKey(), schoolId(), uuid("collaborator_id", true), text("role"), text("status", true), stamp("revoked_at"),
          createdAt()},
         id,
         {},
         {school, {}, QStringLiteral("collaborator_id"), WriteRule::SchoolOwner, {}, {}},
         {}},
        {QStringLiteral("agent_teammates"),
         {uuidKey(), schoolId(), text("name"), text("emoji"), text("role"), text("color"), text("description"),
          flag("is_active", ColumnDefault::True), integer("pin_order"), text("connector"), text("instructions"),
          json("domains"), createdAt(), updatedAt()},
         id,
         {},
         bySchool(),
         {}},
        {QStringLiteral("agent_conversations"),
         {uuidKey(), schoolId(), uuid("user_id", true), uuid("teammate_id"), text("title"),
          flag("is_shared", ColumnDefault::False), createdAt(), updatedAt(), stamp("archived_at")},
         id,
         {},
         bySchoolAndUser(),
         {toTeammate()}},
        {QStringLiteral("agent_messages"),
         {uuidKey(), schoolId(), uuid("conversation_id", true), text("role", true), text("content"), json("tool_calls"),
          integer("feedback"), text("feedback_note"), stamp("feedback_at"), createdAt()},
         id,
         {},
         {school, {}, {}, WriteRule::AsRead, QStringLiteral("conversation_id"), QStringLiteral("agent_conversations")},
         {toConversation()}},
        {QStringLiteral("agent_runs"),
         {uuidKey(),
          schoolId(),
          uuid("user_id", true),
          uuid("conversation_id"),
          uuid("teammate_id"),
          text("status", true),
          text("partial_text"),
          json("steps"),
          uuid("assistant_message_id"),
          {QStringLiteral("started_at"), ColumnType::Timestamp, true, ColumnDefault::Now},
          stamp("finished_at"),
          updatedAt(),
          stamp("seen_at")},
         id,
         {},
         bySchoolAndUser(),
         {toConversation(), toTeammate()}},
        {QStringLiteral("agent_actions"),
         {uuidKey(), schoolId(), uuid("conversation_id"), uuid("teammate_id"), text("title"), text("status", true),
          text("domain"), text("risk"), json("payload"), stamp("decided_at"), uuid("decided_by"), createdAt()},
         id,
         {},
         bySchool(),
         {toConversation(), toTeammate()}},
        {QStringLiteral("agent_routines"),
         {uuidKey(), schoolId(), uuid("teammate_id"), text("name", true), text("instruction", true),
          text("schedule_kind", true), text("at_time"), integer("weekday"), text("timezone", true),
          integer("every_minutes"), text("window_start"), text("window_end"), integer("month_day"),
          flag("is_active", ColumnDefault::True), stamp("next_run_at"), stamp("last_run_at"), text("last_status"),
          createdAt(), updatedAt()},
         id,
         {},
         bySchool(),
         {toTeammate()}},
        {QStringLiteral("agent_settings"), {schoolId(), json("delegation"), updatedAt()}, school, {}, bySchool(), {}},
        {QStringLiteral("agent_credits"),
         {schoolId(), numeric("balance"), numeric("total_consumed"), updatedAt()},
         school,
         {},
         {school, {}, {}, WriteRule::ServiceOnly, {}, {}},
         {}},
        {QStringLiteral("event_series"),
         {uuidKey(), schoolId(), text("name"), text("timezone"), text("weekday_pattern"), createdAt()},
         id,
         {},
         bySchool(),
         {}},
        {QStringLiteral("school_settings"),
         {schoolId(), optionalFlag("golf_profiles_enabled"), optionalFlag("golf_live_rounds_enabled"),
          optionalFlag("golf_championships_enabled"), optionalFlag("golf_sweepstakes_enabled"),
          optionalFlag("tennis_profiles_enabled"), optionalFlag("grades_module_enabled"),
          optionalFlag("karate_profiles_enabled"), optionalFlag("football_academy_enabled"),
          optionalFlag("leagues_module_enabled"), updatedAt()},
         school,
         {},
         bySchool(),
         {}},
        {QStringLiteral("social_connections"),
         {uuidKey(), schoolId(), text("provider", true), text("status"), text("ig_username"), text("fb_page_id"),
          text("fb_page_name"), stamp("connected_at"), createdAt(), updatedAt()},
         id,
         {},
         bySchool(),
         {}},
        {QStringLiteral("school_integrations"),
         {uuidKey(), schoolId(), text("provider", true), text("status"), text("account_label"), stamp("connected_at"),
          createdAt(), updatedAt()},
         id,
         {},
         bySchool(),
         {}},
        {QStringLiteral("school_stripe_config"),
         {schoolId(), text("stripe_account_id"), flag("stripe_charges_enabled", ColumnDefault::False), createdAt()},
         school,
         {},
         bySchool(),
         {}},
        {QStringLiteral("student_school"),
         {uuidKey(), schoolId(), text("full_name"), text("email"), createdAt()},
         id,
         {},
         bySchool(),
         {}},
        {QStringLiteral("teacher"), {uuidKey(), schoolId(), text("full_name"), createdAt()}, id, {}, bySchool(), {}},
        {QStringLiteral("collections"),
         {uuidKey(), schoolId(), text("name"), text("kind"), createdAt()},
         id,
         {},
         bySchool(),
         {}},
    };
}

// An exact, case-sensitive search. The pointer stays valid as long as this Schema lives, and
// nullptr means that the table is not part of the API.
const Table* Schema::table(const QString& name) const
{
    for (const Table& t : m_tables) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

// The type a column is stored as. Booleans share INTEGER with whole numbers, in line with the 1
// and 0 that defaultValue() gives.
QString Schema::sqlType(ColumnType type)
{
    switch (type) {
    case ColumnType::Int:
    case ColumnType::Bool:
        return QStringLiteral("INTEGER");
    case ColumnType::Numeric:
        return QStringLiteral("REAL");
    // Text, Uuid, Json and Timestamp all end here. A type added to the enum would be stored as
    // TEXT too, without any warning, unless it gets a case above.
    default:
        return QStringLiteral("TEXT");
    }
}

// The name PostgreSQL itself uses for the type, which keeps apart what storage merges: a Bool is
// INTEGER in sqlType() but bool here, and a Timestamp is timestamptz rather than TEXT.
QString Schema::postgresType(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return QStringLiteral("text");
    case ColumnType::Uuid:
        return QStringLiteral("uuid");
    case ColumnType::Int:
        return QStringLiteral("int4");
    case ColumnType::Bool:
        return QStringLiteral("bool");
    case ColumnType::Numeric:
        return QStringLiteral("numeric");
    case ColumnType::Json:
        return QStringLiteral("jsonb");
    case ColumnType::Timestamp:
        return QStringLiteral("timestamptz");
    }
    // Reached only by a value outside the cases above. With no default in the switch, a compiler
    // can point out an enumerator that was forgotten.
    return QStringLiteral("text");
}

} // namespace tolvin::devserver
