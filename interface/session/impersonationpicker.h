#pragma once

#include "runningtasks.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tolvin {

class BackendClient;
class SessionStore;
class WebApiOperations;

// The support picker's state: a debounced search over every school and the choice of the one to
// act as. Only the latest search may change what is listed.
class ImpersonationPicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the composition root")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    Q_PROPERTY(QString listError READ listError NOTIFY changed)
    Q_PROPERTY(QString listText READ listText NOTIFY changed)
    Q_PROPERTY(QString chosenId READ chosenId NOTIFY changed)
    Q_PROPERTY(QString chooseError READ chooseError NOTIFY changed)

public:
    static constexpr int kDebounceMs = 250;

    ImpersonationPicker(BackendClient& backend, WebApiOperations& webApi, SessionStore& session,
                        QObject* parent = nullptr);

    // When the picker opens: lists the schools for the empty query.
    Q_INVOKABLE void open();
    Q_INVOKABLE void choose(const QString& schoolId);

    [[nodiscard]] QString query() const { return m_query; }
    void setQuery(const QString& query);
    [[nodiscard]] bool searching() const { return m_searching; }
    // Each row: id, name (the display name), detail (address and student count).
    [[nodiscard]] QVariantList results() const { return m_results; }
    [[nodiscard]] QString listError() const { return m_listError; }
    // What the list area says when it has no rows; empty when it has rows.
    [[nodiscard]] QString listText() const;
    [[nodiscard]] QString chosenId() const { return m_chosenId; }
    [[nodiscard]] QString chooseError() const { return m_chooseError; }

    // The list error for an answer's status; 0 means no answer came from `host`.
    [[nodiscard]] static QString searchErrorText(int status, const QString& host);

Q_SIGNALS:
    void changed();
    // A search went out, for the text given.
    void searchSent(const QString& query);
    // A choice succeeded: the dialog presentation closes.
    void chosen();

private:
    QCoro::Task<> search(quint64 sequence);
    QCoro::Task<> impersonate(QString schoolId, QString name);

    BackendClient& m_backend;
    WebApiOperations& m_webApi;
    SessionStore& m_session;
    QString m_query;
    bool m_searching = true;
    QVariantList m_results;
    QString m_listError;
    QString m_chosenId;
    QString m_chooseError;
    quint64 m_sequence = 0;
    QTimer m_debounce;
    RunningTasks m_running;
};

} // namespace tolvin
