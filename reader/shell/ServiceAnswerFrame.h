#pragma once

// The common frame of every answer of the platform service to the reader's requests: an answer that is
// missing or an error page goes no further; a refusal is shown in the generic error box unless the
// request handles its own; a success may ask for a tip. What the frame let through is read as JSON, with
// its status and message. Whoever keeps state about requests in progress learns from the signals what
// became of them.

#include "reader/net/ServiceRequest.h"
#include "reader/shell/ServiceAnswer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>

class QWidget;

class ServiceAnswerFrame : public QObject
{
    Q_OBJECT

public:
    // Boxes and tips are shown over the widget.
    explicit ServiceAnswerFrame(QWidget *promptParent, QObject *parent = nullptr);

    // The answer (empty: none came) to the request sent with the context, when it passes the frame.
    std::optional<ServiceAnswer> read(const ServiceRequest &request, const QByteArray &data,
                                      const QByteArray &context);

signals:
    void noAnswer();
    void errorPage();
    // The refusal was shown in the generic error box.
    void refused();
    // What became of a request sent with a context: accepted only when the service confirmed it.
    void answered(QByteArray context, bool accepted);

private:
    bool passes(const ServiceRequest &request, const QByteArray &data, ServiceAnswer &answer);
    void announce(const QByteArray &context, bool accepted);

    QPointer<QWidget> m_promptParent;
};
