/*
 * Checks how name and value pairs become a form body, from an empty list to text outside ASCII.
 */
#include "reader/net/FormBody.h"

#include <gtest/gtest.h>

namespace
{

TEST(FormBodyTest, FieldsAreJoinedAndEncoded)
{
    const struct
    {
        // A list keeps the fields in order.
        QList<QPair<QString, QString>> fields;
        QByteArray body;
    } cases[] = {
        {{}, ""},
        {{{"a", ""}}, "a="},
        {{{"a", "1"}, {"b", "x y"}}, "a=1&b=x%20y"},
        {{{"Content", QStringLiteral("荐购&=?")}}, "Content=%E8%8D%90%E8%B4%AD%26%3D%3F"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formBody(c.fields), c.body) << c.body.toStdString();
}

} // namespace
