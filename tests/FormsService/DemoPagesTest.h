#pragma once

// The fixture of the tests that call the form pages over the demonstration's tables, once on SQLite and
// once on PostgreSQL (the parameter); without a PostgreSQL server the PostgreSQL cases skip.

#include "BaseLib/Core/DataDictionary.h"
#include "service/forms/DemoForms.h"
#include "tests/FormsService/PageCalls.h"
#include "tests/FormsService/TestDatabases.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class DemoPagesTest : public testing::TestWithParam<std::string>
{
protected:
    static void SetUpTestSuite() { InitExtendDataDictionary(); }
    void SetUp() override
    {
        std::string reason;
        database = testdatabases::OpenDemoDatabase(GetParam(), reason);
        if (!database && GetParam() == "postgres")
            GTEST_SKIP() << "no PostgreSQL for this test: " << reason;
        ASSERT_TRUE(database) << reason;
        Configure(*database);
        pages = std::make_unique<formsservice::FormsPages>(*database, formsservice::DemoTables());
        calls = std::make_unique<PageCalls>(*pages);
    }
    // What a suite sets on the database before the pages take it.
    virtual void Configure(formsservice::FormsDatabase &) {}

    std::string Scalar(const std::string &sql, const formsservice::BoundValues &values = {})
    {
        return database->Scalar(sql, values).value_or("<none>");
    }

    std::unique_ptr<formsservice::FormsDatabase> database;
    std::unique_ptr<formsservice::FormsPages> pages;
    std::unique_ptr<PageCalls> calls;
};
