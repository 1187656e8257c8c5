#pragma once

#include <QString>

#include <stdexcept>

namespace tolvin {

// A native operation that failed, carrying the platform's own message. Only the operations that
// raise (saving a file inside the shell) let it reach their callers.
class BridgeError : public std::runtime_error
{
public:
    explicit BridgeError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}

    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tolvin
