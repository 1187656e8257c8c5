#pragma once

#include <QString>

#include <stdexcept>

namespace tolvin {

// The base of the program's typed failures: what went wrong in its own words, for a person or the
// log. Callers that only report a failure catch this; those that tell kinds apart catch the kind.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}

    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tolvin
