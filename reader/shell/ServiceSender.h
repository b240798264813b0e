#pragma once

// How a controller sends a request to the platform service without knowing the window or the client: the
// owner of the client sends it, passes the answer through the common answer frame and gives what passed
// to the callback (none: the frame is all).

#include "reader/net/ServiceRequest.h"
#include "reader/shell/ServiceAnswer.h"

#include <QByteArray>

#include <functional>

using ServiceAnswered = std::function<void(const ServiceAnswer &)>;
using ServiceSender = std::function<void(const ServiceRequest &request, const QByteArray &body, ServiceAnswered answered)>;
