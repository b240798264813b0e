#pragma once

#include "service/RequestBody.h"

struct mg_connection;

// Reads the request on a CivetWeb connection: method, path, query, headers and the whole body. False when
// the body is larger than the service takes (the request is still filled up to that point).
bool ReadServiceRequest(mg_connection *connection, ServiceRequest *request);
