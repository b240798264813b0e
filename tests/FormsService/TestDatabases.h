#pragma once

// The databases the forms service's tests run on: SQLite in memory, and a private PostgreSQL cluster
// that the first test needing it starts and the end of the test program stops.

#include "service/forms/FormsDatabase.h"

#include <memory>
#include <string>

class LocalPostgres;

namespace testdatabases
{
// The cluster, or null with the reason the tests skip.
LocalPostgres *SharedPostgres(std::string &reason);
// A database holding only the demonstration's tables and first rows: "sqlite" or "postgres". Null with
// the reason (PostgreSQL programs missing, or a failure).
std::unique_ptr<formsservice::FormsDatabase> OpenDemoDatabase(const std::string &kind, std::string &reason);
} // namespace testdatabases
